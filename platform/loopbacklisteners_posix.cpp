// The loopback listeners as Linux lists them: /proc/net/tcp and /proc/net/tcp6, one line per
// socket of this network namespace whoever owns it, with its local address, state and uid.
#include "platform/loopbacklisteners.h"

#include <QByteArrayList>
#include <QFile>

#include <cerrno>

namespace platform {

namespace {

// A table far beyond any machine's: reading stops there and the table counts as unread.
constexpr qint64 maxTableBytes = 64 * 1024 * 1024;

// Reads one table: "sl local_address rem_address st ... uid ...", addresses as hexadecimal
// words in host order and the port; state 0A is LISTEN. False with errno when unreadable.
bool readTable(const QString &path, const QList<QByteArray> &addresses, QList<qint64> &userIds,
               int &errorNumber)
{
    QFile table(path);
    if (!table.open(QIODevice::ReadOnly)) {
        errorNumber = QFile::exists(path) ? EACCES : ENOENT;
        return false;
    }
    qint64 read = table.readLine().size(); // the heading
    while (!table.atEnd()) {
        const QByteArray line = table.readLine(4096);
        read += line.size();
        if (read > maxTableBytes) {
            errorNumber = EFBIG;
            return false;
        }
        const QByteArrayList fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields[3] != "0A" || !addresses.contains(fields[1]))
            continue;
        bool ok = false;
        const qint64 userId = fields[7].toLongLong(&ok);
        if (ok)
            userIds.append(userId);
    }
    return true;
}

} // namespace

LoopbackListeners loopbackListeners(quint16 port)
{
    const QByteArray portText = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    // The words of each address as the kernel prints them: 127.0.0.1 is 0100007F on a
    // little-endian machine, and an IPv6 address is four such words.
    const bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    const QByteArray loopback = littleEndian ? "0100007F" : "7F000001";
    const QByteArray mappedPrefix =
        littleEndian ? "0000000000000000FFFF0000" : "00000000000000000000FFFF";
    const QList<QByteArray> ipv4 = {loopback + portText, "00000000" + portText};
    const QList<QByteArray> ipv6 = {QByteArray(32, '0') + portText,
                                    mappedPrefix + loopback + portText,
                                    mappedPrefix + "00000000" + portText};
    LoopbackListeners result;
    // A kernel without IPv6 has no tcp6 table, and nothing can listen there.
    int ipv6Error = 0;
    if (!readTable(QStringLiteral("/proc/net/tcp"), ipv4, result.userIds, result.errorNumber) ||
        (!readTable(QStringLiteral("/proc/net/tcp6"), ipv6, result.userIds, ipv6Error) &&
         ipv6Error != ENOENT)) {
        if (result.errorNumber == 0)
            result.errorNumber = ipv6Error;
        result.userIds.clear();
        return result;
    }
    result.tablesRead = true;
    return result;
}

} // namespace platform
