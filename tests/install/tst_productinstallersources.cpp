// A package offered at several addresses: each kind of failure of the first one hands over to
// the next, which is verified against its own checksum; the last one's failure is what the
// window gets; a failure on this machine tries no other address; the progress does not move
// backwards at the switch, and CANCEL after it behaves as with one address.
#include "install/productinstaller.h"

#include "faketools/faketools.h"
#include "net/filedownloader.h"
#include "support/installlog.h"
#include "support/sha256.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "testutil.h"

#include <orlumo/buildconfig.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <memory>

using Resource = TestHttpServer::Resource;
using Answer = TestHttpServer::Answer;

class ProductInstallerSourcesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<TestHttpServer> untrusted;
    QTemporaryDir certificates;
    QString folder;
    QString closedPortUrl;
    int runNumber = 0;
    qsizetype logLinesBefore = 0;

    const QByteArray good = "xar!the package";
    const QString goodSha256 = QString::fromLatin1(Sha256::hexHash(good));
    // What a source that must not be taken for the good one expects.
    const QString otherSha256 = QString::fromLatin1(Sha256::hexHash("another file"));

    // A path of this test function's own on the servers.
    QByteArray path(const QByteArray &name) const
    {
        return "/r" + QByteArray::number(runNumber) + "/" + name + "/Orlumo%20Depot.pkg";
    }

    // A source that fails in the way kind names; the servers are set up for it.
    DownloadSource failingSource(const QString &kind, const QByteArray &name)
    {
        const QByteArray at = path(name);
        const QString url = server->url(QString::fromLatin1(at));
        if (kind == "404")
            return {url, otherSha256};
        if (kind == "403") {
            server->queueAnswer(at, Answer::withStatus(403));
            return {url, otherSha256};
        }
        if (kind == "503") {
            server->queueAnswers(
                at, QList<Answer>(FileDownloader::maxRetries + 1, Answer::withStatus(503)));
            return {url, otherSha256};
        }
        if (kind == "refused")
            return {closedPortUrl, otherSha256};
        if (kind == "redirect") {
            server->queueAnswer(at, Answer::redirecting(302, "http://127.0.0.1:9/x.pkg"));
            return {url, otherSha256};
        }
        if (kind == "wrong file") {
            server->setResource(at, Resource::of("xar!not the package", "\"w\""));
            return {url, otherSha256};
        }
        if (kind == "untrusted") {
            untrusted->setResource(at, Resource::of(good, "\"v1\""));
            return {untrusted->url(QString::fromLatin1(at)), goodSha256};
        }
        if (kind == "http no checksum")
            return {"http://127.0.0.1:9" + QString::fromLatin1(at), QString()};
        if (kind == "http short checksum")
            return {"http://127.0.0.1:9" + QString::fromLatin1(at), "abc123"};
        qFatal("unknown kind of failure");
        return {};
    }

    DownloadSource goodSource(const QByteArray &name)
    {
        server->setResource(path(name), Resource::of(good, "\"v1\""));
        return {server->url(QString::fromLatin1(path(name))), goodSha256};
    }

    std::unique_ptr<ProductInstaller> makeInstaller(const QList<DownloadSource> &sources)
    {
        auto installer = std::make_unique<ProductInstaller>(sources, folder);
        installer->setRetryPauseScale(0.001);
        return installer;
    }

    // This test function's lines that report a switch of source.
    QStringList handOvers() const
    {
        return TestUtil::logMessages()
            .mid(logLinesBefore)
            .filter(QRegularExpression("^Download source "));
    }

    // text with every %1 replaced by url.
    static QString filled(QString text, const QString &url) { return text.replace("%1", url); }

    static QString handOver(int number, int count, const QString &reason, const QString &url)
    {
        return QString("Download source %1 of %2 failed, \"%3\" -- \"%4\" -- trying the next one")
            .arg(number)
            .arg(count)
            .arg(reason, url);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        server = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Https);
        QString error;
        QVERIFY2(server->start(error), qPrintable(error));
        QString certificate;
        QString key;
        QVERIFY2(
            TestHttpServer::makeUntrustedCertificate(certificates.path(), certificate, key, error),
            qPrintable(error));
        untrusted = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Https);
        untrusted->setCertificateFiles(certificate, key);
        QVERIFY2(untrusted->start(error), qPrintable(error));
        // A port that was free a moment ago: nobody listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPortUrl = QString("https://127.0.0.1:%1/Orlumo%20Depot.pkg").arg(probe.serverPort());
        probe.close();
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/Depot";
    }

    void init()
    {
        ++runNumber;
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        server->clearAnswers();
        server->clearRequests();
        logLinesBefore = TestUtil::logMessages().size();
    }

    void failingSourceHandsOver_data()
    {
        QTest::addColumn<QString>("failure");
        // %1 stands for the first source's address.
        QTest::addColumn<QString>("reason");
        QTest::newRow("404") << "404"
                             << "HTTP 404";
        QTest::newRow("403") << "403"
                             << "HTTP 403";
        QTest::newRow("503 past the retries") << "503"
                                              << "HTTP 503";
        QTest::newRow("connection refused past the retries") << "refused"
                                                             << "No internet connection.";
        QTest::newRow("redirect to plain HTTP") << "redirect"
                                                << "Unknown network error occurred (11).";
        QTest::newRow("wrong file past the re-downloads")
            << "wrong file"
            << "The downloaded file is corrupted. Re-downloading.";
        QTest::newRow("untrusted certificate") << "untrusted"
                                               << "No internet connection.";
        QTest::newRow("plain HTTP without checksum")
            << "http no checksum"
            << "The installer package at %1 comes over an unencrypted connection without a "
               "checksum, so it cannot be verified.";
        QTest::newRow("plain HTTP, checksum not SHA-256")
            << "http short checksum"
            << "Unexpected error. %1 is neither HTTPS nor plain HTTP with a SHA-256 checksum.";
    }

    // The next source is downloaded, checked against its own checksum, and installed from.
    void failingSourceHandsOver()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        const DownloadSource first = failingSource(failure, "first");
        const DownloadSource second = goodSource("second");
        auto installer = makeInstaller({first, second});
        QSignalSpy downloaded(installer.get(), &ProductInstaller::installerDownloaded);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        QString error;
        QVERIFY2(installer->startDownload(error), qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] { return !downloaded.isEmpty() || !errors.isEmpty(); }, 20000));
        QCOMPARE(errors.size(), 0);
        QCOMPARE(downloaded.size(), 1);
        QCOMPARE(handOvers(), QStringList{handOver(1, 2, filled(reason, first.url), first.url)});
        QCOMPARE(installer->downloadUrl(), second.url);
        QCOMPARE(TestUtil::readFile(folder + "/Orlumo Depot.pkg"), good);
        if (failure == "503")
            QCOMPARE(server->requestCount(path("first")), FileDownloader::maxRetries + 1);

        // The administrator command checks the package against the second source's digest.
        FakeTools tools;
        FakeTools::Answer success;
        success.output = "installer: The install was successful.\n";
        tools.answerOtherwise("/usr/sbin/installer", success);
        installer->setSystemEnvironment(tools.environment());
        QSignalSpy installerFinished(installer.get(), &ProductInstaller::installerFinished);
        installer->launchInstallerLocally("/");
        QVERIFY(QTest::qWaitFor([&] { return !installerFinished.isEmpty(); }, 5000));
        QCOMPARE(installerFinished.size(), 1);
        QCOMPARE(installerFinished.first().at(2).toString(), QString());
        QCOMPARE(installerFinished.first().at(1).toBool(), true);
    }

    void lastSourceFailureIsReported_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("starts");
        // In message %1 stands for the second source's address, in firstReason for the first's.
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QString>("firstReason");
        const QString unverifiable = "The installer package at %1 comes over an unencrypted "
                                     "connection without a checksum, so it cannot be verified.";
        QTest::newRow("404, then 503 past the retries")
            << "404"
            << "503" << true << "No internet connection." << true << "HTTP 404";
        QTest::newRow("503 past the retries, then 404")
            << "503"
            << "404" << true
            << QString::fromUtf8(BuildConfig::websiteHostName) +
                   " is not available, please try again later."
            << false << "HTTP 503";
        QTest::newRow("404, then plain HTTP without checksum")
            << "404"
            << "http no checksum" << true << unverifiable << false << "HTTP 404";
        QTest::newRow("neither can start")
            << "http short checksum"
            << "http no checksum" << false << unverifiable << false
            << "Unexpected error. %1 is neither HTTPS nor plain HTTP with a SHA-256 checksum.";
    }

    // Only the last source's text and retry flag reach the window, once; each earlier
    // source's failure is one log line.
    void lastSourceFailureIsReported()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, starts);
        QFETCH(QString, message);
        QFETCH(bool, retry);
        QFETCH(QString, firstReason);
        const DownloadSource one = failingSource(first, "first");
        const DownloadSource two = failingSource(second, "second");
        auto installer = makeInstaller({one, two});
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        QString error;
        QCOMPARE(installer->startDownload(error), starts);
        if (starts) {
            QVERIFY(errors.wait(20000));
            QTest::qWait(50);
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.first().at(1).toString(), filled(message, two.url));
            QCOMPARE(errors.first().at(2).toBool(), retry);
        } else {
            QCOMPARE(error, filled(message, two.url));
            QTest::qWait(50);
            QCOMPARE(errors.size(), 0);
        }
        QCOMPARE(handOvers(), QStringList{handOver(1, 2, filled(firstReason, one.url), one.url)});
        QCOMPARE(installer->downloadUrl(), two.url);
    }

    // The download folder cannot be written to: no other source would fare better.
    void localFailureAtTheStartTriesNoOtherSource()
    {
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QVERIFY(TestUtil::writeFile(folder, "a file where the folder belongs"));
        const DownloadSource first = goodSource("first");
        const DownloadSource second = goodSource("second");
        auto installer = makeInstaller({first, second});
        QString error;
        QVERIFY(!installer->startDownload(error));
        QCOMPARE(error,
                 QString("Failed to create %1/Orlumo Depot.pkg (Not a directory).").arg(folder));
        QCOMPARE(handOvers(), QStringList());
        QTest::qWait(100);
        QCOMPARE(server->requestCount(path("second")), 0);
    }

    // The file stops growing at the process's file size limit, as on a full disk: the write
    // failure ends the download without the second source.
    void writeFailureTriesNoOtherSource()
    {
        server->setResource(path("first"), Resource::of(QByteArray(4 << 20, 'p'), "\"big\""));
        const DownloadSource first{server->url(QString::fromLatin1(path("first"))), QString()};
        const DownloadSource second = goodSource("second");
        auto installer = makeInstaller({first, second});
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        // Past the limit a write fails with EFBIG instead of raising SIGXFSZ; the log file
        // and everything else this process writes stay far below it.
        rlimit before{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
        rlimit limited = before;
        limited.rlim_cur = 1 << 20;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        QString error;
        const bool started = installer->startDownload(error);
        const bool failed = started && errors.wait(20000);
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY2(started, qPrintable(error));
        QVERIFY(failed);
        QTest::qWait(100);
        QCOMPARE(errors.size(), 1);
        // The write that ends at the limit is cut short without a reason of its own; the
        // user reads the system's, and the partial file is gone.
        const QString written = folder + "/Orlumo Depot.pkg";
        QCOMPARE(errors.first().at(1).toString(), "I/O failure, " + written + " (File too large)");
        QCOMPARE(errors.first().at(2).toBool(), false);
        QVERIFY(!QFileInfo::exists(written));
        QCOMPARE(handOvers(), QStringList());
        QCOMPARE(server->requestCount(path("second")), 0);
    }

    // Before the body is fetched, the download, root's copy and root's unpacked tree are
    // measured against the volumes they go to, margin included: the box names the volume that
    // is short, in the Finder's units, and no other source is tried.
    void notEnoughSpaceTriesNoOtherSource_data()
    {
        QTest::addColumn<bool>("stagingApart");
        QTest::addColumn<qint64>("margin");
        QTest::addColumn<QString>("message");
        const qint64 size = good.size();
        QTest::newRow("one volume for all three")
            << false << qint64(2100000000 - 3 * size)
            << "There is not enough free space on Macintosh HD to install Orlumo Depot: it needs "
               "2.1 GB and 800.0 MB is free. Free some space, then run the Orlumo Depot Launcher "
               "again.";
        QTest::newRow("the staging volume is short")
            << true << qint64(1500000000 - 2 * size)
            << "There is not enough free space on System to install Orlumo Depot: it needs 1.5 GB "
               "and 800.0 MB is free. Free some space, then run the Orlumo Depot Launcher again.";
        QTest::newRow("fits to the byte") << false << qint64(800000000 - 3 * size) << QString();
        QTest::newRow("one byte short")
            << false << qint64(800000000 - 3 * size + 1)
            << "There is not enough free space on Macintosh HD to install Orlumo Depot: it needs "
               "800.0 MB and 800.0 MB is free. Free some space, then run the Orlumo Depot "
               "Launcher again.";
    }

    void notEnoughSpaceTriesNoOtherSource()
    {
        QFETCH(bool, stagingApart);
        QFETCH(qint64, margin);
        QFETCH(QString, message);
        const DownloadSource first = goodSource("first");
        const DownloadSource second = goodSource("second");
        auto installer = makeInstaller({first, second});
        const QString downloads = folder;
        installer->setVolumeSpaceProbe([=](const QString &path) {
            if (stagingApart && path != downloads)
                return platform::VolumeSpace{true, "System", "disk2", 800000000};
            return platform::VolumeSpace{true, "Macintosh HD", "disk1",
                                         stagingApart ? qint64(1) << 40 : 800000000};
        });
        installer->setSpaceMargin(margin);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        QSignalSpy downloaded(installer.get(), &ProductInstaller::installerDownloaded);
        QString error;
        QVERIFY2(installer->startDownload(error), qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] { return errors.size() + downloaded.size() > 0; }, 20000));
        if (message.isEmpty()) {
            QCOMPARE(errors.size(), 0);
            return;
        }
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(1).toString(), message);
        QCOMPARE(errors.first().at(2).toBool(), false);
        QVERIFY(!QFileInfo::exists(folder + "/Orlumo Depot.pkg"));
        QCOMPARE(handOvers(), QStringList());
        QCOMPARE(server->requestCount(path("second")), 0);
    }

    // The first source breaks off half-way and then fails for good; the second starts from
    // its first byte, and the bar holds until it has passed the share already shown.
    void progressDoesNotMoveBackwardsAtTheSwitch()
    {
        const QByteArray body(2 << 20, 'b');
        server->setResource(path("first"), Resource::of(body, "\"b\""));
        QList<Answer> answers{Answer::droppingAfter(body.size() / 2)};
        answers += QList<Answer>(FileDownloader::maxRetries, Answer::withStatus(503));
        server->queueAnswers(path("first"), answers);
        server->setResource(path("second"), Resource::of(body, "\"b\""));
        const QString sha256 = QString::fromLatin1(Sha256::hexHash(body));
        auto installer =
            makeInstaller({{server->url(QString::fromLatin1(path("first"))), sha256},
                           {server->url(QString::fromLatin1(path("second"))), sha256}});
        QList<double> shares;
        connect(installer.get(), &ProductInstaller::progress, this,
                [&shares](ProductInstaller *, qulonglong received, qulonglong total) {
                    shares << (total > 0 ? double(received) / double(total) : 0.0);
                });
        QSignalSpy downloaded(installer.get(), &ProductInstaller::installerDownloaded);
        QString error;
        QVERIFY2(installer->startDownload(error), qPrintable(error));
        QVERIFY(downloaded.wait(20000));
        QCOMPARE(handOvers().size(), 1);
        QVERIFY(!shares.isEmpty());
        QCOMPARE(shares.last(), 1.0);
        // The first source got about half-way before it broke off.
        QVERIFY(std::any_of(shares.begin(), shares.end(), [](double s) { return s > 0.3; }));
        for (int i = 1; i < shares.size(); ++i)
            QVERIFY2(shares[i] >= shares[i - 1],
                     qPrintable(QString("%1 after %2").arg(shares[i]).arg(shares[i - 1])));
    }

    // CANCEL while the second source comes in: its partial file goes, nothing is reported.
    void cancelAfterTheSwitch()
    {
        const DownloadSource first = failingSource("404", "first");
        server->setResource(path("second"), Resource::of(QByteArray(1 << 20, 's'), "\"s\""));
        server->queueAnswer(path("second"), Answer::stallingAfter(100000));
        auto installer =
            makeInstaller({first, {server->url(QString::fromLatin1(path("second"))), QString()}});
        QSignalSpy progress(installer.get(), &ProductInstaller::progress);
        QSignalSpy errors(installer.get(), &ProductInstaller::errorOccurred);
        QSignalSpy downloaded(installer.get(), &ProductInstaller::installerDownloaded);
        QString error;
        QVERIFY2(installer->startDownload(error), qPrintable(error));
        QVERIFY(QTest::qWaitFor(
            [&] { return QFileInfo(folder + "/Orlumo Depot.pkg").size() >= 100000; }, 10000));
        QCOMPARE(handOvers().size(), 1);
        installer->cancel();
        QVERIFY(!QFileInfo::exists(folder + "/Orlumo Depot.pkg"));
        QTest::qWait(100);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(downloaded.size(), 0);
    }
};

ORLUMO_TEST_CLASS(ProductInstallerSourcesTest)
#include "tst_productinstallersources.moc"
