/*
 * Tests how a catalogue digest is read and how a catalogue is then held against it. The first
 * class gives parseDigest() handwritten JSON, mostly at the edges of what it accepts. The second
 * has openssl sign real documents, reads those digests through the same parseDigest(), and changes
 * one part before calling verifyCatalog(). In both, an empty error in a row means that the call
 * must succeed. The second class also compares the log lines each call adds, and needs its key
 * pairs before its rows can be built.
 */
#include "testmain.h"
#include "testutil.h"

#include "logpatterns.h"
#include "opensslsigner.h"

#include "catalog/catalogdigest.h"
#include "support/installlog.h"

#include <QTest>

namespace {

// Right in form, 64 lowercase hex characters, but the hash of nothing in particular. That is
// enough for parseDigest(), which is given no catalogue to compare it with.
const QByteArray goodSha = QByteArray(64, 'a');

// The values go in as raw JSON, so a caller quotes its strings itself. This lets a row put a
// number where a string belongs: "12" as sha gives "sha256": 12.
QByteArray digestDocument(const QByteArray &sha, const QByteArray &signature,
                          const QByteArray &bytes)
{
    return "{\"sha256\": " + sha + ", \"signature\": " + signature + ", \"bytes\": " + bytes + "}";
}

// Nothing is escaped, so a backslash in text reaches the JSON parser as the start of an escape.
QByteArray quoted(const QByteArray &text)
{
    return '"' + text + '"';
}

// A well-formed document padded with spaces to exactly size bytes.
QByteArray paddedDocument(qsizetype size)
{
    // The document is 111 bytes before padding, so size must be at least that. For 65536, 65425
    // spaces go in after the opening brace, where JSON allows blanks, and the content stays the
    // same.
    QByteArray document = digestDocument(quoted(goodSha), quoted("QUJD"), "5");
    document.insert(1, QByteArray(size - document.size(), ' '));
    return document;
}

} // namespace

