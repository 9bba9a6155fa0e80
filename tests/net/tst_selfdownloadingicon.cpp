// The downloadable icons and their process-wide registry, against the scriptable server.
#include "messagecapture.h"
#include "net/selfdownloadingicon.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Tests icons that fetch their own image over HTTP, and the registry that gives the whole process
// one asset per URL. A typical test sets up a resource on the server, asks for the icon, runs the
// event loop until its state changes and then counts the requests that arrived. The server is new
// for each test, but the registry is not: entries of icons that are not deleted stay behind, so
// the tests use different paths. Qt Test runs the slots in the order of their declaration, which
// is why the test that fills the registry is declared last.
QByteArray pngImage()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TestHttpServer::Resource resource(const QByteArray &body, const QByteArray &type)
{
    TestHttpServer::Resource result;
    result.body = body;
    result.contentType = type;
    return result;
}

// A kind of asset other than the icon.
class RawAsset : public SelfDownloadingAsset
{
public:
    // Giving the URL to the constructor is enough to register the asset and start its download;
    // the tests never call retarget() on this class.
    RawAsset(const QString &url, QObject *parent) : SelfDownloadingAsset(url, parent) {}

protected:
    // Nothing to decode: the tests look only at the raw bytes in data() and at the state.
    void applyData() override {}
};

} // namespace

class SelfDownloadingIconTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void emptyUrlGivesNoIcon();
    void sameUrlGivesOneObjectAndOneDownload();
    void nonImageGivesANullIconWhenDownloaded();
    void errorAnswerIsRetriedTenSecondsLater();
    void destroyedAssetIsNeverHandedOut();
    void otherKindOfAssetIsNotHandedOut();
    void retargetingARegisteredAssetFetchesNothing();
    void displacedAssetRegistersAgainAndLeavesItsSuccessorAlone();
    void assetDownloadsOnTheThreadThatMadeIt();
    void requestsWaitForTheEventLoopOfTheStepThatMadeThem();
    void refusedUrlFailsAtOnceWithItsLine();
    void failingUrlIsTriedABoundedNumberOfTimes();
    // Last: it fills the process-wide registry.
    void registryTakesABoundedNumberOfUrls();

private:
    std::unique_ptr<TestHttpServer> server;
};

void SelfDownloadingIconTest::init()
{
    // Replaces the previous test's server, so request counts start from zero in every test.
    server = std::make_unique<TestHttpServer>();
    QString error;
    QVERIFY2(server->start(error), qPrintable(error));
}

void SelfDownloadingIconTest::emptyUrlGivesNoIcon()
{
    QCOMPARE(downloadIcon(QString()), nullptr);
    // Nothing was registered under the empty URL either.
    bool made = false;
    // The factory runs only if no asset is found for the URL, so its flag shows that the call
    // above left no entry behind. Its null result is passed on to the caller.
    QCOMPARE(SelfDownloadingAsset::findOrCreate(QString(),
                                                [&made]() -> SelfDownloadingAsset * {
                                                    made = true;
                                                    return nullptr;
                                                }),
             nullptr);
    QVERIFY(made);
}

void SelfDownloadingIconTest::sameUrlGivesOneObjectAndOneDownload()
{
    server->setResource("/icons/depot.png", resource(pngImage(), "image/png"));
    const QString url = server->url("/icons/depot.png");
    SelfDownloadingIcon *icon = downloadIcon(url);
    QVERIFY(icon);
    // Connecting after the download was requested misses nothing, because the request does not go
    // out before the event loop runs.
    QSignalSpy decoded(icon, &SelfDownloadingIcon::iconDownloaded);
    QSignalSpy downloaded(icon, &SelfDownloadingAsset::downloaded);
    // Asked for again while the first download is still pending, the registry hands out the same
    // object instead of starting another.
    QCOMPARE(downloadIcon(url), icon);
    // The icon is shared by whoever asks for its URL, so it has no parent whose destruction would
    // delete it under the others.
    QCOMPARE(icon->parent(), nullptr);
    QCOMPARE(icon->url(), url);

    QTRY_COMPARE(icon->state(), AssetState::Downloaded);
    QCOMPARE(downloaded.count(), 1);
    QCOMPARE(decoded.count(), 1);
    QVERIFY(!icon->icon().isNull());
    QVERIFY(!decoded.first().first().value<QIcon>().isNull());
    // Compares with a second encoding of the same image, which relies on the PNG writer giving the
    // same bytes each time.
    QCOMPARE(icon->data(), pngImage());
    QCOMPARE(downloadIcon(url), icon);
    // Gives a stray second request time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(server->requestCount("/icons/depot.png"), 1);
}

