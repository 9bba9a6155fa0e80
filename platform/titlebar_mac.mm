// The native title bar of the launcher's windows on macOS: drawn transparent over the window's
// own dark colour (#111317, as the style sheets), in the dark system appearance, and for the
// main window with the close button only. The styling goes on the NSWindow behind the QWindow
// whenever Qt may have made a new one or shown the buttons again: on each show (and once more
// when the show has finished: Qt makes a new NSWindow while showing when the window's kind
// changed, a modal box becoming a panel), and when a modal box blocks or unblocks the window
// (Qt's cocoa window then restores the buttons' state).
// Not compiled on the Linux machines (see docs/macos.md).
#include "platform/titlebar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#import <AppKit/AppKit.h>

namespace platform {

namespace {

void styleNativeWindow(QWindow *qtWindow, bool hideExtraButtons)
{
    if (!qtWindow->handle())
        return;
    // winId() of a created QWindow is its NSView under the cocoa plug-in; the bridge cast
    // takes no ownership.
    NSView *view = (__bridge NSView *)reinterpret_cast<void *>(qtWindow->winId());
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

// Re-applies the styling on the window's events that may have undone it.
class TitleBarStyler : public QObject
{
public:
    TitleBarStyler(QWindow *window, bool hideExtraButtons)
        : QObject(window), m_window(window), m_hideExtraButtons(hideExtraButtons)
    {
        setObjectName(QStringLiteral("orlumoTitleBarStyler"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WindowBlocked:
        case QEvent::WindowUnblocked:
            styleNativeWindow(m_window, m_hideExtraButtons);
            QMetaObject::invokeMethod(
                this, [this] { styleNativeWindow(m_window, m_hideExtraButtons); },
                Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWindow *m_window;
    bool m_hideExtraButtons;
};

} // namespace

Qt::WindowFlags titleBarFlags(Qt::WindowFlags flags, bool)
{
    return flags;
}

void styleTitleBar(QWindow *window, bool hideExtraButtons)
{
    // Under the offscreen plug-in (every test) winId() is a counter, not an NSView.
    if (!window || QGuiApplication::platformName() != QLatin1String("cocoa"))
        return;
    if (window->findChild<QObject *>(QStringLiteral("orlumoTitleBarStyler"),
                                     Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new TitleBarStyler(window, hideExtraButtons));
    styleNativeWindow(window, hideExtraButtons);
}

} // namespace platform