class TestParseDigest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // bytes is the count expected in the digest afterwards, which is 0 for every refused document.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("bytes");

        // Parsing looks at the presence and length of the signature and does not verify it, so any
        // short text will do.
        const QByteArray sig = quoted("QUJD");
        QTest::newRow("valid") << digestDocument(quoted(goodSha), sig, "5") << QString() << 5ll;
        QTest::newRow("other keys ignored")
            << QByteArray("{\"version\": 2, \"sha256\": \"" + goodSha +
                          "\", \"signature\": \"QUJD\", \"bytes\": 7, \"extra\": [1]}")
            << QString() << 7ll;
        QTest::newRow("empty") << QByteArray() << "the digest document is empty" << 0ll;
        // The limit is inclusive: this size still parses and one byte more is refused.
        QTest::newRow("65536 bytes") << paddedDocument(65536) << QString() << 5ll;
        QTest::newRow("65537 bytes")
            << paddedDocument(65537)
            << "the digest document is 65537 bytes, above the 65536 allowed" << 0ll;
        // The text is valid JSON, so the parser has no complaint and its "no error occurred" ends
        // up in the message.
        QTest::newRow("array") << QByteArray("[{\"sha256\": \"" + goodSha + "\"}]")
                               << "the digest document is not a JSON object, no error occurred"
                               << 0ll;
        // Without the closing brace the text ends in the digit 5, which is why the parser speaks
        // of a number.
        QTest::newRow("truncated")
            << digestDocument(quoted(goodSha), sig, "5").chopped(1)
            << "the digest document is not a JSON object, invalid termination by number" << 0ll;
        QTest::newRow("not json") << QByteArray("sha256=abc")
                                  << "the digest document is not a JSON object, illegal value"
                                  << 0ll;
        QTest::newRow("invalid utf-8")
            << QByteArray("{\"sha256\": \"\xff\xfe\"}")
            << "the digest document is not a JSON object, invalid UTF8 string" << 0ll;
        // Becomes 64 times 'F', which has the right length and is hex, so the case alone is what
        // refuses it.
        QTest::newRow("sha256 upper case")
            << digestDocument(quoted(goodSha.toUpper().replace('A', 'F')), sig, "5")
            << "its sha256 is not 64 lowercase hex characters" << 0ll;
        QTest::newRow("sha256 63 digits") << digestDocument(quoted(goodSha.left(63)), sig, "5")
                                          << "its sha256 is not 64 lowercase hex characters" << 0ll;
        QTest::newRow("sha256 65 digits") << digestDocument(quoted(goodSha + "a"), sig, "5")
                                          << "its sha256 is not 64 lowercase hex characters" << 0ll;
        // The JSON escape decodes to a real line feed as the 65th character. A regular expression
        // ending in $ would let it through, because $ also matches before a final line feed.
        QTest::newRow("sha256 with line feed")
            << digestDocument(quoted(goodSha + "\\n"), sig, "5")
            << "its sha256 is not 64 lowercase hex characters" << 0ll;
        QTest::newRow("sha256 not hex") << digestDocument(quoted(QByteArray(64, 'g')), sig, "5")
                                        << "its sha256 is not 64 lowercase hex characters" << 0ll;
        QTest::newRow("sha256 a number") << digestDocument("12", sig, "5")
                                         << "its sha256 is not 64 lowercase hex characters" << 0ll;
        QTest::newRow("sha256 missing") << QByteArray("{\"signature\": \"QUJD\", \"bytes\": 5}")
                                        << "its sha256 is not 64 lowercase hex characters" << 0ll;
        // With all three values missing, the sha256 is the one reported.
        QTest::newRow("everything wrong")
            << QByteArray("{}") << "its sha256 is not 64 lowercase hex characters" << 0ll;
        QTest::newRow("signature missing")
            << QByteArray("{\"sha256\": \"" + goodSha + "\", \"bytes\": 5}")
            << "it carries no signature" << 0ll;
        QTest::newRow("signature empty")
            << digestDocument(quoted(goodSha), quoted(""), "5") << "it carries no signature" << 0ll;
        QTest::newRow("signature a number")
            << digestDocument(quoted(goodSha), "42", "5") << "it carries no signature" << 0ll;
        // The largest signature allowed, with the first one too long in the next row.
        QTest::newRow("signature 1024 characters")
            << digestDocument(quoted(goodSha), quoted(QByteArray(1024, 'A')), "5") << QString()
            << 5ll;
        QTest::newRow("signature 1025 characters")
            << digestDocument(quoted(goodSha), quoted(QByteArray(1025, 'A')), "5")
            << "its signature is 1025 characters, above the 1024 allowed" << 0ll;
        // 128 * 1024 * 1024, the largest count allowed.
        QTest::newRow("bytes 134217728")
            << digestDocument(quoted(goodSha), sig, "134217728") << QString() << 134217728ll;
        // The count is printed as a floating-point number with six significant digits, so
        // 134217729 appears rounded.
        QTest::newRow("bytes 134217729") << digestDocument(quoted(goodSha), sig, "134217729")
                                         << "its byte count is 1.34218e+08" << 0ll;
        QTest::newRow("bytes 0") << digestDocument(quoted(goodSha), sig, "0")
                                 << "its byte count is 0" << 0ll;
        QTest::newRow("bytes negative")
            << digestDocument(quoted(goodSha), sig, "-5") << "its byte count is -5" << 0ll;
        QTest::newRow("bytes negative fraction")
            << digestDocument(quoted(goodSha), sig, "-0.5") << "its byte count is -0.5" << 0ll;
        // Positive, but nothing once the fraction is dropped.
        QTest::newRow("bytes 0.5")
            << digestDocument(quoted(goodSha), sig, "0.5") << "its byte count is 0.5" << 0ll;
        QTest::newRow("bytes 1") << digestDocument(quoted(goodSha), sig, "1") << QString() << 1ll;
        // The fraction is dropped and not rounded, so 12.9 counts as 12.
        QTest::newRow("bytes 12.9")
            << digestDocument(quoted(goodSha), sig, "12.9") << QString() << 12ll;
        // Far beyond what qint64 holds. Converting such a double to an integer is undefined in
        // C++, so the range has to be tested on the double.
        QTest::newRow("bytes huge exponent")
            << digestDocument(quoted(goodSha), sig, "1e300") << "its byte count is 1e+300" << 0ll;
        // A value of the wrong type is not converted, and is reported as -1 just like the missing
        // one in the next row.
        QTest::newRow("bytes a string")
            << digestDocument(quoted(goodSha), sig, quoted("12")) << "its byte count is -1" << 0ll;
        QTest::newRow("bytes missing")
            << QByteArray("{\"sha256\": \"" + goodSha + "\", \"signature\": \"QUJD\"}")
            << "its byte count is -1" << 0ll;
    }

    void parse()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, error);
        QFETCH(qint64, bytes);

        // Filled with old values to show that parseDigest() leaves none behind: a success must
        // clear the error, and a refusal must reset all three fields.
        CatalogDigest digest{"stale", "stale", 99};
        QString actualError = "stale";
        QCOMPARE(parseDigest(document, digest, actualError), error.isEmpty());
        QCOMPARE(actualError, error);
        QCOMPARE(digest.bytes, bytes);
        if (error.isEmpty()) {
            // Every accepted row has to use goodSha, since the hash is not a column of its own.
            QCOMPARE(digest.sha256, QString::fromLatin1(goodSha));
            QVERIFY(!digest.signature.isEmpty());
        } else {
            QCOMPARE(digest.sha256, QString());
            QCOMPARE(digest.signature, QString());
        }
    }
};

