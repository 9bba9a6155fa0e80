// The launcher's windows with the title bar of their dark look: the widget's side of the
// platform's title-bar styling (platform/titlebar.h), which works on the native window once
// Qt has made one.
#pragma once

class QWidget;

// Gives the widget's native title bar the window's dark colour; with hideExtraButtons only
// the close button stays. Call it before the widget is first shown: the window flags are set
// now (changing them later re-creates the window), the native styling each time the widget is
// shown, on whatever native window it has then.
void applyDarkTitleBar(QWidget *widget, bool hideExtraButtons);
