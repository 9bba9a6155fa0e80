// The resume decisions without a server: which partial files an earlier run left may be
// continued, how each answer to a request with or without a Range is taken, and what a 416
// means for the file on disk.
#include "net/resumeplan.h"
#include "net/resumerecord.h"
#include "testmain.h"

#include <QTest>

#include <optional>

// Feeds the ResumePlan functions with tables of plain values: sizes, ages, status codes and header
// bytes, so no disk, clock or network is involved. The tests follow a download in order:
// canContinue decides whether a partial file may be kept, judgeAnswer takes the reply to the
// request that follows, and the two functions for a 416 settle whether the file is already whole.
// The declarations below let the project's types and the optional length be table columns.
Q_DECLARE_METATYPE(ResumePlan::Answer)
Q_DECLARE_METATYPE(ResumePlan::Partial::Kind)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
const QString url = QStringLiteral("https://h/p.zip");
// In seconds, 604800. It is passed to canContinue as the age limit and also sets the ages at the
// edge of it.
constexpr qint64 week = 7 * 24 * 3600;
} // namespace

class ResumePlanTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void canContinue_data();
    void canContinue();
    void judgeAnswer_data();
    void judgeAnswer();
    void afterUnsatisfiable_data();
    void afterUnsatisfiable();
};

void ResumePlanTest::canContinue_data()
{
    QTest::addColumn<ResumePlan::Partial::Kind>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("digest");
    // False means that no record is handed over at all, not an empty one.
    QTest::addColumn<bool>("record");
    QTest::addColumn<QString>("recordUrl");
    QTest::addColumn<qint64>("recordLength");
    QTest::addColumn<QString>("reason"); // empty: continued
    using K = ResumePlan::Partial::Kind;
    QTest::newRow("continued") << K::Regular << qint64(500) << qint64(60) << true << true << url
                               << qint64(1000) << QString();
    QTest::newRow("whole length on disk is continued (a 416 judges it)")
        << K::Regular << qint64(1000) << qint64(60) << true << true << url << qint64(1000)
        << QString();
    // A recorded length of 0 means unknown, so the 500 bytes on disk are not taken as longer than
    // the resource.
    QTest::newRow("length unknown")
        << K::Regular << qint64(500) << qint64(60) << true << true << url << qint64(0) << QString();
    // The limit is inclusive: 604800 seconds still pass, and the row further down with 604801 is
    // refused.
    QTest::newRow("exactly a week old")
        << K::Regular << qint64(500) << week << true << true << url << qint64(1000) << QString();
    // The first failing rule gives the reason, in this order.
    QTest::newRow("link") << K::Link << qint64(500) << qint64(60) << false << false << url
                          << qint64(1000) << "the partial file is a link";
    // The size is 0 as well, so this row also shows that the kind of file is judged before the
    // emptiness.
    QTest::newRow("pipe") << K::Other << qint64(0) << qint64(60) << true << true << url
                          << qint64(1000) << "the partial file is not a regular file";
    QTest::newRow("no digest") << K::Regular << qint64(500) << qint64(60) << false << true << url
                               << qint64(1000)
                               << "there is no SHA-256 to check the bytes on disk against";
    // The reason comes back exactly as the caller passed it in, so the one who read the record can
    // say what was wrong with it.
    QTest::newRow("no record") << K::Regular << qint64(500) << qint64(60) << true << false << url
                               << qint64(1000) << "the record's own reason";
    QTest::newRow("other URL") << K::Regular << qint64(500) << qint64(60) << true << true
                               << "https://h/other.zip" << qint64(1000)
                               << "the resume record is for another URL";
    QTest::newRow("older than a week")
        << K::Regular << qint64(500) << week + 1 << true << true << url << qint64(1000)
        << "the partial file is older than a week";
    // One byte past the recorded 1000 is enough; the row above with exactly 1000 is still
    // continued.
    QTest::newRow("longer than the resource")
        << K::Regular << qint64(1001) << qint64(60) << true << true << url << qint64(1000)
        << "the partial file is longer than the resource";
    QTest::newRow("empty") << K::Regular << qint64(0) << qint64(60) << true << true << url
                           << qint64(1000) << "the partial file is empty";
}

