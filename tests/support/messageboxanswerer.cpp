/*
 * Watches for the active modal message box, records what it shows and then sends it one reply. The
 * work hangs on a repeating timer because a modal box runs its own event loop: the timer still
 * fires there while the code under test is blocked. click and pressEscape only fill a queue, so
 * they must be called before the box comes up. poll takes one queued reply per new box and
 * delivers it through a second, single-shot timer.
 */
#include "messageboxanswerer.h"

#include "testutil.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>

MessageBoxAnswerer::MessageBoxAnswerer(QObject *parent) : QObject(parent)
{
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, &MessageBoxAnswerer::poll);
    timer.start();
}

void MessageBoxAnswerer::click(QMessageBox::StandardButton button, int delayMs)
{
    replies.enqueue({button, delayMs});
}

void MessageBoxAnswerer::pressEscape(int delayMs)
{
    replies.enqueue({QMessageBox::NoButton, delayMs});
}

void MessageBoxAnswerer::setInspector(std::function<void(QMessageBox *)> callback)
{
    inspector = std::move(callback);
}

void MessageBoxAnswerer::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // current keeps a box that stays up over several 20 ms ticks from being recorded and answered
    // twice. It is a QPointer, so it turns null when the box is destroyed, and a later box at the
    // same address still counts as new.
    if (!box || box == current || !box->isVisible())
        return;
    current = box;

    Shown record;
    record.icon = box->icon();
    record.title = box->windowTitle();
    record.text = box->text();
    QList<QAbstractButton *> buttons = box->buttons();
    // Sorting by the enum value makes the record independent of the order of adding: Ok (0x400)
    // comes before Cancel (0x400000). Buttons without a standard role give NoButton (0) and come
    // first.
    std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton *a, QAbstractButton *b) {
        return box->standardButton(a) < box->standardButton(b);
    });
    for (QAbstractButton *button : buttons) {
        record.buttons << button->text() + " (" + button->objectName() + ")";
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(button);
        record.spoken << (spoken ? spoken->text(QAccessible::Name) + ": " +
                                       spoken->text(QAccessible::Description)
                                 : QStringLiteral("(no accessible interface)"));
    }
    if (QPushButton *byDefault = box->defaultButton())
        record.defaultButton = byDefault->objectName();
    // Read before the inspector runs, so lines that the inspector causes are not in the record.
    record.log = TestUtil::logMessages();
    shown << record;
    if (inspector)
        inspector(box);

    const Reply reply = replies.isEmpty() ? Reply{} : replies.dequeue();
    // The box may be closed and deleted during the delay; the QPointer is then null and the reply
    // is dropped.
    QPointer<QMessageBox> target = box;
    QTimer::singleShot(reply.delayMs, this, [target, reply]() {
        if (!target)
            return;
        if (reply.button == QMessageBox::NoButton) {
            QTest::keyClick(target.data(), Qt::Key_Escape);
        } else if (QAbstractButton *button = target->button(reply.button)) {
            button->click();
        }
    });
}
