// The launcher binary run as a separate process: its options, its exit statuses and the crash
// reporting calls, seen through the crash-reporting stand-in library.
// Linux only: the crash stand-in is loaded through LD_LIBRARY_PATH as a .so.

#include "crashstandindsn.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

// What one launcher process left behind, as collected by runLauncher. If the bundle cannot be
// copied or the process does not start, the defaults stay: finished is false and exitCode is -1,
// so a test that checks finished first fails there.
struct Run
{
    bool finished = false; // ended by itself (false: it showed its window and was stopped)
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    QString home;
    QStringList log;
    QStringList calls;
};

// Absent: the launcher as built (no crash-reporting project) without the client library.
// LibraryOnly: the same launcher with the stand-in library where the loader would find it.
// Present: a launcher with a project address, the library found by the dynamic loader.
// InBundle: that launcher copied into an application bundle with the library in its
// Frameworks folder, as on macOS, with the loader's path empty.
enum class CrashClient { Absent, LibraryOnly, Present, InBundle };

// Absent and LibraryOnly run the same binary, and so do Present and InBundle; within each pair
// only the place where the library can be found differs.
QString programFor(CrashClient client)
{
    return client == CrashClient::Present || client == CrashClient::InBundle
               ? QStringLiteral(ORLUMO_REPORTING_LAUNCHER_PATH)
               : TestUtil::launcherPath();
}

QString crashReportFolder(const QString &home)
{
    return home + "/Library/Logs/Orlumo/SentryReports/DepotLauncher";
}

// Runs the launcher with a fresh HOME below `root`. A run that opens its window is stopped once
// the window has logged its arguments.
Run runLauncher(const QString &root, const QStringList &arguments, CrashClient client,
                const QStringList &environment = {})
{
    Run run;
    // Stays below root even if the environment argument replaces HOME. The log is then still read
    // from here and not from the replaced home.
    run.home = root + "/home";
    QDir().mkpath(run.home);
    const QString callsPath = root + "/calls.txt";

    QString launcher = programFor(client);
    // QFile::copy neither makes folders nor replaces an existing file, so the folders come first
    // and a root can serve for one such run only.
    if (client == CrashClient::InBundle) {
        const QString contents = root + "/Orlumo Depot Launcher.app/Contents";
        QDir().mkpath(contents + "/MacOS");
        QDir().mkpath(contents + "/Frameworks");
        launcher = contents + "/MacOS/Orlumo Depot Launcher";
        if (!QFile::copy(programFor(client), launcher) ||
            !QFile::copy(ORLUMO_CRASH_STANDIN_DIR "/libsentry.so",
                         contents + "/Frameworks/libsentry.so"))
            return run;
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", run.home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // An inherited path could lead the loader to some other copy of the library. It is dropped
    // first, and then set again only for the two modes that need it.
    env.remove("LD_LIBRARY_PATH");
    env.insert("XDG_RUNTIME_DIR", root);
    if (client == CrashClient::Present || client == CrashClient::LibraryOnly)
        env.insert("LD_LIBRARY_PATH", ORLUMO_CRASH_STANDIN_DIR);
    // Set for LibraryOnly as well, so that a library loaded against expectation leaves its calls
    // behind and the empty list in withoutAProjectTheClientIsNeverLoaded means something.
    if (client != CrashClient::Absent)
        env.insert("ORLUMO_CRASH_STANDIN_LOG", callsPath);
    // Applied last, so a test can override the settings above. "NAME=value" is split at its first
    // equals sign, which leaves later ones in the value; a bare "NAME" removes the variable.
    for (const QString &setting : environment) {
        const qsizetype equals = setting.indexOf('=');
        if (equals < 0)
            env.remove(setting);
        else
            env.insert(setting.left(equals), setting.mid(equals + 1));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(launcher, arguments);
    if (!process.waitForStarted())
        return run;

    const QString logPath =
        run.home + "/Library/Logs/Orlumo/Orlumo Depot Installer/install_log.txt";
    QElapsedTimer timer;
    timer.start();
    // Each pass waits up to 50 ms for the process to end and then looks at the log. The loop stops
    // at the exit, at the logged argument or after 20 seconds, and finished keeps the last answer
    // of waitForFinished.
    while (!(run.finished = process.waitForFinished(50)) && timer.elapsed() < 20000) {
        const QByteArray log = TestUtil::readFile(logPath);
        // The last argument is awaited so that those before it are in the log too. A root used for
        // several runs keeps its log, so each run needs a last argument of its own, or an old line
        // would end the wait at once. value() gives an empty string for an empty list, where an
        // index would fail.
        if (log.contains("argument:  \"" + arguments.value(arguments.size() - 1).toUtf8() + "\""))
            break;
    }
    // A run that got this far without ending is killed and waited for, so that no process outlives
    // the test. Its exit status then reflects the kill and says nothing about the launcher, which
    // is why tests check finished first.
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    run.log = TestUtil::logMessages(logPath);
    // The file ends in a line feed, which would otherwise add an empty last entry and upset the
    // list comparisons.
    run.calls = QString::fromUtf8(TestUtil::readFile(callsPath)).split('\n', Qt::SkipEmptyParts);
    return run;
}

QStringList callsStartingWith(const QStringList &calls, const QString &prefix)
{
    QStringList found;
    for (const QString &call : calls)
        if (call.startsWith(prefix))
            found << call;
    return found;
}

} // namespace

// Apart from homeUnset, each test works in a temporary folder of its own that holds the home, the
// log and the recorded calls. Whatever is found there comes from the test's own runs or was put
// there by the test.
class LauncherEntryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options_data();
    void options();
    void crashClientCallsInOrder();
    void testEventFollowsFlush_data();
    void testEventFollowsFlush();
    void clientThatFailsToStart();
    void withoutAProjectTheClientIsNeverLoaded();
    void clientInBundleFrameworks();
    void forcedCrashIsRecorded();
    void unusableHomeStillStarts_data();
    void unusableHomeStillStarts();
    void homeUnset();
    void oneRunAtATime();
};

