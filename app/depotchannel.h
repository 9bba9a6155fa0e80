// The command channel of a running Orlumo Depot app: asks it to quit before it is installed
// over, waits for it to go, and falls back to asking the user to quit it.
#pragma once

#include "platform/runningprocesses.h"
#include "platform/socketpeer.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;

namespace DepotChannel {
// The Depot app's local socket server name.
inline constexpr char commandChannelName[] = "OrlumoDepot_channel";
// Sent once, without a terminator.
inline constexpr char quitRequest[] = "{\"command\":\"requestQuit\"}";

inline constexpr int connectTimeoutMs = 2000;
inline constexpr int answerPollMs = 100;
inline constexpr int exitAfterQuittingMs = 30000;
inline constexpr int exitAfterTryAgainMs = 5000;
inline constexpr int probeConnectTimeoutMs = 1000;
inline constexpr int exitPollMs = 100;
// The answer is one small JSON object: past this size or this wait it is taken as the answer
// of an older Depot app, which does not know the request.
inline constexpr qsizetype maxAnswerBytes = 4096;
inline constexpr int answerDeadlineMs = 5000;

// Who serves the channel: the system's answer by default; tests hand in other peers.
using SocketPeerReader =
    std::function<bool(qintptr socketDescriptor, platform::SocketPeer &peer, int &errorNumber)>;
// Which processes run the installed app's executable: the system's answer by default.
using ProcessFinder = std::function<platform::RunningProcesses(const QString &executable)>;
} // namespace DepotChannel

// True when installation may go ahead: no Depot app runs, or it quit. False when the user
// kept it open, cancelled, or closed the window while waiting. Blocks on the GUI thread while
// keeping the window's events flowing; window is the parent of every box and its
// "labelStatus" child shows the wait. depotBundle is the installed Depot app's bundle as a
// path here (empty when none is installed). readPeer names the process on the channel: it is
// the Depot app only when it runs as this user and its executable lies inside depotBundle
// (below "<bundle>/Contents/", both with links resolved); only then is it asked to quit. Any
// other process, one that readPeer cannot name, and an empty channel are logged and not asked;
// then, while findProcesses finds the installed bundle's executable running (this user's copy
// or another user's), the user is asked to quit it (TRY AGAIN), and the wait watches those
// processes, never the peer. Nothing is installed over a running app without that answer.
[[nodiscard]] bool
ensureDepotClosed(QWidget *window, const QString &depotBundle,
                  const DepotChannel::SocketPeerReader &readPeer = platform::readSocketPeer,
                  const DepotChannel::ProcessFinder &findProcesses = platform::processesRunning);

// The executable of the app bundle: "<bundle>/Contents/MacOS/" and the CFBundleExecutable of
// its Info.plist, or the bundle's own name when the Info.plist does not say; empty for an
// empty bundle.
QString bundleExecutable(const QString &bundle);

// How closeRunningDepot ended: no Depot app was running (or none that is believed), the
// running one quit (asked on its channel, or by the user after the launcher's box), or it
// stays open (the user kept it, cancelled, or closed the window while waiting).
enum class DepotClosing { NoneRunning, Quit, KeptOpen };

// ensureDepotClosed, telling apart a Depot app that was running and has quit, which the
// launcher opens again when the installation then fails.
[[nodiscard]] DepotClosing
closeRunningDepot(QWidget *window, const QString &depotBundle,
                  const DepotChannel::SocketPeerReader &readPeer = platform::readSocketPeer,
                  const DepotChannel::ProcessFinder &findProcesses = platform::processesRunning);

// pid > 0: the process exists (the null signal reaches it or is refused). pid <= 0 (unknown):
// the command channel accepts a connection.
[[nodiscard]] bool isDepotRunning(qint64 pid);

// True when the Depot app was seen gone before timeoutMs passed; logs how long it took. The
// wait also ends, with false, as soon as window (when given) is no longer visible: the user
// cancelled or closed it.
[[nodiscard]] bool waitForDepotExit(qint64 pid, int timeoutMs, const QWidget *window = nullptr);
