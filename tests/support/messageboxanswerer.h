// Answers the modal message boxes of the code under test as they come up, in order, and
// records what each box showed. A box without a queued reply gets Escape, so a test never
// hangs on an unexpected box; the record shows it.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <functional>

class MessageBoxAnswerer : public QObject
{
    Q_OBJECT
public:
    struct Shown
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        // "caption (object name)" of each button, in the order of their standard buttons.
        QStringList buttons;
        // "name: description" of each button as screen readers get them, in the same order.
        QStringList spoken;
        QString defaultButton; // object name; empty without a default
        // The install log's lines when the box came up.
        QStringList log;
    };

    explicit MessageBoxAnswerer(QObject *parent = nullptr);

    // Queue the reply to the next box: a click on that standard button, or the Escape key.
    void click(QMessageBox::StandardButton button, int delayMs = 0);
    void pressEscape(int delayMs = 0);
    // Called with each box as it comes up, before the reply.
    void setInspector(std::function<void(QMessageBox *)> inspector);

    QList<Shown> shown;

private:
    struct Reply
    {
        QMessageBox::StandardButton button = QMessageBox::NoButton; // NoButton: Escape
        int delayMs = 0;
    };

    void poll();

    QTimer timer;
    QQueue<Reply> replies;
    QPointer<QMessageBox> current;
    std::function<void(QMessageBox *)> inspector;
};
