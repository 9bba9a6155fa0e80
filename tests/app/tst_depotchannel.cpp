/*
 * Runs ensureDepotClosed() against a command channel served by a copy of the fake Depot app, by
 * the test process itself or by nobody. A test starts the peer, queues the clicks for the message
 * boxes, calls the function, then compares its return value, the logged lines and the boxes shown.
 * True means the install may go ahead, false that it must stop. The channel has one fixed name, so
 * init() and cleanup() remove its socket and the tests cannot overlap. channelLines() takes the
 * volatile numbers out of the log, so that whole lines can be compared.
 */
#include "app/depotchannel.h"
#include "app/installerwindowform.h"
#include "fakedepotapp/fakedepotprocess.h"
#include "messageboxanswerer.h"
#include "platform/socketpeer.h"
#include "platformdoubles.h"
#include "support/installlog.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLocalServer>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

// Lets a button be a column of the test data, which is stored in QVariants.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// The name the tests listen on and remove. It has to be the launcher's own constant, or the
// launcher would look for a different socket than the one prepared here.
const QString channelName = QString::fromLatin1(DepotChannel::commandChannelName);

// The installer window's widgets with the window's CANCEL behaviour, without its catalogue
// worker.
struct Window
{
    QMainWindow window;
    InstallerWindowForm form;
    Window()
    {
        form.setupForm(&window);
        // CANCEL does nothing but close the window, so a test that clicks it checks that
        // ensureDepotClosed() notices the closed window by itself.
        QObject::connect(form.buttonCancel, &QPushButton::clicked, &window, &QWidget::close);
        // A peer that never lets go fails the test instead of hanging it.
        QTimer::singleShot(120000, &window, &QWidget::close);
        window.show();
    }
};

// The box's line as the debug stream writes it: strings in quotes, a line break written as a
// backslash and n, and two spaces where the stream's separator meets a space of the text.
const QString tryAgainLine =
    "Message displayed, title:  \"Orlumo Depot Launcher\" , text:  \"Orlumo Depot is running and "
    "has to be closed before it can be updated.\\n\\nQuit Orlumo Depot, then click TRY AGAIN.\"";
const QString cancelledLine = "The user cancelled the install, Orlumo Depot is still running";
// As the answerer reports them, with the button's name in brackets. QMessageBox::Yes clicks the
// first; QMessageBox::No or Escape chooses the second.
const QStringList tryAgainButtons{"TRY AGAIN (LOAD)", "CANCEL (CANCEL)"};
const QStringList tryAgainSpoken{
    "Try again: Checks again whether Orlumo Depot has quit",
    "Cancel: Leaves Orlumo Depot open and closes the installer without updating"};

} // namespace

// The fixture of these tests. The machine folder and its bundle are made once and shared by the
// tests, while the log position, the measured quit time and the fake process start anew for each
// test and data row.
class TestDepotChannel : public QObject
{
    Q_OBJECT

    qsizetype logStart = 0;
    // Null when no fake was started, as when this process serves the channel. Resetting it ends
    // the process, which some tests use to let the app quit at a chosen moment.
    std::unique_ptr<FakeDepotProcess> fake;
    // Filled by channelLines() as a side effect, so it must be read after that call; -1 means that
    // no "quit after" line was seen.
    qint64 quitAfterMs = -1;
    // The installed Depot app: a bundle whose executable is a copy of fakedepotapp.
    QTemporaryDir machine;
    QString bundle;
    QString bundleExecutable;

    // A copy of fakedepotapp at path (below the machine folder), its folders made.
    QString copyFakeTo(const QString &path)
    {
        const QString copy = machine.path() + "/" + path;
        QDir().mkpath(QFileInfo(copy).path());
        // QFile::copy() does not overwrite, so a path that already exists gives the empty string
        // as well. Callers check for it before they start the program.
        if (!QFile::copy(FakeDepotProcess::executablePath(), copy))
            return {};
        // The copy must be executable by its owner to be started, whatever permissions came over
        // with it.
        QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
        return copy;
    }