void LauncherEntryTest::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("exits");
    // Compared only in the rows that exit; the rows that open the window are stopped by
    // runLauncher, and their 0 is not used.
    QTest::addColumn<int>("exitCode");

    // Without a crash client the test event is never delivered: status 1.
    QTest::newRow("--sentry-test") << QStringList{"--sentry-test"} << true << 1;
    // Unlike the window's -silent, the test options are matched with their exact case.
    QTest::newRow("--SENTRY-TEST opens the window") << QStringList{"--SENTRY-TEST"} << false << 0;
    QTest::newRow("--sentry-test=1 opens the window")
        << QStringList{"--sentry-test=1"} << false << 0;
    QTest::newRow("--sentry-tests opens the window") << QStringList{"--sentry-tests"} << false << 0;
    // The option counts at any position, not only as the first argument.
    QTest::newRow("--sentry-test after other words")
        << QStringList{"-silent", "x", "--sentry-test"} << true << 1;
    // The event option wins even when it comes second, so the run ends with status 1 and not in a
    // crash.
    QTest::newRow("both test options: only the event")
        << QStringList{"--sentry-test-crash", "--sentry-test"} << true << 1;
    QTest::newRow("--Sentry-Test-Crash opens the window")
        << QStringList{"--Sentry-Test-Crash"} << false << 0;
    QTest::newRow("unknown argument opens the window")
        << QStringList{"--frobnicate=1"} << false << 0;
}

void LauncherEntryTest::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, exits);
    QFETCH(int, exitCode);

    QTemporaryDir root;
    const Run run = runLauncher(root.path(), arguments, CrashClient::Absent);
    // The window logs its arguments when it is built, so a missing line means that the launcher
    // ended before making one.
    const bool windowShown = run.log.contains("argument:  \"" + arguments.last() + "\"");
    QCOMPARE(windowShown, !exits);
    if (exits) {
        QVERIFY(run.finished);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.log.last(), QString("Sentry test event delivered: false"));
        QVERIFY(!run.log.contains("Sentry: forcing a null-pointer write to test crash capture"));
    } else {
        QVERIFY(!run.log.contains("Sentry test event delivered: false"));
    }
}

