/*
 * Builds ZIP archives in memory, so tests can set names, modes, checksums and sizes freely, even
 * to wrong values. file, folder and link fill an Entry. build appends a local header and the data
 * for each, gathers the matching central records on the side, and closes with those and the end
 * record; write stores the result. runInfoZip instead has the zip tool make an archive.
 */
#include "zipfixture.h"

#include "testutil.h"

#include <QProcess>
#include <QtEndian>

#include <zlib.h>

namespace ZipFixture {

namespace {

// ZIP numbers are little-endian. Only the low 16 bits are kept: 0x0800 becomes the bytes 00 08.
void put16(QByteArray &out, quint32 value)
{
    char bytes[2];
    qToLittleEndian<quint16>(quint16(value), bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    out.append(bytes, 4);
}

QByteArray rawDeflate(const QByteArray &data)
{
    z_stream stream = {};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, as ZIP
    // method 8 requires.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest possible result, so a single call with Z_FINISH can complete
    // the stream.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

Entry file(const QByteArray &name, const QByteArray &data, quint32 permissions)
{
    Entry entry;
    entry.name = name;
    entry.data = data;
    // The octal prefix marks a regular file: permissions 0644 give 0100644.
    entry.unixMode = 0100000 | permissions;
    return entry;
}

Entry folder(const QByteArray &name, quint32 permissions)
{
    Entry entry;
    entry.name = name;
    // The name is stored as given; no closing slash is added.
    entry.unixMode = 0040000 | permissions;
    entry.deflate = false;
    return entry;
}

Entry link(const QByteArray &name, const QByteArray &target)
{
    Entry entry;
    entry.name = name;
    // A link in a ZIP file keeps its target as the entry's content.
    entry.data = target;
    entry.unixMode = 0120777;
    entry.deflate = false;
    return entry;
}

QByteArray build(const QList<Entry> &entries)
{
    QByteArray out;
    QByteArray central;
    for (const Entry &entry : entries) {
        const QByteArray stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
        // Taken over the data before compression, as the format asks.
        quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(entry.data.constData()),
                                    uInt(entry.data.size())));
        // XOR with a nonzero value always changes the checksum, and both headers carry the changed
        // one.
        if (entry.badCrc)
            crc ^= 0x5a5a5a5a;
        // A negative declaredSize means the true size; any other value is written as it is, while
        // the stored size stays true.
        const quint32 size =
            entry.declaredSize < 0 ? quint32(entry.data.size()) : quint32(entry.declaredSize);
        const quint32 method = entry.deflate ? 8 : 0;
        // Taken before the local header is appended, since the central record must point at that
        // header's start.
        const quint32 offset = quint32(out.size());

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800); // names are UTF-8
        put16(out, method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, quint32(stored.size()));
        put32(out, size);
        put16(out, quint32(entry.name.size()));
        put16(out, 0);
        out += entry.name;
        out += stored;

        put32(central, 0x02014b50);
        put16(central, entry.unixMode ? 0x031e : 0x0014); // made by Unix, or by DOS
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, quint32(stored.size()));
        put32(central, size);
        put16(central, quint32(entry.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The Unix mode sits in the upper 16 bits: 0100644 is 0x81a4 and becomes 0x81a40000.
        put32(central, entry.unixMode << 16);
        put32(central, offset);
        central += entry.name;
    }
    // Must be read before central is appended, or it would point past the directory.
    const quint32 centralOffset = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // These counts have 16 bits, so the list may hold at most 65535 entries.
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

bool write(const QString &path, const QList<Entry> &entries)
{
    return TestUtil::writeFile(path, build(entries));
}

bool runInfoZip(const QString &folder, const QStringList &arguments)
{
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q")} + arguments);
    return zip.waitForFinished(60000) && zip.exitStatus() == QProcess::NormalExit &&
           zip.exitCode() == 0;
}

} // namespace ZipFixture