void ResumePlanTest::canContinue()
{
    QFETCH(ResumePlan::Partial::Kind, kind);
    QFETCH(qint64, size);
    QFETCH(qint64, age);
    QFETCH(bool, digest);
    QFETCH(bool, record);
    QFETCH(QString, recordUrl);
    QFETCH(qint64, recordLength);
    QFETCH(QString, reason);
    ResumeRecord stored;
    stored.url = recordUrl;
    stored.validator = QStringLiteral("\"v1\"");
    stored.length = recordLength;
    ResumePlan::Partial partial;
    partial.kind = kind;
    partial.size = size;
    partial.ageSeconds = age;
    QString why;
    // stored is filled for every row, but a row without a record passes a null pointer in its
    // place.
    const bool continued =
        ResumePlan::canContinue(partial, digest, record ? &stored : nullptr,
                                QStringLiteral("the record's own reason"), url, week, why);
    // An empty reason is the table's mark for a file that is continued, so the verdict and the
    // text are tied together.
    QCOMPARE(continued, reason.isEmpty());
    QCOMPARE(why, reason);
}

void ResumePlanTest::judgeAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QByteArray>("contentRange");
    // The length the answer announces for its own body, empty when it announces none. For a 206
    // that is the length of the part, not of the whole file.
    QTest::addColumn<std::optional<qint64>>("length");
    QTest::addColumn<ResumePlan::Answer>("answer");
    // The size of the whole resource as read from a fitting Content-Range; 0 when it is unknown or
    // the answer gives none.
    QTest::addColumn<qint64>("total");
    using A = ResumePlan::Answer;
    const std::optional<qint64> none;
    QTest::newRow("200 to a whole request")
        << 200 << qint64(0) << QByteArray() << none << A::AsItComes << qint64(0);
    // The body starts at byte 0 although 400 were already on disk, so appending it would spoil the
    // file.
    QTest::newRow("200 to a Range: restart")
        << 200 << qint64(400) << QByteArray() << std::optional<qint64>(1000) << A::Restart
        << qint64(0);
    // Bytes 400 to 999 inclusive are 999 - 400 + 1 = 600, which agrees with the announced length,
    // and 1000 is reported as the total.
    QTest::newRow("206 continues") << 206 << qint64(400) << QByteArray("bytes 400-999/1000")
                                   << std::optional<qint64>(600) << A::Continues << qint64(1000);
    // With * for the total the end cannot be checked, but the start fits, so the transfer goes on.
    QTest::newRow("206 continues, total unknown")
        << 206 << qint64(400) << QByteArray("bytes 400-999/*") << none << A::Continues << qint64(0);
    QTest::newRow("206 continues, blanks around")
        << 206 << qint64(400) << QByteArray("  bytes  400-999/1000 ") << none << A::Continues
        << qint64(1000);
    QTest::newRow("206 to no Range")
        << 206 << qint64(0) << QByteArray("bytes 0-999/1000") << none << A::Misfit << qint64(0);
    QTest::newRow("206 at another offset")
        << 206 << qint64(400) << QByteArray("bytes 0-999/1000") << none << A::Misfit << qint64(0);
    // The request asks for everything from 400 on, so the part has to end at byte 999; 899 leaves
    // a gap of 100 bytes.
    QTest::newRow("206 short of the end")
        << 206 << qint64(400) << QByteArray("bytes 400-899/1000") << none << A::Misfit << qint64(0);
    // Positions count from 0, so the last byte of 1000 is 999 and an end of 1000 lies outside the
    // resource.
    QTest::newRow("206 past the total") << 206 << qint64(400) << QByteArray("bytes 400-1000/1000")
                                        << none << A::Misfit << qint64(0);
    // The range spans 600 bytes but the length says 599, so one of the two is wrong and neither is
    // used.
    QTest::newRow("206 length disagrees") << 206 << qint64(400) << QByteArray("bytes 400-999/1000")
                                          << std::optional<qint64>(599) << A::Misfit << qint64(0);
    QTest::newRow("206 without Content-Range")
        << 206 << qint64(400) << QByteArray() << none << A::Misfit << qint64(0);
    QTest::newRow("206 in another unit")
        << 206 << qint64(400) << QByteArray("items 400-999/1000") << none << A::Misfit << qint64(0);
    // The leading minus must not be skipped, or this would read as the wanted start of 400.
    QTest::newRow("206 negative start") << 206 << qint64(400) << QByteArray("bytes -400-999/1000")
                                        << none << A::Misfit << qint64(0);
    // Only reported as nothing left, with no total; the size in the header is read later by
    // totalAfterUnsatisfiable.
    QTest::newRow("416 to a Range")
        << 416 << qint64(1000) << QByteArray("bytes */1000") << none << A::NothingLeft << qint64(0);
    // No Range was sent, so this 416 says nothing about a file on disk and is handled like any
    // other error status.
    QTest::newRow("416 to a whole request: the error path")
        << 416 << qint64(0) << QByteArray() << none << A::AsItComes << qint64(0);
    QTest::newRow("404 to a Range: the error path")
        << 404 << qint64(400) << QByteArray() << none << A::AsItComes << qint64(0);
}

