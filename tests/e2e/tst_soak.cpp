// Whole runs of the launcher against a package server that picks its faults at random: cuts at
// any byte, stalls, partial answers from the wrong offset, bytes changed in transit, 5xx,
// bodies longer than announced that never end, answers cut in the header, 416. Whatever it
// picks, each run must end within a bound, either installed with the right files and no box,
// or with an error box and nothing installed, and leave nothing in the download folder but,
// after a run that lost the network, the partial file and its resume record.
//
// CTest runs a short, fixed series. tests/soak/run-soak.sh runs a long one: ORLUMO_SOAK_RUNS
// (runs), ORLUMO_SOAK_SEED (the random series) and ORLUMO_SOAK_STALLS=1 (allow stalls, which
// cost the launcher's 30 s transfer time-out each) choose it; the figures come last on stdout.
#include "e2efixture.h"
#include "servers/testhttpserver.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

using Answer = TestHttpServer::Answer;

// Longest a run may take: five attempts that each stall for the 30 s transfer time-out, the
// retry pauses between them (about 30 s) and the rest of the run.
constexpr int runBoundMs = 240000;

// A digest of every file below path, with its name relative to path.
QByteArray treeDigest(const QString &path)
{
    QStringList files;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &file : std::as_const(files)) {
        hash.addData(file.mid(path.size()).toUtf8());
        hash.addData(
            QCryptographicHash::hash(TestUtil::readFile(file), QCryptographicHash::Sha256));
    }
    return hash.result().toHex();
}

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

struct Fault
{
    QString name;
    Answer answer;
};

Fault pickFault(QRandomGenerator &random, const QByteArray &body, bool stalls)
{
    const qint64 size = body.size();
    const qint64 at = random.bounded(size);
    Answer answer;
    switch (random.bounded(9)) {
    case 0:
        return {"drop", Answer::droppingAfter(at)};
    case 1:
        if (stalls)
            return {"stall", Answer::stallingAfter(at)};
        return {"drop", Answer::droppingAfter(at)};
    case 2:
        return {"206 from elsewhere", Answer::partialFromByte(at)};
    case 3: {
        answer.replaceBody = true;
        answer.otherBody = body;
        answer.otherBody[at] = char(answer.otherBody[at] ^ 0x5a);
        return {"corrupt byte", answer};
    }
    case 4: {
        const int statuses[] = {500, 502, 503};
        return {"5xx", Answer::withStatus(statuses[random.bounded(3)])};
    }
    case 5:
        answer.endless = true;
        answer.announcedLength = size;
        return {"endless", answer};
    case 6:
        answer.closeInHeader = true;
        return {"cut in the header", answer};
    case 7:
        answer.headers.append({QByteArray("Content-Range"), QByteArray("bytes 7-9/99")});
        return {"wrong Content-Range", answer};
    default:
        return {"416", Answer::withStatus(416)};
    }
}

} // namespace

