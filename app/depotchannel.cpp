#include "app/depotchannel.h"

#include "app/statusline.h"
#include "app/styledmessagebox.h"
#include "platform/propertylist.h"
#include "support/regularfile.h"
#include "support/usertext.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <signal.h>
#include <sys/types.h>

using namespace DepotChannel;

namespace {

// Reads until the first "}" (the answer is one small JSON object), a disconnect, the window
// going away, maxAnswerBytes or answerDeadlineMs. What follows the first "}" is not part of
// the answer; an answer cut by the size or the time has none and reads as an older Depot's.
QByteArray collectAnswer(QLocalSocket &socket, QWidget *window)
{
    QByteArray buffer;
    QElapsedTimer waited;
    waited.start();
    const auto readSome = [&] { buffer += socket.read(maxAnswerBytes - buffer.size()); };
    while (window->isVisible() && buffer.size() < maxAnswerBytes &&
           waited.elapsed() < answerDeadlineMs) {
        if (socket.waitForReadyRead(answerPollMs))
            readSome();
        if (buffer.contains('}'))
            break;
        if (socket.state() != QLocalSocket::ConnectedState) {
            readSome();
            break;
        }
        QCoreApplication::processEvents();
    }
    // However the bytes were split into reads, the answer is the same.
    const qsizetype end = buffer.indexOf('}');
    if (end >= 0)
        buffer.truncate(end + 1);
    return buffer;
}

bool cancelledWhileWaiting(const QWidget *window)
{
    if (window->isVisible())
        return false;
    qDebug() << "The Launcher was cancelled while waiting for Orlumo Depot to quit";
    return true;
}

// True when running() turned false before timeoutMs passed; logs how long it took. Ends with
// false as soon as window (when given) is no longer visible.
bool waitUntilGone(const std::function<bool()> &running, int timeoutMs, const QWidget *window)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        if (window && !window->isVisible())
            return false;
        if (!running()) {
            qDebug() << "Orlumo Depot quit after " << elapsed.elapsed() << " ms";
            return true;
        }
        QCoreApplication::processEvents();
        QThread::msleep(exitPollMs);
    }
    return false;
}

bool askUserUntilClosed(QWidget *window, const std::function<bool()> &running)
{
    for (;;) {
        if (cancelledWhileWaiting(window))
            return false;
        if (!running())
            return true;
        const auto answer = StyledMessageBox::showWarning(
            window, QString::fromLatin1(dialogTitle),
            // The text names the button by its caption, as the box shows it.
            userText(QT_TRANSLATE_NOOP("Messages",
                                       "Orlumo Depot is running and has to be closed before it "
                                       "can be updated.\n\nQuit Orlumo Depot, then click %1."),
                     {userText(QT_TRANSLATE_NOOP("Messages", "TRY AGAIN"))}),
            {QMessageBox::Yes, userText(QT_TRANSLATE_NOOP("Messages", "TRY AGAIN")),
             QStringLiteral("LOAD"),
             userText(QT_TRANSLATE_NOOP("Messages", "Checks again whether Orlumo Depot has quit"))},
            {QMessageBox::No, userText(QT_TRANSLATE_NOOP("Messages", "CANCEL")),
             QStringLiteral("CANCEL"),
             userText(QT_TRANSLATE_NOOP(
                 "Messages",
                 "Leaves Orlumo Depot open and closes the installer without updating"))},
            {}, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            qDebug() << "The user cancelled the install, Orlumo Depot is still running";
            return false;
        }
        if (waitUntilGone(running, exitAfterTryAgainMs, window))
            return true;
    }
}

// No believed Depot app could be asked to quit: while the installed app's executable runs
// (ours or another user's copy, the one a squatter on the channel may be hiding), the user is
// asked to quit it, and the wait watches those processes.
DepotClosing askWhileTheAppRuns(QWidget *window, const QString &executable,
                                const ProcessFinder &findProcesses)
{
    if (executable.isEmpty())
        return DepotClosing::NoneRunning;
    const platform::RunningProcesses found = findProcesses(executable);
    if (!found.listed) {
        qDebug() << "Whether the installed Orlumo Depot runs cannot be told, " << found.error;
        return DepotClosing::NoneRunning;
    }
    if (found.processIds.isEmpty())
        return DepotClosing::NoneRunning;
    qDebug() << "The installed Orlumo Depot runs, pid " << found.processIds.first()
             << ", and cannot be asked to quit on its command channel";
    const bool quit = askUserUntilClosed(window, [&] {
        const platform::RunningProcesses now = findProcesses(executable);
        return now.listed && !now.processIds.isEmpty();
    });
    return quit ? DepotClosing::Quit : DepotClosing::KeptOpen;
}

// True when the executable (absolute, links resolved) lies inside the bundle folder. The
// bundle's links are resolved too, and the comparison is by whole path components below
// "<bundle>/Contents/", so "Orlumo Depot.app.evil" is not "Orlumo Depot.app".
bool liesInsideBundle(const QString &executable, const QString &bundle)
{
    if (executable.isEmpty() || bundle.isEmpty())
        return false;
    const QString resolved = QFileInfo(bundle).canonicalFilePath();
    return !resolved.isEmpty() && executable.startsWith(resolved + QLatin1String("/Contents/"));
}

