// The loopback listeners as the kernel of macOS lists them: its TCP table, read by the plain C
// half (loopbacklisteners_darwin.c), which holds every TCP socket of both families with the
// uid of the credentials that made it. Not compiled on the Linux machines (see docs/macos.md).
#include "platform/loopbacklisteners.h"

#include "platform/loopbacklisteners_darwin.h"

namespace platform {

LoopbackListeners loopbackListeners(quint16 port)
{
    // More than a few listeners on one port is no daemon's doing; their count still shows.
    unsigned int userIds[16] = {};
    int count = 0;
    LoopbackListeners result;
    result.errorNumber = orlumo_loopback_listener_uids(port, userIds, 16, &count);
    if (result.errorNumber != 0)
        return result;
    result.tablesRead = true;
    for (int i = 0; i < count; ++i)
        result.userIds.append(i < 16 ? qint64(userIds[i]) : qint64(-1));
    return result;
}

} // namespace platform
