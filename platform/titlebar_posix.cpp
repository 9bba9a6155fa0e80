// The title bar where the window manager draws it: its colour is the manager's; what the
// window can ask for is the button set, by its flags.
#include "platform/titlebar.h"

namespace platform {

Qt::WindowFlags titleBarFlags(Qt::WindowFlags flags, bool hideExtraButtons)
{
    if (!hideExtraButtons)
        return flags;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
               Qt::WindowMinMaxButtonsHint | Qt::WindowFullscreenButtonHint);
    return flags;
}

void styleTitleBar(QWindow *, bool) {}

} // namespace platform