void SelfDownloadingIconTest::nonImageGivesANullIconWhenDownloaded()
{
    server->setResource("/icons/broken.png", resource("<html>not an image</html>", "text/html"));
    SelfDownloadingIcon *icon = downloadIcon(server->url("/icons/broken.png"));
    QVERIFY(icon);
    QSignalSpy decoded(icon, &SelfDownloadingIcon::iconDownloaded);
    // Downloaded describes the transfer, not the content: the body arrived, so the state is the
    // same as for a real image. Only the null icon tells that decoding failed.
    QTRY_COMPARE(icon->state(), AssetState::Downloaded);
    QCOMPARE(decoded.count(), 1);
    QVERIFY(decoded.first().first().value<QIcon>().isNull());
    QVERIFY(icon->icon().isNull());
}

void SelfDownloadingIconTest::errorAnswerIsRetriedTenSecondsLater()
{
    server->setResource("/icons/later.png", resource(pngImage(), "image/png"));
    TestHttpServer::Answer notFound;
    notFound.status = 404;
    // The queued answer is used once, for the first request; the retry then gets the PNG set
    // above.
    server->queueAnswer("/icons/later.png", notFound);
    SelfDownloadingIcon *icon = downloadIcon(server->url("/icons/later.png"));
    QVERIFY(icon);
    QSignalSpy decoded(icon, &SelfDownloadingIcon::iconDownloaded);

    // The failed attempt still reports, with the icon as it was.
    QTRY_COMPARE(decoded.count(), 1);
    QCOMPARE(icon->state(), AssetState::Failed);
    QVERIFY(decoded.first().first().value<QIcon>().isNull());
    QVERIFY(icon->data().isEmpty());

    // The pause before the retry is ten seconds, longer than the 5 s that QTRY_COMPARE waits by
    // default.
    QTRY_COMPARE_WITH_TIMEOUT(icon->state(), AssetState::Downloaded, 15000);
    QVERIFY(!icon->icon().isNull());
    const QList<TestHttpServer::Request> requests = server->requests();
    QCOMPARE(requests.size(), 2);
    // Both times are the server's, in milliseconds. The limits below are 10000 less 5 % (9500) and
    // 10000 plus a second for a slow machine (11000).
    const qint64 pause = requests.at(1).receivedAt - requests.at(0).receivedAt;
    // A coarse timer may fire up to 5 % early.
    QVERIFY2(pause >= 9500 && pause < 11000, qPrintable(QString::number(pause)));
}

void SelfDownloadingIconTest::destroyedAssetIsNeverHandedOut()
{
    server->setResource("/banner.png", resource(pngImage(), "image/png"));
    const QString url = server->url("/banner.png");
    QObject manager;
    auto *banner = new SelfDownloadingIcon(&manager);
    QCOMPARE(banner->state(), AssetState::Idle);
    // The first retarget() of an idle asset registers it under the URL and starts the download, so
    // the next line gets this very object and not a new one.
    banner->retarget(url);
    QCOMPARE(downloadIcon(url), banner);
    QTRY_COMPARE(banner->state(), AssetState::Downloaded);

    // Deleting the banner also takes it off its parent's list of children, so the manager does not
    // delete it again.
    delete banner;
    SelfDownloadingIcon *fresh = downloadIcon(url);
    QVERIFY(fresh);
    QCOMPARE(fresh->url(), url);
    QTRY_COMPARE(fresh->state(), AssetState::Downloaded);
    // The second request shows that the icon was fetched anew. Comparing pointers would prove
    // nothing, since the new object may be allocated at the old address.
    QCOMPARE(server->requestCount("/banner.png"), 2);
}

void SelfDownloadingIconTest::otherKindOfAssetIsNotHandedOut()
{
    server->setResource("/raw.bin", resource("raw", "application/octet-stream"));
    const QString url = server->url("/raw.bin");
    MessageCapture log;
    RawAsset raw(url, nullptr);
    // The URL belongs to an asset that is not an icon, so the caller gets null; neither a wrongly
    // cast pointer nor a second asset for the same URL is handed out.
    QCOMPARE(downloadIcon(url), nullptr);
    QCOMPARE(log.messages(),
             QStringList{QStringLiteral("downloadIcon: URL already registered as a different asset "
                                        "type: \"%1\"")
                             .arg(url)});
    // The refused request for an icon must not disturb the download already under way.
    QTRY_COMPARE(raw.state(), AssetState::Downloaded);
    QCOMPARE(raw.data(), QByteArray("raw"));
}

void SelfDownloadingIconTest::retargetingARegisteredAssetFetchesNothing()
{
    server->setResource("/a.png", resource(pngImage(), "image/png"));
    server->setResource("/b.png", resource(pngImage(), "image/png"));
    SelfDownloadingIcon *icon = downloadIcon(server->url("/a.png"));
    QTRY_COMPARE(icon->state(), AssetState::Downloaded);
    // The new URL is taken over and the old data dropped, but the asset goes idle and nothing is
    // fetched. An asset that has lost its registry entry behaves differently, as the next test
    // shows.
    icon->retarget(server->url("/b.png"));
    QCOMPARE(icon->url(), server->url("/b.png"));
    QCOMPARE(icon->state(), AssetState::Idle);
    QVERIFY(icon->data().isEmpty());
    QTest::qWait(100);
    QCOMPARE(server->requestCount("/b.png"), 0);
}

