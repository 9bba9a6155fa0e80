/*
 * Gives the tests build-time paths, whole-file reads and writes, the install log's lines and gzip
 * data. logMessages takes the path from installLogPath unless told otherwise, reads it through
 * readFile and strips the stamps. A failed read or gzip run comes back as empty data, so a caller
 * cannot tell it from empty content.
 */
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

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
        QStringLiteral("^/tmp/OrlumoInstall\\.[A-Za-z0-9]{6}/(package\\.pkg|volume/.+)$"));
    return copy.match(path).hasMatch() && !QFileInfo::exists(QFileInfo(path).absolutePath());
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
