#include "support/installlog.h"

#include "testmain.h"
#include "testutil.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

#include <vector>

namespace {

// Anchored at both ends, so it fits exactly 25 characters: 24 of ctime text, such as "Thu Jan  1
// 00:00:00 2026", and the colon.
const QRegularExpression stampPattern(QStringLiteral(
    "^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}:$"));

// The file split into lines, each line's ctime stamp checked and cut off where it has one.
QStringList linesWithoutStamps(const QByteArray &content, int *stamped)
{
    // Content that ends in a line feed leaves an empty last entry. It stays in the result, and the
    // callers either expect it or take it off.
    QStringList lines = QString::fromUtf8(content).split('\n');
    *stamped = 0;
    for (QString &line : lines) {
        if (line.size() >= 25 && stampPattern.match(line.left(25)).hasMatch()) {
            ++*stamped;
            line = line.mid(25);
        }
    }
    return lines;
}

// length counts the line feed, so lines(10240, 'a', 1024) is 10240 * 1024 = 10485760 bytes.
QByteArray lines(int count, char fill, int length)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += QByteArray(length - 1, fill) + '\n';
    return data;
}

} // namespace

class InstallLogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void bannerAndLineFormat();
    void concurrentWritersKeepWholeLines();
    void trim_data();
    void trim();
    void logsFolderWithoutSubFolder();
    void valuesCannotForgeLines_data();
    void valuesCannotForgeLines();
    void limitKeptDuringARun();
    void linkAtTheLogIsNotFollowed();

private:
    QString m_logPath;
};

void InstallLogTest::initTestCase()
{
    m_logPath = TestUtil::installLogPath();
    // Checked before initLogFile: a log left by earlier writing would put other lines ahead of the
    // banner and break the next test's full comparison.
    QVERIFY(!QFile::exists(m_logPath));
    initLogFile("Orlumo Depot Installer", "install_log.txt");
    QCOMPARE(QString::fromStdString(logFilePath()), m_logPath);
}

void InstallLogTest::bannerAndLineFormat()
{
    qDebug() << "Sentry test event delivered:"
             << "true";
    qWarning("warning text");
    // A line feed in the message text itself starts a new line of the log, unlike one inside a
    // LogLine value or a quoted Qt value, which valuesCannotForgeLines expects to be escaped.
    qDebug("first\nsecond");
    qDebug().noquote() << QStringLiteral("Gr\u00fc\u00dfe \u65e5\u672c");
    LogLine() << "Version " << 42 << " at " << 1.5;

    const QByteArray content = TestUtil::readFile(m_logPath);
    QVERIFY(content.endsWith('\n'));
    int stamped = 0;
    const QStringList lines = linesWithoutStamps(content, &stamped);
    // Cut at the quotes, the banner gives " ", the program name, "  starts at  " and then the
    // date, which is field 3. The date is taken from the log because the test cannot know it
    // beforehand; the last check proves that it is a date.
    const QString date = lines.value(2).section('"', 3, 3);
    const QStringList expected = {
        "",
        "",
        " \"Orlumo Depot Installer\"  starts at  \"" + date + "\" ",
        "",
        "Sentry test event delivered: true",
        "warning text",
        "first",
        "second",
        QStringLiteral("Gr\u00fc\u00dfe \u65e5\u672c"),
        "Version 42 at 1.5",
        "",
    };
    QCOMPARE(lines, expected);
    QCOMPARE(stamped, 6);
    QVERIFY2(QDateTime::fromString(date).isValid(), qPrintable(date));
}

void InstallLogTest::concurrentWritersKeepWholeLines()
{
    // The writers make the file anew, without a banner, so the line count below can be exact.
    QFile::remove(m_logPath);
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(QThread::create([t] {
            for (int i = 0; i < perThread; ++i) {
                // Odd numbers go through Qt's message handler and even ones through LogLine, so
                // the two ways of writing compete within each thread as well.
                if (i % 2)
                    qDebug().noquote()
                        << QString("writer %1 line %2 %3").arg(t).arg(i).arg(QString(200, 'x'));
                else
                    LogLine() << "writer " << t << " line " << i << " " << std::string(200, 'x');
            }
        }));
        workers.back()->start();
    }
    for (QThread *worker : workers) {
        // A QThread must have finished before it is deleted.
        QVERIFY(worker->wait(60000));
        delete worker;
    }
    int stamped = 0;
    QStringList lines = linesWithoutStamps(TestUtil::readFile(m_logPath), &stamped);
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), threads * perThread);
    QCOMPARE(stamped, threads * perThread);
    const QRegularExpression whole(QStringLiteral("^writer ([0-7]) line ([0-9]+) x{200}$"));
    // With 4000 lines, 4000 different "thread:line" keys leave no room for a lost or repeated
    // line.
    QSet<QString> seen;
    for (const QString &line : lines) {
        const auto match = whole.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line.left(80)));
        seen.insert(match.captured(1) + ":" + match.captured(2));
    }
    QCOMPARE(seen.size(), threads * perThread);
}

