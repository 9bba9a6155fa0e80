// Ends the process as soon as the widget's window has been painted once. It leaves at once,
// without tearing down, so that what runs after the window is up (the catalogue worker, the
// destructors) is not counted as start-up.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

class ExitWhenExposed : public QObject
{
public:
    explicit ExitWhenExposed(QWidget *widget) : QObject(widget)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The first paint of the window is under way; leave once it is done and flushed.
        if (event->type() == QEvent::Paint && !m_leaving) {
            m_leaving = true;
            QTimer::singleShot(0, [] { _exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_leaving = false;
};
