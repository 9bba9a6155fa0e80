#include "e2efixture.h"
#include "testmain.h"

#include <QProcess>
#include <QScopeGuard>

#include <csignal>
#include <sys/types.h>

// A launcher killed with SIGKILL (no cleanup runs, as after a force quit, a crash or a power
// loss) at a step of its run, then a normal run: it mends what the killed one left, installs
// the maker's package, exits 0 and leaves no file in the download folder and no image attached.
// And a run whose download folder's volume has no room: one box in plain words, exit 1, and
// the run after the user made room installs. The whole matrix, with full disks at each step,
// is tests/soak/run-kill-matrix.sh.
class E2eKilledRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(!x.display().isEmpty()); }

    // The rows CTest runs; ORLUMO_KILL_MATRIX=all adds every step with each action (the soak
    // script's matrix), and ORLUMO_KILL_MATRIX_TMP=1 (set by the script when this process has
    // a small /tmp of its own) the rows that fill /tmp.
    void killedAtAStepThenANormalRun_data()
    {
        QTest::addColumn<bool>("diskImage");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("action");
        if (qgetenv("ORLUMO_KILL_MATRIX") != "all") {
            QTest::newRow("archive unpacked, waiting for the Depot app to quit") << false << "quit"
                                                                                 << "kill";
            QTest::newRow("image attached, waiting for the Depot app to quit") << true << "quit"
                                                                               << "kill";
            QTest::newRow("while the administrator command runs") << false << "installer"
                                                                  << "kill";
            // Root's copy of the image stays attached until the killed run's command ends: the
            // next run waits for it.
            QTest::newRow("image, while the administrator command runs") << true << "installer"
                                                                         << "kill";
            // The launcher and its administrator command killed together (as a power loss
            // does): root's folder and its attached image stay for the next command to remove.
            QTest::newRow("image, killed with the administrator command") << true << "installer"
                                                                          << "kill with command";
            // Runs where this test has a /tmp of its own (an isolated test), which it shrinks.
            QTest::newRow("archive unpacked, then /tmp filled") << false << "quit"
                                                                << "fill tmp";
            return;
        }
        QStringList actions{"kill", "kill with command", "fill downloads"};
        if (qgetenv("ORLUMO_KILL_MATRIX_TMP") == "1")
            actions = QStringList{"fill tmp"};
        for (const QString &action : std::as_const(actions)) {
            for (const bool image : {false, true}) {
                const QString kind = image ? "image" : "zip";
                for (const QString step : {"download", "quit", "installer"}) {
                    // The command runs only at the last step.
                    if (action == "kill with command" && step != "installer")
                        continue;
                    const QString name = kind + ", " + step + ", " + action;
                    QTest::newRow(qPrintable(name)) << image << step << action;
                }
            }
        }
    }

    void killedAtAStepThenANormalRun()
    {
        QFETCH(bool, diskImage);
        QFETCH(QString, step);
        QFETCH(QString, action);
        // The home and the demo depot's files stay outside a /tmp that fills (the install log,
        // which tells what the launcher did, must go on being written).
        const QByteArray oldTmp = qgetenv("TMPDIR");
        auto restoreTmpDir = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });
        if (action == "fill tmp" && !oldTmp.startsWith("/var/tmp"))
            qputenv("TMPDIR", "/var/tmp");
        E2e::FreshHome home;
        QStringList options{"--rate", "2m", "--package-padding", "6000000"};
        if (diskImage)
            options << "--disk-image";
        E2e::DemoDepot depot(options);
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        // The volume that fills: the download folder's own (large enough for the download and
        // the margin the space check keeps) or this process's private /tmp.
        QString fullVolume;
        auto unmount = qScopeGuard([&] {
            if (action == "fill downloads")
                QProcess::execute("umount", {"-l", home.downloadFolder()});
        });
        if (action == "fill downloads") {
            QVERIFY(QDir().mkpath(home.downloadFolder()));
            if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=160m", "tmpfs",
                                            home.downloadFolder()}) != 0)
                QSKIP("mounting a small volume is not permitted here");
            fullVolume = home.downloadFolder();
        } else if (action == "fill tmp") {
            fullVolume = "/tmp";
            if (!privateTmp())
                QSKIP("this test has no /tmp of its own to fill");
            if (qgetenv("ORLUMO_KILL_MATRIX_TMP") != "1")
                QCOMPARE(QProcess::execute("mount", {"-o", "remount,size=160m", "/tmp"}), 0);
        } else if (action == "kill with command" && !privateTmp()) {
            QSKIP("this test has no /tmp of its own, where it would find its root-side folder");
        }
        auto restoreTmp = qScopeGuard([&] {
            if (action == "fill tmp" && qgetenv("ORLUMO_KILL_MATRIX_TMP") != "1")
                QProcess::execute("mount", {"-o", "remount,size=50%", "/tmp"});
        });
        if (step == "quit") {
            // A Depot app that keeps the request unanswered holds the run at that step.
            QVERIFY(machine.install("2.0.0"));
            QVERIFY(machine.setScenario("depot-answer", "silent"));
            QVERIFY(machine.openDepotApp());
        } else if (step == "installer") {
            QVERIFY(machine.setScenario("installer-delay", "4"));
        }
        const QString partial =
            home.downloadFolder() + "/Orlumo-Depot-2.1.0." + (diskImage ? "dmg" : "zip");
        const QString filler = fullVolume + "/filler";
        int firstExit = -1;
        QStringList firstBoxes;
        {
            E2e::Launcher first(x);
            if (step == "download")
                QVERIFY(
                    QTest::qWaitFor([&] { return QFileInfo(partial).size() > 3000000; }, 60000));
            else if (step == "quit")
                QVERIFY(first.waitForLog(QRegularExpression("^Asking the running Orlumo Depot")));
            else
                QVERIFY(
                    QTest::qWaitFor([&] { return !machine.calls("installer").isEmpty(); }, 60000));
            if (!fullVolume.isEmpty()) {
                QVERIFY(fillUp(filler));
                // The run goes on to its end on the full disk.
                if (step == "quit")
                    machine.stopDepotApp();
                // Every box is answered until the run ends: the Depot app stopped without its
                // answer brings the box that asks to quit it first.
                int answered = 0;
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        if (!first.isRunning())
                            return true;
                        if (E2e::Launcher::boxesShown() > answered)
                            first.answerBox(++answered, "Return");
                        return false;
                    },
                    210000));
                for (const QString &box : E2e::Launcher::log().filter("Message displayed"))
                    if (!box.contains("has to be closed before it can be updated"))
                        firstBoxes << box;
                firstExit = first.exitCode();
            }
            if (action == "kill with command") {
                const QList<qint64> shells = rootShells();
                QCOMPARE(shells.size(), 1);
                killWithChildren(shells.first());
            }
        } // SIGKILL, unless it ended
        if (action == "kill with command") {
            QCOMPARE(machine.attachedImages().size(), diskImage ? 1 : 0);
            QCOMPARE(QDir("/tmp").entryList({"OrlumoInstall.*"}, QDir::AllEntries).size(), 1);
        }
        if (!fullVolume.isEmpty()) {
            // For the matrix's report.
            qInfo("first run on the full volume: exit %d%s%s", firstExit,
                  firstBoxes.isEmpty() ? "" : ", ",
                  firstBoxes.isEmpty() ? "" : qPrintable(firstBoxes.first().section("text:", 1)));
            // Installed, when nothing was left to write, or one box in plain words.
            QVERIFY2(firstExit == 0 || (firstExit == 1 && firstBoxes.size() == 1),
                     qPrintable(firstBoxes.join('\n')));
            if (firstExit == 1)
                QVERIFY2(!firstBoxes.first().contains("Unknown error"), qPrintable(firstBoxes[0]));
            if (step == "download" && action == "fill downloads")
                QVERIFY2(firstExit == 1 && firstBoxes.first().contains("No space left on device"),
                         qPrintable(firstBoxes.join('\n')));
            // Root's copy found no room: the same words as on the user's side, the copy gone.
            // (At the download a /tmp on the download folder's volume fails the download.)
            if (action == "fill tmp" && firstExit == 1)
                QVERIFY2(firstBoxes.first().contains(QRegularExpression(
                             step == "download"
                                 ? "I/O failure, .+ \\(No space left on device\\)"
                                 : "I/O failure, /tmp/OrlumoInstall\\.[0-9]+\\.[A-Za-z0-9]{6}/"
                                   "[a-z.]+ \\(No space left on device\\)")),
                         qPrintable(firstBoxes.join('\n')));
            if (action == "fill tmp")
                QTRY_COMPARE(QDir("/tmp").entryList({"OrlumoInstall.*"}, QDir::AllEntries),
                             QStringList());
            QVERIFY(QFile::remove(filler));
            machine.clearCalls();
        }
        if (step == "quit") {
            if (fullVolume.isEmpty()) {
                // The killed run's leftovers are there for the next to mend.
                if (diskImage)
                    QCOMPARE(machine.attachedImages().size(), 1);
                else // Only the archive: its directory is all the launcher reads.
                    QVERIFY(!QFileInfo::exists(home.downloadFolder() + "/Orlumo-Depot-2.1.0"));
                QVERIFY(!home.downloadedFiles().isEmpty());
            }
            QVERIFY(machine.setScenario("depot-answer", "quitting"));
        }
        // A normal run. It is "-silent": the earlier run or its administrator command, which
        // may still be installing, can have installed this very version already, and the
        // reinstall question is not what is tried here.
        QVERIFY(machine.setScenario("installer-delay", "0"));
        const qsizetype before = E2e::Launcher::log().size();
        E2e::Launcher second(x, {"-silent"});
        QVERIFY(second.waitForExit(120000));
        const QStringList log = E2e::Launcher::log().mid(before);
        QVERIFY2(second.exitCode() == 0, qPrintable(log.join('\n')));
        QVERIFY2(log.filter("Message displayed").isEmpty(), qPrintable(log.join('\n')));
        if (diskImage && step == "quit" && fullVolume.isEmpty())
            QVERIFY2(!log.filter(QRegularExpression("^Detaching .* left attached by an earlier "
                                                    "run$"))
                          .isEmpty(),
                     qPrintable(log.join('\n')));
        // The killed run's command still installed: this run waited for it.
        if (step == "installer" && action == "kill")
            QVERIFY2(!log.filter("An earlier administrator command still installs").isEmpty(),
                     qPrintable(log.join('\n')));
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.1.0\""));
        QTRY_VERIFY(!machine.calls("open").isEmpty());
        QVERIFY(machine.waitForDepotApp());
        QTRY_VERIFY(machine.depotAppLog().last().startsWith("started version 2.1.0 "));
        QCOMPARE(home.downloadedFiles(), QStringList());
        QCOMPARE(machine.attachedImages(), QStringList());
        if (privateTmp())
            QTRY_COMPARE(QDir("/tmp").entryList({"OrlumoInstall.*"}, QDir::AllEntries),
                         QStringList());
    }

    // The download folder on a volume of 4 MB for a package of about 6 MB: the run says so
    // before it fetches the package, in one box, and exits 1; once the user made room (here:
    // the small volume is gone), the next run installs.
    void fullVolumeThenANormalRun()
    {
        E2e::FreshHome home;
        E2e::DemoDepot depot({"--package-padding", "6000000"});
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QVERIFY(QDir().mkpath(home.downloadFolder()));
        if (QProcess::execute(
                "mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", home.downloadFolder()}) != 0)
            QSKIP("mounting a small volume is not permitted here");
        auto unmount = qScopeGuard([&] {
            QProcess::execute("umount", {"-l", home.downloadFolder()});
        });
        {
            E2e::Launcher first(x);
            QVERIFY(first.answerBox(1, "Return"));
            QVERIFY(first.waitForExit());
            QCOMPARE(first.exitCode(), 1);
        }
        const QStringList boxes = E2e::Launcher::log().filter("Message displayed");
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(QRegularExpression(
                     "There is not enough free space on .+ to install Orlumo Depot: it needs "
                     "[0-9.]+ MB and [0-9.]+ MB is free\\. Free some space, then run the Orlumo "
                     "Depot Launcher again\\.")),
                 qPrintable(boxes.first()));
        QCOMPARE(machine.calls("installer").size(), 0);
        QCOMPARE(home.downloadedFiles(), QStringList());
        const QString name = "Orlumo-Depot-2.1.0.zip";
        QCOMPARE(depot.accessLog().filter("GET /downloads/" + name).size(), 1);
        unmount.dismiss();
        QCOMPARE(QProcess::execute("umount", {home.downloadFolder()}), 0);

        E2e::Launcher second(x);
        QVERIFY(second.waitForExit(90000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.1.0\""));
        QCOMPARE(home.downloadedFiles(), QStringList());
    }

