#include "platform/titlebar.h"

#include <QWidget>

// The window manager draws the title bar here; its colour is the manager's. What we can keep
// is the button set: with hideExtraButtons, close only.
void applyDarkTitleBar(QWidget *widget, bool hideExtraButtons)
{
    if (!widget || !hideExtraButtons)
        return;
    Qt::WindowFlags flags = widget->windowFlags();
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
               Qt::WindowMinMaxButtonsHint | Qt::WindowFullscreenButtonHint);
    widget->setWindowFlags(flags);
}