    // What this test logged about the Depot app, with the fake's pid written as "P" and the
    // time of "quit after" as "N" (kept in quitAfterMs). The platform plugin's own lines are
    // left out.
    QStringList channelLines()
    {
        // Only what was logged since init() counts, so lines of earlier tests cannot satisfy or
        // break a comparison.
        QStringList lines = TestUtil::logMessages().mid(logStart);
        lines.removeIf([](const QString &line) { return !line.contains("Orlumo Depot"); });
        static const QRegularExpression quitAfter("^Orlumo Depot quit after  (\\d+)  ms$");
        for (QString &line : lines) {
            // The pattern is tied to the end of the line: "quit, pid  4711" becomes "quit, pid
            // P", but "runs, pid  4711 , and cannot" keeps its number, which
            // notBelievedPeerWhileTheAppRuns() checks. Without a running fake there is no pid to
            // replace.
            if (fake && fake->processId() > 0)
                line.replace(QRegularExpression(QString("pid  %1$").arg(fake->processId())),
                             "pid  P");
            const QRegularExpressionMatch match = quitAfter.match(line);
            // For example "Orlumo Depot quit after  3012  ms" sets quitAfterMs to 3012 and is
            // compared as "Orlumo Depot quit after  N  ms".
            if (match.hasMatch()) {
                quitAfterMs = match.captured(1).toLongLong();
                line = "Orlumo Depot quit after  N  ms";
            }
        }
        return lines;
    }

    // Starts the bundle's executable unless another program is named. An earlier fake is ended by
    // the assignment. On failure the reason goes to the log and false is returned, so the caller
    // has to wrap the call in QVERIFY.
    bool startFake(const QStringList &arguments, const QString &program = {})
    {
        fake = std::make_unique<FakeDepotProcess>();
        QString error;
        if (!fake->start(arguments, error, program.isEmpty() ? bundleExecutable : program)) {
            qWarning() << error;
            return false;
        }
        return true;
    }

    // Finds the first output line that starts with "request: " and cuts off those 9 characters. An
    // empty result means that no request has been printed so far, so a test that expects none has
    // to wait a little before it asks.
    QByteArray requestSeenByFake()
    {
        const QList<QByteArray> lines = fake->output().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("request: "))
                return line.mid(9);
        }
        return {};
    }

