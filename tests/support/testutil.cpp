#include "testutil.h"

#include "support/sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>

#include <zlib.h>

namespace TestUtil {

QString sourceDir()
{
    return QStringLiteral(ORLUMO_TESTS_SOURCE_DIR);
}

QString binaryDir()
{
    return QStringLiteral(ORLUMO_TESTS_BINARY_DIR);
}

QString launcherPath()
{
    return QStringLiteral(ORLUMO_LAUNCHER_PATH);
}

bool isPrivateInstallCopy(const QString &path)
{
    static const QRegularExpression copy(
        QStringLiteral("^/tmp/OrlumoInstall\\.[0-9]+\\.[A-Za-z0-9]{6}/([^/]+\\.[Pp][Kk][Gg]|volume/"
                       ".+|tree/.+)$"),
        QRegularExpression::DotMatchesEverythingOption);
    return copy.match(path).hasMatch() && !QFileInfo::exists(QFileInfo(path).absolutePath());
}

QStringList marksInsideTheAdministratorCommand(const QString &markerFile)
{
    static const QRegularExpression inside(
        QStringLiteral("(^| <- )/bin/sh -c full\\(\\) "
                       "\\{|/tmp/OrlumoInstall\\.[0-9]+\\.(?!XXXXXX)[A-Za-z0-9]{6}/"));
    QStringList found;
    for (const QByteArray &line : readFile(markerFile).split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (inside.match(text).hasMatch())
            found << text;
    }
    return found;
}

bool writeAttackerPayloads(const QString &folder, const QString &markerFile)
{
    const QByteArray marker = markerFile.toUtf8();
    return writeFile(folder + "/attack.sh",
                     "echo \"bash $0 $* <- $(tr '\\0' ' ' < /proc/$PPID/cmdline)\" >> '" + marker +
                         "'\n") &&
           writeFile(folder + "/OrlumoAttack.pm",
                     "package OrlumoAttack; open(my $f, '>>', '" + marker +
                         "'); open(my $p, '<', '/proc/' . getppid() . '/cmdline'); my $c = <$p>; "
                         "$c =~ tr/\\0/ /; print $f \"perl $0 @ARGV <- $c\\n\"; close($f); 1;\n");
}

QString installLogPath()
{
    return QDir::homePath() + "/Library/Logs/Orlumo/Orlumo Depot Installer/install_log.txt";
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QStringList logMessages(const QString &path)
{
    static const QRegularExpression stamp(QStringLiteral(
        "^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}:"));
    QStringList lines = QString::fromUtf8(readFile(path)).split('\n');
    // "a\nb\n" splits into "a", "b" and "". Only that last empty piece goes, so blank lines within
    // the log stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        line.remove(stamp);
    return lines;
}

AttackerEnvironment::AttackerEnvironment(const QStringList &variables, const QString &folder,
                                         const QString &marker)
{
    bool preload = false;
    for (QString variable : variables) {
        variable.replace("<dir>", folder).replace("<marker>", marker);
        const qsizetype equals = variable.indexOf('=');
        const QByteArray name = variable.left(equals).toLocal8Bit();
        preload = preload || name == "LD_PRELOAD";
        set(name, variable.mid(equals + 1).toLocal8Bit());
    }
    if (preload) {
        const QByteArray options = qgetenv("ASAN_OPTIONS");
        set("ASAN_OPTIONS", options + (options.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    }
}

AttackerEnvironment::~AttackerEnvironment()
{
    for (auto saved = m_saved.crbegin(); saved != m_saved.crend(); ++saved) {
        if (saved->wasSet)
            qputenv(saved->name.constData(), saved->value);
        else
            qunsetenv(saved->name.constData());
    }
}

void AttackerEnvironment::set(const QByteArray &name, const QByteArray &value)
{
    m_saved.append({name, qEnvironmentVariableIsSet(name.constData()), qgetenv(name.constData())});
    qputenv(name.constData(), value);
}

} // namespace TestUtil

QByteArray TestUtil::gzip(const QByteArray &data)
{
    QProcess process;
    process.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
    if (!process.waitForStarted())
        return {};
    process.write(data);
    // gzip reads until its input ends; with the channel left open it would not finish within the
    // 30 seconds.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QByteArray TestUtil::gzipRepeated(const QByteArray &unit, int count)
{
    // A full flush ends the block on a byte boundary and forgets the window, so the same
    // bytes decode to unit wherever they stand in the stream.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    QByteArray block(int(deflateBound(&stream, uLong(unit.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(unit.constData()));
    stream.avail_in = uInt(unit.size());
    stream.next_out = reinterpret_cast<Bytef *>(block.data());
    stream.avail_out = uInt(block.size());
    const int flushed = deflate(&stream, Z_FULL_FLUSH);
    block.truncate(block.size() - int(stream.avail_out));
    deflateEnd(&stream);
    if (flushed != Z_OK || stream.avail_in != 0)
        return {};

    const uLong unitCrc =
        crc32(0L, reinterpret_cast<const Bytef *>(unit.constData()), uInt(unit.size()));
    uLong crc = 0;
    for (int i = 0; i < count; ++i)
        crc = i == 0 ? unitCrc : crc32_combine(crc, unitCrc, z_off_t(unit.size()));
    const quint32 size = quint32(quint64(unit.size()) * quint64(count));
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out.reserve(10 + block.size() * count + 10);
    for (int i = 0; i < count; ++i)
        out += block;
    // An empty final block with fixed codes, then the CRC-32 and the length modulo 2^32.
    out += QByteArray("\x03\x00", 2);
    for (const quint32 value : {quint32(crc), size})
        for (int shift = 0; shift < 32; shift += 8)
            out += char((value >> shift) & 0xff);
    return out;
}

mode_t TestUtil::permissionsAt(const QString &path)
{
    struct stat info;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

bool TestUtil::isLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

QStringList TestUtil::treeOf(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (isLink(path))
            lines << relative + " -> " + QFile::symLinkTarget(path);
        else if (QFileInfo(path).isDir())
            lines << relative + "/";
        else
            lines << QString("%1 %2 %3")
                         .arg(relative)
                         .arg(permissionsAt(path), 0, 8)
                         .arg(QString::fromLatin1(Sha256::hexHash(readFile(path))));
    }
    lines.sort();
    return lines;
}
