// The product installer from download to cleanup, against the scriptable HTTPS server: zip
// archives and plain packages, unpacking failures, cancel at each stage, and the refusal of
// packages nobody can verify.
#include "install/productinstaller.h"

#include "install/diskimage.h"
#include "install/earlierinstallation.h"
#include "install/leftovers.h"
#include "net/resumerecord.h"

#include "net/filedownloader.h"

#include "faketools/faketools.h"
#include "platform/applescript.h"
#include "platformdoubles.h"
#include "scripteddaemon.h"
#include "support/installlog.h"
#include "support/sha256.h"
#include "support/supportlink.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "testutil.h"
#include "zipfixture.h"

#include <orlumo/buildconfig.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using Resource = TestHttpServer::Resource;
using Answer = TestHttpServer::Answer;

class ProductInstallerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHttpServer> server;
    QString folder;
    QString outside;
    // Where the installations of this process look for an earlier administrator command.
    QTemporaryDir staging;

    // An installer for the resource at path, with its signals watched.
    struct Run
    {
        // Declared before the spies, so it is destroyed after them. A test may also reset it early
        // and still read the signal counts, because the spies are separate objects.
        std::unique_ptr<ProductInstaller> installer;
        std::unique_ptr<QSignalSpy> downloaded;
        std::unique_ptr<QSignalSpy> finished;
        std::unique_ptr<QSignalSpy> errors;
    };

    Run makeRun(const QString &url, const QString &checksum = QString())
    {
        Run run;
        run.installer = std::make_unique<ProductInstaller>(url, folder, checksum);
        // The command stages in /tmp, which every process here shares: an installation would
        // wait for any other test process's command that runs meanwhile, seconds under load.
        EarlierInstallation::Options wait;
        wait.stagingFolder = staging.path();
        run.installer->setEarlierInstallationWait(wait);
        run.downloaded = std::make_unique<QSignalSpy>(run.installer.get(),
                                                      &ProductInstaller::installerDownloaded);
        run.finished =
            std::make_unique<QSignalSpy>(run.installer.get(), &ProductInstaller::finished);
        run.errors =
            std::make_unique<QSignalSpy>(run.installer.get(), &ProductInstaller::errorOccurred);
        return run;
    }

    // Serves body at path and runs an installer until the package is ready (or failed).
    Run download(const QByteArray &path, const QByteArray &body)
    {
        // The path is the percent-encoded one that appears in the URL, while the file on disk gets
        // the decoded name: "/downloads/Orlumo%20Depot.zip" becomes "Orlumo Depot.zip".
        server->setResource(path, Resource::of(body, "\"v1\""));
        Run run = makeRun(server->url(QString::fromUtf8(path)));
        QString error;
        // Problems are only logged here, because the QtTest check macros return without a value
        // and cannot be used in a function that returns a Run. Callers therefore have to check the
        // signal counts themselves.
        if (!run.installer->startDownload(error))
            qWarning() << "startDownload failed:" << error;
        else if (!QTest::qWaitFor(
                     [&run] { return !run.downloaded->isEmpty() || !run.errors->isEmpty(); },
                     20000))
            qWarning() << "neither installerDownloaded nor errorOccurred";
        return run;
    }

    // A flat package beside a folder tree, whose removal the cleanup tests watch.
    static QByteArray depotZip()
    {
        return ZipFixture::build(
            {ZipFixture::file("Orlumo Depot.pkg", "xar!"), ZipFixture::folder("Extras/"),
             ZipFixture::file("Extras/PackageInfo", "id"), ZipFixture::folder("Extras/Payload/"),
             ZipFixture::file("Extras/Payload/app", "binary")});
    }

    // Lists files and folders relative to path, hidden ones included. Links are listed but not
    // entered, since FollowSymlinks is not set, and the System filter makes broken links show up
    // too. A path that does not exist gives an empty list, so comparing with an empty list says
    // that nothing is inside, not that the folder itself is gone.
    QStringList filesBelow(const QString &path) const
    {
        QStringList found;
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next().mid(path.size() + 1);
        // The iterator promises no order, and the tests compare complete lists.
        found.sort();
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        server = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Https);
        QString error;
        QVERIFY2(server->start(error), qPrintable(error));
        QVERIFY(staging.isValid());
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/Depot";
        outside = QDir::homePath() + "/outside";
    }

    void init()
    {
        // Clearing at the start instead of the end also covers what a failed function left behind,
        // because a failed check leaves the function before its last lines.
        QDir(folder).removeRecursively();
        QDir(outside).removeRecursively();
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(TestUtil::writeFile(outside + "/keep", "keep"));
    }

    // Runs after each test function and data row, failed ones included. Names are compared, not
    // contents: one entry too many fails as much as a missing "keep", so a test that writes to
    // this folder has to tidy up itself.
    void cleanup() { QCOMPARE(filesBelow(outside), QStringList({"keep"})); }

    void zipArchiveIsListedAndDeleted()
    {
        Run run = download(
            "/downloads/Orlumo%20Depot.zip",
            ZipFixture::build({ZipFixture::folder("Docs/"), ZipFixture::file("Docs/readme", "r"),
                               ZipFixture::file("Orlumo Depot.pkg", "xar!flat")}));
        QCOMPARE(run.downloaded->size(), 1);
        ProductInstaller &installer = *run.installer;
        const QString unpacked = folder + "/Orlumo Depot";
        QCOMPARE(installer.installerFilePath(), unpacked + "/Orlumo Depot.pkg");
        QCOMPARE(installer.archiveFilePath(), folder + "/Orlumo Depot.zip");
        // Kept for the administrator command to copy; the cleanup after it removes it.
        QVERIFY(QFileInfo::exists(installer.archiveFilePath()));
        // Root extracts its own copy: nothing is extracted on this side.
        QCOMPARE(filesBelow(folder), QStringList({".made", "Orlumo Depot.zip"}));

        const QStringList log = TestUtil::logMessages();
        QVERIFY(
            log.contains(QString("Started downloading of \"%1\"").arg(installer.downloadUrl())));
        QVERIFY(log.contains(QString("Downloaded \"%1/Orlumo Depot.zip\"").arg(folder)));
        QVERIFY(log.contains("Unpacking finished, result = true"));
        QVERIFY(log.contains(QString("Unpacked files to \"%1/Orlumo Depot.pkg\"").arg(unpacked)));

        // The installation runs, then the cleanup, which leaves no folder behind.
        FakeTools tools;
        FakeTools::Answer success;
        success.output = "installer: The install was successful.\n";
        success.action = "cat \"$2\" > \"$FAKETOOL_ROOT/received\"";
        tools.answerOtherwise("/usr/sbin/installer", success);
        tools.answerDittoExtraction();
        installer.setSystemEnvironment(tools.environment());
        QSignalSpy installerFinished(&installer, &ProductInstaller::installerFinished);
        installer.launchInstallerLocally("/");
        QVERIFY(QTest::qWaitFor([&] { return !installerFinished.isEmpty(); }, 5000));
        // From root's copy of the bytes as they were written.
        const QList<QStringList> calls = tools.callsOf("/usr/sbin/installer");
        QCOMPARE(calls.size(), 1);
        QVERIFY2(TestUtil::isPrivateInstallCopy(calls[0].value(1)), qPrintable(calls[0].value(1)));
        QCOMPARE(calls[0].mid(2), QStringList({"-target", "/"}));
        QCOMPARE(TestUtil::readFile(tools.root() + "/received"), QByteArray("xar!flat"));
        QCOMPARE(installerFinished.size(), 1);
        QCOMPARE(installerFinished.first().at(1).toBool(), true);
        QCOMPARE(installerFinished.first().at(2).toString(), QString());
        QVERIFY(run.finished->wait(5000));
        QTest::qWait(50);
        QCOMPARE(run.finished->size(), 1);
        QCOMPARE(run.errors->size(), 0);
        QCOMPARE(filesBelow(folder), QStringList());
    }

    // A plain package is the installer; after the installation only it is deleted.
    void plainPackage()
    {
        Run run = download("/downloads/Orlumo%20Depot.pkg", "xar!package");
        QCOMPARE(run.downloaded->size(), 1);
        ProductInstaller &installer = *run.installer;
        QCOMPARE(installer.installerFilePath(), folder + "/Orlumo Depot.pkg");
        QVERIFY(QFileInfo::exists(installer.installerFilePath()));

        installer.setAppleScriptRunner(PlatformDoubles::appleScriptUserCancels);
        installer.launchInstallerLocally("/");
        QVERIFY(run.errors->wait(5000));
        QVERIFY(!QFileInfo::exists(installer.installerFilePath()));
        QCOMPARE(filesBelow(folder), QStringList());
    }

    // Failures of the privileged installation that need no installer tool; the tool's own
    // outcomes, and the items refused before the installation, are in PrivilegedInstallTest.
    void installationRefusedOrCancelled_data()
    {
        QTest::addColumn<QList<ZipFixture::Entry>>("entries");
        QTest::addColumn<bool>("userCancels");
        QTest::addColumn<QString>("error");
        QTest::newRow("password prompt cancelled")
            << QList<ZipFixture::Entry>{ZipFixture::file("Orlumo Depot.pkg", "xar!")} << true
            << "The administrator password is required to do this.";
    }

    void installationRefusedOrCancelled()
    {
        QFETCH(QList<ZipFixture::Entry>, entries);
        QFETCH(bool, userCancels);
        QFETCH(QString, error);
        Run run = download("/downloads/Orlumo%20Depot.zip", ZipFixture::build(entries));
        QCOMPARE(run.downloaded->size(), 1);
        if (userCancels)
            run.installer->setAppleScriptRunner(PlatformDoubles::appleScriptUserCancels);
        QSignalSpy installerFinished(run.installer.get(), &ProductInstaller::installerFinished);
        run.installer->launchInstallerLocally("/");
        // A refusal before the script is reported at once, the script's outcome once it is
        // back from its thread; the cleanup follows from the event loop, exactly once.
        if (installerFinished.isEmpty())
            QCOMPARE(run.errors->size(), 0);
        QVERIFY(QTest::qWaitFor([&] { return !installerFinished.isEmpty(); }, 5000));
        QCOMPARE(installerFinished.size(), 1);
        QCOMPARE(installerFinished.first().at(1).toBool(), false);
        QCOMPARE(installerFinished.first().at(2).toString(), error);
        QVERIFY(QTest::qWaitFor([&] { return !run.errors->isEmpty(); }, 5000));
        QTest::qWait(50);
        QCOMPARE(run.errors->size(), 1);
        QCOMPARE(run.errors->first().at(1).toString(), error);
        QCOMPARE(run.errors->first().at(2).toBool(), false);
        QCOMPARE(run.finished->size(), 0);
        // The extracted files are gone, and so is the folder named after the archive.
        QCOMPARE(filesBelow(folder), QStringList());
        QVERIFY(TestUtil::logMessages().contains(QString("Installation failed, \"%1\" ,  \"%2\"")
                                                     .arg(error, run.installer->downloadUrl())));
    }

    void unpackingFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("not a zip")
            << QByteArray("<html>oops</html>")
            << "Failed to open the installer package.<br><br>Error code 1." << QStringList();
        QTest::newRow("nothing to install")
            << ZipFixture::build({ZipFixture::file("readme.txt", "r")})
            << "Failed to download the installer package.<br><br>Unrecognized contents."
            << QStringList();
    }

    // The unpacker's message with retry false, after the download has been deleted.
    void unpackingFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QStringList, left);
        Run run = download("/downloads/Orlumo%20Depot.zip", body);
        QCOMPARE(run.downloaded->size(), 0);
        QCOMPARE(run.errors->size(), 1);
        // In errorOccurred, argument 1 is the message and argument 2 the retry flag.
        QCOMPARE(run.errors->first().at(1).toString(), error);
        QCOMPARE(run.errors->first().at(2).toBool(), false);
        QCOMPARE(filesBelow(folder), left);
        QVERIFY(TestUtil::logMessages().contains("Unpacking finished, result = false"));
    }

    // Download failures reach the window unchanged.
    void downloadFailurePassesThrough()
    {
        // No resource is ever set at this path, so the request finds nothing there.
        Run run = makeRun(server->url("/downloads/missing.zip"));
        QString error;
        QVERIFY(run.installer->startDownload(error));
        QVERIFY(run.errors->wait(10000));
        QCOMPARE(run.errors->first().at(2).toBool(), false);
        // Only the end is compared, because the message starts with a host name.
        QVERIFY(run.errors->first().at(1).toString().endsWith(
            " is not available, please try again later."));
    }

    // A failed download can be started again on the same installer.
    void startAgainAfterAFailure()
    {
        Run run = makeRun(server->url("/downloads/later.pkg"));
        QString error;
        QVERIFY(run.installer->startDownload(error));
        QVERIFY(run.errors->wait(10000));
        // The path had nothing to offer on the first attempt. Publishing the package now lets the
        // same installer object succeed on the second.
        server->setResource("/downloads/later.pkg", Resource::of("xar!", "\"v1\""));
        QVERIFY(run.installer->startDownload(error));
        QVERIFY(run.downloaded->wait(10000));
        // Still the one error from the first attempt; the successful restart adds none.
        QCOMPARE(run.errors->size(), 1);
        QCOMPARE(TestUtil::readFile(folder + "/later.pkg"), QByteArray("xar!"));
    }

    // The installer works under the run it is handed: its cancel is the run's, and a run once
    // cancelled starts nothing more.
    void cancelledRunStartsNothing()
    {
        server->setResource("/downloads/run.pkg", Resource::of("xar!", "\"v1\""));
        Run run = makeRun(server->url("/downloads/run.pkg"));
        const CancelToken token;
        run.installer->setCancelToken(token);
        run.installer->cancel();
        QVERIFY(token.isCancelled());
        QString error;
        QVERIFY(!run.installer->startDownload(error));
        QCOMPARE(error, QStringLiteral("Download was cancelled."));
        QTest::qWait(100);
        QCOMPARE(server->requestCount("/downloads/run.pkg"), 0);
        QCOMPARE(run.errors->size(), 0);
    }

    void cancelDuringDownloadDeletesThePartialFile()
    {
        QByteArray body(4 * 1024 * 1024, 'z');
        server->setResource("/downloads/slow.zip", Resource::of(body, "\"v1\""));
        server->queueAnswer("/downloads/slow.zip", Answer::stallingAfter(100000));
        Run run =
            makeRun(server->url("/downloads/slow.zip"), QString::fromLatin1(Sha256::hexHash(body)));
        QSignalSpy progress(run.installer.get(), &ProductInstaller::progress);
        QString error;
        QVERIFY(run.installer->startDownload(error));
        QVERIFY(progress.wait(10000));
        QVERIFY(QFileInfo::exists(folder + "/slow.zip"));
        QVERIFY(QFileInfo::exists(folder + "/slow.zip.resume"));
        run.installer->cancel();
        QVERIFY(!QFileInfo::exists(folder + "/slow.zip"));
        QVERIFY(!QFileInfo::exists(folder + "/slow.zip.resume"));
        QTest::qWait(100);
        QCOMPARE(run.errors->size(), 0);
        QCOMPARE(run.downloaded->size(), 0);
    }

    // A download that ends on a lost network leaves the partial file and its resume record for
    // the next run, through the cancel and destruction that follow when the window closes; any
    // other failure deletes both, and so does the hand-over from one source to the next. Each
    // source cuts its first answer at 100,000 bytes, then fails each retry as its row says.
    void partialDownloadIsKeptOnlyAfterALostNetwork_data()
    {
        // The message names the product's website host, not the address that failed, so it is
        // built from the build configuration and not from the test server.
        const QString gone = QString::fromUtf8(BuildConfig::websiteHostName) +
                             " is not available, please try again later.";
        QTest::addColumn<QStringList>("failures"); // one a source: "drops" or "404"
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("kept");
        QTest::newRow("network lost past the retries")
            << QStringList{"drops"} << "No internet connection." << true;
        QTest::newRow("package gone on the retry") << QStringList{"404"} << gone << false;
        // Only the last source decides. Its partial file stays, while the first source's was
        // deleted at the hand-over.
        QTest::newRow("network lost at both sources")
            << QStringList{"drops", "drops"} << "No internet connection." << true;
        // The first source ends on a lost network, but the final failure is a 404, so nothing is
        // kept.
        QTest::newRow("network lost, then the second source gone")
            << QStringList{"drops", "404"} << gone << false;
    }

    void partialDownloadIsKeptOnlyAfterALostNetwork()
    {
        QFETCH(QStringList, failures);
        QFETCH(QString, message);
        QFETCH(bool, kept);
        QList<DownloadSource> sources;
        for (const QString &failure : std::as_const(failures)) {
            const QByteArray at = "/downloads/" + QByteArray::number(sources.size()) + "/cut.zip";
            const QByteArray body(4 * 1024 * 1024, 'c');
            server->setResource(at, Resource::of(body, "\"v1\""));
            QList<Answer> answers{Answer::droppingAfter(100000)};
            for (int i = 0; i < FileDownloader::maxRetries; ++i)
                answers << (failure == "drops" ? Answer::droppingAfter(100000)
                                               : Answer::withStatus(404));
            server->queueAnswers(at, answers);
            // A digest, without which no later run could continue the file.
            sources.append(
                {server->url(QString::fromLatin1(at)), QString::fromLatin1(Sha256::hexHash(body))});
        }
        server->clearRequests();
        auto installer = std::make_unique<ProductInstaller>(sources, folder);
        installer->setRetryPauseScale(0.001);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        QString error;
        QVERIFY(installer->startDownload(error));
        QVERIFY(errors.wait(30000));
        QCOMPARE(errors.first().at(1).toString(), message);
        installer->cancel();
        installer.reset();
        const QString partial = folder + "/cut.zip";
        QCOMPARE(QFileInfo::exists(partial), kept);
        QCOMPARE(QFileInfo::exists(partial + ".resume"), kept);
        if (kept) {
            // The file holds what the last source sent, continued over its retries. Under load
            // an attempt may fail before its request reaches the server (the connection closed
            // first): it counts as a retry but brings nothing, so the size follows what the
            // server answered.
            const QByteArray last = QUrl(sources.last().url).path().toUtf8();
            const int answered = server->requestCount(last);
            QVERIFY(answered > 1);
            QCOMPARE(QFileInfo(partial).size(), answered * 100000);
            QVERIFY(TestUtil::readFile(partial + ".resume").contains(sources.last().url.toUtf8()));
        }
        server->clearAnswers();
    }

    // A run killed after unpacking left its note of what it made, an unpacked tree with a
    // staging folder (as launchers that extracted on this side left them), and a partial file of a
    // version the catalogue has left; the current version's partial is continued. Before the
    // download all of it but that partial goes, and at the end only the user's own file is left.
    void killedRunsLeftoversGoBeforeTheDownload()
    {
        const QByteArray body = depotZip();
        const QByteArray path = "/downloads/Orlumo%20Depot.zip";
        server->setResource(path, Resource::of(body, "\"v1\""));
        const QString url = server->url(QString::fromLatin1(path));
        QString error;
        for (const QString &name : QStringList{"Orlumo Depot", "Orlumo-Depot-2.0.0.zip"})
            QVERIFY(Leftovers::noteMade(folder, name, error));
        QVERIFY(TestUtil::writeFile(folder + "/Orlumo Depot/.unzip-a1b2c3/0", "half"));
        QVERIFY(TestUtil::writeFile(folder + "/Orlumo Depot/Orlumo Depot.pkg/PackageInfo", "id"));
        QVERIFY(TestUtil::writeFile(folder + "/notes.txt", "the user's"));
        const auto partial = [&](const QString &name, const QString &from, qint64 size) {
            ResumeRecord record;
            record.url = from;
            record.validator = "\"v1\"";
            record.length = body.size();
            QString writeError;
            return TestUtil::writeFile(folder + "/" + name, body.left(size)) &&
                   record.write(ResumeRecord::pathFor(folder + "/" + name), writeError);
        };
        QVERIFY(partial("Orlumo-Depot-2.0.0.zip", "https://h/Orlumo-Depot-2.0.0.zip", 10));
        QVERIFY(partial("Orlumo Depot.zip", url, body.size() / 2));
        server->clearRequests();

        auto installer = std::make_unique<ProductInstaller>(
            url, folder, QString::fromLatin1(Sha256::hexHash(body)));
        QSignalSpy downloaded(installer.get(), &ProductInstaller::installerDownloaded);
        QVERIFY(installer->startDownload(error));
        QVERIFY(downloaded.wait(20000));
        QCOMPARE(server->requests().first().header("Range"),
                 "bytes=" + QByteArray::number(body.size() / 2) + "-");
        // The earlier tree is gone with its staging folder, and this run extracts nothing:
        // the archive (kept for root) is left beside the user's file and the note of what
        // this run made.
        const QStringList left = filesBelow(folder);
        QCOMPARE(left.filter(QRegularExpression("^[^/]*$")),
                 QStringList({".made", "Orlumo Depot.zip", "notes.txt"}));
        QVERIFY(left.filter(".unzip-").isEmpty());
        QVERIFY(!left.contains("Orlumo Depot/Orlumo Depot.pkg/PackageInfo"));
        installer.reset();
        QCOMPARE(filesBelow(folder), QStringList({"notes.txt"}));
    }

    // The image listing started beside the catalogue request may still run when the download
    // starts: the download waits for it, detaches what it names in the folder without asking
    // the tool again, and a listing that failed is logged then, where the download starts.
    void handedInImageListingIsAwaited_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("an image left attached") << true;
        QTest::newRow("the listing failed") << false;
    }

    void handedInImageListingIsAwaited()
    {
        QFETCH(bool, listed);
        if (diskutilImageSupported(SystemEnvironment()))
            QSKIP("this process has already chosen diskutil");
        QVERIFY(QDir().mkpath(folder));
        const QString mountPoint = folder + "/Orlumo Depot";
        ToolResult listing;
        listing.launched = listed;
        listing.exitStatus = listed ? 0 : -1;
        listing.standardOutput =
            ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
             "<key>images</key><array><dict><key>image-path</key><string>" +
             folder +
             "/Orlumo-Depot-2.0.0.dmg</string><key>system-entities</key><array><dict>"
             "<key>mount-point</key><string>" +
             mountPoint + "</string></dict></array></dict></array></dict></plist>")
                .toStdString();
        std::promise<ToolResult> answer;
        // Answered well after startDownload has begun, as a slow tool would be.
        std::thread tool([&answer, listing] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            answer.set_value(listing);
        });
        FakeTools tools;
        QVERIFY(tools.isValid());
        tools.answerOtherwise("/usr/bin/hdiutil", FakeTools::Answer());
        server->setResource("/downloads/Orlumo%20Depot.zip", Resource::of(depotZip(), "\"v1\""));
        Run run = makeRun(server->url("/downloads/Orlumo%20Depot.zip"));
        run.installer->setSystemEnvironment(tools.environment());
        run.installer->setAttachedImagesListing(answer.get_future().share());
        const qsizetype logged = TestUtil::logMessages().size();
        QString error;
        const bool started = run.installer->startDownload(error);
        tool.join();
        QVERIFY2(started, qPrintable(error));
        const QList<QStringList> expected =
            listed ? QList<QStringList>{{"detach", mountPoint}} : QList<QStringList>();
        QCOMPARE(tools.callsOf("/usr/bin/hdiutil"), expected);
        const QStringList log = TestUtil::logMessages().mid(logged);
        QCOMPARE(log.filter("Listing the attached disk images failed").size(), listed ? 0 : 1);
        // Before the download's first line, as when the download listed the images itself.
        const qsizetype detached =
            log.indexOf(QRegularExpression("Detaching .* left attached by an earlier run"));
        QCOMPARE(detached >= 0, listed);
        QVERIFY(detached < log.indexOf(QRegularExpression("Started downloading of .*")));
        QVERIFY(run.downloaded->wait(20000));
    }

    // After installerDownloaded: the archive and the extracted files go; a link that the
    // archive brought is removed as a link, and what it points at stays.
    void cancelAfterUnpacking()
    {
        Run run = download(
            "/downloads/Orlumo%20Depot.zip",
            ZipFixture::build({ZipFixture::file("Orlumo Depot.pkg", "xar!"),
                               ZipFixture::folder("Extras/"), ZipFixture::file("Extras/a", "a"),
                               ZipFixture::link("Extras/out", outside.toUtf8()),
                               ZipFixture::link("Outside", outside.toUtf8())}));
        QCOMPARE(run.downloaded->size(), 1);
        run.installer->cancel();
        QCOMPARE(filesBelow(folder), QStringList());
        QCOMPARE(run.errors->size(), 0);
    }

    // Cancel as the zip step is queued (or under way, or just done): nothing is reported
    // afterwards and nothing stays.
    void cancelDuringUnpacking()
    {
        QList<ZipFixture::Entry> entries{ZipFixture::folder("Orlumo Depot.pkg/")};
        for (int i = 0; i < 200; ++i)
            entries << ZipFixture::file("Orlumo Depot.pkg/f" + QByteArray::number(i),
                                        QByteArray(256 * 1024, char('a' + i % 26)));
        server->setResource("/downloads/Orlumo%20Depot.zip",
                            Resource::of(ZipFixture::build(entries), "\"v1\""));
        Run run = makeRun(server->url("/downloads/Orlumo%20Depot.zip"));
        connect(run.installer.get(), &ProductInstaller::unpackFiles, run.installer.get(),
                [&] { run.installer->cancel(); });
        // The log holds the lines of the earlier test functions too: wait for this run's line,
        // which says false when the cancel came first.
        const auto unpackEnds = [] {
            return TestUtil::logMessages().filter("Unpacking finished, result = ").size();
        };
        const qsizetype endsBefore = unpackEnds();
        QString error;
        QVERIFY(run.installer->startDownload(error));
        QVERIFY(QTest::qWaitFor([&] { return unpackEnds() > endsBefore; }, 20000));
        QTest::qWait(50);
        QCOMPARE(run.downloaded->size(), 0);
        QCOMPARE(run.errors->size(), 0);
        QCOMPARE(run.finished->size(), 0);
        QCOMPARE(filesBelow(folder), QStringList());
    }

    void destructionCleansUp()
    {
        Run run = download("/downloads/Orlumo%20Depot.zip", depotZip());
        QCOMPARE(run.downloaded->size(), 1);
        // No cancel() first: the destructor alone has to remove the extracted files.
        run.installer.reset();
        QCOMPARE(filesBelow(folder), QStringList());
    }

    // Destroyed after the unpacker finished but before its result arrived here (this thread
    // runs no events in between): nothing is reported, and only the archive stays.
    void destructionBeforeTheUnpackResultArrives()
    {
        const QString archive = folder + "/Orlumo Depot.zip";
        QVERIFY(TestUtil::writeFile(archive, depotZip()));
        Run run = makeRun(server->url("/downloads/Orlumo%20Depot.zip"));
        VerifiedPackage download;
        download.file = archive;
        Q_EMIT run.installer->unpackFiles(download, folder);
        // Time for the unpacker to report (the archive stays: it is this test's own, not a
        // download).
        QThread::msleep(100);
        run.installer.reset();
        QCOMPARE(run.downloaded->size(), 0);
        QCOMPARE(filesBelow(folder), QStringList({"Orlumo Depot.zip"}));
    }

    // Root extracts its own copy of an archive, so a run notes only its download as made: a
    // folder named like the archive's extraction, which the run did not make, stays after the
    // cleanup with what is in it.
    void extractionFolderIsNotTheRunsOwn()
    {
        server->setResource("/downloads/Bundle.zip",
                            Resource::of(ZipFixture::build({ZipFixture::file("B.pkg", "xar!"),
                                                            ZipFixture::folder("B/"),
                                                            ZipFixture::file("B/f", "f")}),
                                         "\"v1\""));
        ProductInstaller installer(server->url("/downloads/Bundle.zip"), folder, QString());
        QSignalSpy downloaded(&installer, &ProductInstaller::installerDownloaded);
        QString error;
        QVERIFY(installer.startDownload(error));
        QVERIFY(downloaded.wait(20000));
        QCOMPARE(TestUtil::readFile(folder + "/.made"), QByteArray("Bundle.zip\n"));
        QVERIFY(TestUtil::writeFile(folder + "/Bundle/B/not from the archive", "x"));
        installer.cancel();
        QCOMPARE(filesBelow(folder),
                 QStringList({"Bundle", "Bundle/B", "Bundle/B/not from the archive"}));
    }

    // A same-user program swaps the extracted folder for a link to a folder elsewhere whose
    // name also holds the word: the cleanup deletes nothing there.
    void swappedFolderTakesNoDeletionElsewhere()
    {
        Run run = download("/downloads/Orlumo%20Depot.zip", depotZip());
        QCOMPARE(run.downloaded->size(), 1);
        const QString elsewhere = outside + "/Orlumo Keep";
        // The same relative paths as in the archive. If the cleanup followed the link, the
        // recorded names would lead it to exactly these files.
        QVERIFY(TestUtil::writeFile(elsewhere + "/Orlumo Depot.pkg/Payload/app", "mine"));
        QVERIFY(TestUtil::writeFile(elsewhere + "/Orlumo Depot.pkg/PackageInfo", "mine"));
        // The real folder has to go first, as a link cannot be created over an existing entry.
        QVERIFY(QDir(folder + "/Orlumo Depot").removeRecursively());
        QVERIFY(QFile::link(elsewhere, folder + "/Orlumo Depot"));
        run.installer->cancel();
        QCOMPARE(filesBelow(elsewhere),
                 QStringList({"Orlumo Depot.pkg", "Orlumo Depot.pkg/PackageInfo",
                              "Orlumo Depot.pkg/Payload", "Orlumo Depot.pkg/Payload/app"}));
        // cleanup() accepts nothing but "keep" in this folder.
        QVERIFY(QDir(elsewhere).removeRecursively());
    }

    // Plain HTTP with no checksum: downloaded code nobody could check is not fetched at all.
    void unverifiableDownloadIsRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("checksum");
        QTest::addColumn<bool>("starts");
        QTest::newRow("http, no checksum") << "http://127.0.0.1:9/Orlumo%20Depot.pkg"
                                           << "" << false;
        // The scheme is recognised in any letter case, and a checksum of blanks counts as none.
        QTest::newRow("HTTP upper case, blank checksum") << "HTTP://127.0.0.1:9/Orlumo%20Depot.pkg"
                                                         << "  " << false;
        // 64 hex digits, the length of a SHA-256 digest. The value matches nothing and need not,
        // since only the start is tested.
        QTest::newRow("http with checksum")
            << "http://127.0.0.1:9/Orlumo%20Depot.pkg" << QString(64, 'a') << true;
        QTest::newRow("https, no checksum") << "https://127.0.0.1:9/Orlumo%20Depot.pkg"
                                            << "" << true;
    }

    void unverifiableDownloadIsRefused()
    {
        QFETCH(QString, url);
        QFETCH(QString, checksum);
        QFETCH(bool, starts);
        ProductInstaller installer(url, folder, checksum);
        QSignalSpy errors(&installer, &ProductInstaller::errorOccurred);
        QString error;
        QCOMPARE(installer.startDownload(error), starts);
        if (!starts) {
            QCOMPARE(error, QString("The installer package at %1 comes over an unencrypted "
                                    "connection without a checksum, so it cannot be verified.")
                                .arg(url));
            QCOMPARE(errors.size(), 0);
            QVERIFY(!QFileInfo::exists(folder + "/Orlumo Depot.pkg"));
        }
        installer.cancel();
    }
    // A removal the user cancelled ends without installerFinished: what the installer does
    // next is reported once, as itself, not also as the end of that removal.
    void cancelledRemovalAwaitsNothing_data()
    {
        QTest::addColumn<bool>("thenInstall");
        QTest::newRow("then a removal") << false;
        QTest::newRow("then an installation") << true;
    }

    void cancelledRemovalAwaitsNothing()
    {
        QFETCH(bool, thenInstall);
        Run run = thenInstall ? download("/downloads/Orlumo%20Depot.pkg", "xar!package")
                              : makeRun(QStringLiteral("Wrenfold"));
        ProductInstaller &installer = *run.installer;
        ScriptedDaemon cancelling("t1", {"cancelled"});
        installer.setHelperDaemonUrl(cancelling.baseUrl());
        QSignalSpy cancelled(&installer, &ProductInstaller::installationCancelled);
        installer.launchUninstallerProxy("com.wrenfold.pkg.Quieter", QString(), QString(),
                                         QString());
        QVERIFY(cancelled.wait(5000));

        ScriptedDaemon removing("t2", {"Success"});
        if (thenInstall) {
            installer.setAppleScriptRunner(PlatformDoubles::appleScriptUserCancels);
            installer.launchInstallerLocally("/");
            QVERIFY(run.errors->wait(5000));
        } else {
            installer.setHelperDaemonUrl(removing.baseUrl());
            installer.launchUninstallerProxy("com.wrenfold.pkg.Dereverb", QString(), QString(),
                                             QString());
            QVERIFY(run.finished->wait(5000));
            QCOMPARE(run.finished->first().at(1).toString(), QString("com.wrenfold.pkg.Dereverb"));
        }
        QTest::qWait(100);
        QCOMPARE(run.finished->size(), thenInstall ? 0 : 1);
        QCOMPARE(run.errors->size(), thenInstall ? 1 : 0);
        QCOMPARE(cancelled.size(), 1);
    }
};

ORLUMO_TEST_CLASS(ProductInstallerTest)
#include "tst_productinstaller.moc"
