// The hash on its own thread gives the digest of exactly the committed bytes, in order, for
// messages that end inside a block, on its edge, and after more blocks than it owns (where the
// caller waits for one to come free); bytes placed but not committed are not hashed, and a
// second message after a result starts from nothing.
#include "support/overlappedsha256.h"
#include "support/sha256.h"

#include "testmain.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char &byte : bytes)
        byte = char(generator.generate());
    return bytes;
}

// Commits message in pieces of at most piece bytes through space(), writing a decoy past each
// piece that must not count.
void commitInPieces(OverlappedSha256 &hash, const QByteArray &message, qint64 piece)
{
    for (qint64 done = 0; done < message.size();) {
        qint64 room = 0;
        char *into = hash.space(room);
        QVERIFY(room >= 1);
        const qint64 count = std::min({room, piece, message.size() - done});
        std::memcpy(into, message.constData() + done, size_t(count));
        if (room > count)
            into[count] = 'x';
        hash.commit(count);
        done += count;
    }
}

} // namespace

class OverlappedSha256Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void digestOfTheCommittedBytes_data()
    {
        const qint64 block = OverlappedSha256::blockSize;
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("piece");
        QTest::newRow("empty") << qint64(0) << qint64(1);
        QTest::newRow("shorter than a block, never handed on") << qint64(1000) << qint64(7);
        QTest::newRow("one block exactly") << block << qint64(65536);
        QTest::newRow("a block and a byte") << block + 1 << qint64(65536);
        QTest::newRow("more blocks than it owns, uneven pieces")
            << block * (OverlappedSha256::blockCount + 2) + 12345 << qint64(100003);
    }
    void digestOfTheCommittedBytes()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, piece);
        const QByteArray first = randomBytes(size);
        const QByteArray second = randomBytes(size + 3);
        OverlappedSha256 hash;
        commitInPieces(hash, first, piece);
        QCOMPARE(hash.hexResult(), Sha256::hexHash(first));
        // Started over: nothing of the first message remains.
        hash.addData(second.constData(), second.size());
        QCOMPARE(hash.hexResult(), Sha256::hexHash(second));
    }

    // The object goes while blocks are still queued: it waits for them, nothing is left behind.
    void endsWithBlocksQueued()
    {
        const QByteArray message = randomBytes(OverlappedSha256::blockSize * 3);
        auto hash = std::make_unique<OverlappedSha256>();
        hash->addData(message.constData(), message.size());
        hash.reset();
    }
};

ORLUMO_TEST_CLASS(OverlappedSha256Test)
#include "tst_overlappedsha256.moc"
