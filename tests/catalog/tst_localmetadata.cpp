#include "testmain.h"
#include "testutil.h"

#include "opensslsigner.h"

#include "catalog/localmetadata.h"
#include "support/installlog.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

namespace {

// Every file under folder with its bytes, to show that loading changes nothing on disk.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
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
    OpenSslSigner signer;
    const QByteArray catalogue = "[{\"name\": \"Orlumo Depot\", \"version\": \"2.0.1\"}]";

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(signer.isValid());
        QVERIFY2(localMetadataFolder().startsWith(QDir::homePath() + "/"),
                 qPrintable(localMetadataFolder()));
        initLogFile("Orlumo Depot Installer", "install_log.txt");
    }

    void cleanup() { QDir(QDir::homePath() + "/.local").removeRecursively(); }

    void load_data()
    {
        QTest::addColumn<bool>("makeFolder");
        // Null: the file is not there.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<QStringList>("log");

        const QString folder = '"' + localMetadataFolder() + '"';
        const QString unreadable = "Local metadata: the folder exists but downloads.json and "
                                   "downloads.digest could not both be read - ignoring it, " +
                                   folder;
        const QByteArray digest = signer.digestFor(catalogue);

        QTest::newRow("no folder") << false << QByteArray() << QByteArray() << QStringList();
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
        QTest::newRow("digest without sha256")
            << true << catalogue << QByteArray("{\"signature\": \"QUJD\", \"bytes\": 5}")
            << QStringList{"Local metadata: its downloads.digest is not usable - \"its sha256 "
                           "is not 64 lowercase hex characters\""};
        const QByteArray emptyArray = "[]";
        QTest::newRow("empty array")
            << true << emptyArray << signer.digestFor(emptyArray)
            << QStringList{"Local metadata: \"downloads.json is not a product array\" - "
                           "ignoring it, " +
                           folder};
        QTest::newRow("one byte longer")
            << true << catalogue + "\n"
            << digest
            << QStringList{QString("Local metadata: \"downloads.json is %1 bytes but its digest "
                                   "says %2\" - ignoring it, %3")
                               .arg(catalogue.size() + 1)
                               .arg(catalogue.size())
                               .arg(folder)};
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
        // Wrapped as the openssl tool wraps base64: the decoder's line, then the loader's.
        const QByteArray wrapped = OpenSslSigner::base64(signer.signRaw(catalogue), false);
        QByteArray wrappedDigest = digest;
        wrappedDigest.replace(signer.sign(catalogue), QByteArray(wrapped).replace("\n", "\\n"));
        QTest::newRow("signature over several lines")
            << true << catalogue << wrappedDigest
            << QString("Failed to decode signature, " + wrapped).split('\n') +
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
        QByteArray loaded = "stale";
        const bool valid = QTest::currentDataTag() == QByteArray("valid");
        QCOMPARE(loadLocalMetadata(loaded, signer.publicKeyPemString()), valid);
        QCOMPARE(loaded, valid ? catalogue : QByteArray("stale"));
        QCOMPARE(TestUtil::logMessages().mid(mark), log);
        QCOMPARE(snapshot(QDir::homePath() + "/.local"), before);
    }
};

ORLUMO_TEST_CLASS(TestLocalMetadata)
#include "tst_localmetadata.moc"
