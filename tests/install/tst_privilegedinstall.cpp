// Installing the package with administrator rights: the script, its run through the scripting
// stand-in with a fake installer that records its arguments, every outcome, and the cleanup
// that follows. Also disk images through the whole installer: unmounting after installation,
// and destruction while a mount is still running.
#include "install/administratorscript.h"
#include "install/earlierinstallation.h"
#include "install/privilegedinstallscript.h"
#include "install/productinstaller.h"

#include "faketools/faketools.h"
#include "platform/applescript.h"
#include "platformdoubles.h"
#include "support/installlog.h"
#include "support/supportlink.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "testutil.h"
#include "zipfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using Resource = TestHttpServer::Resource;

namespace {
// The fakes are registered, and their recorded calls looked up, under these full paths. They are
// the same paths that the commands expected in scriptText_data contain, so a tool moved in the
// launcher has to be moved here too.
const QString installerTool = QStringLiteral("/usr/sbin/installer");
const QString hdiutil = QStringLiteral("/usr/bin/hdiutil");
} // namespace

class PrivilegedInstallTest : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and kept for all tests. A test publishes its own body under a
    // path just before it downloads, so the same path can serve different packages from one test
    // to the next.
    std::unique_ptr<TestHttpServer> server;
    QString folder;

    // An installer whose package (served at path with body) is downloaded and ready.
    // The fake tools on a system that mounts images with hdiutil.
    static SystemEnvironment system(const FakeTools &tools)
    {
        // The version is pinned so that the choice of mounting tool does not follow the machine
        // running the tests. The tests count hdiutil calls, and they would find none if the
        // installer chose diskutil instead.
        SystemEnvironment environment = tools.environment();
        environment.osVersion = QVersionNumber(14, 5);
        return environment;
    }

    // Returns null when the download cannot start or installerDownloaded does not arrive within 20
    // seconds, so callers check the pointer before using it. For a disk image that signal comes
    // only after the user's mount has been made, which means one hdiutil call is already on record
    // when this returns.
    std::unique_ptr<ProductInstaller> readyInstaller(const QByteArray &path, const QByteArray &body,
                                                     const FakeTools &tools)
    {
        server->setResource(path, Resource::of(body, "\"v1\""));
        auto installer = std::make_unique<ProductInstaller>(server->url(QString::fromUtf8(path)),
                                                            folder, QString());
        // Set before the download starts, because a disk image is attached as part of getting the
        // package ready and that must already go to the fake hdiutil.
        installer->setSystemEnvironment(system(tools));
        // The spy is connected before startDownload so that a signal arriving early is not missed.
        QSignalSpy downloaded(installer.get(), &ProductInstaller::installerDownloaded);
        QString error;
        if (!installer->startDownload(error) || !downloaded.wait(20000))
            return nullptr;
        return installer;
    }

    // The attach and detach calls; a run also asks once which images are attached, to detach
    // an earlier run's.
    static QList<QStringList> imageCalls(const FakeTools &tools)
    {
        QList<QStringList> calls = tools.callsOf(hdiutil);
        calls.removeAll(QStringList{"info", "-plist"});
        return calls;
    }

    // hdiutil that attaches the user's "Orlumo Depot.dmg" as the volume "Depot" holding the
    // package, after delaySeconds. An image attached at a -mountpoint (the administrator
    // command's copy) shows the image's own bytes as "Orlumo Depot.pkg", so what the installer
    // receives tells which image was attached; detaching empties such a volume again.
    // topItem replaces the package at the top of the user's volume.
    void fakeHdiutil(FakeTools &tools, double delaySeconds,
                     const QString &topItem = QStringLiteral("Orlumo Depot.pkg")) const
    {
        FakeTools::Answer attach;
        attach.action = QStringLiteral("sleep %1; mkdir -p \"$7/Depot/%2\"; printf "
                                       "'/dev/disk4s1\\tApple_HFS\\t%s/Depot\\n' \"$7\"")
                            .arg(delaySeconds)
                            .arg(topItem);
        tools.answer(hdiutil,
                     {"attach", folder + "/Orlumo Depot.dmg", "-nobrowse", "-noverify",
                      "-noautoopen", "-mountroot", folder},
                     attach);
        FakeTools::Answer other;
        other.action = QStringLiteral(
            "if [ \"$1\" = attach ] && [ \"$7\" = -mountpoint ]; then cp \"$2\" \"$8/Orlumo "
            "Depot.pkg\"; elif [ \"$1\" = detach ]; then rm -f \"$2/Orlumo Depot.pkg\"; fi");
        tools.answerOtherwise(hdiutil, other);
    }

    // An installer tool that keeps a copy of the package it was given.
    static void fakeInstaller(FakeTools &tools, FakeTools::Answer answer = FakeTools::Answer())
    {
        // The action replaces whatever the caller set, while output, error text and exit status
        // are kept. The installer is called with -pkg first, so $2 is the package path. The bytes
        // must be saved during the call, since the private copy is gone once the command ends.
        answer.action = QStringLiteral("cat \"$2\" > \"$FAKETOOL_ROOT/received\"");
        tools.answerOtherwise(installerTool, answer);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        server = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Https);
        QString error;
        QVERIFY2(server->start(error), qPrintable(error));
        // The folder ends in Depot and the fake volume has the same name, so the user's mount is
        // at folder + "/Depot" and the package on it at folder + "/Depot/Orlumo Depot.pkg".
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/Depot";
    }

    // Qt Test runs this before each data row as well as each test, so a file left by a failed row
    // cannot affect the next one. The folder does not exist afterwards, and the download has to
    // create it again.
    void init() { QDir(folder).removeRecursively(); }

    // On macOS (no tool root) the command reads as a person would write it: an empty
    // environment, root's own folder, a copy that reads nothing but a regular file's bytes and
    // is checked for type, size and digest, the item from root's own extraction or volume, and
    // cleanup on every way out.
    void scriptText_data()
    {
        QTest::addColumn<VerifiedPackage>("package");
        QTest::addColumn<bool>("diskutil");
        QTest::addColumn<QString>("steps");
        // What an earlier command left goes first: root's folders whose shell has ended, and
        // the images attached from them.
        const auto start = [](const QString &detach) {
            return "full() { echo \"$1\" >&2; exit 68; }; for f in '/tmp'/OrlumoInstall.*.*; do "
                   "n=${f#'/tmp'/OrlumoInstall.}; p=${n%%.*}; x=${n#*.}; case $p in "
                   "''|0*|*[!0-9]*) continue;; esac; case $x in ''|*[!A-Za-z0-9]*) continue;; "
                   "esac; [ -n \"$(/usr/bin/find \"$f\" -prune -type d -user 0 -perm 700)\" ] || "
                   "continue; /bin/ps -ww -o uid= -o args= -p \"$p\" 2>/dev/null | "
                   "/usr/bin/grep -Eq '^ *0 .*OrlumoInstall[.]' && continue; /bin/ps -ax -ww -o "
                   "uid= -o args= 2>/dev/null | F=\"$f/\" /usr/bin/awk '$1 == 0 && index($0, "
                   "ENVIRON[\"F\"]) { u = 1 } END { exit !u }' && continue; case "
                   "$(/usr/bin/hdiutil info -plist 2>/dev/null) in "
                   "*\"<string>$f/volume</string>\"*|*\"<string>/private$f/volume</string>\"*) " +
                   detach +
                   " \"$f/volume\" >/dev/null 2>&1 || continue;; esac; /bin/rm -rf \"$f\"; done; "
                   "d=$(/usr/bin/mktemp -d '/tmp'/OrlumoInstall.$$.XXXXXX) || exit 1; ";
        };
        const QString hdiutilDetach = "/usr/bin/hdiutil detach";
        const QString changed = "{ echo 'The installer package changed on disk after it was "
                                "verified, so nothing was installed.' >&2; exit 65; }";
        const auto copy = [&](const QString &file) {
            return ": > \"$c\" || full \"$c\"; e=$( ( ulimit -f 1 && exec /bin/cp -c -RP '" + file +
                   "' \"$c\" ) </dev/null 2>&1 >/dev/null & p=$!; ( /bin/sleep 60 & t=$!; trap "
                   "'kill $t; exit 0' TERM; wait $t; kill -KILL $p ) >/dev/null 2>&1 & w=$!; "
                   "wait $p; r=$?; kill $w 2>/dev/null; wait $w 2>/dev/null; exit $r ); r=$?; "
                   "[ $r -eq 0 ] && [ -n \"$(/usr/bin/find \"$c\" -prune -type f -size 4c)\" ] "
                   "|| { case $e in *'No space left on device'*) full \"$c\";; esac; " +
                   changed +
                   "; }; /bin/dd if=\"$c\" of=/dev/null bs=8388608 </dev/null >/dev/null 2>&1 & "
                   "k=$!; s=$(/usr/bin/openssl dgst -sha256 < \"$c\"); h=$?; wait $k; [ $h -eq 0 "
                   "] || exit 1; [ \"${s##* }\" = 'ab12' ] || " +
                   changed + "; ";
        };
        const QString itemCheck =
            "[ ! -L \"$i\" ] && [ -f \"$i\" ] || { echo 'The installer "
            "package was not found in the verified download, so nothing was installed.' >&2; "
            "exit 67; }; ";
        const QString install = "/usr/sbin/installer -pkg \"$i\" -target '/Volumes/Bob'\\''s'";
        QTest::newRow("flat package")
            << VerifiedPackage{"/Users/a/Depot/Orlumo Depot.pkg", "ab12", 4, {}, {}} << false
            << start(hdiutilDetach) +
                   "trap 'wait; /bin/rm -rf \"$d\"' EXIT; c=\"$d/\"'Orlumo Depot.pkg'; " +
                   copy("/Users/a/Depot/Orlumo Depot.pkg") + "i=\"$c\"; " + install;
        QTest::newRow("zip archive")
            << VerifiedPackage{"/Users/a/Depot/Orlumo Depot.zip",
                               "ab12",
                               4,
                               {},
                               "Orlumo-Depot-2.1/Orlumo Depot.pkg"}
            << false
            << start(hdiutilDetach) +
                   "trap 'wait; /bin/rm -rf \"$d\"' EXIT; c=\"$d/\"'archive.zip'; " +
                   copy("/Users/a/Depot/Orlumo Depot.zip") +
                   "/bin/mkdir \"$d/tree\" || exit 1; e=$(/usr/bin/ditto -x -k \"$c\" "
                   "\"$d/tree\" 2>&1 >/dev/null) || { case $e in *'No space left on device'*) "
                   "full \"$d/tree\";; esac; printf '%s\\n' \"$e\" >&2; exit 1; }; /bin/rm -f "
                   "\"$c\" & i=\"$d/tree/\"'Orlumo-Depot-2.1/Orlumo Depot.pkg'; " +
                   itemCheck + install;
        const QString imageStart =
            " >/dev/null 2>&1; /bin/rm -f \"$d/image.dmg\"; /bin/rmdir \"$d/volume\" \"$d\" "
            "2>/dev/null; }; trap cleanup EXIT; c=\"$d/\"'image.dmg'; " +
            copy("/Users/a/Depot/Orlumo Depot.dmg") + "/bin/mkdir \"$d/volume\" || exit 1; ";
        QString imageCheck = itemCheck;
        imageCheck.replace("[ -f \"$i\" ]", "{ [ -f \"$i\" ] || [ -d \"$i\" ]; }");
        const QString imageItem =
            " >/dev/null || exit 1; i=\"$d/volume/\"'Orlumo Depot.pkg'; " + imageCheck + install;
        const VerifiedPackage image{
            "/Users/a/Depot/Orlumo Depot.dmg", "ab12", 4, "Orlumo Depot.pkg", {}};
        QTest::newRow("disk image, hdiutil")
            << image << false
            << start(hdiutilDetach) + "cleanup() { /usr/bin/hdiutil detach \"$d/volume\"" +
                   imageStart +
                   "/usr/bin/hdiutil attach \"$c\" -readonly -nobrowse -noverify -noautoopen "
                   "-mountpoint \"$d/volume\"" +
                   imageItem;
        QTest::newRow("disk image, diskutil")
            << image << true
            << start("/usr/sbin/diskutil eject") +
                   "cleanup() { /usr/sbin/diskutil eject \"$d/volume\"" + imageStart +
                   "/usr/sbin/diskutil image -plist attach -nobrowse -readOnly -mountPoint "
                   "\"$d/volume\" \"$c\"" +
                   imageItem;
    }

    void scriptText()
    {
        QFETCH(VerifiedPackage, package);
        QFETCH(bool, diskutil);
        QFETCH(QString, steps);
        PrivilegedInstallScript::Options options;
        options.environment.toolRoot.clear();
        options.environment.toolVariables.clear();
        options.diskutilImage = diskutil;
        options.cloneCopy = true;
        const QString command =
            "exec /usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin /bin/sh -c " +
            PrivilegedInstallScript::shellQuoted(steps);
        const QString actualCommand =
            PrivilegedInstallScript::command(package, "/Volumes/Bob's", options);
        const QString actualScript =
            PrivilegedInstallScript::script(package, "/Volumes/Bob's", options);
        QCOMPARE(actualCommand, command);
        QCOMPARE(actualScript,
                 "do shell script " + PrivilegedInstallScript::appleScriptLiteral(command) +
                     " with prompt \"Orlumo Depot Launcher wants to install Orlumo Depot. Enter "
                     "an administrator's password to allow this.\" with administrator privileges");
    }

    // The installer tool's outcomes, as the window will see them after cleanup.
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << QByteArray("/d/Orlumo%20Depot.pkg") << QByteArray() << 0
                                 << QString();
        // The file name keeps its upper-case ending, so recognising a package must not depend on
        // letter case.
        QTest::newRow("upper-case PKG")
            << QByteArray("/d/Orlumo%20Depot.PKG") << QByteArray() << 0 << QString();
        // The tool's own words become the error, without the line feed at their end.
        QTest::newRow("tool error text")
            << QByteArray("/d/Orlumo%20Depot.pkg")
            << QByteArray("installer: Error - the package is damaged.\n") << 1
            << "installer: Error - the package is damaged.";
        QTest::newRow("no message") << QByteArray("/d/Orlumo%20Depot.pkg") << QByteArray() << 3
                                    << "Installation failed (error 3).<br>" + supportLink();
        // An error text of nothing but spaces and line feeds counts as no message, so the user
        // sees the general text with the exit status, here 2, instead of an empty one.
        QTest::newRow("blank message")
            << QByteArray("/d/Orlumo%20Depot.pkg") << QByteArray("  \n\n") << 2
            << "Installation failed (error 2).<br>" + supportLink();
    }

    void outcomes()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, errorOutput);
        QFETCH(int, status);
        QFETCH(QString, error);
        FakeTools tools;
        FakeTools::Answer answer;
        answer.output = "installer: The install was successful.\n";
        answer.errorOutput = errorOutput;
        answer.exitStatus = status;
        fakeInstaller(tools, answer);

        auto installer = readyInstaller(path, "xar!", tools);
        QVERIFY(installer);
        const QString package = installer->installerFilePath();
        QSignalSpy finished(installer.get(), &ProductInstaller::finished);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        QSignalSpy installerFinished(installer.get(), &ProductInstaller::installerFinished);
        installer->launchInstallerLocally("/");
        QVERIFY(installerFinished.wait(5000));

        // The installer ran on root's copy of the verified bytes, which is gone afterwards.
        const QList<QStringList> calls = tools.callsOf(installerTool);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].size(), 4);
        QCOMPARE(calls[0][0], QString("-pkg"));
        QVERIFY2(TestUtil::isPrivateInstallCopy(calls[0][1]), qPrintable(calls[0][1]));
        QCOMPARE(calls[0].mid(2), QStringList({"-target", "/"}));
        QCOMPARE(TestUtil::readFile(tools.root() + "/received"), QByteArray("xar!"));
        QCOMPARE(installerFinished.size(), 1);
        QCOMPARE(installerFinished.first().at(1).toBool(), error.isEmpty());
        QCOMPARE(installerFinished.first().at(2).toString(), error);
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty() || !errors.isEmpty(); }, 5000));
        if (error.isEmpty()) {
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.first().at(1).toString(), QString());
            QVERIFY(TestUtil::logMessages().contains("script succeeded"));
        } else {
            QCOMPARE(errors.first().at(1).toString(), error);
            QCOMPARE(errors.first().at(2).toBool(), false);
        }
        QVERIFY(!QFileInfo::exists(package));
        const QStringList log = TestUtil::logMessages();
        QVERIFY(log.contains("launchInstallerLocally called  \"" + package + "\""));
        QVERIFY(log.contains("Update or install at  \"" + package + "\""));
        QVERIFY(!log.filter("About to launch the script: ' \"do shell script").isEmpty());
    }

    void userCancelsThePasswordPrompt()
    {
        FakeTools tools;
        // No call is expected, but the tool is still given an answer, so the empty call list below
        // comes from the cancelled prompt and not from an unprepared tool.
        tools.answerOtherwise(installerTool, FakeTools::Answer());
        auto installer = readyInstaller("/d/Orlumo%20Depot.pkg", "xar!", tools);
        QVERIFY(installer);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        // The runner is replaced after the download and before the launch, so only the password
        // step behaves differently from the other tests.
        installer->setAppleScriptRunner(PlatformDoubles::appleScriptUserCancels);
        installer->launchInstallerLocally("/");
        QVERIFY(errors.wait(5000));
        // Cancelling gets its own message in place of the general installation error, while the
        // complete error information, with number -128, goes to the log.
        QCOMPARE(errors.first().at(1).toString(),
                 QString("The administrator password is required to do this."));
        QCOMPARE(tools.callsOf(installerTool), QList<QStringList>());
        QVERIFY(TestUtil::logMessages().contains(
            "script failed: \"{\\n    NSAppleScriptErrorMessage = \\\"User canceled.\\\";\\n    "
            "NSAppleScriptErrorNumber = -128;\\n}\""));
    }

    // Package paths and volume names with quotes, backslashes, dollars, backticks and line
    // feeds install that package on that volume and run nothing else.
    void hostileNamesRunNothingElse_data()
    {
        QTest::addColumn<QByteArray>("packageName");
        QTest::addColumn<QString>("target");
        // The quote would end a single-quoted shell word, making the touch that follows a command
        // of its own. Each row aims at one layer of quoting, and the canary file appears if that
        // layer gives way.
        QTest::newRow("single quote") << QByteArray("it's'; touch canary; '.pkg")
                                      << QString("/Volumes/Bob's'; touch canary; '");
        // These characters are special in the AppleScript literal around the command: an unescaped
        // double quote would end the literal and turn the rest into a second expression.
        QTest::newRow("double quote, backslash")
            << QByteArray("a\" & (do shell script \"touch canary\") & \"\\\\.pkg")
            << QString("/Volumes/x\\\" ; touch canary ; \\\"");
        // These forms are expanded even inside double quotes, so names taken from outside have to
        // be in single quotes in the command.
        QTest::newRow("dollar, backtick") << QByteArray("$(touch canary)`touch canary`$HOME.pkg")
                                          << QString("/Volumes/$(touch canary)`touch canary`");
        // A line feed ends a shell command, so an unquoted one would make the middle line run by
        // itself.
        QTest::newRow("line feed")
            << QByteArray("one\ntouch canary\n.pkg") << QString("/Volumes/Data\ntouch canary\n");
    }

    void hostileNamesRunNothingElse()
    {
        QFETCH(QByteArray, packageName);
        QFETCH(QString, target);
        FakeTools tools;
        fakeInstaller(tools);
        tools.answerDittoExtraction();
        const QString canary = QDir::currentPath() + "/canary";
        QFile::remove(canary);

        auto installer = readyInstaller(
            "/d/Orlumo%20Depot.zip",
            ZipFixture::build({ZipFixture::file(packageName, "flat package")}), tools);
        QVERIFY(installer);
        const QString package = installer->installerFilePath();
        QCOMPARE(package, folder + "/Orlumo Depot/" + QString::fromUtf8(packageName));
        QSignalSpy finished(installer.get(), &ProductInstaller::finished);
        installer->launchInstallerLocally(target);
        QVERIFY(finished.wait(5000));
        // Root's extraction of its copy, then the installer on the item in it.
        QCOMPARE(tools.calls().size(), 2);
        QCOMPARE(tools.callsOf("/usr/bin/ditto").size(), 1);
        const QList<QStringList> calls = tools.callsOf(installerTool);
        QCOMPARE(calls.size(), 1);
        QVERIFY(TestUtil::isPrivateInstallCopy(calls[0].value(1)));
        QCOMPARE(calls[0].mid(2), QStringList({"-target", target}));
        QCOMPARE(TestUtil::readFile(tools.root() + "/received"), QByteArray("flat package"));
        QVERIFY(!QFileInfo::exists(canary));
    }

    // The stand-in runs exactly the one statement the launcher builds.
    void standInRefusesOtherScripts_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("other statement") << "display dialog \"hello\"";
        QTest::newRow("without privileges") << "do shell script \"touch canary\"";
        QTest::newRow("second literal")
            << "do shell script \"true\" & \"touch canary\" with administrator privileges";
        QTest::newRow("unknown escape") << "do shell script \"touch \\q\" with administrator "
                                           "privileges";
        QTest::newRow("prompt not closed")
            << "do shell script \"touch canary\" with prompt \"hello with administrator "
               "privileges";
        QTest::newRow("second prompt")
            << "do shell script \"touch canary\" with prompt \"a\" with prompt \"b\" with "
               "administrator privileges";
        QTest::newRow("trailing statement")
            << "do shell script \"true\" with administrator privileges\ndo shell script \"touch "
               "canary\" with administrator privileges";
    }

    void standInRefusesOtherScripts()
    {
        QFETCH(QString, source);
        const QString canary = QDir::currentPath() + "/canary";
        QFile::remove(canary);
        QVariantMap errorInfo;
        QVERIFY(!AdministratorScript::run(source, errorInfo));
        QCOMPARE(errorInfo.value(platform::appleScriptErrorNumberKey).toInt(), -2741);
        QVERIFY(!QFileInfo::exists(canary));
    }

    // The scripting service's error report as osascript writes it: the number is read from
    // the trailing parenthesis whatever the language of the message before it.
    void errorReports_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << "0:176: execution error: User canceled. (-128)\n"
                                   << true << -128 << "User canceled.";
        QTest::newRow("cancelled, German")
            << "0:176: execution error: Vom Benutzer abgebrochen. (-128)\n"
            << true << -128 << "Vom Benutzer abgebrochen.";
        QTest::newRow("tool error, lines as carriage returns")
            << "0:311: execution error: installer: Error - damaged.\rinstaller: (1)\n"
            << true << 1 << "installer: Error - damaged.\ninstaller:";
        QTest::newRow("message with a parenthesis")
            << "0:9: execution error: disk (2) full (28)" << true << 28 << "disk (2) full";
        QTest::newRow("no message") << "0:0: execution error:  (3)" << true << 3 << QString();
        QTest::newRow("no number") << "osascript: cannot open the script\n"
                                   << false << 0 << QString();
        QTest::newRow("nothing") << QString() << false << 0 << QString();
    }

    void errorReports()
    {
        QFETCH(QString, report);
        QFETCH(bool, parsed);
        QFETCH(int, number);
        QFETCH(QString, message);
        QVariantMap errorInfo;
        QCOMPARE(platform::parseAppleScriptError(report, errorInfo), parsed);
        QCOMPARE(errorInfo.value(platform::appleScriptErrorNumberKey).toInt(), number);
        QCOMPARE(errorInfo.value(platform::appleScriptErrorMessageKey).toString(), message);
        QCOMPARE(errorInfo.isEmpty(), !parsed);
    }

    // The script runs on a worker thread: the event loop goes on while it waits (here for a
    // password prompt that is never answered), and its outcome comes back on the GUI thread.
    // A scripting service that gives no error dictionary has a text of its own.
    void scriptRunsOffTheGuiThread()
    {
        FakeTools tools;
        fakeInstaller(tools);
        auto installer = readyInstaller("/d/Orlumo%20Depot.pkg", "xar!", tools);
        QVERIFY(installer);
        std::atomic<bool> release{false};
        std::atomic<bool> offTheGuiThread{false};
        const std::shared_ptr<void> releaseOnReturn(nullptr, [&](void *) { release = true; });
        installer->setAppleScriptRunner([&](const QString &, QVariantMap &errorInfo) {
            offTheGuiThread = QThread::currentThread() != qApp->thread();
            while (!release)
                QThread::msleep(5);
            errorInfo.clear();
            return false;
        });
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        installer->launchInstallerLocally("/");
        QVERIFY(installer->isRunningAdministratorScript());
        bool timerFired = false;
        QTimer::singleShot(20, [&] { timerFired = true; });
        QVERIFY(QTest::qWaitFor([&] { return timerFired; }, 2000));
        QVERIFY(installer->isRunningAdministratorScript());
        QVERIFY(errors.isEmpty());
        release = true;
        QVERIFY(errors.wait(5000));
        QVERIFY(offTheGuiThread);
        QVERIFY(!installer->isRunningAdministratorScript());
        QCOMPARE(errors.first().at(1).toString(),
                 "Installation failed: the system's scripting service did not run the "
                 "installer.<br>" +
                     supportLink());
        QVERIFY(TestUtil::logMessages().contains("script failed: \"{\\n}\""));
    }

    // Cancelled while root installs: the package stays until the script has ended, since root
    // reads it, and goes then; no outcome is reported. The destructor waits for the script.
    void cancelWaitsForTheScript()
    {
        FakeTools tools;
        fakeInstaller(tools);
        auto installer = readyInstaller("/d/Orlumo%20Depot.pkg", "xar!", tools);
        QVERIFY(installer);
        const QString package = installer->installerFilePath();
        std::atomic<bool> release{false};
        std::atomic<bool> started{false};
        std::atomic<bool> ended{false};
        // A failed check returns early: the script must end for the destructor to return.
        const std::shared_ptr<void> releaseOnReturn(nullptr, [&](void *) { release = true; });
        installer->setAppleScriptRunner([&](const QString &, QVariantMap &) {
            started = true;
            while (!release)
                QThread::msleep(5);
            ended = true;
            return true;
        });
        QSignalSpy finished(installer.get(), &ProductInstaller::finished);
        installer->launchInstallerLocally("/");
        // Root has the package (a run cancelled before the script starts runs none).
        QTRY_VERIFY(started);
        installer->cancel();
        QTest::qWait(50);
        QVERIFY(QFileInfo::exists(package));
        // The GUI thread is held in the destructor meanwhile; another thread ends the script.
        std::thread releaser([&] {
            QThread::msleep(100);
            release = true;
        });
        installer.reset();
        releaser.join();
        QVERIFY(ended);
        QVERIFY(!QFileInfo::exists(package));
        QCOMPARE(finished.size(), 0);
    }

    // Cancelled while it waits for a killed launcher's command that still installs: once that
    // command ends, this run's script does not run (no password prompt, no install the user
    // gave up), and the window's close is not held until the wait's bound.
    void cancelWhileWaitingForAnEarlierCommand()
    {
        FakeTools tools;
        fakeInstaller(tools);
        auto installer = readyInstaller("/d/Orlumo%20Depot.pkg", "xar!", tools);
        QVERIFY(installer);
        QTemporaryDir staging;
        QProcess earlier;
        earlier.start("/bin/sh", {"-c", "sleep 60; : /tmp/OrlumoInstall.$$.XXXXXX"});
        QVERIFY(earlier.waitForStarted());
        const qint64 earlierPid = earlier.processId();
        const QString folder = staging.path() + QString("/OrlumoInstall.%1.a1B2c3").arg(earlierPid);
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0700), 0);
        EarlierInstallation::Options wait;
        wait.stagingFolder = staging.path();
        wait.ownerId = qint64(getuid());
        wait.bound = std::chrono::seconds(60);
        wait.pollInterval = std::chrono::milliseconds(20);
        installer->setEarlierInstallationWait(wait);
        std::atomic<bool> scriptRan{false};
        installer->setAppleScriptRunner([&](const QString &, QVariantMap &) {
            scriptRan = true;
            return true;
        });
        QSignalSpy waiting(installer.get(), &ProductInstaller::waitingForEarlierInstallation);
        installer->launchInstallerLocally("/");
        QVERIFY(waiting.wait(5000));
        installer->cancel();
        // The earlier command ends while the GUI thread is held in the destructor.
        std::thread ender([&] {
            QThread::msleep(200);
            ::kill(pid_t(earlierPid), SIGKILL);
        });
        installer.reset();
        ender.join();
        earlier.waitForFinished();
        QVERIFY(!scriptRan);
    }

    // A same-user program rewrites what the launcher downloaded or unpacked between its
    // verification and the installation (here while the Depot app would be asked to quit):
    // root installs only the verified bytes, from its own copy of the download, and a changed
    // download installs nothing. What the launcher extracted or mounted on its side is never
    // what root installs, so changing it changes nothing.
    void swappedPackageNeverReachesTheInstaller_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("swapped");
        const QByteArray routes[] = {"/d/Orlumo%20Depot.pkg", "/d/Orlumo%20Depot.zip",
                                     "/d/Orlumo%20Depot.dmg"};
        for (const QByteArray &route : routes) {
            const QByteArray kind = route.right(3);
            QTest::newRow(kind + ", as verified") << route << QString();
            QTest::newRow(kind + ", download swapped") << route << "download";
        }
        QTest::newRow("zip, a file planted where the item would be extracted")
            << routes[1] << "item";
        QTest::newRow("dmg, item on the mount swapped") << routes[2] << "item";
    }

    void swappedPackageNeverReachesTheInstaller()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, swapped);
        FakeTools tools;
        fakeHdiutil(tools, 0);
        fakeInstaller(tools);
        tools.answerDittoExtraction();
        const QByteArray verified = "the verified package";
        const bool zip = path.endsWith(".zip");
        auto installer = readyInstaller(
            path,
            zip ? ZipFixture::build({ZipFixture::file("Orlumo Depot.pkg", verified)}) : verified,
            tools);
        QVERIFY(installer);
        QSignalSpy finished(installer.get(), &ProductInstaller::finished);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        const QString item = installer->installerFilePath();
        const QString download = installer->archiveFilePath();
        if (swapped == "download") {
            QVERIFY(QFile::remove(download));
            QVERIFY(TestUtil::writeFile(download, "evil"));
        } else if (swapped == "item") {
            if (QFileInfo::exists(item))
                QVERIFY(QFileInfo(item).isDir() ? QDir(item).removeRecursively()
                                                : QFile::remove(item));
            QVERIFY(TestUtil::writeFile(item, "evil"));
        }
        installer->launchInstallerLocally("/");
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty() || !errors.isEmpty(); }, 5000));
        if (swapped == "download") {
            QCOMPARE(tools.callsOf(installerTool), QList<QStringList>());
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.first().at(1).toString(),
                     QString(PrivilegedInstallScript::packageChangedMessage));
        } else {
            QCOMPARE(errors.size(), 0);
            QCOMPARE(finished.size(), 1);
            QCOMPARE(tools.callsOf(installerTool).size(), 1);
            QVERIFY(TestUtil::isPrivateInstallCopy(tools.callsOf(installerTool)[0].value(1)));
            QCOMPARE(TestUtil::readFile(tools.root() + "/received"), verified);
        }
        // The download stayed for root to copy; the cleanup afterwards removed it.
        QVERIFY(!QFileInfo::exists(download));
        // The whole command is in the log, as it was run.
        QVERIFY(!TestUtil::logMessages()
                     .filter("About to launch the script: ' \"do shell script \\\"exec "
                             "/usr/bin/env -i PATH=")
                     .isEmpty());
    }

    // Root reads nothing but a regular file of the verified size: a named pipe that would
    // give it the verified bytes, a link to them, a link to an endless device, a folder that
    // holds them, or the verified bytes with more after them, put in place of the download,
    // install nothing, and none of them holds the command.
    void rootCopiesOnlyARegularFileOfTheVerifiedSize_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("named pipe fed the verified bytes") << "pipe";
        QTest::newRow("link to the verified bytes") << "link";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("folder holding the verified bytes") << "folder";
        QTest::newRow("the verified bytes and 1 MiB more") << "longer";
    }

    void rootCopiesOnlyARegularFileOfTheVerifiedSize()
    {
        QFETCH(QString, planted);
        FakeTools tools;
        fakeHdiutil(tools, 0);
        fakeInstaller(tools);
        const QByteArray verified = "the verified package";
        // A folder in place of a bare package is refused before root is asked; in place of a
        // disk image, whose item may be a folder, it reaches root's copy.
        auto installer =
            readyInstaller(planted == "folder" ? "/d/Orlumo%20Depot.dmg" : "/d/Orlumo%20Depot.pkg",
                           verified, tools);
        QVERIFY(installer);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        const QString download = installer->archiveFilePath();
        const QString elsewhere = folder + "/../Orlumo elsewhere.pkg";
        QVERIFY(TestUtil::writeFile(elsewhere, verified));
        QVERIFY(QFile::remove(download));
        std::thread feeder;
        if (planted == "pipe") {
            QCOMPARE(mkfifo(QFile::encodeName(download).constData(), 0600), 0);
            // Blocks until someone opens the pipe to read, then gives the verified bytes.
            feeder = std::thread([download, verified] {
                const int fd = ::open(QFile::encodeName(download).constData(), O_WRONLY);
                if (fd >= 0) {
                    [[maybe_unused]] const auto written =
                        ::write(fd, verified.constData(), size_t(verified.size()));
                    ::close(fd);
                }
            });
        } else if (planted == "link") {
            QVERIFY(QFile::link(elsewhere, download));
        } else if (planted == "zero") {
            QVERIFY(QFile::link("/dev/zero", download));
        } else if (planted == "folder") {
            QVERIFY(QDir().mkpath(download));
            QVERIFY(TestUtil::writeFile(download + "/Orlumo Depot.pkg", verified));
        } else {
            QVERIFY(TestUtil::writeFile(download, verified + QByteArray(1024 * 1024, 'x')));
        }
        installer->launchInstallerLocally("/");
        if (feeder.joinable()) {
            // Lets the feeder go if nothing read the pipe.
            const int reader =
                ::open(QFile::encodeName(download).constData(), O_RDONLY | O_NONBLOCK);
            feeder.join();
            if (reader >= 0)
                ::close(reader);
        }
        QVERIFY(errors.wait(5000));
        QCOMPARE(errors.first().at(1).toString(),
                 QString(PrivilegedInstallScript::packageChangedMessage));
        QCOMPARE(tools.callsOf(installerTool), QList<QStringList>());
        QFile::remove(elsewhere);
        QFile::remove(download);
        QDir(download).removeRecursively();
    }

    // Root installs only a regular file from its own extraction of the verified archive: an
    // extraction whose item is a link (to the verified bytes), a folder, or missing installs
    // nothing, and the command ends in its own words for that.
    void rootInstallsOnlyARegularItemOfItsExtraction_data()
    {
        QTest::addColumn<QString>("extracted");
        QTest::newRow("the item a link to the verified bytes")
            << "mv \"$p\" \"$4/moved\" && ln -s \"$4/moved\" \"$p\"";
        QTest::newRow("the item a folder") << "rm -f \"$p\" && mkdir \"$p\"";
        QTest::newRow("no item") << "rm -f \"$p\"";
    }

    void rootInstallsOnlyARegularItemOfItsExtraction()
    {
        QFETCH(QString, extracted);
        FakeTools tools;
        fakeInstaller(tools);
        FakeTools::Answer extract;
        extract.action = "/usr/bin/python3 -c 'import sys, zipfile; "
                         "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \"$3\" \"$4\" && "
                         "p=\"$4/Orlumo Depot.pkg\" && " +
                         extracted;
        tools.answerOtherwise("/usr/bin/ditto", extract);
        auto installer = readyInstaller(
            "/d/Orlumo%20Depot.zip",
            ZipFixture::build({ZipFixture::file("Orlumo Depot.pkg", "the verified package")}),
            tools);
        QVERIFY(installer);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        installer->launchInstallerLocally("/");
        QVERIFY(errors.wait(5000));
        QCOMPARE(errors.first().at(1).toString(),
                 QString(PrivilegedInstallScript::itemMissingMessage));
        QCOMPARE(tools.callsOf("/usr/bin/ditto").size(), 1);
        QCOMPARE(tools.callsOf(installerTool), QList<QStringList>());
    }

    // Variables that make bash, Perl or the dynamic loader run the user's code, set for the
    // user's processes: nothing of them reaches the administrator command. Its installer here
    // starts a bash and a Perl, as the tools of a Mac do (its /bin/sh is bash; shasum is Perl),
    // and every process in it runs through the dynamic loader; each would write the marker.
    void environmentNeverReachesTheAdministratorCommand_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::newRow("BASH_ENV") << QStringList{"BASH_ENV=<dir>/attack.sh"};
        QTest::newRow("PERL5OPT and PERL5LIB")
            << QStringList{"PERL5LIB=<dir>", "PERL5OPT=-MOrlumoAttack"};
        QTest::newRow("LD_PRELOAD") << QStringList{"LD_PRELOAD=" ORLUMO_PRELOAD_MARKER_LIBRARY,
                                                   "ORLUMO_PRELOAD_MARKER=<marker>"};
    }

    void environmentNeverReachesTheAdministratorCommand()
    {
        QFETCH(QStringList, variables);
        QTemporaryDir attacker;
        QVERIFY(attacker.isValid());
        const QString marker = attacker.filePath("marker");
        QVERIFY(TestUtil::writeAttackerPayloads(attacker.path(), marker));
        FakeTools tools;
        FakeTools::Answer answer;
        answer.action = QStringLiteral(
            "/bin/bash -c : ; /usr/bin/perl -e 1; cat \"$2\" > \"$FAKETOOL_ROOT/received\"");
        tools.answerOtherwise(installerTool, answer);
        auto installer = readyInstaller("/d/Orlumo%20Depot.pkg", "xar!", tools);
        QVERIFY(installer);
        QSignalSpy finished(installer.get(), &ProductInstaller::finished);
        bool ended = false;
        {
            // The command starts on a thread of its own: the variables stay until it has ended.
            const TestUtil::AttackerEnvironment environment(variables, attacker.path(), marker);
            installer->launchInstallerLocally("/");
            ended = finished.wait(5000);
        }
        QVERIFY(ended);
        QCOMPARE(TestUtil::readFile(tools.root() + "/received"), QByteArray("xar!"));
        const QStringList inside = TestUtil::marksInsideTheAdministratorCommand(marker);
        QVERIFY2(inside.isEmpty(), qPrintable(inside.join('\n')));
    }

    // With a required signer the copy is installed only when pkgutil finds it signed by a
    // certificate Apple issued for distribution whose leaf is that team's Installer identity;
    // on a disk image the item on root's own volume is checked.
    void signatureIsRequiredWhenTheBuildNamesASigner_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("signer");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("installs");
        // Builds a pkgutil report in which only the status line and the first certificate vary.
        // The rest stays the same, so a row's result depends on those two parts and the exit
        // status.
        const auto chain = [](const QByteArray &status, const QByteArray &leaf) {
            return "Package \"package.pkg\":\n   Status: " + status +
                   "\n   Notarization: trusted by the Apple notary service\n   Signed with a "
                   "trusted timestamp on: 2026-11-02 10:15:43 +0000\n   Certificate Chain:\n    "
                   "1. " +
                   leaf +
                   "\n       Expires: 2031-02-01 22:12:15 +0000\n       SHA256 Fingerprint:\n"
                   "           6B 3C 1F 0A 9E 22 57 D4 8B 61 C0 3D 7E 45 19 A8 F2 6C 90 11 4E 3B "
                   "D7\n           28 5A C9 E3 07 B4 66 1D 82\n       "
                   "------------------------------------------------------------------------\n  "
                   "  2. Developer ID Certification Authority\n       Expires: 2031-09-17 "
                   "00:00:00 +0000\n       "
                   "------------------------------------------------------------------------\n  "
                   "  3. Apple Root CA\n       Expires: 2035-02-09 21:40:36 +0000\n\n";
        };
        const QByteArray apple =
            "signed by a developer certificate issued by Apple for distribution";
        const QByteArray ours = "Developer ID Installer: Orlumo Software GmbH (A1B2C3D4E5)";
        QTest::newRow("signed by the team") << QByteArray("/d/Orlumo%20Depot.pkg") << "A1B2C3D4E5"
                                            << chain(apple, ours) << 0 << true;
        QTest::newRow("disk image signed by the team")
            << QByteArray("/d/Orlumo%20Depot.dmg") << "A1B2C3D4E5" << chain(apple, ours) << 0
            << true;
        QTest::newRow("signed by another team")
            << QByteArray("/d/Orlumo%20Depot.pkg") << "A1B2C3D4E5"
            << chain(apple, "Developer ID Installer: Someone Else Ltd (Z9Y8X7W6V5)") << 0 << false;
        // The team identifier is right but the certificate is of the Application kind, so finding
        // the identifier alone must not be enough.
        QTest::newRow("the team's application certificate")
            << QByteArray("/d/Orlumo%20Depot.pkg") << "A1B2C3D4E5"
            << chain(apple, "Developer ID Application: Orlumo Software GmbH (A1B2C3D4E5)") << 0
            << false;
        QTest::newRow("unsigned") << QByteArray("/d/Orlumo%20Depot.pkg") << "A1B2C3D4E5"
                                  << QByteArray(
                                         "Package \"package.pkg\":\n   Status: no signature\n")
                                  << 1 << false;
        // The first certificate is the expected one and pkgutil exits with 0, so only the status
        // line can lead to the refusal.
        QTest::newRow("untrusted or revoked")
            << QByteArray("/d/Orlumo%20Depot.pkg") << "A1B2C3D4E5"
            << chain("signed by untrusted certificate", ours) << 0 << false;
        // With an empty signer the check is skipped altogether: pkgutil would report no signature
        // and exit with 1, yet the package installs.
        QTest::newRow("no signer required")
            << QByteArray("/d/Orlumo%20Depot.pkg") << QString()
            << QByteArray("Package \"package.pkg\":\n   Status: no signature\n") << 1 << true;
    }

    void signatureIsRequiredWhenTheBuildNamesASigner()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, signer);
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(bool, installs);
        FakeTools tools;
        fakeHdiutil(tools, 0);
        fakeInstaller(tools);
        FakeTools::Answer signature;
        signature.output = output;
        signature.exitStatus = status;
        tools.answerOtherwise("/usr/sbin/pkgutil", signature);
        auto installer = readyInstaller(path, "signed package", tools);
        QVERIFY(installer);
        // The signer is set after the download and still takes effect, because the signature is
        // checked by the command at launch.
        installer->setRequiredSigner(signer);
        QSignalSpy finished(installer.get(), &ProductInstaller::finished);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        installer->launchInstallerLocally("/");
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty() || !errors.isEmpty(); }, 5000));
        const QList<QStringList> checks = tools.callsOf("/usr/sbin/pkgutil");
        QCOMPARE(checks.size(), signer.isEmpty() ? 0 : 1);
        if (!signer.isEmpty()) {
            QCOMPARE(checks[0].value(0), QString("--check-signature"));
            // The signature is checked on the private copy, the same place the installer reads
            // from. Checking the user's file instead would leave time for it to change before the
            // installation.
            QVERIFY2(TestUtil::isPrivateInstallCopy(checks[0].value(1)),
                     qPrintable(checks[0].value(1)));
        }
        QCOMPARE(tools.callsOf(installerTool).size(), installs ? 1 : 0);
        QCOMPARE(finished.size(), installs ? 1 : 0);
        if (!installs)
            QCOMPARE(errors.first().at(1).toString(),
                     QString(PrivilegedInstallScript::packageNotSignedMessage));
    }

    // What the administrator command would refuse is refused as soon as it is unpacked, so
    // that the window never asks a running Depot app to quit for it: installerDownloaded does
    // not come, the error does (a disk image detached by then), and no tool installs anything.
    void refusedOnceUnpacked_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("topItem"); // made at the top of the disk image's volume
        QTest::addColumn<QString>("error");
        const QString unsupported = "Unsupported installer detected.";
        QTest::newRow("bundle-style package in a zip")
            << QByteArray("/d/Orlumo%20Depot.zip")
            << ZipFixture::build({ZipFixture::folder("Orlumo Depot.pkg/"),
                                  ZipFixture::file("Orlumo Depot.pkg/PackageInfo", "id")})
            << QString()
            << "The installer package is a folder (a bundle-style package), which cannot be "
               "checked before it is installed, so it was not installed.";
        QTest::newRow("app bundle in a zip")
            << QByteArray("/d/Orlumo%20Depot.zip")
            << ZipFixture::build({ZipFixture::folder("Orlumo Depot.app/"),
                                  ZipFixture::file("Orlumo Depot.app/Contents/Info.plist", "i")})
            << QString() << unsupported;
        QTest::newRow("app bundle at the top of a disk image")
            << QByteArray("/d/Orlumo%20Depot.dmg") << QByteArray("koly") << "Orlumo Depot.app"
            << unsupported;
    }

    void refusedOnceUnpacked()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, topItem);
        QFETCH(QString, error);
        FakeTools tools;
        fakeInstaller(tools);
        fakeHdiutil(tools, 0, topItem);
        server->setResource(path, Resource::of(body, "\"v1\""));
        ProductInstaller installer(server->url(QString::fromUtf8(path)), folder, QString());
        installer.setSystemEnvironment(system(tools));
        QSignalSpy downloaded(&installer, &ProductInstaller::installerDownloaded);
        QSignalSpy errors(&installer, &ProductInstaller::errorOccurred);
        QList<QStringList> hdiutilCallsAtTheError;
        connect(&installer, &ProductInstaller::errorOccurred, this,
                [&] { hdiutilCallsAtTheError = imageCalls(tools); });
        QString startError;
        QVERIFY(installer.startDownload(startError));
        QVERIFY(errors.wait(20000));
        QTest::qWait(50);
        QCOMPARE(downloaded.size(), 0);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(1).toString(), error);
        QCOMPARE(errors.first().at(2).toBool(), false);
        QVERIFY(TestUtil::logMessages().contains(
            QString("Installation failed, \"%1\" ,  \"%2\"").arg(error, installer.downloadUrl())));
        if (!topItem.isEmpty()) {
            QCOMPARE(hdiutilCallsAtTheError.size(), 2);
            QCOMPARE(hdiutilCallsAtTheError[1], QStringList({"detach", folder + "/Depot"}));
        }
        QCOMPARE(tools.callsOf(installerTool).size(), 0);
        // The fake detach leaves its mount folder "Depot"; the download and what was
        // extracted are gone.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 topItem.isEmpty() ? QStringList() : QStringList({"Depot"}));
    }

    // The user's mount of the disk image is detached before root attaches its own copy (two
    // attachments of identical images may not both mount); nothing is left attached after.
    void diskImageIsDetachedBeforeRootAttachesItsCopy()
    {
        FakeTools tools;
        fakeHdiutil(tools, 0);
        tools.answerOtherwise(installerTool, FakeTools::Answer());
        auto installer = readyInstaller("/d/Orlumo%20Depot.dmg", "koly", tools);
        QVERIFY(installer);
        QCOMPARE(installer->installerFilePath(), folder + "/Depot/Orlumo Depot.pkg");
        QSignalSpy finished(installer.get(), &ProductInstaller::finished);
        QCOMPARE(imageCalls(tools).size(), 1);
        installer->launchInstallerLocally("/");
        QVERIFY(finished.wait(5000));
        // Ours detached, then attached and detached by the administrator command, from root's
        // copy.
        QTRY_COMPARE(imageCalls(tools).size(), 4);
        const QList<QStringList> calls = imageCalls(tools);
        QCOMPARE(calls[1], QStringList({"detach", folder + "/Depot"}));
        QCOMPARE(calls[2].value(0), QString("attach"));
        QCOMPARE(calls[3].value(0), QString("detach"));
        QCOMPARE(calls[3].value(1), QFileInfo(calls[2].value(1)).absolutePath() + "/volume");
    }

    // CANCEL while the image is being mounted or once it is: the image is detached, nothing is
    // reported, and an installation asked for afterwards runs nothing.
    void cancelDetachesTheImage_data()
    {
        QTest::addColumn<bool>("whileMounting");
        QTest::newRow("while mounting") << true;
        QTest::newRow("after mounting") << false;
    }

    void cancelDetachesTheImage()
    {
        QFETCH(bool, whileMounting);
        FakeTools tools;
        fakeHdiutil(tools, whileMounting ? 1 : 0);
        tools.answerOtherwise(installerTool, FakeTools::Answer());
        server->setResource("/d/Orlumo%20Depot.dmg", Resource::of("koly", "\"v1\""));
        ProductInstaller installer(server->url("/d/Orlumo%20Depot.dmg"), folder, QString());
        installer.setSystemEnvironment(system(tools));
        QSignalSpy downloaded(&installer, &ProductInstaller::installerDownloaded);
        QSignalSpy finished(&installer, &ProductInstaller::finished);
        QSignalSpy errors(&installer, &ProductInstaller::errorOccurred);
        QSignalSpy installerFinished(&installer, &ProductInstaller::installerFinished);
        QString error;
        QVERIFY(installer.startDownload(error));
        if (whileMounting)
            QTRY_COMPARE(imageCalls(tools).size(), 1);
        else
            QVERIFY(downloaded.wait(10000));
        installer.cancel();
        QTRY_COMPARE(imageCalls(tools).size(), 2);
        QCOMPARE(imageCalls(tools).last(), QStringList({"detach", folder + "/Depot"}));
        QTest::qWait(200);
        QCOMPARE(downloaded.size(), whileMounting ? 0 : 1);
        installer.launchInstallerLocally("/");
        QTest::qWait(100);
        QCOMPARE(tools.callsOf(installerTool), QList<QStringList>());
        QCOMPARE(installerFinished.size() + finished.size() + errors.size(), 0);
        QVERIFY(!QFileInfo::exists(folder + "/Orlumo Depot.dmg"));
    }

    // Destroying the installer while the image is being mounted waits for the mount, and the
    // image attached meanwhile is detached again.
    void destructionDuringAMount()
    {
        FakeTools tools;
        fakeHdiutil(tools, 1.5);
        server->setResource("/d/Orlumo%20Depot.dmg", Resource::of("koly", "\"v1\""));
        auto installer = std::make_unique<ProductInstaller>(server->url("/d/Orlumo%20Depot.dmg"),
                                                            folder, QString());
        installer->setSystemEnvironment(system(tools));
        QString error;
        QVERIFY(installer->startDownload(error));
        QTRY_COMPARE(imageCalls(tools).size(), 1);
        QElapsedTimer timer;
        timer.start();
        installer.reset();
        QVERIFY2(timer.elapsed() >= 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(imageCalls(tools).size(), 2);
        QCOMPARE(imageCalls(tools).last(), QStringList({"detach", folder + "/Depot"}));
        QVERIFY(!QFileInfo::exists(folder + "/Orlumo Depot.dmg"));
    }
};

// The class is declared in a source file, so its moc file has to be included after it. Without
// that include the code generated for Q_OBJECT, including the list of test slots, would not be
// built in.
ORLUMO_TEST_CLASS(PrivilegedInstallTest)
#include "tst_privilegedinstall.moc"
