// Program entry: identity, install log, crash reporting, the crash-reporting test options, and
// otherwise the installer window until it closes.
#pragma once

#include <functional>

class QMainWindow;

// Returns the process's exit status. afterShow, when given, is called with the window right
// after it is shown; the start-up benchmark uses it to stop once the window is on screen.
int runLauncher(int argc, char *argv[],
                const std::function<void(QMainWindow &window)> &afterShow = {});
