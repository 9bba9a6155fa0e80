// A download that one downloader (one run of the launcher) left unfinished, continued by the
// next: what makes it resume with Range and If-Range, what makes it start from byte 0, and the
// record's life (rewritten by a 200 to a resume, deleted by finishing and by cancel).
#include "downloadrun.h"
#include "messagecapture.h"
#include "net/resumerecord.h"
#include "support/sha256.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "testutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Answer = TestHttpServer::Answer;
using Resource = TestHttpServer::Resource;

namespace {

// The path is percent-encoded as it goes into the URL; on disk the downloader uses the decoded
// name, which is why partial() spells it with a plain space.
const QByteArray resourcePath = "/d/Orlumo%20Depot.zip";
// The sizes are repeated as literals in the expected Range headers and log text (150000, 400000),
// so a change here has to be made there too. cutAt has to stay below bodySize, or no unfinished
// file would be left.
constexpr qsizetype bodySize = 400000;
constexpr qsizetype cutAt = 150000;

QString hexDigest(const QByteArray &data)
{
    return QString::fromLatin1(Sha256::hexHash(data));
}

} // namespace

// A run of the launcher is played by one DownloadRun. Two runs share nothing but the folder and
// the server, so whatever the second knows of the first it must have read from the partial file
// and the resume record. Tests get that state on disk either by really cutting a download off
// (runUntilKilled) or by writing both files by hand (writeRecord), and then let nextRunGives
// finish the job. The requests the server saw and the captured log show which way the downloader
// chose.
class FileDownloaderAcrossRunsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void killedDownloadIsContinuedByTheNextRun();
    void startsFromZero_data();
    void startsFromZero();
    void changedResourceStartsOverWithItsNewValidator();
    void bytesOnDiskAreCoveredByTheDigest();
    void cancelDeletesTheRecordSuspendKeepsIt_data();
    void cancelDeletesTheRecordSuspendKeepsIt();

private:
    QString url() const { return server->url(QString::fromLatin1(resourcePath)); }
    QString partial() const { return folder->filePath("Orlumo Depot.zip"); }
    // The location comes from ResumeRecord itself, so the tests look where the record is really
    // kept and hold no copy of the naming rule.
    QString record() const { return ResumeRecord::pathFor(partial()); }
    [[nodiscard]] bool writeRecord(const QString &recordUrl, const QString &validator,
                                   qint64 length) const;
    // Starts a download that the server cuts off at `at` bytes and stops it there, as if the
    // launcher had been killed: the downloader goes without finishing or cancelling.
    [[nodiscard]] bool runUntilKilled(qint64 at, const QString &sha256 = QString());
    // Runs the next download to its end: it must finish with expected, checked by its digest
    // unless checked is false, and leave no record. The last progress it reported goes to
    // progress.
    void nextRunGives(const QByteArray &expected, QPair<qulonglong, qulonglong> *progress = nullptr,
                      bool checked = true);

    // Replaced by init() along with the folder, before each test function and each data row, so
    // queued answers, recorded requests and files of one row can't reach the next.
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<MessageCapture> log;
    // Filled once and then only read; tests that need other content make their own copy.
    QByteArray body;
};

void FileDownloaderAcrossRunsTest::initTestCase()
{
    log = std::make_unique<MessageCapture>();
    body = randomBytes(bodySize);
}

void FileDownloaderAcrossRunsTest::init()
{
    // A new server also means a new request list, which the tests that never call clearRequests()
    // rely on when they count requests.
    server = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Https);
    QString error;
    QVERIFY2(server->start(error), qPrintable(error));
    // The quotation marks belong to the entity tag, so they appear again in the record's validator
    // and in the If-Range header.
    server->setResource(resourcePath, Resource::of(body, "\"v1\""));
    folder = std::make_unique<QTemporaryDir>();
    log->clear();
}

// Writes a record as an earlier run would have left it, without downloading anything. The error
// text is dropped; callers only learn from the result that the write failed.
bool FileDownloaderAcrossRunsTest::writeRecord(const QString &recordUrl, const QString &validator,
                                               qint64 length) const
{
    ResumeRecord written;
    written.url = recordUrl;
    written.validator = validator;
    written.length = length;
    QString error;
    return written.write(record(), error);
}

