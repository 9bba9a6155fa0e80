// What the end-to-end tests share: an X server of their own, the demo depot of tools/ (web site,
// helper daemon), the simulated Mac under this test's HOME, and the built launcher run as a
// separate process whose boxes are answered with the keyboard, as a person would.
#pragma once

#include "testutil.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

namespace E2e {

inline QString toolsDir()
{
    return QStringLiteral(ORLUMO_BINARY_DIR) + "/tools";
}

// Runs a program to its end; its output when it succeeded, or a null array.
inline QByteArray runProgram(const QString &program, const QStringList &arguments,
                             int timeoutMs = 30000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        qWarning() << program << arguments << "did not finish";
        return {};
    }
    const QByteArray output = process.readAll();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << output;
        return {};
    }
    return output.isNull() ? QByteArray("") : output;
}

// An Xvfb server on a display number it picks itself.
class XServer
{
public:
    XServer()
    {
        m_process.start(QStringLiteral("/bin/sh"),
                        {"-c", "exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "
                               "3>&1 >/dev/null 2>&1"});
        QElapsedTimer clock;
        clock.start();
        // A loaded machine may take seconds to start it; one that has exited says no more.
        while (!m_process.canReadLine() && clock.elapsed() < 30000 &&
               m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(100);
        const QByteArray number = m_process.readLine().trimmed();
        if (!number.isEmpty())
            m_display = ":" + QString::fromLatin1(number);
    }
    ~XServer()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// The demo depot, started with the options given and stopped at the end of the scope.
class DemoDepot
{
public:
    explicit DemoDepot(const QStringList &options = {})
    {
        // Test runs of other checkouts on this machine may hold the fixed ports for a while.
        const QStringList start{"--dir", m_run.path(), "start", "--wait-for-ports", "120"};
        m_started = !runProgram(ctl(), start + options, 150000).isNull();
    }
    ~DemoDepot() { runProgram(ctl(), {"--dir", m_run.path(), "stop"}); }
    bool isStarted() const { return m_started; }
    QString runDir() const { return m_run.path(); }

    // The helper daemon's requests: {"path": ..., "query": ...} per line.
    QList<QJsonObject> daemonRequests() const
    {
        QList<QJsonObject> requests;
        const QList<QByteArray> lines =
            TestUtil::readFile(m_run.path() + "/daemon.log").split('\n');
        for (const QByteArray &line : lines) {
            if (!line.isEmpty())
                requests.append(QJsonDocument::fromJson(line).object());
        }
        return requests;
    }
    // nginx's access log: request line, Range, If-Range, status, bytes.
    QStringList accessLog() const
    {
        return QString::fromUtf8(TestUtil::readFile(m_run.path() + "/access.log"))
            .split('\n', Qt::SkipEmptyParts);
    }

    static QString ctl() { return toolsDir() + "/orlumo-demo-depot"; }

private:
    QTemporaryDir m_run{QDir::tempPath() + "/orlumo-demo-run-XXXXXX"};
    bool m_started = false;
};

// The simulated Mac of this test's HOME.
class Machine
{
public:
    QString dir() const { return QDir::homePath() + "/.orlumo-demo-machine"; }

    [[nodiscard]] bool install(const QString &version, const QString &target = "/") const
    {
        return !runProgram(DemoDepot::ctl(),
                           {"machine-install", "--version", version, "--target", target})
                    .isNull();
    }
    [[nodiscard]] bool seedLegacyPackages() const
    {
        return !runProgram(DemoDepot::ctl(), {"seed-legacy"}).isNull();
    }
    [[nodiscard]] bool setScenario(const QString &name, const QByteArray &value) const
    {
        return TestUtil::writeFile(dir() + "/scenario/" + name, value);
    }

    // The tool calls recorded since the last clearCalls, one argument list per call.
    QList<QStringList> calls(const QString &tool = {}) const
    {
        QList<QStringList> calls;
        const QList<QByteArray> lines = TestUtil::readFile(dir() + "/calls.log").split('\n');
        for (const QByteArray &line : lines) {
            QStringList call;
            for (const QJsonValue &value : QJsonDocument::fromJson(line).array())
                call << value.toString();
            if (!call.isEmpty() && (tool.isEmpty() || call.first() == tool))
                calls.append(call);
        }
        return calls;
    }
    void clearCalls() const { QFile::remove(dir() + "/calls.log"); }
    // The disk images attached now, as the simulated hdiutil lists them: image path and mount
    // point of each.
    QStringList attachedImages() const
    {
        QStringList images;
        const QJsonArray list =
            QJsonDocument::fromJson(TestUtil::readFile(dir() + "/attached.json")).array();
        for (const QJsonValue &image : list) {
            if (QFileInfo(image["mount-point"].toString()).isDir())
                images << image["image-path"].toString() + " at " + image["mount-point"].toString();
        }
        return images;
    }

    QStringList depotAppLog() const
    {
        return QString::fromUtf8(TestUtil::readFile(dir() + "/depot-app.log"))
            .split('\n', Qt::SkipEmptyParts);
    }
    bool hasReceipt(const QString &packageId) const
    {
        return QFileInfo::exists(dir() + "/receipts/" + packageId + ".json");
    }
    QByteArray receipt(const QString &packageId) const
    {
        return TestUtil::readFile(dir() + "/receipts/" + packageId + ".json");
    }
    qint64 depotAppPid() const
    {
        return TestUtil::readFile(dir() + "/depot-app.pid").trimmed().toLongLong();
    }
    // Opens the installed Depot app the way a user would, and waits for it to listen.
    [[nodiscard]] bool openDepotApp() const
    {
        return !runProgram(toolsDir() + "/macos-root/usr/bin/open",
                           {"-a", "/Applications/Orlumo Depot.app"})
                    .isNull() &&
               waitForDepotApp();
    }
    // Waits for the simulated Depot app to have started (its pid file written).
    // When it has not, its last log line says why (an app that could not listen on its
    // channel leaves without a pid file).
    bool waitForDepotApp(int timeoutMs = 10000) const
    {
        if (QTest::qWaitFor([this] { return depotAppPid() > 0; }, timeoutMs))
            return true;
        const QStringList log = depotAppLog();
        qWarning("the simulated Depot app did not start; its log ends: %s",
                 log.isEmpty() ? "(empty)" : qPrintable(log.last()));
        return false;
    }
    // Ends a simulated Depot app that is still running, and waits for it to go. A launcher
    // that has just opened it may exit before the app has written its pid, so after an "open"
    // the pid is waited for; an app that outlives SIGTERM gets SIGKILL. (Apps that escaped
    // here were found still running long after their test.)
    void stopDepotApp() const
    {
        if (depotAppPid() <= 0 && !calls("open").isEmpty())
            (void)QTest::qWaitFor([this] { return depotAppPid() > 0; }, 5000);
        const qint64 pid = depotAppPid();
        if (pid <= 0)
            return;
        const auto gone = [pid] { return ::kill(pid_t(pid), 0) != 0; };
        ::kill(pid_t(pid), SIGTERM);
        if (!QTest::qWaitFor(gone, 5000)) {
            ::kill(pid_t(pid), SIGKILL);
            (void)QTest::qWaitFor(gone, 5000);
        }
    }
};

// A HOME (with its own temporary folder, where the command channel lives) for one test
// function: a fresh simulated Mac, install log and download folder. At the end a simulated
// Depot app still running is stopped and the previous HOME comes back.
class FreshHome
{
public:
    FreshHome() : m_oldHome(qgetenv("HOME")), m_oldTmp(qgetenv("TMPDIR"))
    {
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        QDir().mkpath(m_dir.path() + "/tmp");
        qputenv("TMPDIR", QFile::encodeName(m_dir.path() + "/tmp"));
    }
    ~FreshHome()
    {
        Machine().stopDepotApp();
        qputenv("HOME", m_oldHome);
        qputenv("TMPDIR", m_oldTmp);
    }
    QString path() const { return m_dir.path(); }
    QString downloadFolder() const
    {
        return m_dir.path() + "/.local/share/Orlumo/Orlumo Depot Launcher/Depot";
    }
    // Every file below the download folder.
    QStringList downloadedFiles() const
    {
        QStringList files;
        const QString root = downloadFolder();
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(root.size() + 1);
        return files;
    }

private:
    QTemporaryDir m_dir{QDir::tempPath() + "/orlumo-e2e-home-XXXXXX"};
    QByteArray m_oldHome;
    QByteArray m_oldTmp;
};

// Each expected line, in order, somewhere in lines (later ones after earlier ones); a "*" in
// an expected line stands for any text, so one at its end matches by the beginning. Empty when
// all are there, else the first one missing.
inline QString missingInOrder(const QStringList &lines, const QStringList &expected)
{
    qsizetype at = 0;
    for (const QString &want : expected) {
        QStringList parts = want.split('*');
        for (QString &part : parts)
            part = QRegularExpression::escape(part);
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(parts.join(".*")),
                                         QRegularExpression::DotMatchesEverythingOption);
        while (at < lines.size() && !pattern.match(lines[at]).hasMatch())
            ++at;
        if (at == lines.size())
            return want;
        ++at;
    }
    return {};
}

// The launcher, run as a separate process on the test's X server with the test's HOME.
class Launcher
{
public:
    Launcher(const XServer &x, const QStringList &arguments = {},
             const QString &program = TestUtil::launcherPath())
        : m_display(x.display())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", QDir::homePath());
        // On xcb, Qt's accessibility bridge asks for the session bus as the window is built.
        // Without an address, D-Bus forks to autolaunch one from the display, and the forked
        // child walks its open files with malloc: in the sanitizer build a lock another thread
        // held at the fork is never freed there, the child hangs and the launcher with it,
        // before its window. A bus address where no bus listens fails at once instead. (What
        // a screen reader hears on a real bus is the accessibility tests' part.)
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QDir::homePath() + "/no-session-bus");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_process.start(program, arguments);
        m_started = m_process.waitForStarted();
    }
    ~Launcher()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
        // A sanitizer's report is on stderr: what a failed wait has not shown yet is shown now.
        printStandardError();
    }

    // The launcher's messages so far, without their time stamps.
    static QStringList log() { return TestUtil::logMessages(); }
    static int boxesShown()
    {
        return log().filter(QRegularExpression("^Message displayed, ")).size();
    }

    // Waits until a log line matches.
    bool waitForLog(const QRegularExpression &pattern, int timeoutMs = 30000) const
    {
        return QTest::qWaitFor([&] { return !log().filter(pattern).isEmpty(); }, timeoutMs);
    }

    // Waits for box number `ordinal` (1 for the first of the run) to be on screen, focuses it
    // and types the keys: "Return" takes the default button, "Escape" the escape button,
    // "Tab space" the other button of a two-button box.
    bool answerBox(int ordinal, const QString &keys, int timeoutMs = 60000)
    {
        if (!QTest::qWaitFor([&] { return boxesShown() >= ordinal; }, timeoutMs)) {
            explain(QString("box %1 was not shown").arg(ordinal));
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        QByteArray window;
        while (clock.elapsed() < 15000) {
            window = xdotool({"search", "--onlyvisible", "--name", "^Orlumo Depot Launcher$"})
                         .split('\n')
                         .value(0);
            if (!window.isEmpty()) {
                QThread::msleep(300); // let the box finish mapping before it gets the keys
                if (!xdotool(QStringList{"windowfocus", "--sync", QString::fromLatin1(window),
                                         "key", "--clearmodifiers", "--delay", "150"} +
                             keys.split(' '))
                         .isNull()) {
                    if (waitForBoxGone(window))
                        return true;
                    explain(QString("box %1 stayed after the keys %2").arg(ordinal).arg(keys));
                    return false;
                }
            }
            QThread::msleep(200);
        }
        explain(window.isEmpty() ? QString("box %1 never appeared on screen").arg(ordinal)
                                 : QString("box %1 could not be given the keys").arg(ordinal));
        return false;
    }

    // Clicks the CANCEL button of the launcher's window.
    bool pressCancel()
    {
        const QByteArray window =
            xdotool({"search", "--onlyvisible", "--name", "^Downloading installer\\.\\.\\.$"})
                .split('\n')
                .value(0);
        if (window.isEmpty())
            return false;
        // buttonCancel sits at 411, 90 with a size of 121 x 32.
        return !xdotool({"mousemove", "--window", QString::fromLatin1(window), "470", "106",
                         "click", "1"})
                    .isNull();
    }

    bool waitForExit(int timeoutMs = 60000)
    {
        if (!m_started) {
            explain("the launcher did not start: " + m_process.errorString());
            return false;
        }
        // An end already seen while an earlier wait processed events counts: Qt's own wait
        // says false for a process that is no longer running.
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs))
            return true;
        explain("the launcher did not exit");
        return false;
    }
    int exitCode() const { return m_process.exitCode(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    // Says why a wait failed: the end of the install log and what the launcher wrote on stderr.
    void explain(const QString &what)
    {
        const QStringList lines = log();
        qWarning().noquote() << what << "- the install log's last lines:\n  "
                             << lines.mid(qMax(0, int(lines.size()) - 25)).join("\n  ");
        printStandardError();
    }
    void printStandardError()
    {
        const QByteArray text = m_process.readAllStandardError();
        if (!text.isEmpty())
            qWarning().noquote() << "the launcher's stderr:\n" << text;
    }

    QByteArray xdotool(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        process.setProcessEnvironment(env);
        process.start("xdotool", arguments);
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return {};
        const QByteArray output = process.readAllStandardOutput();
        return output.isNull() ? QByteArray("") : output;
    }
    bool waitForBoxGone(const QByteArray &window) const
    {
        return QTest::qWaitFor(
            [&] {
                return !xdotool({"search", "--onlyvisible", "--name", "^Orlumo Depot Launcher$"})
                            .contains(window);
            },
            10000);
    }

    QString m_display;
    QProcess m_process;
    bool m_started = false;
};

// A copy of the launcher inside an application bundle of the given name, so that the bundle
// name picks the edition.
inline QString launcherInBundle(const QString &folder, const QString &bundleName)
{
    const QString macOS = folder + "/" + bundleName + "/Contents/MacOS";
    QDir().mkpath(macOS);
    const QString copy = macOS + "/Orlumo Depot Launcher";
    QFile::remove(copy);
    if (!QFile::copy(TestUtil::launcherPath(), copy))
        return {};
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    return copy;
}

} // namespace E2e
