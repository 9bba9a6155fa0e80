// The native title bar of the launcher's windows, on the window the system draws (a QWindow;
// the widgets above this floor hand over theirs).
#pragma once

#include <QtCore/qnamespace.h>
#include <QtGui/qwindowdefs.h>

class QWindow;

namespace platform {

// The window flags that leave only the close button in the title bar where the window manager
// draws it from the flags (off macOS); on macOS the flags stay as they are and
// styleTitleBar hides the buttons instead.
[[nodiscard]] Qt::WindowFlags titleBarFlags(Qt::WindowFlags flags, bool hideExtraButtons);

// Gives the window's native title bar the window's dark colour (on macOS; elsewhere the window
// manager draws it and nothing happens); with hideExtraButtons only the close button stays.
// The styling holds from now on, across the window's shows and modal blocks (the system shows
// the buttons again when a modal box blocks the window or lets it go). Calling it again for the
// same window changes nothing. Does nothing for a null window or under a platform plug-in
// other than the system's own (the offscreen one of the tests has no native window).
void styleTitleBar(QWindow *window, bool hideExtraButtons);

} // namespace platform