void InstallLogTest::trim_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("form");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("exists");

    const QByteArray atLimit = lines(10240, 'a', 1024);
    QCOMPARE(atLimit.size(), 10485760);
    QTest::newRow("exactly 10 MiB kept") << atLimit << int(LogTrimForm::AtStart) << atLimit << true;

    // One byte more: the block starts at offset 1, inside the first line, which is dropped.
    const QByteArray oneOver = "b" + atLimit;
    QTest::newRow("10 MiB + 1 cut to whole lines")
        << oneOver << int(LogTrimForm::AtStart) << atLimit.mid(1024) << true;
    QTest::newRow("first use trims too")
        << oneOver << int(LogTrimForm::FirstUse) << atLimit.mid(1024) << true;

    // The block's very first byte is a line feed: only that byte goes.
    const QByteArray rest = lines(10240, 'd', 1024).chopped(1);
    // The last line has no line feed: at start it is ended, so the banner begins a line.
    QTest::newRow("line feed as the first byte of the block")
        << QByteArray("ccccc\n") + rest << int(LogTrimForm::AtStart) << rest + "\n"
        << true;
    QTest::newRow("half line an earlier run left, ended at start")
        << QByteArray("whole\nhal") << int(LogTrimForm::AtStart) << QByteArray("whole\nhal\n")
        << true;
    QTest::newRow("half line left alone at first use")
        << QByteArray("whole\nhal") << int(LogTrimForm::FirstUse) << QByteArray("whole\nhal")
        << true;

    QTest::newRow("more than 10 MiB without a line feed becomes empty")
        << QByteArray(10485761 + 100, 'z') << int(LogTrimForm::AtStart) << QByteArray() << true;
    QTest::newRow("missing file created at start")
        << QByteArray() << int(LogTrimForm::AtStart) << QByteArray() << true;
    QTest::newRow("missing file left missing at first use")
        << QByteArray() << int(LogTrimForm::FirstUse) << QByteArray() << false;
}

void InstallLogTest::trim()
{
    QFETCH(QByteArray, content);
    QFETCH(int, form);
    QFETCH(QByteArray, expected);
    QFETCH(bool, exists);

    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    if (!content.isEmpty())
        QVERIFY(TestUtil::writeFile(path, content));
    struct stat before = {};
    const bool existed = ::stat(QFile::encodeName(path).constData(), &before) == 0;
    trimLogFile(path.toStdString(), LogTrimForm(form));
    QCOMPARE(QFile::exists(path), exists);
    // A cut is a new file renamed into place, never the old one truncated and rewritten, which
    // a crash in between would leave empty.
    struct stat after = {};
    if (existed && content.size() > InstallLog::maxLogSize) {
        QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
        QVERIFY(after.st_ino != before.st_ino);
    }
    const QByteArray text = TestUtil::readFile(path);
    QCOMPARE(text.size(), expected.size());
    QVERIFY(text == expected);
}

void InstallLogTest::logsFolderWithoutSubFolder()
{
    QCOMPARE(QString::fromStdString(userLogsFolder("")), QDir::homePath() + "/Library/Logs/Orlumo");
    const QString nested = QString::fromStdString(userLogsFolder("SentryReports/DepotLauncher"));
    QCOMPARE(nested, QDir::homePath() + "/Library/Logs/Orlumo/SentryReports/DepotLauncher");
    // The call that returns the path is expected to have made the folder as well.
    QVERIFY(QFileInfo(nested).isDir());
}

