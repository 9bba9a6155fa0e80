// Eight threads logging at once while the crash reporter records every Qt message as a
// breadcrumb: no line is torn or lost, and every Qt message becomes exactly one breadcrumb.
// Linux only: the crash stand-in is loaded through LD_LIBRARY_PATH as a .so.
#include "testmain.h"
#include "testutil.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class InstallLogThreadsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eightThreadsWithCrashReporting();
};

// The logging happens in a program of its own, with its own HOME and library path. This test then
// judges it only by its exit code and the two files it leaves.
void InstallLogThreadsTest::eightThreadsWithCrashReporting()
{
    constexpr int threads = 8;
    constexpr int lines = 1000;
    QTemporaryDir root;
    const QString home = root.filePath("home");
    const QString callsPath = root.filePath("calls.txt");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    // The dynamic loader reads this as the program starts, so it has to be in the environment
    // beforehand.
    env.insert("LD_LIBRARY_PATH", ORLUMO_CRASH_STANDIN_DIR);
    env.insert("ORLUMO_CRASH_STANDIN_LOG", callsPath);
    process.setProcessEnvironment(env);
    process.start(ORLUMO_LOGSTRESS_PATH, {QString::number(threads), QString::number(lines)});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);

    const QStringList log =
        TestUtil::logMessages(home + "/Library/Logs/Orlumo/Orlumo Depot Installer/install_log.txt");
    const QRegularExpression whole(QStringLiteral("^(qt|raw) ([0-7]) ([0-9]+) p{300}$"));
    QSet<QString> seen;
    int qtLines = 0;
    for (const QString &line : log) {
        // Skips lines such as the banner. A torn line that lost its start is skipped too, but then
        // its key is missing from the count below.
        if (!line.startsWith("qt ") && !line.startsWith("raw "))
            continue;
        const auto match = whole.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line.left(60)));
        // The key leaves out "qt" and "raw", so the 8000 keys must come from both kinds together.
        seen.insert(match.captured(2) + ":" + match.captured(3));
        qtLines += match.captured(1) == "qt";
    }
    QCOMPARE(seen.size(), threads * lines);
    // Half of the 8 * 1000 lines go through Qt, which makes 4000.
    QCOMPARE(qtLines, threads * lines / 2);

    int breadcrumbs = 0;
    const QStringList calls = QString::fromUtf8(TestUtil::readFile(callsPath)).split('\n');
    for (const QString &call : calls)
        breadcrumbs += call.startsWith("sentry_value_new_breadcrumb default qt ");
    QCOMPARE(breadcrumbs, qtLines);
}

ORLUMO_TEST_CLASS(InstallLogThreadsTest)

#include "tst_installlogthreads.moc"