class E2eSoak : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void randomFaultsEndInAnInstallOrAnErrorBox()
    {
        QVERIFY(!x.display().isEmpty());
        const int runs = environmentNumber("ORLUMO_SOAK_RUNS", 4);
        const quint32 seed = quint32(environmentNumber("ORLUMO_SOAK_SEED", 16));
        const bool stalls = environmentNumber("ORLUMO_SOAK_STALLS", 0) != 0;
        QRandomGenerator random(seed);

        TestHttpServer packages(TestHttpServer::Scheme::Https);
        QString error;
        QVERIFY2(packages.start(error), qPrintable(error));
        const QByteArray path = "/downloads/Orlumo-Depot-2.1.0.zip";
        E2e::DemoDepot depot({"--download-url", packages.url(QString::fromLatin1(path))});
        QVERIFY(depot.isStarted());
        const QByteArray body = TestUtil::readFile(depot.runDir() + "/site" + path);
        QVERIFY(!body.isEmpty());
        packages.setResource(path, TestHttpServer::Resource::of(body, "\"soak\""));

        QByteArray reference; // the installed app of the first clean run
        int installed = 0;
        int boxes = 0;
        int leftovers = 0;
        int faultsQueued = 0;
        qint64 longestMs = 0;
        QMap<QString, int> boxTexts;
        QStringList violations;
        for (int run = 0; run < runs; ++run) {
            QList<Answer> answers;
            QStringList names;
            // The first run is clean, so that the right files are known; the second fails on
            // every attempt, so that each series has an error box.
            const int count = run == 0 ? 0 : run == 1 ? 5 : int(random.bounded(7));
            for (int i = 0; i < count; ++i) {
                const Fault fault = run == 1 ? Fault{"5xx", Answer::withStatus(503)}
                                             : pickFault(random, body, stalls);
                answers << fault.answer;
                names << fault.name;
            }
            faultsQueued += count;
            packages.clearAnswers();
            packages.queueAnswers(path, answers);

            E2e::FreshHome home;
            E2e::Machine machine;
            QElapsedTimer clock;
            clock.start();
            E2e::Launcher launcher(x, {"-silent"});
            int answered = 0;
            while (launcher.isRunning() && clock.elapsed() < runBoundMs) {
                if (E2e::Launcher::boxesShown() > answered &&
                    launcher.answerBox(answered + 1, "Return"))
                    ++answered;
                launcher.waitForExit(200);
            }
            const qint64 elapsed = clock.elapsed();
            longestMs = std::max(longestMs, elapsed);
            const QString label =
                QStringLiteral("run %1 [%2]").arg(run).arg(names.join(QStringLiteral(", ")));
            if (launcher.isRunning()) {
                violations << label + ": still running after the bound";
                continue;
            }
            const QStringList shown =
                E2e::Launcher::log().filter(QRegularExpression("^Message displayed, "));
            const bool hasReceipt = machine.hasReceipt("com.orlumo.pkg.depot");
            const QByteArray app =
                treeDigest(machine.dir() + "/root/Applications/Orlumo Depot.app");
            if (run == 0)
                reference = app;
            if (shown.isEmpty() && hasReceipt && app == reference &&
                machine.calls("installer").size() == 1) {
                ++installed;
            } else if (!shown.isEmpty() && !hasReceipt && machine.calls("installer").isEmpty()) {
                ++boxes;
                for (const QString &line : shown)
                    ++boxTexts[line.mid(line.indexOf("text:"))];
            } else {
                violations << label + ": neither installed nor an error box: " + shown.join(" | ");
            }
            QStringList left = home.downloadedFiles();
            left.sort();
            // A run that lost the network past its retries keeps the partial file and its
            // resume record for the next run, with the note that they are the launcher's;
            // nothing else may stay.
            const QString name = QString::fromLatin1(path).section('/', -1);
            const bool networkLost =
                shown.size() == 1 && shown.first().endsWith("text:  \"No internet connection.\"");
            const QStringList resumable{".made", name, name + ".resume"};
            if (networkLost && left == resumable)
                left.clear();
            if (!left.isEmpty()) {
                ++leftovers;
                violations << label + ": left " + left.join(", ");
            }
            qInfo().noquote() << label << (shown.isEmpty() ? "installed" : "box") << elapsed
                              << "ms";
        }

        qInfo().noquote() << QStringLiteral("Soak figures: seed %1, runs %2, faults queued %3, "
                                            "installed %4, error box %5, violations %6, runs "
                                            "with leftovers %7, longest run %8 ms")
                                 .arg(seed)
                                 .arg(runs)
                                 .arg(faultsQueued)
                                 .arg(installed)
                                 .arg(boxes)
                                 .arg(violations.size())
                                 .arg(leftovers)
                                 .arg(longestMs);
        for (auto it = boxTexts.cbegin(); it != boxTexts.cend(); ++it)
            qInfo().noquote() << "Soak box" << it.value() << "x" << it.key();
        QVERIFY2(!reference.isEmpty(), "the clean run installed nothing");
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join('\n')));
        QCOMPARE(installed + boxes, runs);
    }

private:
    E2e::XServer x;
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2eSoak, "demo-depot")
#include "tst_soak.moc"
