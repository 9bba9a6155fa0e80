// The record that lets a later run continue a download: what parses, what is refused unread
// (links, pipes, folders, oversized files), and a write that replaces a planted link.
#include "net/resumerecord.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Tests a small JSON record of URL, validator and length, first as bytes and then as a file.
// Parsing judges the content alone, while reading adds checks on the file itself and gives a
// reason that is empty on success. The file tests each work in a temporary folder of their own, so
// they do not depend on one another. Writing is checked by reading the record back, and by
// planting a link at its path beforehand.
class ResumeRecordTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void roundTrip();
    void read_data();
    void read();
    void writeReplacesALinkWithoutFollowingIt();
};

void ResumeRecordTest::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<qint64>("length");
    // A template for rows that vary only the length. Each row copies it first, because replace()
    // edits the array in place.
    const QByteArray good = R"({"url":"https://h/p.zip","validator":"\"v1\"","length":%1})";
    QTest::newRow("entity tag") << QByteArray(good).replace("%1", "6001221") << true
                                << qint64(6001221);
    // The validator may be an entity tag or a date, the two forms that If-Range accepts. A length
    // of 0 is valid and stands for an unknown one.
    QTest::newRow("date as validator, unknown length")
        << QByteArray(R"({"url":"https://h/p.zip","validator":"Fri, 18 Dec 2026 10:00:00 GMT",)"
                      R"("length":0})")
        << true << qint64(0);
    // JSON numbers are read as doubles, which hold every whole number exactly up to 2^53. The next
    // one, 9007199254740993, would already round to this value.
    QTest::newRow("length 2^53") << QByteArray(good).replace("%1", "9007199254740992") << true
                                 << qint64(9007199254740992LL);
    QTest::newRow("empty") << QByteArray() << false << qint64(0);
    QTest::newRow("not json") << QByteArray("url=https://h/p.zip") << false << qint64(0);
    // Drops the closing brace, so every field is there but the document is incomplete.
    QTest::newRow("cut short") << QByteArray(good).replace("%1", "7").chopped(1) << false
                               << qint64(0);
    QTest::newRow("array") << QByteArray(R"(["https://h/p.zip","\"v1\"",7])") << false << qint64(0);
    QTest::newRow("no url") << QByteArray(R"({"validator":"\"v1\"","length":7})") << false
                            << qint64(0);
    QTest::newRow("empty url") << QByteArray(R"({"url":"","validator":"\"v1\"","length":7})")
                               << false << qint64(0);
    QTest::newRow("empty validator")
        << QByteArray(R"({"url":"https://h/p.zip","validator":"","length":7})") << false
        << qint64(0);
    QTest::newRow("validator a number")
        << QByteArray(R"({"url":"https://h/p.zip","validator":1,"length":7})") << false
        << qint64(0);
    QTest::newRow("no length") << QByteArray(R"({"url":"https://h/p.zip","validator":"\"v1\""})")
                               << false << qint64(0);
    // The replacement brings its own quotes, which gives "length":"7"; a number in a string is not
    // converted.
    QTest::newRow("length as text")
        << QByteArray(good).replace("%1", "\"7\"") << false << qint64(0);
    QTest::newRow("negative length") << QByteArray(good).replace("%1", "-1") << false << qint64(0);
    QTest::newRow("fractional length")
        << QByteArray(good).replace("%1", "7.5") << false << qint64(0);
    // 1e300 is a whole number as a double but far outside qint64, so the range must be checked
    // before converting.
    QTest::newRow("length past 2^53")
        << QByteArray(good).replace("%1", "1e300") << false << qint64(0);
}

void ResumeRecordTest::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, parses);
    QFETCH(qint64, length);
    ResumeRecord record;
    // A marker that shows whether a failed parse wrote to the caller's record; it must survive
    // every refused row.
    record.url = "untouched";
    QCOMPARE(ResumeRecord::parse(text, record), parses);
    if (parses) {
        QCOMPARE(record.url, QStringLiteral("https://h/p.zip"));
        QCOMPARE(record.length, length);
    } else {
        QCOMPARE(record.url, QStringLiteral("untouched"));
    }
}

