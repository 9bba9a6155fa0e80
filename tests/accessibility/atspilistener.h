// Listens on the AT-SPI bus as a screen reader would: finds the bus through the session bus,
// registers for object and focus events (Qt's bridge sends only what someone listens to) and
// records each event with its kind, detail, text argument, the sender and its object path; and
// reads an object's properties over the bus, as a reader does when told of a change.
#pragma once

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QString>

struct AtSpiEvent
{
    QString interface; // "Object", "Focus", "Window"
    QString member;    // "Announcement", "PropertyChange", "StateChanged", ...
    QString detail;    // "accessible-name", "focused", ...
    int detail1 = 0;
    QString text; // the variant argument, when it is a string
    QString path;
    QString sender; // the application's name on the bus
};

class AtSpiListener : public QObject
{
    Q_OBJECT
public:
    // False with a reason when there is no accessibility bus to listen on.
    bool start(QString &error)
    {
        QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus());
        const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
        if (!address.isValid()) {
            error = QStringLiteral("no accessibility bus: ") + address.error().message();
            return false;
        }
        bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("listener"));
        if (!bus.isConnected()) {
            error = QStringLiteral("cannot connect to ") + address.value();
            return false;
        }
        QDBusInterface registry(QStringLiteral("org.a11y.atspi.Registry"),
                                QStringLiteral("/org/a11y/atspi/registry"),
                                QStringLiteral("org.a11y.atspi.Registry"), bus);
        for (const char *kind : {"object:", "focus:", "window:"}) {
            const QDBusMessage reply =
                registry.call(QStringLiteral("RegisterEvent"), QString::fromLatin1(kind));
            if (reply.type() == QDBusMessage::ErrorMessage) {
                error = QStringLiteral("RegisterEvent: ") + reply.errorMessage();
                return false;
            }
        }
        for (const char *interface : {"Object", "Focus", "Window"}) {
            for (const char *member :
                 {"Announcement", "PropertyChange", "StateChanged", "Focus", "Activate",
                  "ChildrenChanged", "TextChanged", "ActiveDescendantChanged", "Create"}) {
                bus.connect(QString(), QString(),
                            QStringLiteral("org.a11y.atspi.Event.") + QLatin1String(interface),
                            QLatin1String(member), this, SLOT(record(QDBusMessage)));
            }
        }
        return true;
    }

    ~AtSpiListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("listener")); }

    QList<AtSpiEvent> events;

    // A property of an object of the application that sent the last event, read over the bus;
    // an invalid value when the object lacks the interface. The application answers on this
    // thread, so the call runs the event loop while it waits.
    QVariant property(const QString &path, const char *interface, const char *name) const
    {
        const QString application = events.isEmpty() ? QString() : events.constLast().sender;
        QDBusMessage get = QDBusMessage::createMethodCall(
            application, path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << QString::fromLatin1(interface) << QString::fromLatin1(name);
        const QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

private Q_SLOTS:
    void record(const QDBusMessage &message)
    {
        AtSpiEvent event;
        event.interface = message.interface().section(QLatin1Char('.'), -1);
        event.member = message.member();
        event.path = message.path();
        event.sender = message.service();
        const QList<QVariant> arguments = message.arguments();
        if (!arguments.isEmpty())
            event.detail = arguments.at(0).toString();
        if (arguments.size() > 1)
            event.detail1 = arguments.at(1).toInt();
        if (arguments.size() > 3)
            event.text = arguments.at(3).value<QDBusVariant>().variant().toString();
        events.append(event);
    }

private:
    QDBusConnection bus{QString()};
};
