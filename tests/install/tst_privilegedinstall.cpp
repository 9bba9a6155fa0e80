// Installing the package with administrator rights: the script, its run through the scripting
// stand-in with a fake installer that records its arguments, every outcome, and the cleanup
// that follows. Also disk images through the whole installer: unmounting after installation,
// and destruction while a mount is still running.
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
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using Resource = TestHttpServer::Resource;

namespace {
const QString installerTool = QStringLiteral("/usr/sbin/installer");
const QString hdiutil = QStringLiteral("/usr/bin/hdiutil");
} // namespace

class PrivilegedInstallTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHttpServer> server;
    QString folder;

    // An installer whose package (served at path with body) is downloaded and ready.
    // The fake tools on a system that mounts images with hdiutil.
    static SystemEnvironment system(const FakeTools &tools)
    {
        SystemEnvironment environment = tools.environment();
        environment.osVersion = QVersionNumber(14, 5);
        return environment;
    }

    std::unique_ptr<ProductInstaller> readyInstaller(const QByteArray &path, const QByteArray &body,
                                                     const FakeTools &tools)
    {
        server->setResource(path, Resource::of(body, "\"v1\""));
        auto installer = std::make_unique<ProductInstaller>(server->url(QString::fromUtf8(path)),
                                                            folder, QString());
        installer->setSystemEnvironment(system(tools));
        QSignalSpy downloaded(installer.get(), &ProductInstaller::installerDownloaded);
        QString error;
        if (!installer->startDownload(error) || !downloaded.wait(20000))
            return nullptr;
        return installer;
    }

    // hdiutil that attaches "Orlumo Depot.dmg" as the volume "Depot" holding the package,
    // after delaySeconds, and detaches anything.
    void fakeHdiutil(FakeTools &tools, double delaySeconds) const
    {
        FakeTools::Answer attach;
        attach.action = QStringLiteral("sleep %1; mkdir -p \"$7/Depot/Orlumo Depot.pkg\"; printf "
                                       "'/dev/disk4s1\\tApple_HFS\\t%s/Depot\\n' \"$7\"")
                            .arg(delaySeconds);
        tools.answer(hdiutil,
                     {"attach", folder + "/Orlumo Depot.dmg", "-nobrowse", "-noverify",
                      "-noautoopen", "-mountroot", folder},
                     attach);
        tools.answerOtherwise(hdiutil, FakeTools::Answer());
    }

