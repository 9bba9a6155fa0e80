// The process runner: output capture, exit status, and the time-out escalation.
#include "install/toolrunner.h"

#include "support/installlog.h"
#include "testmain.h"
#include "testutil.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// The script travels as one argument of sh -c, so its quoting and redirections are the shell's
// work. Each test passes its own limit in seconds.
ToolResult runShell(const std::string &script, double timeoutSeconds = 0)
{
    return runToolWithTimeout("/bin/sh", {"-c", script}, timeoutSeconds);
}

} // namespace

class ToolRunnerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the log is set up before the tests that
    // look for messages in it.
    void initTestCase() { initLogFile("Orlumo Depot Installer", "install_log.txt"); }

    void capturesOutputsAndStatus()
    {
        // Standard input is the null device: cat ends at once instead of waiting.
        const ToolResult result = runShell("cat; printf 'out \\001'; printf 'err' >&2; exit 3", 10);
        QVERIFY(result.launched);
        QVERIFY(!result.timedOut);
        QCOMPARE(result.exitStatus, 3);
        // The shell's printf turns the escape into one byte of value 1, so five bytes are
        // expected: control characters survive the capture.
        QCOMPARE(result.standardOutput, std::string("out \001"));
        QCOMPARE(result.standardError, std::string("err"));
    }

    void passesArgumentsAsTheyAre()
    {
        // The "sh" after the script becomes $0, which leaves four arguments in "$@". printf
        // repeats its format for each, so the empty one shows as two bars in a row; any further
        // splitting or expansion would change the output.
        const ToolResult result = runToolWithTimeout(
            "/bin/sh", {"-c", "printf '%s|' \"$@\"", "sh", "a b", "'\"$x`", "", "line\nfeed"}, 10);
        QCOMPARE(result.standardOutput, std::string("a b|'\"$x`||line\nfeed|"));
    }

    void toolThatIsNotThere()
    {
        const ToolResult result = runToolWithTimeout("/nonexistent/hdiutil", {"attach"}, 10);
        QVERIFY(!result.launched);
        QVERIFY(!result.timedOut);
        // A process that exits by itself gives 0 to 255, so -1 cannot be mistaken for a tool's own
        // status.
        QCOMPARE(result.exitStatus, -1);
        QVERIFY(result.standardOutput.empty());
    }

    // Far more than a pipe holds, on both streams at once: neither side may block.
    void outputLargerThanAPipe()
    {
        const ToolResult result =
            runShell("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2; exit 0", 60);
        // If the pipes were read only after the exit, head would block on a full one until the 60
        // s limit.
        QVERIFY(!result.timedOut);
        QCOMPARE(result.exitStatus, 0);
        QCOMPARE(result.standardOutput.size(), std::size_t(3000000));
        QCOMPARE(result.standardError.size(), std::size_t(2000000));
    }

    void endlessOutputIsCapped()
    {
        const ToolResult result = runShell("head -c 20000000 /dev/zero", 60);
        // 20000000 bytes are 3222784 above the cap. Status 0 shows the pipe is still drained past
        // it, since head could not finish its writes otherwise.
        QCOMPARE(result.exitStatus, 0);
        QCOMPARE(result.standardOutput.size(), ToolRunner::maxCapturedBytes);
        QVERIFY(TestUtil::logMessages().contains(
            "/bin/sh wrote more than 16777216 bytes to standard output, dropping the rest"));
    }

    void invalidUtf8GivesEmptyText()
    {
        const ToolResult result = runShell("printf 'caf\\303\\251'; printf 'bad \\377' >&2", 10);
        QCOMPARE(result.standardOutputText(), std::string("caf\303\251"));
        // Byte 0377 never occurs in UTF-8, and this one byte empties the whole text, the readable
        // "bad " included.
        QCOMPARE(result.standardErrorText(), std::string());
    }

    // A child of the tool that keeps the pipes open does not hold the caller.
    void backgroundChildDoesNotHoldTheRunner()
    {
        QElapsedTimer timer;
        timer.start();
        // The background subshell inherits both pipes and holds them for 5 s, so waiting for end
        // of file would break the 3 s bound below.
        const ToolResult result = runShell("(sleep 5; echo late) & echo early", 10);
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(result.exitStatus, 0);
        QCOMPARE(result.standardOutput, std::string("early\n"));
    }

    void timeOutEndsWithSigterm()
    {
        // exec puts sleep in the shell's own process, so the signal ends it directly and no child
        // is left behind.
        const ToolResult result = runShell("echo started; exec sleep 30", 0.3);
        QVERIFY(result.launched);
        QVERIFY(result.timedOut);
        QCOMPARE(result.exitStatus, 128 + 15);
        QCOMPARE(result.standardOutput, std::string("started\n"));
        QVERIFY(TestUtil::logMessages().contains("Timed out running /bin/sh, sending SIGTERM"));
    }

    // The one test with the long fixed wait: SIGKILL comes 10 s after SIGTERM.
    void toolIgnoringSigtermIsKilled()
    {
        QElapsedTimer timer;
        timer.start();
        // Python buffers output to a pipe; without the flush, SIGKILL would lose the line expected
        // below.
        const ToolResult result =
            runToolWithTimeout("/usr/bin/python3",
                               {"-c", "import signal, sys, time\n"
                                      "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                                      "print('ignoring', flush=True)\n"
                                      "time.sleep(60)\n"},
                               0.2);
        QVERIFY(result.timedOut);
        QCOMPARE(result.exitStatus, 128 + 9);
        QCOMPARE(result.standardOutput, std::string("ignoring\n"));
        // The expected time is about 10.2 s: 0.2 s limit plus 10 s grace.
        QVERIFY(timer.elapsed() >= 10000);
        QVERIFY(timer.elapsed() < 14000);
        const QStringList log = TestUtil::logMessages();
        const qsizetype term = log.indexOf("Timed out running /usr/bin/python3, sending SIGTERM");
        const qsizetype kill =
            log.indexOf("/usr/bin/python3 did not exit on SIGTERM, sending SIGKILL");
        QVERIFY(term >= 0);
        // indexOf gives -1 for a missing message, so this also fails when SIGKILL was never
        // logged.
        QVERIFY(kill > term);
    }
};

ORLUMO_TEST_CLASS(ToolRunnerTest)
#include "tst_toolrunner.moc"
