// The native title bar of the launcher's windows.
#pragma once

class QWidget;

// Gives the widget's native title bar the window's dark colour; with hideExtraButtons only
// the close button stays.
void applyDarkTitleBar(QWidget *widget, bool hideExtraButtons);
