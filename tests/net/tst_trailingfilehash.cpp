// The digest of a file hashed behind its writer: always that of the file as it ends up on disk.
#include "downloadrun.h"
#include "net/trailingfilehash.h"
#include "support/sha256.h"
#include "testmain.h"
#include "testutil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each test drives the hash through advance, reset or finish and compares the digest with one
// computed from the bytes in memory, so a stale or partial background read shows up as a wrong
// digest.
class TrailingFileHashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void digestOfTheFileAsWritten_data();
    void digestOfTheFileAsWritten();
    void resetAfterTruncationHashesTheNewContents();
    void missingFileIsReportedAsNotOpened();
};

void TrailingFileHashTest::digestOfTheFileAsWritten_data()
{
    QTest::addColumn<bool>("askBeyondTheEnd");
    QTest::newRow("behind the writer") << false;
    // Asking for more than the file holds makes the background read fail; finish then reads
    // the whole file again.
    QTest::newRow("ahead of the writer") << true;
}

void TrailingFileHashTest::digestOfTheFileAsWritten()
{
    QFETCH(bool, askBeyondTheEnd);
    QTemporaryDir folder;
    const QString path = folder.path() + "/package.pkg";
    QFile file(path);
    // Unbuffered, so that each piece is in the file before advance tells the hash about it;
    // buffered bytes could still be missing for a reader with its own handle.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // The size is no multiple of the piece: 3145745 bytes make ten pieces of 300000 and a last one
    // of 145745.
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 17);
    TrailingFileHash hash;
    for (qsizetype offset = 0; offset < data.size(); offset += 300000) {
        const QByteArray piece = data.mid(offset, 300000);
        QCOMPARE(file.write(piece), piece.size());
        hash.advance(path, file.pos() + (askBeyondTheEnd ? 1000 : 0));
    }
    file.close();
    QByteArray hex;
    bool opened = false;
    QVERIFY(hash.finish(path, hex, opened));
    QVERIFY(opened);
    QCOMPARE(hex, Sha256::hexHash(data));
    // finish also returns the object to its starting state, with nothing requested.
    QCOMPARE(hash.requested(), 0);
}

void TrailingFileHashTest::resetAfterTruncationHashesTheNewContents()
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/package.pkg";
    QVERIFY(TestUtil::writeFile(path, randomBytes(500000, 1)));
    TrailingFileHash hash;
    hash.advance(path, 500000);
    const QByteArray replacement = randomBytes(400000, 2);
    QVERIFY(TestUtil::writeFile(path, replacement));
    // The file shrank from 500000 to 400000 bytes after the first contents were announced. Without
    // the reset, the digest could include bytes that are no longer there.
    hash.reset();
    QCOMPARE(hash.requested(), 0);
    QByteArray hex;
    bool opened = false;
    QVERIFY(hash.finish(path, hex, opened));
    QCOMPARE(hex, Sha256::hexHash(replacement));
}

void TrailingFileHashTest::missingFileIsReportedAsNotOpened()
{
    TrailingFileHash hash;
    QByteArray hex;
    // Starts as true so that the check below proves finish cleared it.
    bool opened = true;
    QVERIFY(!hash.finish(QStringLiteral("/nonexistent/Orlumo/package.pkg"), hex, opened));
    QVERIFY(!opened);
    QVERIFY(hex.isEmpty());
}

ORLUMO_TEST_CLASS(TrailingFileHashTest)

#include "tst_trailingfilehash.moc"
