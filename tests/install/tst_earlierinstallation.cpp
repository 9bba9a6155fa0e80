// What a killed launcher's administrator command leaves in the staging folder: the launcher
// waits for a command that still installs (its folder root's own, its shell still running and
// older than the folder), and the next administrator command removes the folders of commands
// that have ended, detaching the images attached from them, and nothing else.
#include "install/administratorscript.h"
#include "install/earlierinstallation.h"
#include "install/privilegedinstallscript.h"

#include "faketools/faketools.h"
#include "support/installlog.h"
#include "testmain.h"
#include "testutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

class EarlierInstallationTest : public QObject
{
    Q_OBJECT

private:
    // A process like the command's shell (its arguments name our folders), started now.
    static std::unique_ptr<QProcess> shell(int seconds = 30)
    {
        auto process = std::make_unique<QProcess>();
        process->start("/bin/sh",
                       {"-c", QString("sleep %1; : /tmp/OrlumoInstall.$$.XXXXXX").arg(seconds)});
        return process->waitForStarted() ? std::move(process) : nullptr;
    }

    // The id of a process that has ended and been reaped.
    static qint64 endedProcess()
    {
        QProcess process;
        process.start("/bin/true", {});
        process.waitForFinished();
        return process.processId() > 0 ? process.processId() : qint64(999999);
    }

    // Makes what kind names in folder for the process pid; the path of the entry.
    static QString plant(const QString &folder, const QString &kind, qint64 pid)
    {
        const QString path = folder + QString("/OrlumoInstall.%1.a1B2c3").arg(pid);
        if (kind == "link") {
            const QString target = folder + "/target";
            QDir().mkpath(target);
            chmod(QFile::encodeName(target).constData(), 0700);
            QFile::link(target, path);
            return path;
        }
        if (kind == "file") {
            [[maybe_unused]] const bool written = TestUtil::writeFile(path, "x");
            chmod(QFile::encodeName(path).constData(), 0700);
            return path;
        }
        const QString made = kind == "no process id" ? folder + "/OrlumoInstall.a1B2c3" : path;
        QDir().mkpath(made);
        chmod(QFile::encodeName(made).constData(), kind == "mode 0755" ? 0755 : 0700);
        if (kind == "another user's") [[maybe_unused]]
            const int changed = chown(QFile::encodeName(made).constData(), 65534, 65534);
        if (kind == "older than its process") {
            const struct timeval past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
            utimes(QFile::encodeName(made).constData(), past);
        }
        return made;
    }

private Q_SLOTS:
    void initTestCase() { initLogFile("Orlumo Depot Installer", "install_log.txt"); }

