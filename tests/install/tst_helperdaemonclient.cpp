/*
 * Runs HelperDaemonClient through one uninstall task at a time, mostly against a ScriptedDaemon
 * that answers with a task id and then a list of statuses. Three records are compared with what
 * the task should leave: the signals the client emitted, the request targets the daemon saw, and
 * the lines added to the install log. Most tests go through runTask(), which gathers the signals;
 * the query tests build a client themselves because they look at the first request alone. The log
 * file, USER and HOME are shared by the whole run, so tests count the log's lines before they
 * start and put back the environment they change.
 */
#include "foreignlistener.h"
#include "scripteddaemon.h"
#include "servers/testproxyserver.h"
#include "testmain.h"
#include "testutil.h"

#include "install/helperdaemonclient.h"
#include "net/proxysettings.h"
#include "platform/socketpeer.h"
#include "support/installlog.h"
#include "support/supportlink.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

// Signals are counted and collected instead of kept as flags, so a repeated one shows: a second
// installerFinished makes the list two long and fails the comparison with a list of one.
struct Outcome
{
    int started = 0;
    int cancelled = 0;
    QList<QPair<bool, QString>> finished;
};

// Runs one uninstall task against the daemon at baseUrl until it ends (or 10 s pass).
Outcome runTask(const QString &baseUrl, const QString &productId = "com.wrenfold.pkg.Quieter",
                std::optional<qint64> daemonUserId = std::nullopt,
                int taskDeadlineMs = HelperDaemonClient::defaultTaskDeadlineMs)
{
    // Declared before the client, so it is destroyed after it: the lambdas below hold it by
    // reference and must not outlive it.
    Outcome outcome;
    HelperDaemonClient client(QStringLiteral("Wrenfold"), nullptr, baseUrl);
    // Without an id the client's own default stands; the tests on who owns the port are the ones
    // that pass one.
    if (daemonUserId)
        client.setDaemonUserId(*daemonUserId);
    client.setTaskDeadline(taskDeadlineMs);
    QObject::connect(&client, &HelperDaemonClient::installerStarted, [&] { ++outcome.started; });
    QObject::connect(&client, &HelperDaemonClient::installationCancelled,
                     [&] { ++outcome.cancelled; });
    QObject::connect(&client, &HelperDaemonClient::installerFinished,
                     [&](bool result, const QString &error) {
                         outcome.finished.append({result, error});
                     });
    // The signals are connected before this call, so an end reported during it is caught too. The
    // wait stops at a finish or a cancellation, not at a start. Its result is dropped on purpose:
    // after a time-out finished is empty and cancelled is 0, which the caller's comparisons
    // reject.
    client.launchUninstallerProxy(productId, QString(), QString(), QString());
    (void)QTest::qWaitFor([&] { return !outcome.finished.isEmpty() || outcome.cancelled > 0; },
                          10000);
    QTest::qWait(700); // nothing may follow the end: no further poll, no second signal
    return outcome;
}

// Captured before any test changes HOME.
QString g_logPath;

// Messages from index count on. A test takes logSince(0).size() before its run and passes it back,
// which leaves out the lines of earlier tests. Index 0 is then the "Uninstalling" line, so many
// tests look at value(1) or mid(1). value() gives an empty string for a line that is not there, so
// a short log fails the comparison and does not read out of range.
QStringList logSince(int count)
{
    return TestUtil::logMessages(g_logPath).mid(count);
}

} // namespace

class HelperDaemonClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the tests. The log must be set up before its path is asked for. USER gets
    // a fixed value so that requests do not depend on the account running the tests;
    // uninstallQuery() puts the same value back after its rows.
    void initTestCase()
    {
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        g_logPath = TestUtil::installLogPath();
        qputenv("USER", "maria");
    }

    // The process on the daemon's port must run as the daemon's user (root in production):
    // one of another user is sent nothing and the removal fails as if no daemon ran.
    void daemonOfAnotherUserIsNotBelieved()
    {
        ScriptedDaemon daemon("4f1c-task", {"Success"});
        const int before = logSince(0).size();
        // An id that is surely not this process's own: 1 when the tests run as root, otherwise 0.
        // Run as uid 501, the log line must say uid 501, not 0.
        const qint64 otherUser = platform::currentUserId() == 0 ? 1 : 0;
        const Outcome outcome = runTask(daemon.baseUrl(), "com.wrenfold.pkg.Quieter", otherUser);
        QCOMPARE(outcome.finished, (QList<QPair<bool, QString>>{{false, unexpectedErrorText()}}));
        // An empty list shows that the owner is checked before the removal request goes out, not
        // after its answer.
        QCOMPARE(daemon.targets, QList<QByteArray>());
        QCOMPARE(logSince(before).value(1),
                 QString("The helper daemon's port is served by a process of uid  %1 , not  %2 , "
                         "taking the daemon as not running")
                     .arg(platform::currentUserId())
                     .arg(otherUser));
        // The daemon's own user is believed.
        QCOMPARE(runTask(daemon.baseUrl(), "com.wrenfold.pkg.Quieter", platform::currentUserId())
                     .finished,
                 (QList<QPair<bool, QString>>{{true, QString()}}));
    }

    // Another user's program that takes the port on every address ("[::]", dual-stack, so
    // it is reached by connections to 127.0.0.1 as well) is sent nothing.
    void listenerOfAnotherUserOnEveryAddressIsNotBelieved()
    {
        if (const QString reason = ForeignListener::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        ForeignListener listener;
        QString error;
        // Port 0 lets the system choose a free port, which listener.port() then gives for the URL.
        QVERIFY2(listener.start("::", 0, error), qPrintable(error));
        const int before = logSince(0).size();
        const Outcome outcome = runTask(QString("http://127.0.0.1:%1").arg(listener.port()),
                                        "com.wrenfold.pkg.Quieter", platform::currentUserId());
        QCOMPARE(outcome.finished, (QList<QPair<bool, QString>>{{false, unexpectedErrorText()}}));
        // Not even a connection is opened: the owner of the port is found without talking to it.
        QCOMPARE(listener.connections(), 0);
        const QStringList lines = logSince(before);
        QVERIFY2(
            lines.value(1).startsWith("The helper daemon's port is served by a process of uid "),
            qPrintable(lines.join('\n')));
        // The line names the owner found first and the expected one after "not". With the tests at
        // uid 501, " 501 , not" would mean that the listener was taken for this user's own
        // process, so that text must be absent although 501 does appear later in the line.
        QVERIFY2(!lines.value(1).contains(QString(" %1 , not").arg(platform::currentUserId())),
                 qPrintable(lines.value(1)));
    }

    // The owner is asked before every request: a daemon gone between the removal request and
    // a status request leaves that one unsent, with the lines of a daemon not running.
    void daemonGoneBeforeAStatusRequest()
    {
        ScriptedDaemon daemon("tid", {"Success"});
        daemon.closeAfterUninstall = true;
        const int before = logSince(0).size();
        const Outcome outcome = runTask(daemon.baseUrl());
        QCOMPARE(outcome.finished, (QList<QPair<bool, QString>>{{false, unexpectedErrorText()}}));
        // The removal request alone. The script holds a "Success", so a status request that still
        // got through would have ended the task with a true result.
        QCOMPARE(daemon.targets.size(), 1);
        QCOMPARE(logSince(before).mid(1),
                 (QStringList{"check_status request failed  \"Nothing listens on the helper "
                              "daemon's port\"",
                              "checkTaskStatus, Most likely daemon helper is not running, try to "
                              "restart"}));
    }

    // A proxy in the system's settings never stands between the launcher and the daemon on the
    // loopback interface: it could answer in the daemon's name. The proxy sees no request.
    void proxySettingLeavesTheDaemonDirect()
    {
        TestProxyServer proxy;
        QString error;
        QVERIFY2(proxy.start(error), qPrintable(error));
        ScriptedDaemon daemon("4f1c-task", {"Running", "Success"});
        ProxySettings::useSystemSettings();
        qputenv("http_proxy", proxy.url().toLatin1());
        qputenv("https_proxy", proxy.url().toLatin1());
        const Outcome outcome = runTask(daemon.baseUrl());
        // Unset before the comparisons: a failing QCOMPARE returns from the test at once and would
        // leave the proxy set for the tests after it.
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
        QCOMPARE(outcome.finished, (QList<QPair<bool, QString>>{{true, QString()}}));
        // One removal request and two status requests, the full exchange, so the daemon was
        // reached directly from start to end.
        QCOMPARE(daemon.targets.size(), 3);
        QCOMPARE(proxy.requestLines(), QList<QByteArray>());
    }

    // The script has two "Running" answers in a row, yet the start may be signalled and logged
    // once only. "Pending" signals nothing.
    void pollsUntilSuccessWithOneStart()
    {
        ScriptedDaemon daemon("4f1c-task", {"Pending", "Pending", "Running", "Running", "Success"});
        const int before = logSince(0).size();
        const Outcome outcome = runTask(daemon.baseUrl());

        QCOMPARE(outcome.started, 1);
        QCOMPARE(outcome.cancelled, 0);
        QCOMPARE(outcome.finished, (QList<QPair<bool, QString>>{{true, QString()}}));
        // One removal request and five status requests, one for each scripted answer; a poll after
        // "Success" would make it seven.
        QCOMPARE(daemon.targets.size(), 6);
        QCOMPARE(daemon.statusTimes.size(), 5);
        // Starts at 1 because a gap needs an earlier poll. Only a lower limit is checked, since a
        // busy machine can stretch a gap but must not shorten it.
        for (int i = 1; i < daemon.statusTimes.size(); ++i)
            QVERIFY2(
                daemon.statusTimes[i] - daemon.statusTimes[i - 1] >= 490,
                qPrintable(QString::number(daemon.statusTimes[i] - daemon.statusTimes[i - 1])));
        QCOMPARE(daemon.targets.value(1), QByteArray("/check_status?uuid=4f1c-task"));
        // The whole list is compared, so an extra line fails as well. The doubled spaces belong to
        // the logged text: "task finished" has two before the name, "task started" has one.
        QCOMPARE(logSince(before), (QStringList{
                                       "Uninstalling  \"com.wrenfold.pkg.Quieter\"",
                                       "task started \"Wrenfold\"",
                                       "task finished  \"Wrenfold\"",
                                   }));
    }

    // Each row is the only status the daemon gives, so the task has to end at its first poll.
    void endStates_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logLine");

        // An aborted task counts as a good end: the result is true and the error text empty, and
        // only the log tells it from a success.
        QTest::newRow("Aborted") << QByteArray("Aborted") << false << true << QString()
                                 << "task aborted  \"Wrenfold\"";
        // Statuses are matched with their case: "success" is not "Success" and is reported as a
        // failure that carries the daemon's own word.
        QTest::newRow("success in lower case")
            << QByteArray("success") << false << false << "Uninstallation failed.<br>success"
            << "Uninstallation  failed,  \"success\" ,  \"tid\"";
        QTest::newRow("exit_code") << QByteArray("exit_code:3") << false << false
                                   << "Uninstallation failed.<br>exit_code:3"
                                   << "Uninstallation  failed,  \"exit_code:3\" ,  \"tid\"";
        QTest::newRow("timeout") << QByteArray("timeout") << false << false
                                 << "Uninstallation failed.<br>timeout"
                                 << "Uninstallation  failed,  \"timeout\" ,  \"tid\"";
        // The status must come through with its %1 intact. If it were filled into a text that then
        // went through another arg(), the marker would be replaced, for example by the task id
        // "tid" that follows it in the log line.
        QTest::newRow("reason holding a place marker")
            << QByteArray("exit_code:%1") << false << false
            << "Uninstallation failed.<br>exit_code:%1"
            << "Uninstallation  failed,  \"exit_code:%1\" ,  \"tid\"";
        // This answer has its own message and log line and does not take the "Uninstallation
        // failed." form of the other failures.
        QTest::newRow("UUID is invalid")
            << QByteArray("UUID is invalid") << false << false
            << "Unexpected error, UUID is invalid"
            << "Unexpected return value from the daemon,  \"UUID is invalid\" ,  \"tid\"";
        // A cancellation is told by its own signal; endStates() does not use this row's result and
        // error.
        QTest::newRow("cancelled") << QByteArray("cancelled") << true << false << QString()
                                   << "task cancelled by the user  \"Wrenfold\"";
    }

    void endStates()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, cancelled);
        QFETCH(bool, result);
        QFETCH(QString, error);
        QFETCH(QString, logLine);

        ScriptedDaemon daemon("tid", {status});
        const int before = logSince(0).size();
        const Outcome outcome = runTask(daemon.baseUrl());

        // A task that is never seen "Running" ends without a start signal, whichever way it ends.
        QCOMPARE(outcome.started, 0);
        QCOMPARE(outcome.cancelled, cancelled ? 1 : 0);
        if (cancelled)
            QVERIFY(outcome.finished.isEmpty());
        else
            QCOMPARE(outcome.finished, (QList<QPair<bool, QString>>{{result, error}}));
        // runTask() keeps waiting for a while after the end, so a poll that wrongly followed would
        // be counted here.
        QCOMPARE(daemon.statusTimes.size(), 1);
        QCOMPARE(logSince(before).value(1), logLine);
    }

    // The task id is the daemon's to shape: it goes back byte for byte, percent-encoded (its
    // line end too), whatever characters it holds.
    void taskIdGoesBackAsItCame_data()
    {
        QTest::addColumn<QByteArray>("taskId");
        QTest::addColumn<QByteArray>("statusTarget");
        QTest::newRow("braced") << QByteArray("{6f1c0e2a-9b3d-4c5e-8f70-1a2b3c4d5e6f}")
                                << QByteArray("/check_status?uuid=%7B6f1c0e2a-9b3d-4c5e-8f70-"
                                              "1a2b3c4d5e6f%7D");
        // Line ends are part of the id and must not be trimmed: "7d2e-41" and "7d2e-41\n" are
        // different ids to the daemon.
        QTest::newRow("trailing line feed")
            << QByteArray("7d2e-41\n") << QByteArray("/check_status?uuid=7d2e-41%0A");
        QTest::newRow("trailing CR LF")
            << QByteArray("7d2e-41\r\n") << QByteArray("/check_status?uuid=7d2e-41%0D%0A");
        // Sent raw, "&" would begin a second uuid parameter, "#" would cut the query short, and
        // "+" or "%" could be decoded to something else.
        QTest::newRow("query characters")
            << QByteArray("x&uuid=other#f+ %")
            << QByteArray("/check_status?uuid=x%26uuid%3Dother%23f%2B%20%25");
        // A raw line feed would end the request line and turn the rest of the id into a header.
        QTest::newRow("line feed inside, a header after it")
            << QByteArray("a\nHost: b") << QByteArray("/check_status?uuid=a%0AHost%3A%20b");
        // These two bytes are not valid UTF-8, so an id decoded to a QString and encoded again
        // would come out changed.
        QTest::newRow("not UTF-8")
            << QByteArray("\xff\xfe") << QByteArray("/check_status?uuid=%FF%FE");
        // The longest id that is accepted; unusableTaskId_data() has the first length that is
        // refused, 2049.
        QTest::newRow("2048 bytes")
            << QByteArray(2048, 'a') << "/check_status?uuid=" + QByteArray(2048, 'a');
    }

    void taskIdGoesBackAsItCame()
    {
        QFETCH(QByteArray, taskId);
        QFETCH(QByteArray, statusTarget);
        // "Pending" comes first so that the id is sent twice, which shows that it is kept
        // unchanged from one poll to the next.
        ScriptedDaemon daemon(taskId, {"Pending", "Success"});
        const Outcome outcome = runTask(daemon.baseUrl());
        QCOMPARE(outcome.finished, (QList<QPair<bool, QString>>{{true, QString()}}));
        QCOMPARE(daemon.targets.size(), 3);
        QCOMPARE(daemon.targets.value(1), statusTarget);
        QCOMPARE(daemon.targets.value(2), statusTarget);
    }

    // An id that cannot name a task fails that removal without a status request.
    void unusableTaskId_data()
    {
        QTest::addColumn<QByteArray>("taskId");
        QTest::addColumn<QString>("logLine");
        // Where the other log lines name the task id, these give its length. The refused id itself
        // is logged up to its first 64 bytes: of the 2049 bytes, 64 appear.
        QTest::newRow("empty") << QByteArray()
                               << "Unexpected return value from the daemon,  \"\" ,  \"a task "
                                  "id of 0 bytes\"";
        QTest::newRow("2049 bytes") << QByteArray(2049, 'a')
                                    << "Unexpected return value from the daemon,  \"" +
                                           QString(64, 'a') + "\" ,  \"a task id of 2049 bytes\"";
    }

    void unusableTaskId()
    {
        QFETCH(QByteArray, taskId);
        QFETCH(QString, logLine);
        ScriptedDaemon daemon(taskId, {"Success"});
        const int before = logSince(0).size();
        const Outcome outcome = runTask(daemon.baseUrl());
        QCOMPARE(outcome.finished, (QList<QPair<bool, QString>>{{false, unexpectedErrorText()}}));
        // Only the removal request was sent. The daemon would have answered a status request with
        // "Success", so asking anyway would also show as a true result.
        QCOMPARE(daemon.targets.size(), 1);
        QCOMPARE(logSince(before).mid(1), QStringList{logLine});
    }

    // An answer past the cap (announced or not) ends the task, without reading it.
    void untrustedAnswers_data()
    {
        // A streamed count of 0 leaves taskId as the answer to the removal request, as in the last
        // row. The 4096-byte cap on an answer is apart from the 2048-byte limit on an id: 2049
        // bytes are read and refused as an id, while 300 MiB are refused as an answer.
        QTest::addColumn<QByteArray>("taskId");
        QTest::addColumn<qint64>("streamed");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QList<QByteArray>>("statuses");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("300 MiB task id, announced")
            << QByteArray() << qint64(300) * 1024 * 1024 << true << QList<QByteArray>{"Success"}
            << "The helper daemon's answer to uninstall is longer than 4096 bytes";
        // With no length announced, the excess shows only by counting the bytes as they arrive.
        QTest::newRow("300 MiB task id, no length")
            << QByteArray() << qint64(300) * 1024 * 1024 << false << QList<QByteArray>{"Success"}
            << "The helper daemon's answer to uninstall is longer than 4096 bytes";
        // "Pending" comes first, so the cap is met on a later poll; 5000 bytes are past the 4096
        // allowed.
        QTest::newRow("status past the cap")
            << QByteArray("tid") << qint64(0) << true
            << QList<QByteArray>{"Pending", QByteArray(5000, 'S')}
            << "The helper daemon's answer to check_status is longer than 4096 bytes";
    }

    void untrustedAnswers()
    {
        QFETCH(QByteArray, taskId);
        QFETCH(qint64, streamed);
        QFETCH(bool, announced);
        QFETCH(QList<QByteArray>, statuses);
        QFETCH(QString, logLine);
        ScriptedDaemon daemon(taskId, statuses);
        daemon.streamedTaskIdBytes = streamed;
        daemon.announceStreamedLength = announced;
        const int before = logSince(0).size();
        const Outcome outcome = runTask(daemon.baseUrl());
        QCOMPARE(outcome.finished,
                 (QList<QPair<bool, QString>>{{false, "Unexpected error.<br>" + supportLink()}}));
        QCOMPARE(logSince(before).value(1), logLine);
        // In the streamed rows a status request would carry part of the oversized answer as its
        // uuid and fail this check. std::as_const keeps the loop from detaching the shared list.
        for (const QByteArray &target : std::as_const(daemon.targets))
            QVERIFY(target.startsWith("/uninstall?") || target == "/check_status?uuid=tid");
    }

    // A task that stays Pending ends at its deadline as a daemon time-out would.
    void endlessPendingEndsAtTheDeadline()
    {
        ScriptedDaemon daemon("tid", {"Pending"});
        const int before = logSince(0).size();
        // The 2000 ms deadline lies well inside the 10 s that runTask() waits, so it is the client
        // that ends the task and not the test's own wait.
        const Outcome outcome =
            runTask(daemon.baseUrl(), "com.wrenfold.pkg.Quieter", std::nullopt, 2000);
        QCOMPARE(outcome.finished,
                 (QList<QPair<bool, QString>>{{false, "Uninstallation failed.<br>timeout"}}));
        const QStringList lines = logSince(before);
        // Only the beginning is compared, because the time that follows differs from run to run.
        QVERIFY2(lines.value(1).startsWith("task deadline passed  \"Wrenfold\" , after  "),
                 qPrintable(lines.value(1)));
        // The same line as for a "timeout" sent by the daemon in endStates_data(); the deadline
        // line before it is what tells the two apart.
        QCOMPARE(lines.value(2), "Uninstallation  failed,  \"timeout\" ,  \"tid\"");
        // A range, as the count depends on timing. At least two polls show that "Pending" keeps
        // the task going; with gaps of 490 ms or more, four gaps already take 1960 of the 2000 ms.
        QVERIFY(daemon.statusTimes.size() >= 2 && daemon.statusTimes.size() <= 4);
    }

    void daemonNotListening()
    {
        const QString closedUrl = ScriptedDaemon::closedBaseUrl();
        const int before = logSince(0).size();
        const Outcome outcome = runTask(closedUrl);
        QCOMPARE(outcome.finished,
                 (QList<QPair<bool, QString>>{{false, "Unexpected error.<br>" + supportLink()}}));
        // The last line names launchUninstallerProxy, while a failure during polling names
        // checkTaskStatus, so the log tells which step found no daemon.
        QCOMPARE(logSince(before), (QStringList{
                                       "Uninstalling  \"com.wrenfold.pkg.Quieter\"",
                                       "uninstall request failed  \"Nothing listens on the "
                                       "helper daemon's port\"",
                                       "launchUninstallerProxy, Most likely daemon helper is not "
                                       "running, trying to restart",
                                   }));
    }

    // Unlike daemonGoneBeforeAStatusRequest(), the failure comes from a status request that was
    // made, so the reason in the log is left open and only the start of that line is compared.
    void daemonHangsUpDuringPolling()
    {
        ScriptedDaemon daemon("tid", {"Pending"});
        daemon.hangUpOnStatus = true;
        const int before = logSince(0).size();
        const Outcome outcome = runTask(daemon.baseUrl());
        QCOMPARE(outcome.finished,
                 (QList<QPair<bool, QString>>{{false, "Unexpected error.<br>" + supportLink()}}));
        const QStringList lines = logSince(before);
        // Three lines in total: the removal, the failed request and its explanation. A retry after
        // the failure would add more.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.value(1).startsWith("check_status request failed  \""),
                 qPrintable(lines.value(1)));
        QCOMPARE(lines.value(2),
                 "checkTaskStatus, Most likely daemon helper is not running, try to restart");
    }

    void uninstallQuery_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QByteArray>("query");

        QTest::newRow("ordinary values")
            << "maria"
            << "/Users/maria"
            << QByteArray("/uninstall?productid=com.wrenfold.pkg.Quieter&username=maria"
                          "&homefolder=/Users/maria&sessionid=0&installertype=&keypathcode="
                          "&productinfopath=");
        // An encoded "&" keeps "sessionid=9" inside the home folder and so leaves sessionid=0 the
        // only such parameter. "%41" becomes "%2541", so decoding gives "%41" again and not "A".
        // In the home folder "/" and "=" stay as they are, unlike in the caller's values below.
        QTest::newRow("ampersand, hash, plus, percent and space")
            << "a&b#c+d%41 e"
            << "/Users/x&sessionid=9#"
            << QByteArray("/uninstall?productid=com.wrenfold.pkg.Quieter"
                          "&username=a%26b%23c%2Bd%2541%20e&homefolder=/Users/x%26sessionid=9%23"
                          "&sessionid=0&installertype=&keypathcode=&productinfopath=");
        // Unset variables still send their keys, with empty values, so the query keeps its shape.
        QTest::newRow("unset") << QString() << QString()
                               << QByteArray("/uninstall?productid=com.wrenfold.pkg.Quieter"
                                             "&username=&homefolder=&sessionid=0&installertype="
                                             "&keypathcode=&productinfopath=");
    }

    void uninstallQuery()
    {
        QFETCH(QString, user);
        QFETCH(QString, home);
        QFETCH(QByteArray, query);
        const QByteArray savedHome = qgetenv("HOME");
        // A null QString stands for a variable that is not set, as distinct from one set to an
        // empty text.
        user.isNull() ? qunsetenv("USER") : qputenv("USER", user.toUtf8());
        home.isNull() ? qunsetenv("HOME") : qputenv("HOME", home.toUtf8());
        ScriptedDaemon daemon("tid", {"Success"});
        HelperDaemonClient client(QStringLiteral("Wrenfold"), nullptr, daemon.baseUrl());
        client.launchUninstallerProxy("com.wrenfold.pkg.Quieter", QString(), QString(), QString());
        // Waits for the request to arrive before the environment is put back, since the client has
        // to build its query from the row's values.
        QTRY_COMPARE(daemon.targets.size(), 1);
        qputenv("HOME", savedHome);
        qputenv("USER", "maria");
        // Compared after the environment is restored, so a mismatch here does not carry the row's
        // values into later tests.
        QCOMPARE(daemon.targets.value(0), query);
    }

    // The four values given by the caller are encoded more strictly than the home folder: "/" and
    // "=" are escaped too, so "com.x&sessionid=9/a b" becomes "com.x%26sessionid%3D9%2Fa%20b". Of
    // "~/-._%" only the slash and the percent sign change, giving "~%2F-._%25".
    void callerValuesAreStrictlyEncoded()
    {
        ScriptedDaemon daemon("tid", {"Success"});
        HelperDaemonClient client(QStringLiteral("Wrenfold"), nullptr, daemon.baseUrl());
        client.launchUninstallerProxy("com.x&sessionid=9/a b", "pkg type", "Contents/a&b",
                                      "~/-._%");
        QTRY_COMPARE(daemon.targets.size(), 1);
        // The start and the end are compared separately because the home folder between them
        // depends on the machine.
        QVERIFY2(daemon.targets.value(0).startsWith(
                     "/uninstall?productid=com.x%26sessionid%3D9%2Fa%20b&username="),
                 daemon.targets.value(0).constData());
        QVERIFY2(daemon.targets.value(0).endsWith(
                     "&installertype=pkg%20type&keypathcode=Contents%2Fa%26b"
                     "&productinfopath=~%2F-._%25"),
                 daemon.targets.value(0).constData());
    }
};

ORLUMO_TEST_CLASS(HelperDaemonClientTest)
#include "tst_helperdaemonclient.moc"