// Returns false if the download doesn't start, if the bytes don't arrive within ten seconds, or if
// a finished or error signal came in the meantime. The answer is queued before the start because
// the first request takes it.
bool FileDownloaderAcrossRunsTest::runUntilKilled(qint64 at, const QString &sha256)
{
    server->queueAnswer(resourcePath, Answer::stallingAfter(at));
    DownloadRun run;
    // The stall must outlast the wait below: no retry may finish the file.
    run.downloader->setTransferTimeout(30000);
    QString error;
    if (!run.downloader->downloadToFile(url(), folder->path(), error, sha256))
        return false;
    // Progress too, since a partial file from before may be larger than at already.
    const bool reached = QTest::qWaitFor(
        [&] {
            // Size alone would mislead when an older file is there: with 150000 bytes on disk and
            // at = 100000 it holds before anything has arrived. Progress alone would not show that
            // the bytes are in the file.
            return run.lastProgress().first >= qulonglong(at) && QFileInfo(partial()).size() >= at;
        },
        10000);
    // Destroys only the downloader. The signal records in run outlive it, so the line below also
    // sees a signal sent during destruction.
    run.downloader.reset();
    return reached && run.finished.isEmpty() && run.errors.isEmpty();
}

void FileDownloaderAcrossRunsTest::nextRunGives(const QByteArray &expected,
                                                QPair<qulonglong, qulonglong> *progress,
                                                bool checked)
{
    DownloadRun run;
    QString error;
    QVERIFY(run.downloader->downloadToFile(url(), folder->path(), error,
                                           checked ? hexDigest(expected) : QString()));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.error(), QString());
    QCOMPARE(run.finished.count(), 1);
    QCOMPARE(TestUtil::readFile(partial()), expected);
    // The earlier run's bytes are in the digest handed on, not only in the check.
    QCOMPARE(run.downloader->receivedSha256(), Sha256::hexHash(expected));
    QCOMPARE(run.downloader->receivedSize(), qint64(expected.size()));
    QVERIFY(!QFileInfo::exists(record()));
    if (progress)
        *progress = run.lastProgress();
}

void FileDownloaderAcrossRunsTest::killedDownloadIsContinuedByTheNextRun()
{
    // The digest is needed although this run never gets to check it: without one no record is
    // written, as the suspend rows further down show.
    QVERIFY(runUntilKilled(cutAt, hexDigest(body)));
    ResumeRecord left;
    QString reason;
    QVERIFY2(ResumeRecord::read(record(), left, reason), qPrintable(reason));
    QCOMPARE(left.url, url());
    QCOMPARE(left.validator, QStringLiteral("\"v1\""));
    QCOMPARE(left.length, qint64(bodySize));
    QCOMPARE(QFileInfo(partial()).size(), qint64(cutAt));

    // Drops the first run's request, so that the list below holds what the second run sent and
    // nothing else.
    server->clearRequests();
    QPair<qulonglong, qulonglong> progress;
    nextRunGives(body, &progress);
    if (QTest::currentTestFailed())
        return;

    const QList<TestHttpServer::Request> requests = server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().header("Range"), QByteArray("bytes=150000-"));
    QCOMPARE(requests.first().header("If-Range"), QByteArray("\"v1\""));
    QCOMPARE(log->count(QStringLiteral("Resuming \"%1\" from byte 150000 of 400000 left by an "
                                       "earlier run")
                            .arg(url())),
             1);
    // Progress counts the whole file, not the 250000 bytes this run fetched: both numbers end at
    // 400000.
    QCOMPARE(progress, qMakePair(qulonglong(bodySize), qulonglong(bodySize)));
}

// setup selects the branch in startsFromZero() that spoils the state on disk, so the two spellings
// must agree. reason is the exact end of the log line.
void FileDownloaderAcrossRunsTest::startsFromZero_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another URL") << "another URL"
                                 << "the resume record is for another URL";
    QTest::newRow("record does not parse") << "junk"
                                           << "the resume record does not parse";
    QTest::newRow("record is a link") << "record link"
                                      << "the resume record is a link";
    QTest::newRow("record too large") << "large"
                                      << "the resume record is larger than 16384 bytes";
    QTest::newRow("no record") << "no record"
                               << "there is no resume record";
    QTest::newRow("partial is a link") << "partial link"
                                       << "the partial file is a link";
    QTest::newRow("partial eight days old") << "old"
                                            << "the partial file is older than a week";
    QTest::newRow("partial longer than the resource")
        << "longer"
        << "the partial file is longer than the resource";
    QTest::newRow("next run without a SHA-256") << "no digest"
                                                << "there is no SHA-256 to check the bytes on "
                                                   "disk against";
}

