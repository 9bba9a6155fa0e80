#include "app/darktitlebar.h"

#include "platform/titlebar.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// Hands the widget's native window to the platform's styling on each show: the window exists
// by then, and a window Qt made anew since the last show is styled too.
class TitleBarWatcher : public QObject
{
public:
    TitleBarWatcher(QWidget *widget, bool hideExtraButtons)
        : QObject(widget), m_widget(widget), m_hideExtraButtons(hideExtraButtons)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Show)
            platform::styleTitleBar(m_widget->windowHandle(), m_hideExtraButtons);
        return false;
    }

private:
    QWidget *m_widget;
    bool m_hideExtraButtons;
};

} // namespace

void applyDarkTitleBar(QWidget *widget, bool hideExtraButtons)
{
    if (!widget)
        return;
    const Qt::WindowFlags flags = platform::titleBarFlags(widget->windowFlags(), hideExtraButtons);
    if (flags != widget->windowFlags())
        widget->setWindowFlags(flags);
    widget->installEventFilter(new TitleBarWatcher(widget, hideExtraButtons));
    // Asking for winId() here would create the native window before the widget is complete.
    if (widget->windowHandle())
        platform::styleTitleBar(widget->windowHandle(), hideExtraButtons);
}