    // The launcher's view: which folders stand for a command that still installs.
    void stillRunning_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("running");
        QTest::newRow("root's folder, its shell running") << "folder" << true;
        QTest::newRow("root's folder, its shell ended") << "ended" << false;
        QTest::newRow("folder older than its process (the id given again)")
            << "older than its process" << false;
        QTest::newRow("link to root's folder") << "link" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("mode 0755") << "mode 0755" << false;
        QTest::newRow("another user's") << "another user's" << false;
        QTest::newRow("name without a process id") << "no process id" << false;
    }

    void stillRunning()
    {
        QFETCH(QString, kind);
        QFETCH(bool, running);
        if (kind == "another user's" && getuid() != 0)
            QSKIP("only root can give a folder away");
        QTemporaryDir staging;
        auto process = shell();
        QVERIFY(process);
        const qint64 pid = kind == "ended" ? endedProcess() : process->processId();
        plant(staging.path(), kind, pid);
        EarlierInstallation::Options options;
        options.stagingFolder = staging.path();
        options.ownerId = qint64(getuid());
        const EarlierInstallation earlier(options);
        QCOMPARE(earlier.stillRunning(), running ? QList<qint64>{pid} : QList<qint64>());
        process->kill();
        process->waitForFinished();
    }

    // The run waits while the command runs, says so once, and gives up at the bound.
    void waitForEnd_data()
    {
        QTest::addColumn<int>("commandSeconds");
        QTest::addColumn<bool>("ended");
        QTest::newRow("the command ends within the bound") << 1 << true;
        QTest::newRow("the command outlasts the bound") << 30 << false;
    }

    void waitForEnd()
    {
        QFETCH(int, commandSeconds);
        QFETCH(bool, ended);
        QTemporaryDir staging;
        auto process = shell(commandSeconds);
        QVERIFY(process);
        const qint64 pid = process->processId();
        plant(staging.path(), "folder", pid);
        EarlierInstallation::Options options;
        options.stagingFolder = staging.path();
        options.ownerId = qint64(getuid());
        options.bound = std::chrono::milliseconds(3000);
        options.pollInterval = std::chrono::milliseconds(50);
        int told = 0;
        QList<qint64> toldPids;
        // The shell ends, but stays a zombie until QProcess reaps it on the event loop: the
        // waiting runs on a thread of its own, as in the launcher.
        bool result = !ended;
        std::thread waiter([&] {
            result = EarlierInstallation(options).waitForEnd([&](const QList<qint64> &pids) {
                ++told;
                toldPids = pids;
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning || !ended, 5000);
        waiter.join();
        QCOMPARE(result, ended);
        QCOMPARE(told, 1);
        QCOMPARE(toldPids, QList<qint64>{pid});
        process->kill();
        process->waitForFinished();
    }

    // Root's command, run through the scripting stand-in, first removes what an ended command
    // left (and detaches the image attached from it), and nothing else.
    void rootRemovesWhatAnEndedCommandLeft_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("root's folder, its shell ended") << "ended" << true;
        QTest::newRow("root's folder, its shell ended, its image attached") << "image" << true;
        QTest::newRow("root's folder, its image does not detach") << "stuck image" << false;
        QTest::newRow("root's folder, its shell running") << "folder" << false;
        QTest::newRow("root's folder, its shell ended, its installer running")
            << "tool running" << false;
        QTest::newRow("link to root's folder") << "link" << false;
        QTest::newRow("mode 0755") << "mode 0755" << false;
        QTest::newRow("another user's") << "another user's" << false;
        QTest::newRow("name without a process id") << "no process id" << false;
    }

    void rootRemovesWhatAnEndedCommandLeft()
    {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        if (getuid() != 0)
            QSKIP("the command's sweep takes only root's own folders");
        QTemporaryDir staging;
        QTemporaryDir downloads;
        auto process = shell();
        QVERIFY(process);
        const bool ended = kind == "ended" || kind.contains("image") || kind == "tool running";
        const QString left = plant(staging.path(), ended ? "folder" : kind,
                                   ended ? endedProcess() : process->processId());
        QVERIFY(TestUtil::writeFile(left + "/archive.zip", "half a copy"));
        // A tool the ended shell started, still reading from the folder.
        QProcess tool;
        if (kind == "tool running") {
            tool.start("/bin/sh", {"-c", "sleep 30", "installer", left + "/tree/Orlumo Depot.pkg"});
            QVERIFY(tool.waitForStarted());
        }
        FakeTools tools;
        const QString hdiutil = "/usr/bin/hdiutil";
        if (kind.contains("image")) {
            QVERIFY(QDir().mkpath(left + "/volume"));
            tools.answer(hdiutil, {"info", "-plist"},
                         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>images</key>"
                         "<array><dict><key>image-path</key><string>" +
                             QFile::encodeName(left) +
                             "/image.dmg</string><key>system-entities</key><array><dict>"
                             "<key>mount-point</key><string>" +
                             QFile::encodeName(left) +
                             "/volume</string></dict></array></dict></array></dict></plist>\n");
            FakeTools::Answer detach;
            detach.exitStatus = kind == "stuck image" ? 16 : 0;
            tools.answer(hdiutil, {"detach", left + "/volume"}, detach);
        }
        tools.answerOtherwise("/usr/sbin/installer", FakeTools::Answer());
        const QByteArray package = "the verified package";
        const QString file = downloads.path() + "/Orlumo Depot.pkg";
        QVERIFY(TestUtil::writeFile(file, package));
        PrivilegedInstallScript::Options options;
        options.environment = tools.environment();
        options.stagingFolder = staging.path();
        const VerifiedPackage verified{
            file,
            QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex(),
            package.size(),
            {},
            {}};
        QVariantMap errorInfo;
        QVERIFY2(AdministratorScript::run(PrivilegedInstallScript::script(verified, "/", options),
                                          errorInfo),
                 qPrintable(errorInfo.value("NSAppleScriptErrorMessage").toString()));
        QCOMPARE(tools.callsOf("/usr/sbin/installer").size(), 1);
        QCOMPARE(QFileInfo::exists(left) || QFileInfo(left).isSymLink(), !removed);
        if (kind == "link")
            QVERIFY(QFileInfo::exists(staging.path() + "/target"));
        if (kind.contains("image"))
            QVERIFY(tools.callsOf(hdiutil).contains(QStringList{"detach", left + "/volume"}));
        // Its own folder went when it ended, leaving only what was planted.
        QCOMPARE(QDir(staging.path())
                     .entryList({"OrlumoInstall.*"}, QDir::AllEntries | QDir::System)
                     .size(),
                 removed ? 0 : 1);
        tool.kill();
        tool.waitForFinished();
        process->kill();
        process->waitForFinished();
    }
};

ORLUMO_TEST_CLASS(EarlierInstallationTest)
#include "tst_earlierinstallation.moc"
