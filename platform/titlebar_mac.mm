// The native title bar of the launcher's windows on macOS: drawn transparent over the window's
// own dark colour (#111317, as the style sheets), in the dark system appearance, and for the
// main window with the close button only. The NSWindow behind a widget exists only once Qt
// has created its native window, which for a new widget is when it is first shown; the
// styling is applied then, on every show, and once more when the show has finished: Qt makes
// a new NSWindow while showing when the window's kind changed (a modal box becomes a panel).
// Not compiled on the Linux machines (see docs/macos.md).
#include "platform/titlebar.h"

#include <QEvent>
#include <QWidget>

#import <AppKit/AppKit.h>

namespace {

void styleNativeWindow(QWidget *widget, bool hideExtraButtons)
{
    // winId() of a created top-level widget is its NSView; the bridge cast takes no ownership.
    NSView *view = (__bridge NSView *)reinterpret_cast<void *>(widget->winId());
    NSWindow *window = view.window;
    if (!window)
        return;
    window.titlebarAppearsTransparent = YES;
    window.backgroundColor = [NSColor colorWithSRGBRed:17 / 255.0
                                                 green:19 / 255.0
                                                  blue:23 / 255.0
                                                 alpha:1.0];
    // The vibrant dark appearance is meant for visual-effect views only; a window takes the
    // standard dark one.
    window.appearance = [NSAppearance appearanceNamed:NSAppearanceNameDarkAqua];
    if (hideExtraButtons) {
        [window standardWindowButton:NSWindowMiniaturizeButton].hidden = YES;
        [window standardWindowButton:NSWindowZoomButton].hidden = YES;
    }
}

// Applies the styling each time the watched widget is shown, once its native window exists.
class TitleBarStyler : public QObject
{
public:
    TitleBarStyler(QWidget *widget, bool hideExtraButtons)
        : QObject(widget), m_widget(widget), m_hideExtraButtons(hideExtraButtons)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Show) {
            styleNativeWindow(m_widget, m_hideExtraButtons);
            QMetaObject::invokeMethod(
                this, [this] { styleNativeWindow(m_widget, m_hideExtraButtons); },
                Qt::QueuedConnection);
        }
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
    widget->installEventFilter(new TitleBarStyler(widget, hideExtraButtons));
    // Calling winId() here would create the native window before the widget is complete.
    if (widget->testAttribute(Qt::WA_WState_Created))
        styleNativeWindow(widget, hideExtraButtons);
}
