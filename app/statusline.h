// The window's status line: what the installer is doing, shown on the one-line label and said
// by the screen reader once per change (the label itself never has focus, so a change of its
// text alone goes unheard).
#pragma once

#include <QString>

class QWidget;

// Shows text on the window's status label and announces it, unless the label shows it
// already. A window without the label is left alone.
void setStatusText(QWidget *window, const QString &text);