// Each time the bytes on disk are a true start of the resource, so only the refusal itself
// keeps the next run from continuing them.
void FileDownloaderAcrossRunsTest::startsFromZero()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    const QByteArray prefix = body.left(cutAt);
    // Serves as the link target in the "partial link" row and lies in the same folder under
    // another name. It must come through unchanged.
    const QString elsewhere = folder->filePath("elsewhere");
    QVERIFY(TestUtil::writeFile(elsewhere, prefix));
    // In the "longer" row the file has 400004 bytes against a recorded length of 400000; in the
    // others it has the first 150000.
    QVERIFY(TestUtil::writeFile(partial(), setup == "longer" ? body + "more" : prefix));
    // Every row starts from a record that is written properly, and the branches below then spoil
    // one thing each. Only "another URL" is already wrong here.
    QVERIFY(writeRecord(setup == "another URL" ? server->url("/d/other.zip") : url(), "\"v1\"",
                        bodySize));
    if (setup == "junk") {
        QVERIFY(TestUtil::writeFile(record(), "{\"url\":"));
    } else if (setup == "record link") {
        // The real record is moved away and linked back, so reading through the link would give a
        // usable record; being a link is the only thing wrong with it.
        QVERIFY(QFile::rename(record(), elsewhere + ".resume"));
        QVERIFY(QFile::link(elsewhere + ".resume", record()));
    } else if (setup == "large") {
        // The record's own text stays in front and the padding alone is already as long as the
        // limit, so the file exceeds it by the length of that text.
        QVERIFY(TestUtil::writeFile(record(), TestUtil::readFile(record()) +
                                                  QByteArray(ResumeRecord::maxFileSize, ' ')));
    } else if (setup == "no record") {
        QVERIFY(QFile::remove(record()));
    } else if (setup == "partial link") {
        QVERIFY(QFile::remove(partial()));
        QVERIFY(QFile::link(elsewhere, partial()));
    } else if (setup == "old") {
        QFile file(partial());
        // ReadWrite keeps the content, where WriteOnly alone would empty the file, and
        // setFileTime() needs the file open. Eight days is one past the limit of a week.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-8),
                                 QFileDevice::FileModificationTime));
    }

    nextRunGives(body, nullptr, setup != "no digest");
    if (QTest::currentTestFailed())
        return;
    // Had the new download been written through the link, this file would now hold the whole body
    // instead of its first 150000 bytes.
    QCOMPARE(TestUtil::readFile(elsewhere), prefix);

    const QList<TestHttpServer::Request> requests = server->requests();
    // One request without Range shows that the refusal came before anything was sent, not after a
    // failed attempt to resume.
    QCOMPARE(requests.size(), 1);
    QVERIFY(!requests.first().hasHeader("Range"));
    QVERIFY(!requests.first().hasHeader("If-Range"));
    // Comparing the whole list also proves that the reason is logged once and that no second
    // reason is given.
    QCOMPARE(log->messagesStartingWith("Not resuming"),
             QStringList{QStringLiteral("Not resuming \"%1\" -- %2").arg(partial(), reason)});
}

// The server's file changed since the earlier run: If-Range no longer matches, the answer is
// the whole new file, and a run cut off during it leaves a record of the new validator, which
// the run after that continues.
void FileDownloaderAcrossRunsTest::changedResourceStartsOverWithItsNewValidator()
{
    // The different length, 401000 instead of 400000, lets the check on left.length tell a
    // rewritten record from the old one.
    const QByteArray changed = randomBytes(bodySize + 1000, 11);
    QVERIFY(TestUtil::writeFile(partial(), body.left(cutAt)));
    QVERIFY(writeRecord(url(), "\"v1\"", bodySize));
    server->setResource(resourcePath, Resource::of(changed, "\"v2\""));

    // The cut comes before the 150000 bytes already on disk, so the old file must be emptied and
    // not just overwritten from its start. Otherwise the next run would ask from byte 150000
    // instead of 100000.
    QVERIFY(runUntilKilled(100000, hexDigest(changed)));
    QCOMPARE(
        log->count(
            QStringLiteral("Resume got 200 (full body), restarting from 0 for \"%1\"").arg(url())),
        1);
    QCOMPARE(server->requests().first().header("Range"), QByteArray("bytes=150000-"));
    QCOMPARE(server->requests().first().header("If-Range"), QByteArray("\"v1\""));
    ResumeRecord left;
    QString reason;
    QVERIFY2(ResumeRecord::read(record(), left, reason), qPrintable(reason));
    QCOMPARE(left.validator, QStringLiteral("\"v2\""));
    QCOMPARE(left.length, qint64(changed.size()));

    server->clearRequests();
    nextRunGives(changed);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().header("Range"), QByteArray("bytes=100000-"));
    QCOMPARE(server->requests().first().header("If-Range"), QByteArray("\"v2\""));
}

