#include "platform/announcement.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

// Qt 6.4's AT-SPI bridge has no announcement event of its own. Its connection to the
// accessibility bus is a named one, and its objects sit at paths made of their accessibility
// ids, so the announcement can be sent as the bridge would send it: an "Announcement" object
// event of the status label, which screen readers take as a polite live message.
void announce(const QString &text, QObject *source)
{
    if (text.isEmpty() || !source || !QAccessible::isActive())
        return;
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(source);
    if (!accessible)
        return;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/") +
                         QString::number(QAccessible::uniqueId(accessible));
    QDBusMessage event = QDBusMessage::createSignal(
        path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("Announcement"));
    // detail1 is the politeness: 1, polite (after the speech in progress).
    event << QString() << 1 << 0 << QVariant::fromValue(QDBusVariant(text)) << QVariantMap();
    bus.send(event);
}