void ResumePlanTest::judgeAnswer()
{
    QFETCH(int, status);
    QFETCH(qint64, offset);
    QFETCH(QByteArray, contentRange);
    QFETCH(std::optional<qint64>, length);
    QFETCH(ResumePlan::Answer, answer);
    QFETCH(qint64, total);
    qint64 told = 0;
    QCOMPARE(ResumePlan::judgeAnswer(status, offset, contentRange, length, told), answer);
    QCOMPARE(told, total);
    // An offset of 400 gives "bytes=400-", open at the end. Offset 0 stands for a whole request,
    // which has no Range, so it is left out.
    if (offset != 0)
        QCOMPARE(ResumePlan::rangeHeader(offset), "bytes=" + QByteArray::number(offset) + "-");
}

void ResumePlanTest::afterUnsatisfiable_data()
{
    QTest::addColumn<QByteArray>("contentRange");
    // The total learned from earlier answers, 0 if there was none; it is used when the header of
    // the 416 gives no usable number.
    QTest::addColumn<qint64>("known");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("complete");
    QTest::newRow("names the file's size")
        << QByteArray("bytes */1000") << qint64(0) << qint64(1000) << qint64(1000) << true;
    QTest::newRow("names more than the file")
        << QByteArray("bytes */1000") << qint64(1000) << qint64(400) << qint64(1000) << false;
    // The header wins over the 1000 known before. The file holds 1000 bytes but the resource now
    // has 400, so it does not count as complete.
    QTest::newRow("names less than the file")
        << QByteArray("bytes */400") << qint64(1000) << qint64(1000) << qint64(400) << false;
    QTest::newRow("unknown length, earlier answers knew it")
        << QByteArray("bytes */*") << qint64(1000) << qint64(400) << qint64(1000) << false;
    // A total of 0 leaves nothing to compare the 400 bytes with, and the file is then taken as
    // complete.
    QTest::newRow("no header, nothing known")
        << QByteArray() << qint64(0) << qint64(400) << qint64(0) << true;
    QTest::newRow("not a number") << QByteArray("bytes */many") << qint64(1000) << qint64(1000)
                                  << qint64(1000) << true;
    // This is 2^64 - 1, which does not fit a signed 64-bit number. It has to count as unreadable
    // and fall back to the known 1000, not wrap round to -1.
    QTest::newRow("past 64 bits") << QByteArray("bytes */18446744073709551615") << qint64(1000)
                                  << qint64(1000) << qint64(1000) << true;
}

void ResumePlanTest::afterUnsatisfiable()
{
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, known);
    QFETCH(qint64, fileSize);
    QFETCH(qint64, total);
    QFETCH(bool, complete);
    // The total judged here is what the file's size is then compared with, so a wrong fallback
    // would show in both checks.
    const qint64 judged = ResumePlan::totalAfterUnsatisfiable(contentRange, known);
    QCOMPARE(judged, total);
    QCOMPARE(ResumePlan::completeAfterUnsatisfiable(fileSize, judged), complete);
}

ORLUMO_TEST_CLASS(ResumePlanTest)

#include "tst_resumeplan.moc"
