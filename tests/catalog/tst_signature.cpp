/*
 * Tests the check of a signed document from the outside in: reading an RSA key out of PEM text,
 * verifying a base64 signature with it, and the wrapper that turns the outcome into an error text.
 * The helpers build DER and PEM by hand, so that one length, tag or byte at a time can be wrong
 * while the rest stays good. Key pairs are made with OpenSSL at run time and shared by the tests,
 * so initTestCase() has to succeed first. Refusals are told apart by the lines they add to the
 * log, counted from a mark taken just before each call.
 */
#include "testmain.h"
#include "testutil.h"

#include "logpatterns.h"
#include "opensslsigner.h"

#include "catalog/signature.h"
#include "catalog/subjectpublickeyinfo.h"
#include "support/installlog.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

namespace {

// One DER element with its length in the shortest form.
QByteArray der(char tag, const QByteArray &content)
{
    // Below 128 the length is a single byte. From there on the first byte is 0x80 plus the number
    // of length bytes, and the length follows with its highest byte first: 294 is 0x126, so the
    // loop prepends 26, then 01, and the result is 82 01 26.
    QByteArray length;
    if (content.size() < 0x80) {
        length.append(char(content.size()));
    } else {
        for (qsizetype n = content.size(); n > 0; n >>= 8)
            length.prepend(char(n & 0xff));
        length.prepend(char(0x80 | length.size()));
    }
    return tag + length + content;
}

// The same with the length bytes given.
QByteArray der(char tag, const QByteArray &length, const QByteArray &content)
{
    // Nothing compares the length with the content here, which is what lets the rows below declare
    // too much, or use forms the other overload never makes.
    return tag + length + content;
}

// A complete element of 15 bytes: tag, length 0x0d and 13 bytes of content. It is joined to the
// bit string as it stands, without another call of der().
const QByteArray rsaAlgorithm = QByteArray::fromHex("300d06092a864886f70d0101010500");

QByteArray subjectPublicKeyInfo(const QByteArray &rsaPublicKey)
{
    // The zero byte in front of the key belongs to the bit string: it gives the number of unused
    // bits in the last byte. The reader has to strip it, as the tests compare its result with the
    // bare RSA key.
    return der(0x30, rsaAlgorithm + der(0x03, '\0' + rsaPublicKey));
}

QByteArray pem(const QByteArray &body)
{
    const QByteArray text = body.toBase64();
    QByteArray out = "-----BEGIN PUBLIC KEY-----\n";
    // Lines of 64 characters, the last one shorter. An empty body gives no line at all, only the
    // two markers.
    for (qsizetype i = 0; i < text.size(); i += 64)
        out += text.mid(i, 64) + '\n';
    return out + "-----END PUBLIC KEY-----\n";
}

} // namespace