// Compares the complete list of calls, so an added, missing or moved call fails. The options must
// all be set before sentry_init, the event is flushed before its delivery is reported, and
// sentry_close comes last.
void LauncherEntryTest::crashClientCallsInOrder()
{
    QTemporaryDir root;
    const Run run = runLauncher(root.path(), {"--sentry-test"}, CrashClient::Present);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);

    const QString database = crashReportFolder(run.home);
    // The handler is expected beside the launcher's own executable, wherever that was built.
    const QString handler =
        QFileInfo(programFor(CrashClient::Present)).absolutePath() + "/crashpad_handler";
    // The launcher runs on the same machine, so it must read the same id as this process.
    const QByteArray machineId = QSysInfo::machineUniqueId();
    // The number after sentry_init is its result: clientThatFailsToStart asks for 3 and finds
    // "sentry_init 3". Once the client runs, log lines reach it as breadcrumbs, which is why the
    // user id and the delivery message appear here with a breadcrumb call each.
    const QStringList expected = {
        "sentry_options_new",
        "sentry_options_set_database_path " + database,
        "sentry_options_set_handler_path " + handler,
        "sentry_options_set_dsn " + QString::fromLatin1(crashStandInDsn),
        "sentry_options_set_release depotlauncher@1.1.65",
        "sentry_options_set_environment release",
        "sentry_init 0",
        "sentry_value_new_object",
        "sentry_value_new_string " + QString::fromUtf8(machineId),
        "sentry_value_set_by_key id",
        "sentry_set_user",
        "sentry_value_new_breadcrumb default Sentry User ID: " + QString::fromUtf8(machineId),
        "sentry_add_breadcrumb",
        "sentry_value_new_message_event 0 custom It works!",
        "sentry_capture_event",
        "sentry_flush 5000 0",
        "sentry_value_new_breadcrumb default Sentry test event delivered: true",
        "sentry_add_breadcrumb",
        "sentry_close",
    };
    QCOMPARE(run.calls, expected);
    // The launcher has to make the folder itself, as the home was empty before the run.
    QVERIFY(QFileInfo(database).isDir());
    // The banner came before the client started: no breadcrumb for it.
    QVERIFY(run.log.contains(" \"Orlumo Depot Installer\"  starts at  \"" +
                             run.log.value(2).section('"', 3, 3) + "\" "));
    QCOMPARE(run.log.last(), QString("Sentry test event delivered: true"));
}

// Inside an application bundle the client is looked up in Contents/Frameworks, and its
// handler beside the launcher's executable in Contents/MacOS.
void LauncherEntryTest::clientInBundleFrameworks()
{
    QTemporaryDir root;
    const Run run = runLauncher(root.path(), {"--sentry-test"}, CrashClient::InBundle);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // runLauncher leaves LD_LIBRARY_PATH unset in this mode, so a recorded call also shows that
    // the library was found through the bundle.
    QVERIFY(run.calls.contains("sentry_options_set_handler_path " + root.path() +
                               "/Orlumo Depot Launcher.app/Contents/MacOS/crashpad_handler"));
    QCOMPARE(run.log.last(), QString("Sentry test event delivered: true"));
}

void LauncherEntryTest::testEventFollowsFlush_data()
{
    QTest::addColumn<QString>("flushResult");
    QTest::addColumn<int>("exitCode");
    // A flush result of 0 means that everything was sent. Any delivery claim rests on it: with 1
    // the launcher reports "false" and exits with 1.
    QTest::newRow("flushed") << "0" << 0;
    QTest::newRow("not flushed") << "1" << 1;
}

void LauncherEntryTest::testEventFollowsFlush()
{
    QFETCH(QString, flushResult);
    QFETCH(int, exitCode);
    QTemporaryDir root;
    // The event option comes first here, the reverse of the order in options_data, and again no
    // crash may follow.
    const Run run =
        runLauncher(root.path(), {"--sentry-test", "--sentry-test-crash"}, CrashClient::Present,
                    {"ORLUMO_CRASH_STANDIN_FLUSH=" + flushResult});
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.log.last(),
             QString("Sentry test event delivered: %1").arg(exitCode == 0 ? "true" : "false"));
    // The client is closed once in both rows, so a failed flush must not skip the closing.
    QCOMPARE(callsStartingWith(run.calls, "sentry_close").size(), 1);
}

