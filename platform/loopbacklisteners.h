// Who listens for TCP connections to 127.0.0.1 on a port: the user ids of every socket, IPv4
// or IPv6, that a connection to that address would reach, read from the kernel's tables (the
// /proc tables here, the TCP table that netstat reads on macOS). A program of another user
// that takes the port first on "[::]" or on a mapped address is found as surely as one on
// 127.0.0.1, without looking into either process.
#pragma once

#include <QList>
#include <QtGlobal>

namespace platform {

struct LoopbackListeners
{
    // False when the kernel's tables could not be read (errorNumber says why); nothing can be
    // told then. True with no userIds when the tables name no such listener.
    bool tablesRead = false;
    int errorNumber = 0;
    QList<qint64> userIds;
};

// The listeners on port of 127.0.0.1, of every IPv4 address, of "::" (dual-stack), of
// "::ffff:127.0.0.1" and of "::ffff:0.0.0.0".
[[nodiscard]] LoopbackListeners loopbackListeners(quint16 port);

} // namespace platform
