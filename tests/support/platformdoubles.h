// Stand-ins for operating-system services that a test cannot make the system produce: a user
// who cancels the administrator password prompt, and a local socket served by a process the
// test names (another user's, or one whose credentials cannot be read). Each is handed to the
// object under test in place of the platform function.
#pragma once

#include "platform/socketpeer.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace PlatformDoubles {

// An AppleScript service at which the user cancels the administrator prompt of every script:
// nothing runs, and the error dictionary is the system's for a cancel (-128).
bool appleScriptUserCancels(const QString &source, QVariantMap &errorInfo);

using SocketPeerReader = std::function<bool(qintptr, platform::SocketPeer &, int &)>;
// Reads peer as the process on every socket.
SocketPeerReader socketPeerOf(const platform::SocketPeer &peer);
// Fails on every socket with errorNumber.
SocketPeerReader socketPeerFailing(int errorNumber);

} // namespace PlatformDoubles
