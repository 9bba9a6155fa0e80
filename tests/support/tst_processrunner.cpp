// The process runner and its two entries: output capture, exit status, the output bound, and
// the time-out escalation.
#include "support/processrunner.h"

#include "faketools/faketools.h"
#include "logtail.h"
#include "support/installlog.h"
#include "testmain.h"
#include "testutil.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// The key under which FakeTools holds answers and calls. The program actually run is the one
// toolPath returns for it.
const QString pkgutil = QStringLiteral("/usr/sbin/pkgutil");

// The script is a single argument to sh -c, so $$ in it is the process that the runner started.
ToolResult runShell(const std::string &script, double timeoutSeconds = 0)
{
    return runToolWithTimeout("/bin/sh", {"-c", script}, timeoutSeconds);
}

} // namespace

class ProcessRunnerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The time-out tests look for the runner's messages in this log, so it must be open before
    // they run.
    void initTestCase() { initLogFile("Orlumo Depot Installer", "install_log.txt"); }

    void capturesOutputsAndStatus()
    {
        // Standard input is the null device: cat ends at once instead of waiting.
        const ToolResult result = runShell("cat; printf 'out \\001'; printf 'err' >&2; exit 3", 10);
        QVERIFY(result.launched);
        QVERIFY(!result.timedOut);
        QCOMPARE(result.exitStatus, 3);
        QCOMPARE(result.terminationSignal, 0);
        QCOMPARE(result.standardOutput, std::string("out \001"));
        QCOMPARE(result.standardError, std::string("err"));
    }

    // Both entries pass every argument as one word, byte for byte; runTool joins the streams.
    void entriesPassArgumentsAsTheyAre_data()
    {
        QTest::addColumn<bool>("joined");
        QTest::newRow("runTool") << true;
        QTest::newRow("runToolWithTimeout") << false;
    }
    void entriesPassArgumentsAsTheyAre()
    {
        QFETCH(bool, joined);
        FakeTools tools;
        FakeTools::Answer answer;
        answer.output = "out\n";
        answer.errorOutput = "err\n";
        answer.exitStatus = 3;
        tools.answerOtherwise(pkgutil, answer);
        QVERIFY(tools.isValid());
        // A space, an empty word, quotes, a backslash, a dollar sign, backticks and a line feed: a
        // shell between caller and tool would change or split these.
        const std::vector<std::string> arguments{"a b", "", "quote\"s 'and' \\back `$x`",
                                                 "line\nfeed"};
        if (joined) {
            int status = 0;
            QCOMPARE(runTool(tools.toolPath(pkgutil), arguments, nullptr, status),
                     std::string("out\nerr\n"));
            QCOMPARE(status, 3);
        } else {
            const ToolResult result = runToolWithTimeout(tools.toolPath(pkgutil), arguments, 10);
            QCOMPARE(result.standardOutput, std::string("out\n"));
            QCOMPARE(result.standardError, std::string("err\n"));
            QCOMPARE(result.exitStatus, 3);
        }
        // The outer list has one entry per call, so this also proves that the tool ran exactly
        // once.
        QCOMPARE(tools.callsOf(pkgutil),
                 QList<QStringList>({{"a b", "", "quote\"s 'and' \\back `$x`", "line\nfeed"}}));
    }

    void toolThatIsNotThere()
    {
        const ToolResult result = runToolWithTimeout("/nonexistent/hdiutil", {"attach"}, 10);
        QVERIFY(!result.launched);
        QVERIFY(!result.timedOut);
        // -1 stands apart from an exit code, which is 0 to 255, so a caller can tell "did not run"
        // from "ran and failed".
        QCOMPARE(result.exitStatus, -1);
        QVERIFY(result.standardOutput.empty());
        int status = 0;
        QVERIFY(runTool("/nonexistent/pkgutil", {}, nullptr, status).empty());
        QCOMPARE(status, -1);
    }

    void environmentReplacesTheInherited()
    {
        const std::vector<std::string> environment{"ORLUMO_PROBE=set"};
        // Starts at a value that no outcome here gives, so the 0 below must have been set by the
        // call.
        int status = -5;
        const std::string output =
            runTool("/bin/sh", {"-c", "printf 'x\\000y\\377%s%s' \"$ORLUMO_PROBE\" \"$HOME\""},
                    &environment, status);
        // The length is needed because a string built from the literal alone would stop at the
        // zero byte: x, \0, y, \377, s, e, t make 7. Nothing follows "set", since HOME is not
        // passed on.
        QCOMPARE(output, std::string("x\0y\377set", 7));
        QCOMPARE(status, 0);
    }

    // A signal that ends the tool is no exit code to runTool.
    void toolEndedBySignal()
    {
        const ToolResult result = runShell("kill -KILL $$", 10);
        QCOMPARE(result.terminationSignal, 9);
        // The shell's convention for a signal, here 137. terminationSignal is what tells it apart
        // from a tool that exits with 137 itself.
        QCOMPARE(result.exitStatus, 128 + 9);
        int status = 0;
        // The output up to the signal is still returned, so text alone does not mean success; the
        // caller must look at the status.
        QVERIFY(runTool("/bin/sh", {"-c", "echo partial; kill -KILL $$"}, nullptr, status) ==
                "partial\n");
        QCOMPARE(status, -1);
    }

    // Far more than a pipe holds, on both streams at once: neither side may block.
    void outputLargerThanAPipe()
    {
        // The script fills standard output first and standard error after it, so a runner that
        // drained only one stream at a time could leave the tool stuck on the other. Both amounts
        // stay under the 16777216 bytes that are kept.
        const ToolResult result =
            runShell("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2; exit 0", 60);
        QVERIFY(!result.timedOut);
        QCOMPARE(result.exitStatus, 0);
        QCOMPARE(result.standardOutput.size(), std::size_t(3000000));
        QCOMPARE(result.standardError.size(), std::size_t(2000000));
        QVERIFY(!result.outputCapped);
    }

    // The first 16 MiB are kept and the rest read and dropped; runTool ignores such output.
    void outputBeyondTheBound()
    {
        // 3222784 bytes more than are kept. Were the rest not read, head would block on a full
        // pipe; "tail" on standard error shows that the script got past it.
        const std::string script = "head -c 20000000 /dev/zero; echo tail >&2";
        LogTail log;
        const ToolResult result = runShell(script, 60);
        QCOMPARE(result.exitStatus, 0);
        QVERIFY(result.outputCapped);
        QCOMPARE(result.standardOutput.size(), ToolRunner::maxCapturedBytes);
        QCOMPARE(result.standardError, std::string("tail\n"));
        const QString capped =
            "/bin/sh wrote more than 16777216 bytes to standard output, dropping the rest";
        QCOMPARE(log.lines(), QStringList{capped});

        // Made after the first run, so the list compared below holds the second run's lines alone.
        LogTail joinedLog;
        int status = 0;
        QVERIFY(runTool("/bin/sh", {"-c", script}, nullptr, status).empty());
        QCOMPARE(status, -1);
        QCOMPARE(joinedLog.lines(),
                 QStringList({capped, "Tool /bin/sh printed too much, its output is ignored"}));
    }

    void invalidUtf8GivesEmptyText()
    {
        // \303\251 is a valid two-byte UTF-8 sequence, while \377 cannot occur in UTF-8. One such
        // byte empties the whole text, the readable "bad " included.
        const ToolResult result = runShell("printf 'caf\\303\\251'; printf 'bad \\377' >&2", 10);
        QCOMPARE(result.standardOutputText(), std::string("caf\303\251"));
        QCOMPARE(result.standardErrorText(), std::string());
    }

    // A child of the tool that keeps the pipes open does not hold the caller.
    void backgroundChildDoesNotHoldTheRunner()
    {
        QElapsedTimer timer;
        timer.start();
        const ToolResult result = runShell("(sleep 5; echo late) & echo early", 10);
        // The child holds the pipes for 5 s, so a runner that waited for them to close would miss
        // the 3 s bound.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(result.exitStatus, 0);
        QCOMPARE(result.standardOutput, std::string("early\n"));
    }

    void timeOutEndsWithSigterm()
    {
        // exec puts sleep in the shell's place, so the signal reaches sleep itself and leaves no
        // child behind.
        const ToolResult result = runShell("echo started; exec sleep 30", 0.3);
        QVERIFY(result.launched);
        QVERIFY(result.timedOut);
        QCOMPARE(result.exitStatus, 128 + 15);
        QCOMPARE(result.standardOutput, std::string("started\n"));
        // Only looks for the line, because the log also holds what earlier tests wrote.
        QVERIFY(TestUtil::logMessages().contains("Timed out running /bin/sh, sending SIGTERM"));
    }

    // runTool takes the same escalation (here with short grace periods) and gives up on the
    // output.
    void runToolStopsAHungTool()
    {
        FakeTools tools;
        FakeTools::Answer answer;
        answer.output = "partial\n";
        answer.hang = true;
        // With SIGTERM ignored, the run must go on to SIGKILL, and both steps show in the log.
        answer.ignoreTerm = true;
        tools.answerOtherwise(pkgutil, answer);
        const LogTail log;
        QElapsedTimer clock;
        clock.start();
        int status = 0;
        const QString path = QString::fromStdString(tools.toolPath(pkgutil));
        const ToolLimits limits{std::chrono::milliseconds(400), std::chrono::milliseconds(300),
                                std::chrono::milliseconds(5000)};
        QVERIFY(runTool(tools.toolPath(pkgutil), {}, nullptr, status, limits).empty());
        QCOMPARE(status, -1);
        // The fixed 10 s wait between the signals would break this bound, so passing shows that
        // the given limits were used.
        QVERIFY2(clock.elapsed() < 5000, "the time limit did not stop the tool");
        QCOMPARE(log.lines(), QStringList({"Timed out running " + path + ", sending SIGTERM",
                                           path + " did not exit on SIGTERM, sending SIGKILL",
                                           "Tool " + path +
                                               " did not end in time, stopped; its output is "
                                               "ignored"}));
    }

    // The one test with the long fixed wait: SIGKILL comes 10 s after SIGTERM.
    void toolIgnoringSigtermIsKilled()
    {
        QElapsedTimer timer;
        timer.start();
        // The signal is ignored before anything is printed. The flush matters because SIGKILL
        // gives Python no chance to write out its buffer, and "ignoring" would be lost.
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
        // About 0.2 s to the time-out plus 10 s of grace gives 10.2 s; the upper bound leaves room
        // for a slow machine.
        QVERIFY(timer.elapsed() >= 10000);
        QVERIFY(timer.elapsed() < 14000);
        const QStringList log = TestUtil::logMessages();
        const qsizetype term = log.indexOf("Timed out running /usr/bin/python3, sending SIGTERM");
        const qsizetype kill =
            log.indexOf("/usr/bin/python3 did not exit on SIGTERM, sending SIGKILL");
        QVERIFY(term >= 0);
        // indexOf gives -1 for a missing line, so with term at 0 or more this proves both presence
        // and order.
        QVERIFY(kill > term);
    }
};

ORLUMO_TEST_CLASS(ProcessRunnerTest)
#include "tst_processrunner.moc"