void SelfDownloadingIconTest::displacedAssetRegistersAgainAndLeavesItsSuccessorAlone()
{
    server->setResource("/shared.bin", resource("shared", "application/octet-stream"));
    server->setResource("/own.png", resource(pngImage(), "image/png"));
    const QString shared = server->url("/shared.bin");
    auto *first = new SelfDownloadingIcon(nullptr);
    first->retarget(shared);
    // A second asset of the same URL takes the registry entry over.
    RawAsset second(shared, nullptr);
    // Null shows that the entry now holds the RawAsset. The displaced icon still finishes the
    // download it had begun.
    QCOMPARE(downloadIcon(shared), nullptr);
    QTRY_COMPARE(first->state(), AssetState::Downloaded);

    // No longer registered, the first asset registers and fetches its new URL.
    const QString own = server->url("/own.png");
    first->retarget(own);
    QCOMPARE(downloadIcon(own), first);
    QTRY_COMPARE(first->state(), AssetState::Downloaded);
    QCOMPARE(server->requestCount("/own.png"), 1);

    // Destroying it removes its own entry only.
    delete first;
    // Still null, so the entry of the second asset survived the deletion of the first, although
    // the first had once been registered under this URL.
    QCOMPARE(downloadIcon(shared), nullptr);
    SelfDownloadingIcon *fresh = downloadIcon(own);
    QVERIFY(fresh);
    QTRY_COMPARE(fresh->state(), AssetState::Downloaded);
}

void SelfDownloadingIconTest::assetDownloadsOnTheThreadThatMadeIt()
{
    server->setResource("/worker.png", resource(pngImage(), "image/png"));
    const QString url = server->url("/worker.png");
    QThread worker;
    QObject context;
    // invokeMethod() runs the function on the thread of its context object, so this move is what
    // makes the icon come into being on the worker.
    context.moveToThread(&worker);
    worker.start();
    SelfDownloadingIcon *icon = nullptr;
    // Blocks until the worker has set the pointer, so it can be read right after. With a context
    // on the calling thread, this connection type would deadlock.
    QMetaObject::invokeMethod(
        &context, [&]() { icon = downloadIcon(url); }, Qt::BlockingQueuedConnection);
    QVERIFY(icon);
    QCOMPARE(icon->thread(), &worker);
    // The registry is shared between threads: asking from the main thread finds the worker's icon.
    QCOMPARE(downloadIcon(url), icon);
    QTRY_COMPARE(icon->state(), AssetState::Downloaded);
    bool decoded = false;
    QMetaObject::invokeMethod(
        icon, [&]() { decoded = !icon->icon().isNull(); }, Qt::BlockingQueuedConnection);
    QVERIFY(decoded);
    // The thread must have ended before the QThread object goes out of scope, because destroying a
    // running one aborts the process.
    worker.quit();
    QVERIFY(worker.wait(5000));
}

void SelfDownloadingIconTest::requestsWaitForTheEventLoopOfTheStepThatMadeThem()
{
    QList<QByteArray> paths;
    QList<SelfDownloadingIcon *> icons;
    for (int i = 0; i < 3; ++i) {
        paths.append("/step/" + QByteArray::number(i) + ".png");
        server->setResource(paths.last(), resource(pngImage(), "image/png"));
        icons.append(downloadIcon(server->url(QString::fromLatin1(paths.last()))));
        QVERIFY(icons.last());
        // The state changes as soon as the icon is asked for, although no request has been sent
        // yet.
        QCOMPARE(icons.last()->state(), AssetState::Downloading);
    }
    // A retarget before the request went out: the old address is never asked for.
    auto *banner = new SelfDownloadingIcon(this);
    banner->retarget(server->url("/step/old-banner.png"));
    banner->retarget(server->url("/step/new-banner.png"));
    // The server answers on a thread of its own: a request sent during the step would arrive.
    QThread::msleep(300);
    QCOMPARE(server->requests().size(), 0);

    // QTRY_COMPARE runs the event loop, so the waiting requests go out only now.
    for (SelfDownloadingIcon *icon : icons)
        QTRY_COMPARE(icon->state(), AssetState::Downloaded);
    for (const QByteArray &path : paths)
        QCOMPARE(server->requestCount(path), 1);
    QCOMPARE(server->requestCount("/step/old-banner.png"), 0);
    delete banner;
}