class TestVerifyCatalog : public QObject
{
    Q_OBJECT
private:
    // The pairs are made while the test object is constructed, where a failure cannot be reported.
    // initTestCase() does that through isValid().
    OpenSslSigner signer;
    OpenSslSigner otherSigner;
    // The final line feed belongs to the 47 bytes that are hashed and signed.
    const QByteArray catalogue = "[{\"name\": \"Orlumo Depot\", \"version\": \"1.2.3\"}]\n";

    // Takes the same way as a real digest: openssl writes the document and parseDigest() reads it.
    // QVERIFY cannot be used in a function that returns a value, so a failure is a warning here
    // and the row built from the result fails later.
    CatalogDigest digestOf(const QByteArray &document, const OpenSslSigner &by) const
    {
        CatalogDigest digest;
        QString error;
        if (!parseDigest(by.digestFor(document), digest, error))
            qWarning() << "the test digest does not parse:" << error;
        return digest;
    }

private Q_SLOTS:
    // Qt Test calls this before verify_data(), which already signs documents with both keys.
    void initTestCase()
    {
        QVERIFY(signer.isValid());
        QVERIFY(otherSigner.isValid());
        initLogFile("Orlumo Depot Installer", "install_log.txt");
    }

    void verify_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("error");
        // Patterns of the lines the check adds to the log.
        QTest::addColumn<QStringList>("log");

        // The starting point for most rows, each of which replaces some of its parts.
        const CatalogDigest good = digestOf(catalogue, signer);
        QTest::newRow("valid") << catalogue << good.sha256 << good.signature << good.bytes
                               << QString() << QStringList();

        // The sha256 is made to fit the longer document, while the byte count remains 47 against
        // 48. The old signature does not fit either, but the size is what gets reported and
        // nothing is logged.
        const QByteArray longer = catalogue + " ";
        QTest::newRow("one byte longer")
            << longer << digestOf(longer, signer).sha256 << good.signature << good.bytes
            << QString("downloads.json is %1 bytes but its digest says %2")
                   .arg(longer.size())
                   .arg(catalogue.size())
            << QStringList();
        // Size and hash are both wrong here, and the size is reported first.
        QTest::newRow("one byte shorter")
            << catalogue.chopped(1) << good.sha256 << good.signature << good.bytes
            << QString("downloads.json is %1 bytes but its digest says %2")
                   .arg(catalogue.size() - 1)
                   .arg(catalogue.size())
            << QStringList();