// The process on the channel when it is the installed Depot app; 0 (after a log line saying
// who it was) when it is not.
qint64 believedDepotProcess(const platform::SocketPeer &peer, const QString &depotBundle)
{
    // Where the socket lives in a shared folder another user's process could answer in the
    // Depot app's place; that process is not ours to ask or to wait for.
    if (peer.userId != platform::currentUserId()) {
        qDebug() << "The command channel is served by another user's process, uid " << peer.userId
                 << ", pid " << peer.processId << ", taking it as no Orlumo Depot answering";
        return 0;
    }
    // Any program of this user can listen under the channel's name and answer for the app.
    if (!liesInsideBundle(peer.executable, depotBundle)) {
        const QString executable =
            peer.executable.isEmpty()
                ? QStringLiteral("an unknown executable (%1)").arg(peer.executableError)
                : QLatin1Char('"') + peer.executable + QLatin1Char('"');
        qDebug().noquote() << QStringLiteral("The command channel is served by pid %1 running "
                                             "%2, outside the installed Orlumo Depot \"%3\", "
                                             "taking it as no Orlumo Depot answering")
                                  .arg(peer.processId)
                                  .arg(executable, depotBundle);
        return 0;
    }
    return peer.processId;
}

} // namespace

QString bundleExecutable(const QString &bundle)
{
    if (bundle.isEmpty())
        return {};
    const QString contents = bundle + QLatin1String("/Contents/");
    // The app's own Info.plist: a small file, read without following a link or blocking.
    constexpr qint64 maxInfoBytes = 1024 * 1024;
    QString name;
    RegularFile info;
    QString error;
    QByteArray data;
    QVariant root;
    if (info.open(contents + QLatin1String("Info.plist"), error) &&
        info.readAtMost(maxInfoBytes, data, error) &&
        platform::parsePropertyList(data, root, error))
        name = root.toMap().value(QStringLiteral("CFBundleExecutable")).toString();
    // A name, never a path that leads out of the bundle.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") ||
        name == QLatin1String("."))
        name = QFileInfo(bundle).completeBaseName();
    return contents + QLatin1String("MacOS/") + name;
}

bool ensureDepotClosed(QWidget *window, const QString &depotBundle,
                       const SocketPeerReader &readPeer, const ProcessFinder &findProcesses)
{
    return closeRunningDepot(window, depotBundle, readPeer, findProcesses) !=
           DepotClosing::KeptOpen;
}

DepotClosing closeRunningDepot(QWidget *window, const QString &depotBundle,
                               const SocketPeerReader &readPeer, const ProcessFinder &findProcesses)
{
    const QString executable = bundleExecutable(depotBundle);
    QLocalSocket socket;
    socket.connectToServer(QString::fromLatin1(commandChannelName), QIODevice::ReadWrite);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        qDebug() << "No Orlumo Depot answers on its command channel, " << socket.errorString();
        return askWhileTheAppRuns(window, executable, findProcesses);
    }

    platform::SocketPeer peer;
    int errorNumber = 0;
    if (!readPeer(socket.socketDescriptor(), peer, errorNumber)) {
        qDebug() << "The process on the command channel cannot be told, errno " << errorNumber
                 << ", taking it as no Orlumo Depot answering";
        socket.abort();
        return askWhileTheAppRuns(window, executable, findProcesses);
    }
    const qint64 pid = believedDepotProcess(peer, depotBundle);
    if (pid <= 0) {
        socket.abort();
        return askWhileTheAppRuns(window, executable, findProcesses);
    }
    qDebug() << "Asking the running Orlumo Depot to quit, pid " << pid;
    setStatusText(window, QCoreApplication::translate("InstallerWindow",
                                                      "Waiting for Orlumo Depot to quit..."));

    socket.write(quitRequest, qstrlen(quitRequest));
    socket.flush();
    const QByteArray answer = collectAnswer(socket, window);
    socket.abort();

    if (cancelledWhileWaiting(window))
        return DepotClosing::KeptOpen;

    const QString result =
        QJsonDocument::fromJson(answer).object().value(QLatin1String("result")).toString();
    if (result == QLatin1String("declined")) {
        qDebug() << "The user kept Orlumo Depot open, not installing";
        StyledMessageBox::showInformation(
            window, QString::fromLatin1(dialogTitle),
            userText(QT_TRANSLATE_NOOP("Messages",
                                       "Orlumo Depot was not updated, because it stays open to "
                                       "finish a download.\n\nRun the Orlumo Depot Launcher "
                                       "again when the download is complete.")),
            closingButton());
        return DepotClosing::KeptOpen;
    }
    if (result == QLatin1String("quitting")) {
        if (waitForDepotExit(pid, exitAfterQuittingMs, window))
            return DepotClosing::Quit;
        if (cancelledWhileWaiting(window))
            return DepotClosing::KeptOpen;
        qDebug() << "Orlumo Depot said it is quitting and is still running after "
                 << exitAfterQuittingMs << " ms";
    } else {
        qDebug() << "Orlumo Depot did not answer requestQuit (an older Depot), answer: " << answer;
    }
    return askUserUntilClosed(window, [pid] { return isDepotRunning(pid); })
               ? DepotClosing::Quit
               : DepotClosing::KeptOpen;
}

bool isDepotRunning(qint64 pid)
{
    if (pid > 0)
        return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
    QLocalSocket probe;
    probe.connectToServer(QString::fromLatin1(commandChannelName), QIODevice::ReadWrite);
    const bool connected = probe.waitForConnected(probeConnectTimeoutMs);
    probe.abort();
    return connected;
}

bool waitForDepotExit(qint64 pid, int timeoutMs, const QWidget *window)
{
    return waitUntilGone([pid] { return isDepotRunning(pid); }, timeoutMs, window);
}