void ResumeRecordTest::roundTrip()
{
    QTemporaryDir folder;
    // The suffix is added to the full file name, so "Orlumo Depot.zip" gives "Orlumo
    // Depot.zip.resume" and keeps its .zip.
    const QString path = ResumeRecord::pathFor(folder.filePath("Orlumo Depot.zip"));
    QCOMPARE(path, folder.filePath("Orlumo Depot.zip.resume"));
    ResumeRecord written;
    // The quotes here and in the weak entity tag below must be escaped in the JSON and come back
    // unchanged.
    written.url = "https://h/Orlumo%20Depot.zip?x=\"1\"";
    written.validator = "W/\"5f-ab\"";
    written.length = 6001221;
    QString error;
    QVERIFY2(written.write(path, error), qPrintable(error));
    ResumeRecord read;
    QString reason;
    QVERIFY2(ResumeRecord::read(path, read, reason), qPrintable(reason));
    QCOMPARE(read.url, written.url);
    QCOMPARE(read.validator, written.validator);
    QCOMPARE(read.length, written.length);
    // Nothing but the record is left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Orlumo Depot.zip.resume"});
    ResumeRecord::remove(path);
    QVERIFY(!QFileInfo::exists(path));
}

void ResumeRecordTest::read_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing") << "nothing"
                             << "there is no resume record";
    // The link's target is a valid record, so only the link itself can be the cause of the
    // refusal.
    QTest::newRow("link to a valid record") << "link"
                                            << "the resume record is a link";
    // Opening a pipe for reading normally blocks until a writer appears, so a read that did not
    // guard against it would hang here instead of failing.
    QTest::newRow("named pipe") << "fifo"
                                << "the resume record is not a regular file";
    QTest::newRow("folder") << "folder"
                            << "the resume record is not a regular file";
    // Together with the last row this pins the limit: 16385 bytes are refused and 16384 accepted.
    // The padding is spaces, which JSON allows after the value, so size is the only difference.
    QTest::newRow("valid record padded to 16 KiB + 1")
        << "large"
        << "the resume record is larger than 16384 bytes";
    QTest::newRow("binary junk") << "junk"
                                 << "the resume record does not parse";
    QTest::newRow("valid record padded to 16 KiB") << "largest" << QString();
}

void ResumeRecordTest::read()
{
    QFETCH(QString, planted);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath("p.zip.resume");
    const QByteArray valid = R"({"url":"https://h/p.zip","validator":"\"v1\"","length":7})";
    const QString elsewhere = folder.filePath("elsewhere");
    QVERIFY(TestUtil::writeFile(elsewhere, valid));
    // The row "nothing" matches no branch and leaves the path empty. The junk row passes its
    // length of 8 explicitly, because the data starts with a NUL byte and would otherwise count as
    // an empty string.
    if (planted == "link")
        QVERIFY(QFile::link(elsewhere, path));
    else if (planted == "fifo")
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (planted == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (planted == "large" || planted == "largest")
        QVERIFY(
            TestUtil::writeFile(path, valid + QByteArray(ResumeRecord::maxFileSize - valid.size() +
                                                             (planted == "large" ? 1 : 0),
                                                         ' ')));
    else if (planted == "junk")
        QVERIFY(TestUtil::writeFile(path, QByteArray("\0\xff{\"url\"", 8)));

    ResumeRecord record;
    QString given;
    const bool ok = ResumeRecord::read(path, record, given);
    QCOMPARE(given, reason);
    // Success and an empty reason must go together, so a caller can rely on either one.
    QCOMPARE(ok, reason.isEmpty());
    if (ok)
        QCOMPARE(record.length, qint64(7));
}

void ResumeRecordTest::writeReplacesALinkWithoutFollowingIt()
{
    QTemporaryDir folder;
    const QString victim = folder.filePath("Documents.txt");
    QVERIFY(TestUtil::writeFile(victim, "the user's own file"));
    const QString path = folder.filePath("p.zip.resume");
    QVERIFY(QFile::link(victim, path));
    ResumeRecord record;
    record.url = "https://h/p.zip";
    record.validator = "\"v1\"";
    QString error;
    QVERIFY2(record.write(path, error), qPrintable(error));
    // Writing through the link would have changed this file, so its old content shows that the
    // link was not followed.
    QCOMPARE(TestUtil::readFile(victim), QByteArray("the user's own file"));
    QVERIFY(!QFileInfo(path).isSymLink());
    ResumeRecord read;
    QString reason;
    // read() refuses links, so its success confirms again that a regular file has taken the link's
    // place.
    QVERIFY2(ResumeRecord::read(path, read, reason), qPrintable(reason));
    QCOMPARE(read.url, record.url);
}

ORLUMO_TEST_CLASS(ResumeRecordTest)

#include "tst_resumerecord.moc"