// The digest is taken over the whole file, the bytes an earlier run wrote included: one
// changed byte among them fails it, and the file is fetched again from byte 0.
void FileDownloaderAcrossRunsTest::bytesOnDiskAreCoveredByTheDigest()
{
    QByteArray damaged = body.left(cutAt);
    // Flips one bit inside the first 150000 bytes. The size stays the same and the record still
    // fits, so the run resumes and only the final digest can notice.
    damaged[1234] = char(damaged[1234] ^ 0x01);
    QVERIFY(TestUtil::writeFile(partial(), damaged));
    QVERIFY(writeRecord(url(), "\"v1\"", bodySize));

    nextRunGives(body);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(log->messagesStartingWith("Checksum mismatch").size(), 1);
    const QList<TestHttpServer::Request> requests = server->requests();
    // The first request resumes at 150000, the second fetches everything after the mismatch. Both
    // belong to one download, which nextRunGives saw end with a single finished signal and no
    // error.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).header("Range"), QByteArray("bytes=150000-"));
    QVERIFY(!requests.at(1).hasHeader("Range"));
}

// validator says whether the server sends an entity tag, digest whether the caller passes a
// SHA-256. kept covers the partial file as well as the record: a suspended download that cannot be
// resumed later leaves neither.
void FileDownloaderAcrossRunsTest::cancelDeletesTheRecordSuspendKeepsIt_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("validator");
    QTest::addColumn<bool>("digest");
    QTest::addColumn<bool>("kept");
    QTest::newRow("cancel") << "cancel" << true << true << false;
    QTest::newRow("suspend") << "suspend" << true << true << true;
    QTest::newRow("suspend, no validator from the server") << "suspend" << false << true << false;
    QTest::newRow("suspend, no SHA-256") << "suspend" << true << false << false;
}

void FileDownloaderAcrossRunsTest::cancelDeletesTheRecordSuspendKeepsIt()
{
    QFETCH(QString, stop);
    QFETCH(bool, validator);
    QFETCH(bool, digest);
    QFETCH(bool, kept);
    if (!validator)
        server->setResource(resourcePath, Resource::of(body));
    server->queueAnswer(resourcePath, Answer::stallingAfter(cutAt));
    DownloadRun run;
    run.downloader->setTransferTimeout(30000);
    QString error;
    QVERIFY(run.downloader->downloadToFile(url(), folder->path(), error,
                                           digest ? hexDigest(body) : QString()));
    // The size is enough here, unlike in runUntilKilled, because the folder starts out empty.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(partial()).size() >= cutAt; }, 10000));
    // The record is already there in mid-transfer, which is what lets a killed run be continued.
    // It also makes sure that the cancel row has a record to delete.
    QCOMPARE(QFileInfo::exists(record()), validator && digest);
    if (stop == "cancel")
        run.downloader->cancel();
    else
        run.downloader->suspend();
    // Looked at before the event loop runs again, so cancel() and suspend() must have done their
    // deleting by the time they return.
    QCOMPARE(QFileInfo::exists(partial()), kept);
    QCOMPARE(QFileInfo::exists(record()), kept);
    // Lets the event loop deliver a late signal; neither way of stopping may report an end.
    QTest::qWait(50);
    QCOMPARE(run.finished.count() + run.errors.count(), 0);
}

ORLUMO_TEST_CLASS(FileDownloaderAcrossRunsTest)

#include "tst_filedownloaderacrossruns.moc"