private Q_SLOTS:
    void initTestCase()
    {
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        server = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Https);
        QString error;
        QVERIFY2(server->start(error), qPrintable(error));
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/Depot";
    }

    void init() { QDir(folder).removeRecursively(); }

    // On macOS (no tool root) the script reads as a person would write it.
    void scriptText_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("script");
        QTest::newRow("plain") << "/Users/a/Depot/Orlumo Depot.pkg"
                               << "/"
                               << "do shell script \"/usr/sbin/installer -pkg '/Users/a/Depot/"
                                  "Orlumo Depot.pkg' -target '/'\" with administrator privileges";
        QTest::newRow("single quote") << "/tmp/it's.pkg"
                                      << "/Volumes/Bob's"
                                      << "do shell script \"/usr/sbin/installer -pkg "
                                         "'/tmp/it'\\\\''s.pkg' -target '/Volumes/Bob'\\\\''s'\" "
                                         "with administrator privileges";
        QTest::newRow("double quote and backslash")
            << "/tmp/a\"b\\c.pkg"
            << "/"
            << "do shell script \"/usr/sbin/installer -pkg '/tmp/a\\\"b\\\\c.pkg' -target '/'\" "
               "with administrator privileges";
    }

    void scriptText()
    {
        QFETCH(QString, package);
        QFETCH(QString, target);
        QFETCH(QString, script);
        SystemEnvironment macOS;
        macOS.toolRoot.clear();
        QCOMPARE(PrivilegedInstallScript::script(package, target, macOS), script);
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
        QTest::newRow("upper-case PKG")
            << QByteArray("/d/Orlumo%20Depot.PKG") << QByteArray() << 0 << QString();
        QTest::newRow("tool error text")
            << QByteArray("/d/Orlumo%20Depot.pkg")
            << QByteArray("installer: Error - the package is damaged.\n") << 1
            << "installer: Error - the package is damaged.";
        QTest::newRow("no message") << QByteArray("/d/Orlumo%20Depot.pkg") << QByteArray() << 3
                                    << "Installation failed (error 3).<br>" + supportLink();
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
        tools.answerOtherwise(installerTool, answer);

        auto installer = readyInstaller(path, "xar!", tools);
        QVERIFY(installer);
        const QString package = installer->installerFilePath();
        QSignalSpy finished(installer.get(), &ProductInstaller::finished);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        QSignalSpy installerFinished(installer.get(), &ProductInstaller::installerFinished);
        installer->launchInstallerLocally("/");

        QCOMPARE(tools.callsOf(installerTool),
                 QList<QStringList>({{"-pkg", package, "-target", "/"}}));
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
        tools.answerOtherwise(installerTool, FakeTools::Answer());
        auto installer = readyInstaller("/d/Orlumo%20Depot.pkg", "xar!", tools);
        QVERIFY(installer);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        installer->setAppleScriptRunner(PlatformDoubles::appleScriptUserCancels);
        installer->launchInstallerLocally("/");
        QVERIFY(errors.wait(5000));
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
        QTest::newRow("single quote") << QByteArray("it's'; touch canary; '.pkg")
                                      << QString("/Volumes/Bob's'; touch canary; '");
        QTest::newRow("double quote, backslash")
            << QByteArray("a\" & (do shell script \"touch canary\") & \"\\\\.pkg")
            << QString("/Volumes/x\\\" ; touch canary ; \\\"");
        QTest::newRow("dollar, backtick") << QByteArray("$(touch canary)`touch canary`$HOME.pkg")
                                          << QString("/Volumes/$(touch canary)`touch canary`");
        QTest::newRow("line feed")
            << QByteArray("one\ntouch canary\n.pkg") << QString("/Volumes/Data\ntouch canary\n");
    }

    void hostileNamesRunNothingElse()
    {
        QFETCH(QByteArray, packageName);
        QFETCH(QString, target);
        FakeTools tools;
        tools.answerOtherwise(installerTool, FakeTools::Answer());
        const QString canary = QDir::currentPath() + "/canary";
        QFile::remove(canary);

        auto installer = readyInstaller(
            "/d/Orlumo%20Depot.zip",
            ZipFixture::build({ZipFixture::folder(packageName + "/"),
                               ZipFixture::file(packageName + "/PackageInfo", "id")}),
            tools);
        QVERIFY(installer);
        const QString package = installer->installerFilePath();
        QCOMPARE(package, folder + "/Orlumo Depot/" + QString::fromUtf8(packageName));
        QSignalSpy finished(installer.get(), &ProductInstaller::finished);
        installer->launchInstallerLocally(target);
        QCOMPARE(tools.calls().size(), 1);
        QCOMPARE(tools.callsOf(installerTool),
                 QList<QStringList>({{"-pkg", package, "-target", target}}));
        QVERIFY(!QFileInfo::exists(canary));
        QVERIFY(finished.wait(5000));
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
        QVERIFY(!platform::runAppleScript(source, errorInfo));
        QCOMPARE(errorInfo.value(platform::appleScriptErrorNumberKey).toInt(), -2741);
        QVERIFY(!QFileInfo::exists(canary));
    }

    // A disk image stays mounted until the installation is over, then it is detached.
    void diskImageIsDetachedAfterInstallation()
    {
        FakeTools tools;
        fakeHdiutil(tools, 0);
        tools.answerOtherwise(installerTool, FakeTools::Answer());
        auto installer = readyInstaller("/d/Orlumo%20Depot.dmg", "koly", tools);
        QVERIFY(installer);
        QCOMPARE(installer->installerFilePath(), folder + "/Depot/Orlumo Depot.pkg");
        QSignalSpy finished(installer.get(), &ProductInstaller::finished);
        QCOMPARE(tools.callsOf(hdiutil).size(), 1);
        installer->launchInstallerLocally("/");
        QVERIFY(finished.wait(5000));
        QTRY_COMPARE(tools.callsOf(hdiutil).size(), 2);
        QCOMPARE(tools.callsOf(hdiutil).last(), QStringList({"detach", folder + "/Depot"}));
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
        QSignalSpy downloaded(&installer, &ProductInstaller::installerDownloaded);
        QSignalSpy finished(&installer, &ProductInstaller::finished);
        QSignalSpy errors(&installer, &ProductInstaller::errorOccurred);
        QSignalSpy installerFinished(&installer, &ProductInstaller::installerFinished);
        QString error;
        QVERIFY(installer.startDownload(error));
        if (whileMounting)
            QTRY_COMPARE(tools.callsOf(hdiutil).size(), 1);
        else
            QVERIFY(downloaded.wait(10000));
        installer.cancel();
        QTRY_COMPARE(tools.callsOf(hdiutil).size(), 2);
        QCOMPARE(tools.callsOf(hdiutil).last(), QStringList({"detach", folder + "/Depot"}));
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
        QTRY_COMPARE(tools.callsOf(hdiutil).size(), 1);
        QElapsedTimer timer;
        timer.start();
        installer.reset();
        QVERIFY2(timer.elapsed() >= 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(tools.callsOf(hdiutil).size(), 2);
        QCOMPARE(tools.callsOf(hdiutil).last(), QStringList({"detach", folder + "/Depot"}));
        QVERIFY(!QFileInfo::exists(folder + "/Orlumo Depot.dmg"));
    }
};

ORLUMO_TEST_CLASS(PrivilegedInstallTest)
#include "tst_privilegedinstall.moc"
