#include "install/earlierinstallation.h"

#include "install/privilegedinstallscript.h"
#include "platform/runningprocesses.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

const char EarlierInstallation::waitingText[] =
    QT_TRANSLATE_NOOP("InstallerWindow", "Waiting for an earlier installation to end...");
const char EarlierInstallation::stillRunningMessage[] =
    QT_TRANSLATE_NOOP("Messages", "An earlier installation of Orlumo Depot is still running. "
                                  "Wait until it has ended, then run the Orlumo Depot Launcher "
                                  "again.");

namespace {

// File times come from a coarse clock, a tick or more behind the one that dates a process, and
// the command's shell makes its folder within milliseconds of its start: a process started
// up to this much after the folder last changed is still taken for its maker. A process id
// given again that soon after the command's last write is not worth a wrong answer the other
// way (a run that starts while the command still installs).
constexpr qint64 clockSlackMsecs = 1000;

} // namespace

EarlierInstallation::EarlierInstallation() : EarlierInstallation(Options()) {}

EarlierInstallation::EarlierInstallation(Options options) : options(std::move(options))
{
    if (this->options.stagingFolder.isEmpty())
        this->options.stagingFolder =
            QString::fromLatin1(PrivilegedInstallScript::defaultStagingFolder);
}

QList<qint64> EarlierInstallation::stillRunning() const
{
    static const QRegularExpression name(
        QLatin1String("^") +
        QRegularExpression::escape(QLatin1String(PrivilegedInstallScript::folderPrefix)) +
        QLatin1String("([1-9][0-9]{0,9})\\.[A-Za-z0-9]+$"));
    QList<qint64> running;
    // The names only: the folders are looked at below without following a link.
    const QStringList entries =
        QDir(options.stagingFolder)
            .entryList({QLatin1String(PrivilegedInstallScript::folderPrefix) + QLatin1Char('*')},
                       QDir::AllEntries | QDir::System | QDir::Hidden);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = name.match(entry);
        if (!match.hasMatch())
            continue;
        struct stat folder = {};
        const QByteArray path = QFile::encodeName(options.stagingFolder + QLatin1Char('/') + entry);
        if (lstat(path.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
            qint64(folder.st_uid) != options.ownerId || (folder.st_mode & 07777) != 0700)
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        // Checked above to be a folder of root's, which no one else can replace in a sticky
        // folder: reading its time by name reads that folder.
        const qint64 changedMsecs =
            QFileInfo(QFile::decodeName(path)).lastModified().toMSecsSinceEpoch();
        const platform::ProcessStart process = platform::processStart(pid);
        if (process.running && process.ownerId == options.ownerId &&
            process.startedMsecs <= changedMsecs + clockSlackMsecs)
            running << pid;
    }
    return running;
}

bool EarlierInstallation::waitForEnd(const std::function<void(const QList<qint64> &)> &waiting,
                                     const CancelToken &stop) const
{
    QList<qint64> running = stillRunning();
    if (running.isEmpty())
        return true;
    qDebug() << "An earlier administrator command still installs, pid" << running
             << "- waiting for it to end";
    if (waiting)
        waiting(running);
    QElapsedTimer waited;
    waited.start();
    while (!running.isEmpty()) {
        if (stop.isCancelled()) {
            qDebug() << "No longer waiting for the earlier administrator command: cancelled";
            return false;
        }
        if (waited.elapsed() >= options.bound.count()) {
            qDebug() << "An earlier administrator command still installs after"
                     << waited.elapsed() / 1000 << "s, pid" << running;
            return false;
        }
        QThread::msleep((unsigned long)std::min<qint64>(
            options.pollInterval.count(),
            std::max<qint64>(1, options.bound.count() - waited.elapsed())));
        running = stillRunning();
    }
    qDebug() << "The earlier administrator command has ended after" << waited.elapsed() << "ms";
    return true;
}