private Q_SLOTS:
    // The bundle is no more than the folders and one executable, as the tests depend only on where
    // the running program's file lies.
    void initTestCase()
    {
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        QVERIFY(machine.isValid());
        bundle = machine.path() + "/Applications/Orlumo Depot.app";
        bundleExecutable = copyFakeTo("Applications/Orlumo Depot.app/Contents/MacOS/Orlumo Depot");
        QVERIFY(!bundleExecutable.isEmpty());
    }

    // Runs before each data row too. A socket file left by an earlier run would change the "no
    // socket file" case and could keep a server from listening.
    void init()
    {
        QLocalServer::removeServer(channelName);
        logStart = TestUtil::logMessages().size();
        quitAfterMs = -1;
    }

    // The fake goes first, so that the socket file is removed only once its server no longer runs.
    void cleanup()
    {
        fake.reset();
        QLocalServer::removeServer(channelName);
    }

    // The two rows differ in the reason the connection fails: without a file Qt reports an invalid
    // name, with a file nobody listens on a refused connection. Both have to count as no running
    // app.
    void goesAheadWhenNoDepotListens_data()
    {
        QTest::addColumn<bool>("staleSocketFile");
        QTest::addColumn<QString>("expectedLine");
        QTest::newRow("no socket file")
            << false
            << "No Orlumo Depot answers on its command channel,  \"QLocalSocket::connectToServer: "
               "Invalid name\"";
        QTest::newRow("socket file left by a crashed app")
            << true
            << "No Orlumo Depot answers on its command channel,  \"QLocalSocket::connectToServer: "
               "Connection refused\"";
    }

    void goesAheadWhenNoDepotListens()
    {
        QFETCH(bool, staleSocketFile);
        QFETCH(QString, expectedLine);
        if (staleSocketFile) {
            // On Unix QLocalServer and QLocalSocket place a plain name in the temporary folder, so
            // this is the file the launcher will try to connect to.
            const QByteArray path = QFile::encodeName(QDir::tempPath() + "/" + channelName);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
            // bind() alone creates the socket file. As listen() is never called and close() does
            // not delete the file, a connection to it is refused, just as after a crash.
            QCOMPARE(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            ::close(fd);
        }
        Window window;
        MessageBoxAnswerer answerer;
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(ensureDepotClosed(&window.window, bundle));
        // Never longer than the connect time-out.
        QVERIFY(elapsed.elapsed() < DepotChannel::connectTimeoutMs + 1000);
        // Exactly one line: no request was made, and no wait was logged.
        QCOMPARE(channelLines(), QStringList{expectedLine});
        QCOMPARE(answerer.shown.size(), 0);
        // The status text changes only when a wait begins; compare
        // goesAheadWhenDepotQuitsAsItSaid(), where it names the wait.
        QCOMPARE(window.form.labelStatus->text(), QString("Downloading..."));
    }

    void goesAheadWhenDepotQuitsAsItSaid()
    {
        // The answer promises to quit and the fake keeps the promise about 3 seconds later, well
        // inside the 30000 ms that the launcher grants after "quitting".
        QVERIFY(startFake({"--answer", "{\"result\":\"quitting\"}", "--exit-after", "3000"}));
        Window window;
        MessageBoxAnswerer answerer;
        QVERIFY(ensureDepotClosed(&window.window, bundle));
        QCOMPARE(channelLines(), (QStringList{"Asking the running Orlumo Depot to quit, pid  P",
                                              "Orlumo Depot quit after  N  ms"}));
        // The lower bound shows that the launcher waited for the process and did not go ahead on
        // the answer alone. It lies 500 ms under the fake's 3000, as the two clocks need not start
        // together; the upper bound leaves room for a slow machine. channelLines() above has set
        // the value.
        QVERIFY2(quitAfterMs >= 2500 && quitAfterMs < 8000, QByteArray::number(quitAfterMs));
        QCOMPARE(requestSeenByFake(), QByteArray("{\"command\":\"requestQuit\"}"));
        QCOMPARE(window.form.labelStatus->text(), QString("Waiting for Orlumo Depot to quit..."));
        QCOMPARE(answerer.shown.size(), 0);
    }

    // The one test that sits through the whole wait after "quitting".
    void asksTheUserWhenDepotSaidQuittingButStays()
    {
        // Without --exit-after the fake stays, so the promise is broken and the wait runs out.
        QVERIFY(startFake({"--answer", "{\"result\":\"quitting\"}"}));
        Window window;
        MessageBoxAnswerer answerer;
        // QMessageBox::No is the box's CANCEL, which makes ensureDepotClosed() return false.
        answerer.click(QMessageBox::No);
        QVERIFY(!ensureDepotClosed(&window.window, bundle));
        QCOMPARE(channelLines(),
                 (QStringList{"Asking the running Orlumo Depot to quit, pid  P",
                              "Orlumo Depot said it is quitting and is still running after  "
                              "30000  ms",
                              tryAgainLine, cancelledLine}));
        QCOMPARE(answerer.shown.size(), 1);
        const MessageBoxAnswerer::Shown &box = answerer.shown.first();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QString("Orlumo Depot Launcher"));
        QCOMPARE(box.buttons, tryAgainButtons);
        QCOMPARE(box.spoken, tryAgainSpoken);
        QCOMPARE(box.defaultButton, QString("LOAD"));
        // CANCEL leaves the app alone: the launcher asks it to quit but must not end it.
        QVERIFY(fake->isRunning());
    }

    // "declined" means that the user has already decided in the app, so there is no TRY AGAIN: the
    // box only informs, has CLOSE as its one button, and the install stops.
    void keepsDepotThatDeclined()
    {
        QVERIFY(startFake({"--answer", "{\"result\":\"declined\"}"}));
        Window window;
        MessageBoxAnswerer answerer;
        answerer.click(QMessageBox::Close);
        QVERIFY(!ensureDepotClosed(&window.window, bundle));
        QCOMPARE(channelLines(),
                 (QStringList{"Asking the running Orlumo Depot to quit, pid  P",
                              "The user kept Orlumo Depot open, not installing",
                              "Message displayed, title:  \"Orlumo Depot Launcher\" , text:  "
                              "\"Orlumo Depot was not updated, because it stays open to finish a "
                              "download.\\n\\nRun the Orlumo Depot Launcher again when the "
                              "download is complete.\""}));
        QCOMPARE(answerer.shown.size(), 1);
        QCOMPARE(answerer.shown.first().icon, QMessageBox::Information);
        QCOMPARE(answerer.shown.first().buttons, QStringList{"CLOSE (CLOSE)"});
        QCOMPARE(answerer.shown.first().spoken,
                 QStringList{"Close: Closes this message and the installer"});
        QCOMPARE(answerer.shown.first().defaultButton, QString());
    }

    // Every answer but "quitting" and "declined" is an older Depot app: the user is asked
    // while it runs.
    void treatsOtherAnswersAsOlderDepot_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // NoButton stands for pressing Escape instead of clicking a button.
        QTest::addColumn<QMessageBox::StandardButton>("reply");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QStringList>("expectedLines");

        const QString asking = "Asking the running Orlumo Depot to quit, pid  P";
        // The answer follows in the debug stream's form, quoted and with its own quotes escaped,
        // which is why the rows below carry so many backslashes.
        const QString older = "Orlumo Depot did not answer requestQuit (an older Depot), answer:  ";
        const QString quit = "Orlumo Depot quit after  N  ms";
        // Long enough for the box to come up while the app still runs, short enough for the wait
        // after TRY AGAIN to see it quit.
        const QStringList exitsSoon{"--exit-after", "1000"};

        // The comparison is case-sensitive: "Quitting" is not "quitting".
        QTest::newRow("quitting capitalised")
            << (QStringList{"--answer", "{\"result\":\"Quitting\"}"} + exitsSoon)
            << QMessageBox::Yes << true
            << QStringList{asking, older + "\"{\\\"result\\\":\\\"Quitting\\\"}\"", tryAgainLine,
                           quit};
        // An answer is read up to its first closing brace, so here it ends after "busy":false and
        // is not complete JSON. The "quitting" behind it is never seen.
        QTest::newRow("nested object cut at its first brace")
            << (QStringList{"--answer", "{\"state\":{\"busy\":false},\"result\":\"quitting\"}"} +
                exitsSoon)
            << QMessageBox::Yes << true
            << QStringList{asking, older + "\"{\\\"state\\\":{\\\"busy\\\":false}\"", tryAgainLine,
                           quit};
        // The value has to be a string; true is not taken as a yes.
        QTest::newRow("result not a string")
            << (QStringList{"--answer", "{\"result\":true}"} + exitsSoon) << QMessageBox::Yes
            << true << QStringList{asking, older + "\"{\\\"result\\\":true}\"", tryAgainLine, quit};
        // There is no brace to end the answer, so the closed connection ends it. The word
        // "quitting" inside an array does not count.
        QTest::newRow("array, then closed")
            << (QStringList{"--answer", "[\"quitting\"]", "--close"} + exitsSoon)
            << QMessageBox::Yes << true
            << QStringList{asking, older + "\"[\\\"quitting\\\"]\"", tryAgainLine, quit};
        // A closed connection does not prove that the app has quit: its process still runs, so the
        // box is shown, and Escape cancels the install.
        QTest::newRow("closed without answer, app still running")
            << QStringList{"--close"} << QMessageBox::NoButton << false
            << QStringList{asking, older + "\"\"", tryAgainLine, cancelledLine};
        // The process is gone by the time the empty answer is judged, so there is neither a box
        // nor a "quit after" line, and the install goes ahead.
        QTest::newRow("closed without answer, app already gone")
            << QStringList{"--leave-connection", "1500"} << QMessageBox::NoButton << true
            << QStringList{asking, older + "\"\""};
        // A peer that holds the connection without a word, or talks without end, is given
        // answerDeadlineMs or maxAnswerBytes, then taken for an older Depot.
        QTest::newRow("silent peer")
            << QStringList{} << QMessageBox::NoButton << false
            << QStringList{asking, older + "\"\"", tryAgainLine, cancelledLine};
        // Reading stops at the size limit, so the logged answer is exactly maxAnswerBytes long,
        // however much the peer sends.
        QTest::newRow("endless answer without a brace")
            << QStringList{"--flood"} << QMessageBox::NoButton << false
            << QStringList{asking, older + "\"" + QString(DepotChannel::maxAnswerBytes, 'x') + "\"",
                           tryAgainLine, cancelledLine};
    }

    void treatsOtherAnswersAsOlderDepot()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QMessageBox::StandardButton, reply);
        QFETCH(bool, expected);
        QFETCH(QStringList, expectedLines);

        QVERIFY(startFake(arguments));
        Window window;
        MessageBoxAnswerer answerer;
        if (reply == QMessageBox::NoButton)
            answerer.pressEscape();
        else
            answerer.click(reply);
        QCOMPARE(ensureDepotClosed(&window.window, bundle), expected);
        QCOMPARE(channelLines(), expectedLines);
        // The number of boxes follows from the expected lines: none for the app that is already
        // gone, one in the other rows.
        QCOMPARE(answerer.shown.size(), int(expectedLines.count(tryAgainLine)));
        for (const MessageBoxAnswerer::Shown &box : std::as_const(answerer.shown))
            QCOMPARE(box.buttons, tryAgainButtons);
    }

    void asksAgainWhileDepotStaysAfterTryAgain()
    {
        // "{}" is valid JSON without a result, so the app counts as an older one. It exits after
        // 7500 ms, which must fall after the first TRY AGAIN wait has run out and before the
        // second one does.
        QVERIFY(startFake({"--answer", "{}", "--exit-after", "7500"}));
        Window window;
        MessageBoxAnswerer answerer;
        answerer.click(QMessageBox::Yes);
        answerer.click(QMessageBox::Yes);
        QVERIFY(ensureDepotClosed(&window.window, bundle));
        // A TRY AGAIN wait that runs out logs nothing of its own, so the two box lines follow each
        // other directly.
        QCOMPARE(channelLines(),
                 (QStringList{
                     "Asking the running Orlumo Depot to quit, pid  P",
                     "Orlumo Depot did not answer requestQuit (an older Depot), answer:  \"{}\"",
                     tryAgainLine, tryAgainLine, "Orlumo Depot quit after  N  ms"}));
        QCOMPARE(answerer.shown.size(), 2);
    }

    void stopsWhenTheWindowIsCancelledWhileWaiting()
    {
        // A fake without arguments takes the request and stays silent, which keeps the launcher
        // waiting for an answer.
        QVERIFY(startFake({}));
        Window window;
        MessageBoxAnswerer answerer;
        // The click can arrive only because ensureDepotClosed() keeps handling events while it
        // waits. At 300 ms the launcher must still be waiting for the answer, or a box would come
        // up instead.
        QTimer::singleShot(300, window.form.buttonCancel, &QPushButton::click);
        QVERIFY(!ensureDepotClosed(&window.window, bundle));
        QCOMPARE(
            channelLines(),
            (QStringList{"Asking the running Orlumo Depot to quit, pid  P",
                         "The Launcher was cancelled while waiting for Orlumo Depot to quit"}));
        QCOMPARE(answerer.shown.size(), 0);
        QCOMPARE(requestSeenByFake(), QByteArray("{\"command\":\"requestQuit\"}"));
    }

    // CANCEL during either wait for the app to exit ends the wait at once: the app that quits
    // a moment later does not make the install go ahead.
    void cancelEndsEachQuitWait_data()
    {
        QTest::addColumn<QString>("answer");
        // Also selects how CANCEL is timed: with 0 from the start of the call, with 1 from the
        // moment the box is shown.
        QTest::addColumn<int>("boxes");
        QTest::newRow("wait after quitting") << "{\"result\":\"quitting\"}" << 0;
        QTest::newRow("wait after TRY AGAIN") << "{}" << 1;
    }

    void cancelEndsEachQuitWait()
    {
        QFETCH(QString, answer);
        QFETCH(int, boxes);
        // The app does quit in the end, at 4000 ms. A wait that ignored CANCEL would see that and
        // return true.
        QVERIFY(startFake({"--answer", answer, "--exit-after", "4000"}));
        Window window;
        MessageBoxAnswerer answerer;
        if (boxes == 0) {
            QTimer::singleShot(500, window.form.buttonCancel, &QPushButton::click);
        } else {
            // Started when the box appears, the 700 ms run past the click on TRY AGAIN and end
            // inside the wait that follows. A timer started before the call could fire while the
            // box is still open.
            answerer.setInspector([&window](QMessageBox *) {
                QTimer::singleShot(700, window.form.buttonCancel, &QPushButton::click);
            });
            answerer.click(QMessageBox::Yes);
        }
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!ensureDepotClosed(&window.window, bundle));
        // Below the fake's 4000 ms, so the return was caused by CANCEL and not by the app's exit.
        QVERIFY2(timer.elapsed() < 3500, QByteArray::number(timer.elapsed()));
        QCOMPARE(answerer.shown.size(), boxes);
        QCOMPARE(channelLines().first(),
                 QString("Asking the running Orlumo Depot to quit, pid  P"));
        QCOMPARE(channelLines().last(),
                 QString("The Launcher was cancelled while waiting for Orlumo Depot to quit"));
        QVERIFY(channelLines().filter("quit after").isEmpty());
    }

    // Any program of this user can serve the channel; only the installed app's own executable
    // (links resolved, inside "<bundle>/Contents/") is asked and waited for. In program,
    // bundleArgument and expectedExecutable, "<machine>" is the test's machine folder.
    void believesOnlyAnExecutableInsideTheBundle_data()
    {
        QTest::addColumn<QString>("program");
        // The path handed to ensureDepotClosed() as the installed app; empty when none is
        // installed.
        QTest::addColumn<QString>("bundleArgument");
        QTest::addColumn<bool>("believed");
        QTest::addColumn<QString>("expectedExecutable");

        const QString app = "<machine>/Applications/Orlumo Depot.app";
        const QString macOS = app + "/Contents/MacOS/";
        QTest::newRow("the bundle's executable") << macOS + "Orlumo Depot" << app << true << "";
        // The bundle's path is resolved as well as the program's, so the two meet at the same real
        // folder.
        QTest::newRow("the bundle named through a link")
            << macOS + "Orlumo Depot"
            << "<machine>/Linked Depot.app" << true << "";
        // What counts is the file the link leads to, not the place it was started from.
        QTest::newRow("a link outside to the bundle's executable")
            << "<machine>/link to Orlumo Depot" << app << true << "";
        // Linux adds " (deleted)" to the name it reports for a running program whose file was
        // removed. A file that really bears such a name still exists and must not be taken for a
        // removed one.
        QTest::newRow("a file whose name ends in (deleted)")
            << macOS + "Orlumo Depot (deleted)" << app << true << "";
        QTest::newRow("this test process serving the channel")
            << "self" << app << false << "\"<self>\"";
        // The two folder names share their beginning, so a plain comparison of prefixes without
        // the slash after ".app" would accept this one.
        QTest::newRow("Orlumo Depot.app.evil beside the bundle")
            << "<machine>/Applications/Orlumo Depot.app.evil/Contents/MacOS/Orlumo Depot" << app
            << false
            << "\"<machine>/Applications/Orlumo Depot.app.evil/Contents/MacOS/Orlumo Depot\"";
        // The link lies in the bundle but the file it leads to does not, and the resolved path is
        // the one logged.
        QTest::newRow("a link in the bundle to a program outside")
            << macOS + "link to fakedepotapp" << app << false << "\"<fakedepotapp>\"";
        // No quotes here: the reason why the executable is unknown stands in place of a path.
        QTest::newRow("the bundle's executable deleted")
            << macOS + "deleted copy" << app << false
            << "an unknown executable (The executable of process <pid> was deleted or replaced "
               "since it started: " +
                   macOS + "deleted copy (deleted))";
        // The name reported for the removed program now names an existing file inside the bundle.
        // That must not make the process believed, as the file is not what it runs.
        QTest::newRow("deleted, another file planted under the (deleted) name")
            << macOS + "planted copy" << app << false
            << "an unknown executable (The executable of process <pid> was deleted or replaced "
               "since it started: " +
                   macOS + "planted copy (deleted))";
        // Lying in the bundle is not enough; the executable has to be below its Contents folder.
        QTest::newRow("the bundle's top folder, not below Contents")
            << app + "/Orlumo Depot" << app << false << "\"" + app + "/Orlumo Depot\"";
        // With an empty bundle path nothing can be inside it, so even the usual executable is not
        // believed.
        QTest::newRow("no Depot app installed") << macOS + "Orlumo Depot"
                                                << "" << false << "\"" + macOS + "Orlumo Depot\"";
    }

    void believesOnlyAnExecutableInsideTheBundle()
    {
        QFETCH(QString, program);
        QFETCH(QString, bundleArgument);
        QFETCH(bool, believed);
        QFETCH(QString, expectedExecutable);
        const QString root = machine.path();
        // QFETCH makes local copies, so filling in the folder does not change the row's data.
        program.replace("<machine>", root);
        bundleArgument.replace("<machine>", root);
        expectedExecutable.replace("<machine>", root);
        const QString fakeApp = FakeDepotProcess::executablePath();
        // The links stay in the machine folder for the following rows. link() fails when one is
        // already there, so an existing link counts as success, and any row can run alone.
        QVERIFY(QFile::link(bundle, root + "/Linked Depot.app") ||
                QFileInfo(root + "/Linked Depot.app").isSymLink());
        QVERIFY(QFile::link(bundleExecutable, root + "/link to Orlumo Depot") ||
                QFileInfo(root + "/link to Orlumo Depot").isSymLink());
        QVERIFY(QFile::link(fakeApp, bundle + "/Contents/MacOS/link to fakedepotapp") ||
                QFileInfo(bundle + "/Contents/MacOS/link to fakedepotapp").isSymLink());

        // A peer that is asked declines. That makes the return value tell the cases apart: false
        // when the peer was believed, true when it was passed over.
        const QStringList declines{"--answer", "{\"result\":\"declined\"}"};
        QLocalServer self;
        qint64 pid = 0;
        if (program == "self") {
            // Listening is enough: a client can connect before the server accepts, and this peer
            // is not supposed to be asked anything.
            QVERIFY(self.listen(channelName));
            pid = QCoreApplication::applicationPid();
            expectedExecutable.replace(
                "<self>", QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        } else {
            // Makes the programs that neither initTestCase() nor the links above provide.
            // copyFakeTo() wants a path below the machine folder, hence the cut of the root and
            // its slash.
            if (!QFileInfo::exists(program))
                QVERIFY(!copyFakeTo(program.mid(root.size() + 1)).isEmpty());
            QVERIFY(startFake(declines, program));
            pid = fake->processId();
            // The file may be removed only after the start: the process goes on running without
            // it, which is the case under test. Both rows with this ending copy the file anew.
            if (program.endsWith(" copy"))
                QVERIFY(QFile::remove(program));
            if (program.endsWith("planted copy"))
                QVERIFY(TestUtil::writeFile(program + " (deleted)", "planted"));
            // Compared in resolved form, because the launcher logs the real file behind a link.
            expectedExecutable.replace("<fakedepotapp>", QFileInfo(fakeApp).canonicalFilePath());
        }
        expectedExecutable.replace("<pid>", QString::number(pid));

        Window window;
        MessageBoxAnswerer answerer;
        answerer.click(QMessageBox::Close);
        // Believed, the peer declines and the install stops; not believed, it counts as no app and
        // the install goes ahead.
        QCOMPARE(ensureDepotClosed(&window.window, bundleArgument), !believed);
        if (believed) {
            QCOMPARE(channelLines().first(),
                     QString("Asking the running Orlumo Depot to quit, pid  P"));
            // The one box is the message about the declined request, closed by the click queued
            // above.
            QCOMPARE(answerer.shown.size(), 1);
            QCOMPARE(requestSeenByFake(), QByteArray("{\"command\":\"requestQuit\"}"));
            return;
        }
        // The two strings go into one arg() call, so a percent sign with a digit in the first path
        // cannot be taken for the place of the second.
        QCOMPARE(channelLines(),
                 QStringList{QString("The command channel is served by pid %1 running %2, outside "
                                     "the installed Orlumo Depot \"%3\", taking it as no Orlumo "
                                     "Depot answering")
                                 .arg(pid)
                                 .arg(expectedExecutable, bundleArgument)});
        QCOMPARE(answerer.shown.size(), 0);
        if (fake) {
            // A request sent by mistake would need a moment to reach the fake and be printed;
            // without the pause the check could pass too early.
            QTest::qWait(200);
            QCOMPARE(requestSeenByFake(), QByteArray());
        }
    }

    // A peer that is not believed (another user's process, one whose credentials cannot be
    // read, a program of this user squatting on the channel) and an empty channel are never
    // asked; while the installed app's executable runs (here beside them, unreachable), the
    // user is asked to quit it, and the wait follows that executable's process: not the peer,
    // which stays, nor the channel.
    void notBelievedPeerWhileTheAppRuns_data()
    {
        QTest::addColumn<QString>("peer");
        // True lets the app quit while the box is open and clicks TRY AGAIN; false leaves it
        // running and clicks CANCEL.
        QTest::addColumn<bool>("quitAtTheBox");
        QTest::addColumn<QString>("peerLine");
        const QString otherUser = "The command channel is served by another user's process, uid "
                                  " <uid> , pid  <self> , taking it as no Orlumo Depot answering";
        const QString unreadable = "The process on the command channel cannot be told, errno  "
                                   "<errno> , taking it as no Orlumo Depot answering";
        QTest::newRow("another user's process, the app quits, TRY AGAIN")
            << "other user" << true << otherUser;
        QTest::newRow("another user's process, CANCEL") << "other user" << false << otherUser;
        QTest::newRow("credentials that cannot be read, the app quits, TRY AGAIN")
            << "unreadable" << true << unreadable;
        QTest::newRow("a squatter of this user, the app quits, TRY AGAIN")
            << "squatter" << true
            << "The command channel is served by pid <self> running \"<selfexe>\", outside the "
               "installed Orlumo Depot \"<bundle>\", taking it as no Orlumo Depot answering";
        QTest::newRow("nobody on the channel, the app quits, TRY AGAIN")
            << "nobody" << true
            << "No Orlumo Depot answers on its command channel,  \"QLocalSocket::connectToServer: "
               "Invalid name\"";
    }

    void notBelievedPeerWhileTheAppRuns()
    {
        QFETCH(QString, peer);
        QFETCH(bool, quitAtTheBox);
        QFETCH(QString, peerLine);
        // The installed app runs, but its channel is taken from it: the peer is this process.
        QVERIFY(startFake({"--answer", "{\"result\":\"quitting\"}"}));
        // Removes only the socket file: the fake keeps running and listening but can no longer be
        // reached, and the name is free for this process. With "nobody" it stays free, hence
        // "Invalid name".
        QLocalServer::removeServer(channelName);
        QLocalServer squatter;
        if (peer != "nobody")
            QVERIFY(squatter.listen(channelName));
        const qint64 self = QCoreApplication::applicationPid();
        // Any number other than the current user's will do, as no real process of that user is
        // needed.
        const qint64 otherUser = platform::currentUserId() + 1;
        // The executable given is the genuine one, so the user id is the only reason left not to
        // believe this peer.
        const platform::SocketPeer othersPeer{self, otherUser, bundleExecutable, {}};
        // The real reader serves the "squatter" and "nobody" rows; the others replace it, as a
        // second user or unreadable credentials cannot be arranged here.
        DepotChannel::SocketPeerReader readPeer = platform::readSocketPeer;
        if (peer == "other user")
            readPeer = PlatformDoubles::socketPeerOf(othersPeer);
        else if (peer == "unreadable")
            readPeer = PlatformDoubles::socketPeerFailing(EINVAL);

        Window window;
        MessageBoxAnswerer answerer;
        if (quitAtTheBox) {
            // Ends the app while the box is up, so the wait after TRY AGAIN finds its process gone
            // although the squatter still listens.
            answerer.setInspector([this](QMessageBox *) { fake.reset(); });
            answerer.click(QMessageBox::Yes);
        } else {
            answerer.click(QMessageBox::No);
        }
        QCOMPARE(ensureDepotClosed(&window.window, bundle, readPeer), quitAtTheBox);
        // After the inspector has run, the fake is null and its pid can no longer be asked for; 0
        // skips the check of the number below.
        const qint64 appPid = quitAtTheBox ? 0 : fake->processId();
        peerLine.replace("<uid>", QString::number(otherUser))
            .replace("<self>", QString::number(self))
            .replace("<errno>", QString::number(EINVAL))
            .replace("<bundle>", bundle)
            .replace("<selfexe>",
                     QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QStringList lines = channelLines();
        QCOMPARE(lines.value(0), peerLine);
        // The pid stands in the middle of this line, where channelLines() does not replace it, so
        // the beginning and the end are compared separately.
        QVERIFY2(lines.value(1).startsWith("The installed Orlumo Depot runs, pid  ") &&
                     lines.value(1).endsWith(" , and cannot be asked to quit on its command "
                                             "channel"),
                 qPrintable(lines.value(1)));
        if (appPid)
            QVERIFY(lines.value(1).contains(QString(" %1 ,").arg(appPid)));
        QStringList rest{tryAgainLine};
        rest << (quitAtTheBox ? QString("Orlumo Depot quit after  N  ms") : cancelledLine);
        QCOMPARE(lines.mid(2), rest);
        QCOMPARE(answerer.shown.size(), 1);
        QCOMPARE(answerer.shown.first().buttons, tryAgainButtons);
        // Only the CANCEL row still has a fake here; it must have stayed unasked although it would
        // have answered "quitting".
        if (fake) {
            QTest::qWait(200);
            QCOMPARE(requestSeenByFake(), QByteArray());
        }
    }

    // The process finder names the installed app's processes, ours or another user's, by the
    // file they run; without a match (or without an installed app) nothing is asked.
    void noBoxWhenTheAppDoesNotRun()
    {
        // No fake is started, so the bundle exists but no process runs its executable. The one
        // line logged is about the unreadable peer, and the install goes ahead without a box.
        QLocalServer squatter;
        QVERIFY(squatter.listen(channelName));
        Window window;
        MessageBoxAnswerer answerer;
        QVERIFY(
            ensureDepotClosed(&window.window, bundle, PlatformDoubles::socketPeerFailing(EINVAL)));
        QCOMPARE(answerer.shown.size(), 0);
        QCOMPARE(channelLines().size(), 1);
    }

    void isDepotRunning_data()
    {
        QTest::addColumn<QString>("process");
        QTest::addColumn<bool>("expected");
        QTest::newRow("this process") << "self" << true;
        QTest::newRow("a finished process") << "finished" << false;
        // An ordinary user may not signal process 1, and being refused must still count as
        // running.
        QTest::newRow("init, maybe not ours to signal") << "init" << true;
        // Pid 0 stands for unknown; then the answer depends on whether something serves the
        // channel.
        QTest::newRow("unknown pid, nothing on the channel") << "unknown" << false;
        QTest::newRow("unknown pid, a Depot on the channel") << "unknown+channel" << true;
    }

    void isDepotRunning()
    {
        QFETCH(QString, process);
        QFETCH(bool, expected);
        qint64 pid = 0;
        if (process == "self") {
            pid = QCoreApplication::applicationPid();
        } else if (process == "init") {
            pid = 1;
        } else if (process == "finished") {
            QProcess done;
            // /bin/true on Linux, /usr/bin/true on macOS.
            done.start(QStandardPaths::findExecutable("true"), {});
            QVERIFY(done.waitForStarted());
            // Read before the process ends, as QProcess reports 0 afterwards and the row would
            // then test the unknown pid. Waiting for the end also collects the process, so the pid
            // no longer exists.
            pid = done.processId();
            QVERIFY(done.waitForFinished());
        } else if (process == "unknown+channel") {
            QVERIFY(startFake({}));
        }
        // The leading colons are needed: without them the name would mean this test method, which
        // hides the function under test.
        QCOMPARE(::isDepotRunning(pid), expected);
    }
};

// The channel's name is the same for every run and init() removes its socket, so a second test
// using it at the same time would lose its server.
ORLUMO_TEST_CLASS_WITH_LOCK(TestDepotChannel, "depot-channel")
#include "tst_depotchannel.moc"