void SelfDownloadingIconTest::refusedUrlFailsAtOnceWithItsLine()
{
    // Must exist before the icon is asked for, since the refusal is logged during that call.
    MessageCapture log;
    SelfDownloadingIcon *icon = downloadIcon(QStringLiteral("ftp://127.0.0.1/icon.png"));
    QVERIFY(icon);
    // No event loop has run in between, so the failure comes from the call itself. The caller
    // still gets an object, not null.
    QCOMPARE(icon->state(), AssetState::Failed);
    QCOMPARE(log.messages(),
             (QStringList{QStringLiteral("Refusing to download \"ftp://127.0.0.1/icon.png\""),
                          QStringLiteral("\"Failed to download asset ftp://127.0.0.1/icon.png: "
                                         "Unexpected error. ftp://127.0.0.1/icon.png is neither "
                                         "HTTPS nor plain HTTP with a SHA-256 checksum.\"")}));
    QTest::qWait(50);
    QCOMPARE(icon->state(), AssetState::Failed);
}

void SelfDownloadingIconTest::failingUrlIsTriedABoundedNumberOfTimes()
{
    // No resource is set for this path, so every attempt fails.
    const QString url = server->url("/icons/gone.png");
    MessageCapture log;
    RawAsset asset(url, nullptr);
    // Still in time for the first attempt, which waits for the event loop. The default pause of
    // ten seconds would make this test far too slow.
    asset.setRetryInterval(20);
    // The limit counts only the repeats, so the server sees one request more than maxRetries.
    const int attempts = 1 + SelfDownloadingAsset::maxRetries;
    QTRY_COMPARE(log.count(QStringLiteral("Asset \"%1\" failed %2 times; not trying again")
                               .arg(url)
                               .arg(attempts)),
                 1);
    // Fifteen times the interval set above, long enough for a further attempt to show up in the
    // count.
    QTest::qWait(300);
    QCOMPARE(server->requestCount("/icons/gone.png"), attempts);
    QCOMPARE(asset.state(), AssetState::Failed);
}

void SelfDownloadingIconTest::registryTakesABoundedNumberOfUrls()
{
    server->setResource("/kept.png", resource(pngImage(), "image/png"));
    // Registered before the registry fills up, to show later that existing entries are still
    // found.
    SelfDownloadingIcon *kept = downloadIcon(server->url("/kept.png"));
    QVERIFY(kept);
    MessageCapture log;
    int made = 0;
    QString refused;
    // Tries one URL more than the cap, so a refusal must come within the loop even if the registry
    // were empty at the start. The query string makes each URL a separate entry.
    for (int i = 0; i <= SelfDownloadingAsset::maxRegisteredUrls; ++i) {
        const QString url = server->url(QStringLiteral("/many.png?n=%1").arg(i));
        if (!downloadIcon(url)) {
            refused = url;
            break;
        }
        ++made;
    }
    QVERIFY(!refused.isEmpty());
    // Strictly fewer than the cap, because /kept.png already holds a place, as do icons left from
    // earlier tests.
    QVERIFY(made < SelfDownloadingAsset::maxRegisteredUrls);
    // A URL registered before is still handed out; further new ones are refused, and said once.
    QCOMPARE(downloadIcon(server->url("/kept.png")), kept);
    QCOMPARE(downloadIcon(server->url("/another.png")), nullptr);
    // What the catalogue parse asks so as not to log each refused image as missing.
    QVERIFY(SelfDownloadingAsset::refusedAtCap(refused));
    QVERIFY(SelfDownloadingAsset::refusedAtCap(server->url("/another.png")));
    QVERIFY(!SelfDownloadingAsset::refusedAtCap(server->url("/kept.png")));
    // An empty URL gives no icon either, but the cap is not the cause, so it must not be reported
    // as such.
    QVERIFY(!SelfDownloadingAsset::refusedAtCap(QString()));
    QObject banner;
    auto *image = new SelfDownloadingIcon(&banner);
    // The cap also holds for an asset made by hand: past it, retarget() neither registers nor
    // fetches, and the state stays idle.
    image->retarget(server->url("/banner-past-the-cap.png"));
    // The capture began before the loop, so this one line stands for three refusals: the last URL
    // of the loop, /another.png and the banner.
    QCOMPARE(log.messagesStartingWith("Asset registry full at").size(), 1);
    // Nor does each refused URL log a line of its own.
    QCOMPARE(log.messagesStartingWith("downloadIcon:"), QStringList());
    QTest::qWait(200);
    QCOMPARE(server->requestCount("/another.png"), 0);
    QCOMPARE(server->requestCount("/banner-past-the-cap.png"), 0);
    QCOMPARE(image->state(), AssetState::Idle);
}

ORLUMO_TEST_CLASS(SelfDownloadingIconTest)

#include "tst_selfdownloadingicon.moc"