// A value with line ends or terminal escapes stays inside its own stamped line, and no line
// grows past maxLineSize.
void InstallLogTest::valuesCannotForgeLines_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    const QByteArray forged = "QUJD\nThu Jan  1 00:00:00 2026:Local metadata: using\r\x1b[2J";
    const QString escaped = "QUJD\\nThu Jan  1 00:00:00 2026:Local metadata: using\\r\\x1b[2J";
    QTest::newRow("LogLine value") << 0 << forged << "value " + escaped;
    // Qt's quoting escapes what it quotes itself, the escape character in its own way.
    QTest::newRow("quoted Qt value")
        << 1 << forged << "value  \"" + QString(escaped).replace("\\x1b", "\\u001B") + "\"";
    // This value has no line feed, since an unquoted one would split the message into two lines.
    QTest::newRow("unquoted Qt value, carriage return and escape")
        << 2 << QByteArray("a\rb\x1b[2Jc") << "value a\\rb\\x1b[2Jc";
    const QByteArray huge(100000, 'h');
    // "value " takes 6 bytes of the line, which leaves maxLineSize - 6 for the value. The note
    // comes after those maxLineSize bytes and counts only what was dropped.
    const QString cut = "value " + QString(InstallLog::maxLineSize - 6, 'h') + "... (" +
                        QString::number(100000 - (InstallLog::maxLineSize - 6)) + " more bytes)";
    QTest::newRow("LogLine of 100000 bytes") << 0 << huge << cut;
    QTest::newRow("Qt message of 100000 bytes") << 2 << huge << cut;
}

void InstallLogTest::valuesCannotForgeLines()
{
    QFETCH(int, writer);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    QFile::remove(m_logPath);
    // Writer 0 is LogLine, 1 is qDebug with quoting and 2 is qDebug without. qDebug puts a space
    // between items, so the space in writer 1's "value " makes two before the quote, and writer 2
    // leaves its own out.
    if (writer == 0)
        LogLine() << "value " << value.toStdString();
    else if (writer == 1)
        qDebug() << "value " << QString::fromUtf8(value);
    else
        qDebug().noquote() << "value" << QString::fromUtf8(value);
    int stamped = 0;
    const QStringList lines = linesWithoutStamps(TestUtil::readFile(m_logPath), &stamped);
    // A line end that got through would add an entry to this list.
    QCOMPARE(lines, QStringList({expected, ""}));
    QCOMPARE(stamped, 1);
}

// Lines that take the log past its limit during a run cut it to its newer lines there and
// then; the file never holds more than the limit plus one line.
void InstallLogTest::limitKeptDuringARun()
{
    QFile::remove(m_logPath);
    const QString filler(1000, 'f');
    qint64 largest = 0;
    for (int i = 0; i < 12000; ++i) {
        qDebug().noquote() << "line" << i << filler;
        // Measured after each line, because a cut would hide an earlier peak from a single check
        // at the end.
        largest = qMax(largest, QFileInfo(m_logPath).size());
    }
    // The 1100 bytes leave room for one line of 1037.
    QVERIFY2(largest <= InstallLog::maxLogSize + 1100, qPrintable(QString::number(largest)));
    const QByteArray content = TestUtil::readFile(m_logPath);
    QVERIFY(content.size() >= InstallLog::maxLogSize / 2);
    int stamped = 0;
    QStringList lines = linesWithoutStamps(content, &stamped);
    QCOMPARE(lines.takeLast(), QString());
    // Equal counts show that the cut left no partial line at the start.
    QCOMPARE(stamped, lines.size());
    QCOMPARE(lines.last(), "line 11999 " + filler);
}

// A link planted at the log's path is neither written through nor trimmed through.
void InstallLogTest::linkAtTheLogIsNotFollowed()
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.txt");
    // 11000 * 1024 = 11264000 bytes, over 10 MiB, so a trim that followed the link would have
    // something to cut.
    const QByteArray big = lines(11000, 'v', 1024);
    QVERIFY(TestUtil::writeFile(victim, big));
    QFile::remove(m_logPath);
    QVERIFY(QFile::link(victim, m_logPath));
    qDebug() << "through the link?";
    LogLine() << "through the link?";
    trimLogFile(m_logPath.toStdString(), LogTrimForm::AtStart);
    QVERIFY(TestUtil::readFile(victim) == big);
    // The link must still be there: replacing it with a new file is not the expected outcome
    // either.
    QVERIFY(QFileInfo(m_logPath).isSymLink());
    // Removes the link and not its target, so later logging in this process does not meet it.
    QFile::remove(m_logPath);
}

// Defines a static whose initialiser registers the class before main runs. registry() keeps its
// list in a local static, so the order in which source files are initialised does not matter.
ORLUMO_TEST_CLASS(InstallLogTest)

#include "tst_installlog.moc"
