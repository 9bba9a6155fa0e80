#include "support/sha256.h"

#include "e2efixture.h"
#include "testmain.h"
#include "zipfixture.h"

#include <QRandomGenerator>

#include <sys/stat.h>

// Linux only: the simulated Mac's tools of tools/demo.

// What the simulated Mac's `ditto -x -k` and `hdiutil attach` make of a zip archive, on the
// shapes a run hands them: files, folders and links with their modes (set-user-ID bits
// dropped), links made last, names that climb out left out, and a damaged archive failing with
// the tool's one line. Large entries take the copy that writes on a thread of its own, small
// ones the plain copy: each has its rows.
class E2eSimulatedDitto : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ::umask(022); }

    void extracts_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("expected"); // what a success leaves

        using namespace ZipFixture;
        // Several of the copy's pieces, the last one short.
        QByteArray big(3 * 1024 * 1024 + 4321, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(big.data()),
                                      big.size() / sizeof(quint32));
        auto stored = [](Entry entry) {
            entry.deflate = false;
            return entry;
        };
        auto damaged = [](Entry entry) {
            entry.badCrc = true;
            return entry;
        };
        auto sized = [](Entry entry, qint64 size) {
            entry.declaredSize = size;
            return entry;
        };

        QTest::newRow("files, folders and links, modes without set-user-ID bits")
            << "ditto"
            << build({folder("App/"), file("App/run", "#!/bin/sh\n", 04755),
                      stored(file("App/data", "kept", 0640)), file("App/Big.pkg", big),
                      stored(file("Plain.pkg", big, 06755)),
                      ZipFixture::link("App/current", "/Library/Orlumo"), file("Empty", "")})
            << 0 << QString()
            << QStringList{"App/",
                           line("App/Big.pkg", "644", big),
                           "App/current -> /Library/Orlumo",
                           line("App/data", "640", "kept"),
                           line("App/run", "755", "#!/bin/sh\n"),
                           line("Empty", "644", ""),
                           line("Plain.pkg", "755", big)};
        QTest::newRow("names that climb out left out, absolute ones inside")
            << "ditto"
            << build({file("../escape", "x"), file("a/../../escape", "x"),
                      file("/abs/file", "inside"), file("./dot/file", "here")})
            << 0 << QString()
            << QStringList{"abs/", line("abs/file", "644", "inside"), "dot/",
                           line("dot/file", "644", "here")};
        // Links come last: a link named like a folder of the archive's files is refused, and
        // nothing is written where it points (the folder that holds the extraction's).
        QTest::newRow("no write through a link of the archive")
            << "ditto" << build({ZipFixture::link("Escape", ".."), file("Escape/planted", "x")})
            << 1 << "^ditto: .*: \\[Errno 17\\] File exists: '..' -> '.*/out/Escape'\n$"
            << QStringList{};
        QTest::newRow("bad CRC, small stored entry")
            << "ditto" << build({damaged(stored(file("Item.pkg", "payload")))}) << 1
            << "^ditto: .*archive.zip: Bad CRC-32 for file 'Item.pkg'\n$" << QStringList{};
        QTest::newRow("bad CRC, large stored entry")
            << "ditto" << build({damaged(stored(file("Item.pkg", big)))}) << 1
            << "^ditto: .*: Bad CRC-32 for file 'Item.pkg'\n$" << QStringList{};
        QTest::newRow("bad CRC, large deflated entry")
            << "ditto" << build({damaged(file("Item.pkg", big))}) << 1
            << "^ditto: .*: Bad CRC-32 for file 'Item.pkg'\n$" << QStringList{};
        // The CRC of the data as it is: only the size tells.
        QTest::newRow("size the directory lies about")
            << "ditto" << build({sized(file("Item.pkg", big), big.size() + 1)}) << 1
            << "^ditto: .*: Bad size for file 'Item.pkg'\n$" << QStringList{};
        QByteArray brokenStream = build({file("Item.pkg", big)});
        // The first deflate block's header, after the local header and the name, made the
        // invalid block type 3.
        brokenStream[30 + int(qstrlen("Item.pkg"))] = char(0xff);
        QTest::newRow("damaged deflate stream")
            << "ditto" << brokenStream << 1
            << "^ditto: .*: Error -3 while decompressing data: invalid block type\n$"
            << QStringList{};

        QTest::newRow("image: files and folders, no modes, links as files")
            << "hdiutil"
            << build({file("Orlumo Depot.pkg", big, 0755),
                      stored(file("Extras/Read Me", "text", 0600)),
                      ZipFixture::link("Applications", "/x"), file("../up", "x")})
            << 0 << QString()
            << QStringList{line("Applications", "644", "/x"), "Extras/",
                           line("Extras/Read Me", "644", "text"),
                           line("Orlumo Depot.pkg", "644", big), line("up", "644", "x")};
        QTest::newRow("image with a bad CRC")
            << "hdiutil" << build({damaged(stored(file("Orlumo Depot.pkg", big)))}) << 1
            << "^hdiutil: attach failed - image not recognized\n$" << QStringList{};
    }

    void extracts()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, archive);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QStringList, expected);

        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString archivePath = work.filePath("archive.zip");
        const QString out = work.filePath("out");
        QVERIFY(TestUtil::writeFile(archivePath, archive));
        QVERIFY(QDir().mkdir(out));
        const QStringList arguments = tool == "ditto"
                                          ? QStringList{"-x", "-k", archivePath, out}
                                          : QStringList{"attach", archivePath, "-mountpoint", out};

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ORLUMO_DEMO_MACHINE", work.filePath("machine"));
        process.setProcessEnvironment(environment);
        process.start(E2e::toolsDir() + "/macos-root/usr/bin/" + tool, arguments);
        QVERIFY(process.waitForFinished(60000));
        const QString standardError = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == status, qPrintable(standardError));
        if (error.isEmpty())
            QCOMPARE(standardError, QString());
        else
            QVERIFY2(QRegularExpression(error).match(standardError).hasMatch(),
                     qPrintable(standardError));
        // What a failed extraction leaves is the caller's to remove, and is not looked at.
        if (status == 0)
            QCOMPARE(TestUtil::treeOf(out), expected);
        // Nothing beside the folder: no name climbed out, no link was written through.
        QStringList beside = QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        beside.removeOne("out");
        QCOMPARE(beside, (QStringList{"archive.zip", "machine"}));
    }

private:
    // A file's line in TestUtil::treeOf.
    static QString line(const QString &name, const QString &mode, const QByteArray &data)
    {
        return name + " " + mode + " " + QString::fromLatin1(Sha256::hexHash(data));
    }
};

ORLUMO_TEST_CLASS(E2eSimulatedDitto)
#include "tst_simulatedditto.moc"