        QByteArray flipped = catalogue;
        // Turns the 'm' of "name" into 'M'. The length stays the same and the text is still a JSON
        // array, so it takes the hash to notice the change.
        flipped[5] = char(flipped[5] ^ 0x20);
        QTest::newRow("flipped byte")
            << flipped << good.sha256 << good.signature << good.bytes
            << "downloads.json does not match its digest" << QStringList();
        // The digest was rewritten for the changed file, but the signature cannot be.
        QTest::newRow("flipped byte with its sha256")
            << flipped << digestOf(flipped, signer).sha256 << good.signature << good.bytes
            << "the signature is not valid - signature does not verify"
            << QStringList{LogPatterns::exact({"Signature is invalid, bad signature"})[0]};

        // Size and hash are right, and the signature is a proper one for this document. It fails
        // because verify() passes the public key of signer. What the library says about a wrong
        // key can differ, so the log pattern fixes just the start of the line.
        const CatalogDigest foreign = digestOf(catalogue, otherSigner);
        QTest::newRow("signed by another key")
            << catalogue << foreign.sha256 << foreign.signature << foreign.bytes
            << "the signature is not valid - signature does not verify"
            << QStringList{LogPatterns::withDetail("Signature is invalid, ")};

        // The same signature as in good, broken into lines: 256 bytes are 344 base64 characters,
        // which make five lines of 64 and one of 24. It is refused while decoding, and the log
        // shows each line break as a backslash and an n.
        const QByteArray wrapped = OpenSslSigner::base64(signer.signRaw(catalogue), false);
        QTest::newRow("signature over several lines")
            << catalogue << good.sha256 << QString::fromLatin1(wrapped) << good.bytes
            << "the signature is not valid - signature does not verify"
            << LogPatterns::exact({"Failed to decode signature, " +
                                   QString::fromLatin1(wrapped).replace("\n", "\\n")});

        // Signed correctly, so size, hash and signature all hold and the content is left as the
        // reason to refuse.
        const QByteArray object = "{\"name\": \"Orlumo Depot\"}";
        const CatalogDigest objectDigest = digestOf(object, signer);
        QTest::newRow("signed object")
            << object << objectDigest.sha256 << objectDigest.signature << objectDigest.bytes
            << "downloads.json is not a product array" << QStringList();
        // An array, but one without products, which gets the same message as something that is no
        // array.
        const QByteArray emptyArray = "[]";
        const CatalogDigest emptyDigest = digestOf(emptyArray, signer);
        QTest::newRow("signed empty array")
            << emptyArray << emptyDigest.sha256 << emptyDigest.signature << emptyDigest.bytes
            << "downloads.json is not a product array" << QStringList();
        // Broken off after a key. A good signature does not make it acceptable, and the message
        // does not say that the parsing failed.
        const QByteArray notJson = "[{\"name\": ";
        const CatalogDigest notJsonDigest = digestOf(notJson, signer);
        QTest::newRow("signed broken json")
            << notJson << notJsonDigest.sha256 << notJsonDigest.signature << notJsonDigest.bytes
            << "downloads.json is not a product array" << QStringList();
    }

    void verify()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, sha256);
        QFETCH(QString, signature);
        QFETCH(qint64, bytes);
        QFETCH(QString, error);
        QFETCH(QStringList, log);

        // The log keeps growing from row to row, so its length is noted before the call and the
        // lines after that point are the ones compared.
        const qsizetype mark = TestUtil::logMessages().size();
        QString actualError = "stale";
        QCOMPARE(verifyCatalog(document, CatalogDigest{sha256, signature, bytes}, actualError,
                               signer.publicKeyPemString()),
                 error.isEmpty());
        QCOMPARE(actualError, error);
        // The number of lines must match as well, so an empty list demands that the call logged
        // nothing.
        QVERIFY(LogPatterns::matchSince(mark, log));
    }
};

// Both classes use Q_OBJECT inside a .cpp file, so their generated code has to come in through the
// .moc include at the end.
ORLUMO_TEST_CLASS(TestParseDigest)
ORLUMO_TEST_CLASS(TestVerifyCatalog)
#include "tst_catalogdigest.moc"
