/*
 * The functions answer from fixed values without asking the system, and the two socket makers
 * return closures that hold their own copy of the answer.
 */
#include "platformdoubles.h"

#include "platform/applescript.h"

namespace PlatformDoubles {

bool appleScriptUserCancels(const QString &source, QVariantMap &errorInfo)
{
    Q_UNUSED(source);
    errorInfo.clear();
    errorInfo.insert(platform::appleScriptErrorNumberKey, platform::appleScriptUserCanceled);
    errorInfo.insert(platform::appleScriptErrorMessageKey, QStringLiteral("User canceled."));
    return false;
}

// The reader reports success and leaves the error number untouched; socketPeerFailing does the
// reverse and leaves the peer untouched.
SocketPeerReader socketPeerOf(const platform::SocketPeer &peer)
{
    return [peer](qintptr, platform::SocketPeer &out, int &) {
        out = peer;
        return true;
    };
}

SocketPeerReader socketPeerFailing(int errorNumber)
{
    return [errorNumber](qintptr, platform::SocketPeer &, int &out) {
        out = errorNumber;
        return false;
    };
}

} // namespace PlatformDoubles