void LauncherEntryTest::clientThatFailsToStart()
{
    QTemporaryDir root;
    const Run run = runLauncher(root.path(), {"--sentry-test"}, CrashClient::Present,
                                {"ORLUMO_CRASH_STANDIN_INIT=3"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    // Nothing may be called after a failed start: no user, no event, no flush and no closing.
    QCOMPARE(run.calls.last(), QString("sentry_init 3"));
    QVERIFY(callsStartingWith(run.calls, "sentry_value_new_breadcrumb").isEmpty());
    QVERIFY(callsStartingWith(run.calls, "sentry_close").isEmpty());
    // The user id is not logged either, as it belongs to a client that runs.
    QCOMPARE(callsStartingWith(run.log, "Sentry User ID:").size(), 0);
    QCOMPARE(run.log.last(), QString("Sentry test event delivered: false"));
}

// Crash reporting off means off: a build without a project address neither loads the client
// library nor makes its report folder, even where the library could be found.
void LauncherEntryTest::withoutAProjectTheClientIsNeverLoaded()
{
    QTemporaryDir root;
    const Run run = runLauncher(root.path(), {"--sentry-test"}, CrashClient::LibraryOnly);
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    // The call log was set for this run, so an empty list shows that the library was not used, not
    // merely that nothing was recorded.
    QCOMPARE(run.calls, QStringList());
    QVERIFY(!QFileInfo::exists(crashReportFolder(run.home)));
    QCOMPARE(run.log.last(), QString("Sentry test event delivered: false"));
}

void LauncherEntryTest::forcedCrashIsRecorded()
{
    QTemporaryDir root;
    const Run run = runLauncher(root.path(), {"--sentry-test-crash"}, CrashClient::Present);
    QVERIFY(run.finished);
    // The process must die from the signal itself; a launcher that caught it and exited would give
    // NormalExit.
    QCOMPARE(run.exitStatus, QProcess::CrashExit);
    // On Unix QProcess gives the number of the signal as the exit code of a crashed process.
    QCOMPARE(run.exitCode, SIGSEGV);
    // Logged before the write, since nothing can be logged after it.
    QCOMPARE(run.log.last(), QString("Sentry: forcing a null-pointer write to test crash capture"));
    // The report lies in the folder passed as the database path, so it shows that the crash
    // reached the client.
    QCOMPARE(TestUtil::readFile(crashReportFolder(run.home) + "/crash-report.txt"),
             QByteArray("fatal signal\n"));
    // The breadcrumb is the last thing recorded. There is no sentry_close, because the crash cuts
    // off the normal end.
    QCOMPARE(run.calls.mid(run.calls.size() - 2),
             QStringList({"sentry_value_new_breadcrumb default Sentry: forcing a null-pointer "
                          "write to test crash capture",
                          "sentry_add_breadcrumb"}));
}

// Each row spoils the place of the log in another way. The launcher must still deliver its event
// and exit with 0.
void LauncherEntryTest::unusableHomeStillStarts_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("HOME is a file") << "home-file";
    QTest::newRow("log path is a folder") << "log-folder";
    QTest::newRow("log above 10 MiB without a line feed") << "huge-log";
}

void LauncherEntryTest::unusableHomeStillStarts()
{
    QFETCH(QString, obstacle);
    QTemporaryDir root;
    QStringList environment;
    const QString logFolder = root.path() + "/home/Library/Logs/Orlumo/Orlumo Depot Installer";
    if (obstacle == "home-file") {
        QVERIFY(TestUtil::writeFile(root.path() + "/plain-file", "x"));
        // No folder can be made below a plain file, so neither the log nor the report folder has a
        // place. The replaced HOME also means that run.log says nothing in this row.
        environment << "HOME=" + root.path() + "/plain-file";
    } else if (obstacle == "log-folder") {
        // A folder with the log's name keeps the log from being opened as a file.
        QVERIFY(QDir().mkpath(logFolder + "/install_log.txt"));
    } else {
        // 11 << 20 is 11,534,336 bytes, above the 10,485,760 of 10 MiB, and all of it is one line
        // without an end.
        QVERIFY(TestUtil::writeFile(logFolder + "/install_log.txt", QByteArray(11 << 20, 'q')));
    }
    const Run run = runLauncher(root.path(), {"--sentry-test"}, CrashClient::Present, environment);
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    // Only this row leaves a log file that can be read back.
    if (obstacle == "huge-log") {
        // Nothing of the old text may stay: the first line is empty, and the file shrinks from 11
        // MiB to below 4096 bytes with the new run's lines in it.
        QCOMPARE(run.log.value(0), QString());
        QCOMPARE(run.log.last(), QString("Sentry test event delivered: true"));
        QVERIFY(QFileInfo(logFolder + "/install_log.txt").size() < 4096);
    }
}

void LauncherEntryTest::homeUnset()
{
    // Without HOME the launcher falls back to the account's home; run as an account whose home
    // does not exist, so nothing of this machine is touched.
    if (geteuid() != 0)
        QSKIP("needs root to run the launcher as another account");
    const passwd *nobody = getpwnam("nobody");
    if (!nobody)
        QSKIP("no account 'nobody'");
    // Copied out because getpwnam returns a record in static storage that a later call may
    // overwrite.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("HOME");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QDir::tempPath());
    process.setProcessEnvironment(env);
    // Runs in the child between fork and exec. The group must change first, since after setuid the
    // process no longer has the right to do it. _exit leaves out the exit handlers copied from the
    // test process, and 99 cannot be mistaken for a status of the launcher's own.
    process.setChildProcessModifier([uid, gid] {
        if (setgid(gid) != 0 || setuid(uid) != 0)
            _exit(99);
    });
    process.start(TestUtil::launcherPath(), {"--sentry-test"});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 1 is the status of an undelivered event in a build without a project. It shows that the
    // change of account worked, which would otherwise give 99, and that the launcher ran to its
    // normal end.
    QCOMPARE(process.exitCode(), 1);
}

// A second launcher started while one runs logs one line and exits 0, leaving the download
// folder as it is; once the first is killed, its lock keeps nobody out.
void LauncherEntryTest::oneRunAtATime()
{
    QTemporaryDir root;
    const QString home = root.path() + "/home";
    const QString downloads = home + "/.local/share/Orlumo/Orlumo Depot Launcher/Depot";
    QVERIFY(QDir().mkpath(downloads));
    // An earlier run's partial file of a version the catalogue has left.
    QVERIFY(TestUtil::writeFile(downloads + "/Orlumo-Depot-2.0.0.zip", "part"));
    // The record gives a length of 9 while the file holds the 4 bytes of "part", so the pair looks
    // like a download that was cut short.
    QVERIFY(TestUtil::writeFile(downloads + "/Orlumo-Depot-2.0.0.zip.resume",
                                R"({"url":"https://h/Orlumo-Depot-2.0.0.zip","validator":"\"v\"",)"
                                R"("length":9})"
                                "\n"));
    // Started by hand, because runLauncher stops a launcher that opens its window before it
    // returns, and this one has to keep running.
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", root.path());
    first.setProcessEnvironment(env);
    first.start(TestUtil::launcherPath(), {"-first"});
    QVERIFY(first.waitForStarted());
    const QString logPath = home + "/Library/Logs/Orlumo/Orlumo Depot Installer/install_log.txt";
    // The second launcher may start only when the first is known to be up; started sooner, it
    // could be the one that goes ahead.
    QVERIFY(QTest::qWaitFor(
        [&] { return TestUtil::readFile(logPath).contains("argument:  \"-first\""); }, 20000));

    // The same root gives both launchers the same home and the same log file, so second.log also
    // holds the lines of the first.
    const Run second = runLauncher(root.path(), {"-second"}, CrashClient::Absent);
    QVERIFY(second.finished);
    QCOMPARE(second.exitCode, 0);
    // Exactly one line, found by filtering because of the shared log. The pid in it must be that
    // of the first process.
    QCOMPARE(second.log.filter("Another Orlumo Depot Launcher").size(), 1);
    QCOMPARE(second.log.filter("Another Orlumo Depot Launcher").first(),
             QString("Another Orlumo Depot Launcher is running (pid %1 ), leaving the installation "
                     "to it")
                 .arg(first.processId()));
    // The second launcher has to end before it builds a window.
    QVERIFY(!second.log.contains("argument:  \"-second\""));
    QCOMPARE(TestUtil::readFile(downloads + "/Orlumo-Depot-2.0.0.zip"), QByteArray("part"));
    QVERIFY(QFileInfo::exists(downloads + "/Orlumo-Depot-2.0.0.zip.resume"));
    QCOMPARE(first.state(), QProcess::Running);

    // A killed process cannot tidy up after itself, so whatever marks a running launcher must lose
    // its effect with the process.
    first.kill();
    QVERIFY(first.waitForFinished());
    // The logged argument proves that the window opened; runLauncher then stops this launcher, so
    // its exit status is not checked.
    const Run third = runLauncher(root.path(), {"-third"}, CrashClient::Absent);
    QVERIFY(third.log.contains("argument:  \"-third\""));
}

ORLUMO_TEST_CLASS(LauncherEntryTest)

#include "tst_launcherentry.moc"
