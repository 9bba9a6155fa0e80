/*
 * Checks loadLocalMetadata against real files: a catalogue and its signed digest are written to
 * the local metadata folder, the loader is called with the signer's public key, and its result,
 * output buffer and log lines are compared. The load rows cover what the two files say, and the
 * plantedFiles rows cover what kind of file they are. A refusal has to leave the caller's buffer
 * as it was. The log grows over the whole run, so each test notes its size before the call and
 * looks only at later lines.
 */
#include "testmain.h"
#include "testutil.h"

#include "opensslsigner.h"

#include "catalog/localmetadata.h"
#include "support/installlog.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

#include <sys/stat.h>

namespace {

// Every file under folder with its bytes, to show that loading changes nothing on disk.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Folders are listed as well as files, so one that a load creates or removes changes the keys
    // of the map. Without Hidden, names that start with a dot would go unnoticed.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, TestUtil::readFile(path));
    }
    return files;
}

} // namespace

class TestLocalMetadata : public QObject
{
    Q_OBJECT
private:
    // Makes the digests and also supplies the public key given to the loader, so no row is refused
    // because of a foreign key.
    OpenSslSigner signer;
    const QByteArray catalogue = "[{\"name\": \"Orlumo Depot\", \"version\": \"2.0.1\"}]";

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(signer.isValid());
        // snapshot and cleanup work under the home directory. A metadata folder outside it would
        // be neither compared nor removed.
        QVERIFY2(localMetadataFolder().startsWith(QDir::homePath() + "/"),
                 qPrintable(localMetadataFolder()));
        initLogFile("Orlumo Depot Installer", "install_log.txt");
    }

    // Qt Test runs this after each data row, so files from one row cannot decide the result of the
    // next.
    void cleanup() { QDir(QDir::homePath() + "/.local").removeRecursively(); }

    void load_data()
    {
        QTest::addColumn<bool>("makeFolder");
        // Null: the file is not there.
        QTest::addColumn<QByteArray>("json");
        // Null means no file here too. QByteArray("") is empty but not null, so the "digest empty"
        // row does write a file of zero bytes.
        QTest::addColumn<QByteArray>("digest");
        // The complete list of lines the call may log, in order. An empty list demands silence.
        QTest::addColumn<QStringList>("log");

        const QString folder = '"' + localMetadataFolder() + '"';
        const QString unreadable = "Local metadata: the folder exists but downloads.json and "
                                   "downloads.digest could not both be read - ignoring it, " +
                                   folder;
        const QByteArray digest = signer.digestFor(catalogue);

        QTest::newRow("no folder") << false << QByteArray() << QByteArray() << QStringList();
        // One message covers three cases: neither file present, or either one of them absent.
        QTest::newRow("empty folder")
            << true << QByteArray() << QByteArray() << QStringList{unreadable};
        QTest::newRow("digest missing")
            << true << catalogue << QByteArray() << QStringList{unreadable};
        QTest::newRow("catalogue missing")
            << true << QByteArray() << digest << QStringList{unreadable};
        QTest::newRow("digest empty")
            << true << catalogue << QByteArray("")
            << QStringList{
                   "Local metadata: its downloads.digest is not usable - \"the digest document "
                   "is empty\""};
        // An absent sha256 gets the same message as a malformed one.
        QTest::newRow("digest without sha256")
            << true << catalogue << QByteArray("{\"signature\": \"QUJD\", \"bytes\": 5}")
            << QStringList{"Local metadata: its downloads.digest is not usable - \"its sha256 "
                           "is not 64 lowercase hex characters\""};
        const QByteArray emptyArray = "[]";
        // This digest is made for the empty array itself, so the refusal comes from the content:
        // an array without a product does not count as a catalogue.
        QTest::newRow("empty array")
            << true << emptyArray << signer.digestFor(emptyArray)
            << QStringList{"Local metadata: \"downloads.json is not a product array\" - "
                           "ignoring it, " +
                           folder};
        // The catalogue has 46 bytes and the file 47. The hash differs too, yet the log names the
        // size, so the size is what gets reported first.
        QTest::newRow("one byte longer")
            << true << catalogue + "\n"
            << digest
            << QStringList{QString("Local metadata: \"downloads.json is %1 bytes but its digest "
                                   "says %2\" - ignoring it, %3")
                               .arg(catalogue.size() + 1)
                               .arg(catalogue.size())
                               .arg(folder)};
        // The new version has the same length, so the size still matches. Characters 12 to 75 of
        // the digest document hold the hash and are swapped for the hash of the changed bytes,
        // which leaves the signature as the only check that can fail. The cut depends on digestFor
        // keeping the hash at that offset.
        QByteArray tampered = catalogue;
        tampered.replace("2.0.1", "9.0.1");
        QTest::newRow("tampered with its sha256 redone")
            << true << tampered
            << QByteArray(digest).replace(signer.digestFor(catalogue).mid(12, 64),
                                          signer.digestFor(tampered).mid(12, 64))
            << QStringList{"Signature is invalid, bad signature",
                           "Local metadata: \"the signature is not valid - signature does not "
                           "verify\" - ignoring it, " +
                               folder};
        // Wrapped as the openssl tool wraps base64: the decoder's line (its line feeds
        // escaped), then the loader's.
        const QByteArray wrapped = OpenSslSigner::base64(signer.signRaw(catalogue), false);
        QByteArray wrappedDigest = digest;
        // A JSON string may not contain a raw line feed, so each one becomes a backslash and an n.
        // The document still parses, and the signature is refused only for its line breaks.
        wrappedDigest.replace(signer.sign(catalogue), QByteArray(wrapped).replace("\n", "\\n"));
        QTest::newRow("signature over several lines")
            << true << catalogue << wrappedDigest
            << QStringList{"Failed to decode signature, " + QString(wrapped).replace("\n", "\\n")} +
                   QStringList{"Local metadata: \"the signature is not valid - signature does not "
                               "verify\" - ignoring it, " +
                               folder};
        QTest::newRow("valid") << true << catalogue << digest
                               << QStringList{"Local metadata: using the catalog from " + folder};
    }

    void load()
    {
        QFETCH(bool, makeFolder);
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, digest);
        QFETCH(QStringList, log);

        const QDir folder(localMetadataFolder());
        if (makeFolder)
            QVERIFY(QDir().mkpath(folder.path()));
        if (!json.isNull())
            QVERIFY(TestUtil::writeFile(folder.filePath("downloads.json"), json));
        if (!digest.isNull())
            QVERIFY(TestUtil::writeFile(folder.filePath("downloads.digest"), digest));
        const auto before = snapshot(QDir::homePath() + "/.local");

        const qsizetype mark = TestUtil::logMessages().size();
        // A non-empty start value shows whether a refused load has cleared or overwritten the
        // buffer.
        QByteArray loaded = "stale";
        // The row's name decides the expected result, so renaming the "valid" row would turn its
        // expectation round.
        const bool valid = QTest::currentDataTag() == QByteArray("valid");
        QCOMPARE(loadLocalMetadata(loaded, signer.publicKeyPemString()), valid);
        QCOMPARE(loaded, valid ? catalogue : QByteArray("stale"));
        QCOMPARE(TestUtil::logMessages().mid(mark), log);
        QCOMPARE(snapshot(QDir::homePath() + "/.local"), before);
    }

    // Files planted in the folder: links are not followed, pipes and devices are refused
    // without blocking, and sizes are checked before anything is read.
    void plantedFiles_data()
    {
        // Must match one of the strings tested in plantedFiles. An unknown one would leave the
        // valid pair in place, and the load would then succeed where a refusal is expected.
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("logStart");
        const QString unreadable = "Local metadata: the folder exists but downloads.json and "
                                   "downloads.digest could not both be read";
        QTest::newRow("digest is a named pipe") << "fifo digest" << unreadable;
        QTest::newRow("digest links to /dev/zero") << "zero digest" << unreadable;
        QTest::newRow("digest is a folder") << "folder digest" << unreadable;
        QTest::newRow("catalogue links to a valid copy") << "linked catalogue" << unreadable;
        QTest::newRow("digest of 100 MiB")
            << "huge digest"
            << "Local metadata: its downloads.digest is not usable - \"the digest document is "
               "65537 bytes, above the 65536 allowed\"";
        // 64 GiB is 64 * 2^30 = 68719476736 bytes, while the digest still states the 46 of the
        // real catalogue.
        QTest::newRow("catalogue of 64 GiB")
            << "huge catalogue"
            << QString("Local metadata: \"downloads.json is 68719476736 bytes but its digest "
                       "says %1\"")
                   .arg(catalogue.size());
    }

    void plantedFiles()
    {
        QFETCH(QString, plant);
        QFETCH(QString, logStart);
        const QDir folder(localMetadataFolder());
        QVERIFY(QDir().mkpath(folder.path()));
        const QString digestPath = folder.filePath("downloads.digest");
        const QString cataloguePath = folder.filePath("downloads.json");
        // Every case starts from a pair that would load, so the one file replaced below is the
        // reason for the refusal.
        QVERIFY(TestUtil::writeFile(cataloguePath, catalogue));
        QVERIFY(TestUtil::writeFile(digestPath, signer.digestFor(catalogue)));
        const QString elsewhere = QDir::homePath() + "/elsewhere.json";
        if (plant == "fifo digest") {
            QFile::remove(digestPath);
            // Opening a pipe for reading normally waits for a writer. None ever comes here, so a
            // loader that waited would hang the test.
            QCOMPARE(mkfifo(QFile::encodeName(digestPath).constData(), 0600), 0);
        } else if (plant == "zero digest") {
            QFile::remove(digestPath);
            QVERIFY(QFile::link("/dev/zero", digestPath));
        } else if (plant == "folder digest") {
            QFile::remove(digestPath);
            QVERIFY(QDir().mkpath(digestPath));
        } else if (plant == "linked catalogue") {
            // The link leads to the right bytes, so a loader that followed it would succeed and
            // fail the test.
            QVERIFY(QFile::rename(cataloguePath, elsewhere));
            QVERIFY(QFile::link(elsewhere, cataloguePath));
        } else if (plant == "huge digest") {
            QFile file(digestPath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(100 << 20));
        } else if (plant == "huge catalogue") {
            QFile file(cataloguePath);
            // ReadWrite keeps the existing bytes at the front, where WriteOnly would truncate the
            // file first. The cast is needed because 64 << 30 does not fit in an int.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(qint64(64) << 30));
        }

        const qsizetype mark = TestUtil::logMessages().size();
        QByteArray loaded = "stale";
        QVERIFY(!loadLocalMetadata(loaded, signer.publicKeyPemString()));
        QCOMPARE(loaded, QByteArray("stale"));
        const QStringList log = TestUtil::logMessages().mid(mark);
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().startsWith(logStart), qPrintable(log.first()));
        // This file lies outside .local, so cleanup does not reach it.
        QFile::remove(elsewhere);
    }
};

ORLUMO_TEST_CLASS(TestLocalMetadata)
#include "tst_localmetadata.moc"
