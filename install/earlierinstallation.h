// Whether the administrator command of an earlier run still installs, and the wait for it to
// end before this run starts its own. A launcher that was killed (a force quit, a crash) leaves
// its command running as root; a second installer started meanwhile would race it over the same
// package. The command's folder in the staging folder names the shell that made it
// ("OrlumoInstall.<pid>.<six letters or digits>"); it counts as still installing while that
// folder is root's own (owner, a real folder and not a link, mode 0700) and a process of that
// id runs as root and started no later than (within a second of) the folder's last change, so a
// process id given again to a later process is not taken for the command.
#pragma once

#include "support/canceltoken.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>

class EarlierInstallation
{
public:
    struct Options
    {
        // Where the administrator command makes its folder.
        QString stagingFolder;
        // Whose folders and processes count: root's.
        qint64 ownerId = 0;
        // How long a run waits for an earlier command; then it gives up.
        std::chrono::milliseconds bound = std::chrono::minutes(10);
        // How often it looks again meanwhile.
        std::chrono::milliseconds pollInterval = std::chrono::milliseconds(500);
    };

    // The staging folder is the administrator command's unless options name another.
    EarlierInstallation();
    explicit EarlierInstallation(Options options);

    // The process ids of the earlier commands that still run, in no order; empty when the
    // staging folder cannot be listed.
    [[nodiscard]] QList<qint64> stillRunning() const;

    // Returns true at once when no earlier command runs; otherwise calls waiting once (with
    // their process ids), looks again every poll interval and returns true once none runs,
    // false when the bound passed with one still running, or as soon as stop is cancelled.
    // Blocks: call it off the GUI thread.
    [[nodiscard]] bool waitForEnd(const std::function<void(const QList<qint64> &)> &waiting,
                                  const CancelToken &stop = CancelToken()) const;

    // What the status line says while the run waits, and the box when the bound passed.
    static const char waitingText[];
    static const char stillRunningMessage[];

private:
    Options options;
};
