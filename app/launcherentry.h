// Program entry: identity, install log, crash reporting, the crash-reporting test options, and
// otherwise the installer window until it closes.
#pragma once

#include <orlumo/buildconfig.h>

#include <QByteArray>

#include <functional>

class QMainWindow;

struct LauncherSettings
{
    // The crash-reporting project; empty leaves crash reporting off.
    QByteArray crashReportDsn = QByteArray(BuildConfig::crashReportDsn);
    // Called with the window right after it is shown; the start-up benchmark uses it to stop
    // once the window is on screen.
    std::function<void(QMainWindow &window)> afterShow;
};

// Returns the process's exit status: 1 after an error box, otherwise 0 (see
// InstallerWindow::exitStatus); for "--sentry-test" 0 when the event was delivered.
int runLauncher(int argc, char *argv[], const LauncherSettings &settings = LauncherSettings());