// Several test functions bear the name of the function they test. Inside the class that name means
// the member, so calls to the tested function need the leading "::".
class TestSignatureCheck : public QObject
{
    Q_OBJECT
private:
    OpenSslSigner signer;
    // Has to hold a different key from signer: the row "another key" expects a good signature to
    // fail with it.
    OpenSslSigner otherSigner;
    QByteArray ecPublicKeyPem;
    const QByteArray document = "[{\"name\": \"Orlumo Depot\"}]";

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(signer.isValid());
        QVERIFY(otherSigner.isValid());
        // The folder goes away at the end of this function, so the public key is read into memory
        // through standard output and the file is not needed later.
        QTemporaryDir dir;
        QVERIFY(OpenSslSigner::run({"genpkey", "-algorithm", "EC", "-pkeyopt",
                                    "ec_paramgen_curve:P-256", "-out", dir.filePath("ec.pem")}));
        QVERIFY(OpenSslSigner::run({"pkey", "-in", dir.filePath("ec.pem"), "-pubout"}, {},
                                   &ecPublicKeyPem));
        initLogFile("Orlumo Depot Installer", "install_log.txt");
    }

    void readPublicKey_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("ok");

        const QByteArray rsa = signer.rsaPublicKeyDer();
        // Above 255 bytes the bit string and the outer sequence both need the long form of the
        // length, which the damaged rows rely on.
        QVERIFY(rsa.size() > 256);
        const QByteArray bitString = der(0x03, '\0' + rsa);
        const QByteArray spki = subjectPublicKeyInfo(rsa);

        QTest::newRow("made by openssl") << signer.publicKeyPem() << true;
        QTest::newRow("rebuilt") << pem(spki) << true;
        // Every line break becomes blanks, a carriage return and a tab, and empty lines come
        // first: white space around the markers and inside the body must not matter.
        QTest::newRow("crlf and indentation")
            << pem(spki).replace("\n", " \r\n\t ").prepend("\n\n") << true;
        // Only the dashes go, so the words of the markers stay in the text and spoil it. The bare
        // base64 of the next row has no such words and is accepted.
        QTest::newRow("no markers") << pem(spki).replace("-----", "") << false;
        QTest::newRow("body only") << spki.toBase64() << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("markers only")
            << QByteArray("-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n") << false;
        // The marker lines contain no letter A, so only the body is damaged.
        QTest::newRow("body not base64") << pem(spki).replace('A', '*') << false;
        QTest::newRow("truncated der") << pem(spki.chopped(1)) << false;
        QTest::newRow("only a tag") << pem("\x30") << false;
        // The outer sequence is sound, 30 01 30, but its single content byte is a tag with nothing
        // behind it.
        QTest::newRow("inner tag without length") << pem(der(0x30, "\x30")) << false;
        QTest::newRow("trailing bytes after the key") << pem(spki + "\x05\x00") << true;
        QTest::newRow("outer length past the data")
            << pem(der(0x30, "\x82\xff\xff", rsaAlgorithm + bitString)) << false;
        QTest::newRow("indefinite outer length")
            << pem(der(0x30, "\x80", rsaAlgorithm + bitString) + QByteArray(2, '\0')) << false;
        QTest::newRow("five length bytes")
            << pem(der(0x30, QByteArray::fromHex("850000000000") + "", rsaAlgorithm + bitString))
            << false;
        // These four length bytes give 4294967295, the largest 32-bit value. A bounds check that
        // added it to a position in 32 bits would wrap round and let it pass.
        QTest::newRow("length over 32 bits")
            << pem(der(0x30, QByteArray::fromHex("84ffffffff"), rsaAlgorithm + bitString)) << false;
        QTest::newRow("long form with zero bytes")
            << pem(der(0x30, QByteArray::fromHex("80"), rsaAlgorithm + bitString)) << false;
        // Leading zeros in the length are accepted although the shortest form is not used: 290 is
        // 122 in hex, padded to 00000122, which gives 84 00 00 01 22.
        QTest::newRow("four length bytes")
            << pem(der(0x30,
                       QByteArray::fromHex("84") +
                           QByteArray::fromHex(
                               QByteArray::number(rsaAlgorithm.size() + bitString.size(), 16)
                                   .rightJustified(8, '0')),
                       rsaAlgorithm + bitString))
            << true;
        QTest::newRow("bit string with unused bits")
            << pem(der(0x30, rsaAlgorithm + der(0x03, '\x01' + rsa))) << false;
        // The only byte is the count of unused bits, which leaves no key behind it.
        QTest::newRow("bit string of one byte")
            << pem(der(0x30, rsaAlgorithm + der(0x03, QByteArray(1, '\0')))) << false;
        QTest::newRow("octet string for the bit string")
            << pem(der(0x30, rsaAlgorithm + der(0x04, '\0' + rsa))) << false;
        QTest::newRow("algorithm identifier missing") << pem(der(0x30, bitString)) << false;
        // All bytes of the key are there and in the right order, but the outer sequence ends after
        // the first two bytes of the bit string. The reader must stop at the end of the sequence
        // and not at the end of the buffer.
        QTest::newRow("bit string past the outer sequence")
            << pem(der(0x30, rsaAlgorithm + bitString.left(2)) + bitString.mid(2)) << false;
        // The inner element declares 14 bytes where 13 are left.
        QTest::newRow("inner length past the outer sequence")
            << pem(der(0x30, QByteArray::fromHex("300e06092a864886f70d0101010500"))) << false;
        // The algorithm is the importer's business, not the reader's.
        QTest::newRow("other algorithm identifier")
            << pem(der(0x30, QByteArray::fromHex("3009060752b6e54a0f0101") + bitString)) << true;
    }

    void readPublicKey()
    {
        QFETCH(QByteArray, key);
        QFETCH(bool, ok);

        // Starts with old content, so that a refused key must also empty the result and not just
        // return false.
        std::vector<unsigned char> rsaPublicKey{1, 2, 3};
        QCOMPARE(rsaPublicKeyFromPem(key.toStdString(), rsaPublicKey), ok);
        const QByteArray read(reinterpret_cast<const char *>(rsaPublicKey.data()),
                              qsizetype(rsaPublicKey.size()));
        QCOMPARE(read, ok ? signer.rsaPublicKeyDer() : QByteArray());
    }

    // Every cut of a good key runs out of data somewhere, and the reader must notice.
    void readPublicKeyEveryTruncation()
    {
        const QByteArray spki = subjectPublicKeyInfo(signer.rsaPublicKeyDer());
        // The full size is left out, since that is a good key. Size 0 leaves the markers with
        // nothing between them.
        for (qsizetype size = 0; size < spki.size(); ++size) {
            std::vector<unsigned char> rsaPublicKey;
            QVERIFY2(!rsaPublicKeyFromPem(pem(spki.left(size)).toStdString(), rsaPublicKey),
                     qPrintable(QString::number(size)));
        }
    }

    // Random damage to the structure bytes: never a read outside the buffer (the sanitizer
    // build watches), and a key that is read is always a run of the input.
    void readPublicKeyDamaged()
    {
        const QByteArray spki = subjectPublicKeyInfo(signer.rsaPublicKeyDer());
        // The fixed seed gives the same damage in each run, so a failing round can be repeated.
        QRandomGenerator random(20261218);
        for (int round = 0; round < 5000; ++round) {
            QByteArray damaged = spki;
            const int changes = 1 + random.bounded(4);
            // The first 24 bytes are all that precedes the key: 4 for the outer tag and length, 15
            // for the algorithm, 4 for the tag and length of the bit string and 1 for its unused
            // bits.
            for (int i = 0; i < changes; ++i)
                damaged[random.bounded(24)] = char(random.bounded(256));
            // About half of the rounds also lose their end, down to nothing at all, which combines
            // wrong lengths with missing data.
            if (random.bounded(2))
                damaged.truncate(random.bounded(damaged.size()));
            std::vector<unsigned char> rsaPublicKey;
            if (rsaPublicKeyFromPem(pem(damaged).toStdString(), rsaPublicKey)) {
                const QByteArray read(reinterpret_cast<const char *>(rsaPublicKey.data()),
                                      qsizetype(rsaPublicKey.size()));
                QVERIFY(damaged.contains(read));
            }
        }
    }

    void verifyRsaSignature_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("ok");
        // Patterns of the lines the check adds to the log.
        QTest::addColumn<QStringList>("log");

        const QByteArray key = signer.publicKeyPem();
        const QByteArray signature = signer.sign(document);
        QByteArray changed = document;
        changed[3] = 'X';

        QTest::newRow("valid") << document << signature << key << true << QStringList();
        QTest::newRow("empty data") << QByteArray() << signature << key << false
                                    << LogPatterns::exact({"Data or signature is empty"});
        QTest::newRow("empty signature") << document << QByteArray() << key << false
                                         << LogPatterns::exact({"Data or signature is empty"});
        // The byte ff occurs nowhere in UTF-8, so this fails before any decoding. The non-ASCII
        // row below is valid UTF-8 and gets as far as the base64 decoder, hence its other message.
        QTest::newRow("signature not utf-8")
            << document << QByteArray("\xff" + signature) << key << false
            << LogPatterns::exact({"Signature is not valid UTF-8"});
        // The decoder is strict: a blank is an error and is not skipped. The copy is needed
        // because insert() changes the array it is called on.
        QTest::newRow("signature with a space")
            << document << QByteArray(signature).insert(8, ' ') << key << false
            << LogPatterns::exact(
                   {"Failed to decode signature, " + QByteArray(signature).insert(8, ' ')});
        QTest::newRow("signature with a trailing line feed")
            << document << signature + "\n"
            << key << false << LogPatterns::exact({"Failed to decode signature, " + signature});
        QTest::newRow("signature non-ascii")
            << document << "\xc3\xa9" + signature << key << false
            << LogPatterns::exact({"Failed to decode signature, \xc3\xa9" + signature});
        QTest::newRow("signature only padding")
            << document << QByteArray("====") << key << false
            << LogPatterns::exact({"Failed to decode signature, ===="});
        QTest::newRow("key not pem")
            << document << signature << QByteArray("not a key") << false
            << LogPatterns::exact({"Failed to read the compiled-in public key"});
        // A well-formed sequence holding a single integer, where an RSA key needs two. The PEM
        // reader hands on the content of the bit string unexamined, so it is the import that
        // refuses it.
        QTest::newRow("key of garbage")
            << document << signature << pem(subjectPublicKeyInfo("\x30\x03\x02\x01\x05")) << false
            << LogPatterns::exact({"Failed to import a public key, field missing"});
        // OpenSSL's reason depends on the random point of the curve key.
        QTest::newRow("key of an elliptic curve")
            << document << signature << ecPublicKeyPem << false
            << QStringList{LogPatterns::withDetail("Failed to import a public key, ")};
        QTest::newRow("another key")
            << document << signature << otherSigner.publicKeyPem() << false
            << QStringList{LogPatterns::withDetail("Signature is invalid, ")};
        QTest::newRow("data changed")
            << changed << signature << key << false
            << LogPatterns::exact({"Signature is invalid, bad signature"});
        QTest::newRow("signature of another document")
            << document << signer.sign(changed) << key << false
            << LogPatterns::exact({"Signature is invalid, bad signature"});
        // The raw signature is cut before it is encoded, so the base64 is good and the failure
        // comes from the length of the signature itself.
        QTest::newRow("signature cut short")
            << document << OpenSslSigner::base64(signer.signRaw(document).chopped(1), true) << key
            << false << LogPatterns::exact({"Signature is invalid, wrong signature length"});
    }

    void verifyRsaSignature()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, key);
        QFETCH(bool, ok);
        QFETCH(QStringList, log);

        // The log keeps growing over the whole run, so only lines after this mark count for the
        // current row.
        const qsizetype mark = TestUtil::logMessages().size();
        QCOMPARE(::verifyRsaSignature(reinterpret_cast<const unsigned char *>(data.constData()),
                                      std::uint32_t(data.size()), signature.toStdString(),
                                      key.toStdString()),
                 ok);
        QVERIFY(LogPatterns::matchSince(mark, log));
    }

    void verifyRsaSignatureNullData()
    {
        // An empty QByteArray still gives a pointer that is not null, so the table above cannot
        // cover this case. With a length of 5 and a good signature and key, the pointer is the
        // only reason to refuse.
        const qsizetype mark = TestUtil::logMessages().size();
        QVERIFY(!::verifyRsaSignature(nullptr, 5, signer.sign(document).toStdString(),
                                      signer.publicKeyPemString()));
        QVERIFY(LogPatterns::matchSince(mark, LogPatterns::exact({"Data or signature is empty"})));
    }

    void verifySignature_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("logLines");

        const QString signature = QString::fromLatin1(signer.sign(document));
        QTest::newRow("valid") << document << signature << QString() << 0;
        // Empty input is answered by the wrapper itself: the expected log count is 0, whereas
        // verifyRsaSignature() would have added a line.
        QTest::newRow("empty document")
            << QByteArray() << signature << QString("document is empty") << 0;
        QTest::newRow("empty signature")
            << document << QString() << QString("signature is empty") << 0;
        QTest::newRow("another document")
            << document + " " << signature << QString("signature does not verify") << 1;
    }

    void verifySignature()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, signature);
        QFETCH(QString, error);
        QFETCH(int, logLines);

        const qsizetype mark = TestUtil::logMessages().size();
        // The old text must be gone after a success too, where the expected error is empty.
        QString actualError = "stale";
        QCOMPARE(::verifySignature(data, signature, actualError, signer.publicKeyPemString()),
                 error.isEmpty());
        QCOMPARE(actualError, error);
        QCOMPARE(TestUtil::logMessages().size() - mark, logLines);
    }

    // The launcher itself passes no key: the compiled-in one is used. The demo build's key
    // pair is at hand to sign with; a build with the maker's key has no private key here.
    void compiledInKeyIsTheDefault()
    {
        // Signing needs the private half of the compiled-in key, so the test runs only when the
        // demo depot's public key file matches that key byte for byte.
        const QString demoFolder = QStringLiteral(ORLUMO_BINARY_DIR "/demo-depot/");
        if (TestUtil::readFile(demoFolder + "catalog_public.pem") !=
            QByteArray(BuildConfig::catalogPublicKey))
            QSKIP("built with a catalogue key that is not the demo depot's");
        QByteArray signature;
        QVERIFY(OpenSslSigner::run({"dgst", "-sha256", "-sign", demoFolder + "catalog_private.pem"},
                                   document, &signature));
        QString error;
        // The key argument is left out here, unlike in the other tests. The second call, with a
        // signature by a different key, shows that the default key really decides.
        QVERIFY(::verifySignature(document, QString::fromLatin1(signature.toBase64()), error));
        QVERIFY(!::verifySignature(document, signer.sign(document), error));
    }

    void describeSecurityError()
    {
        // A missing error and an error without a message read the same, so a log line never ends
        // in an empty reason.
        QCOMPARE(::describeSecurityError(std::nullopt), "no error detail");
        QCOMPARE(::describeSecurityError(platform::SecurityError{}), "no error detail");
        QCOMPARE(::describeSecurityError(platform::SecurityError{"bad signature"}),
                 "bad signature");
    }
};

ORLUMO_TEST_CLASS(TestSignatureCheck)
#include "tst_signature.moc"