private:
    // The shells of the administrator commands running now, by their folders' names.
    static QList<qint64> rootShells()
    {
        QList<qint64> shells;
        for (const QString &name : QDir("/tmp").entryList({"OrlumoInstall.*"}, QDir::Dirs))
            shells << name.section('.', 1, 1).toLongLong();
        return shells;
    }

    // SIGKILL to pid and, first, to every process below it.
    static void killWithChildren(qint64 pid)
    {
        QFile children(QString("/proc/%1/task/%1/children").arg(pid));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray &child : children.readAll().split(' '))
                if (child.trimmed().toLongLong() > 0)
                    killWithChildren(child.trimmed().toLongLong());
        ::kill(pid_t(pid), SIGKILL);
    }

    // Whether /tmp is this test's own: a tmpfs mounted in a mount namespace of its own (an
    // isolated test's, or the kill matrix script's), so its root-side folders are this test's.
    static bool privateTmp()
    {
        if (QFileInfo("/proc/self/ns/mnt").symLinkTarget() ==
            QFileInfo("/proc/1/ns/mnt").symLinkTarget())
            return false;
        QFile mounts("/proc/self/mountinfo");
        if (!mounts.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : mounts.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 4 && fields.at(4) == "/tmp" && line.contains(" - tmpfs "))
                return true;
        }
        return false;
    }

    // Writes to path until its volume is full.
    static bool fillUp(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QByteArray chunk(1 << 20, 'f');
        while (file.write(chunk) == chunk.size() && file.flush()) {
        }
        const QByteArray byte(1, 'f');
        while (file.write(byte) == 1 && file.flush()) {
        }
        return true;
    }

    E2e::XServer x;
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eKilledRun, "demo-depot")
#include "tst_killedrun.moc"
