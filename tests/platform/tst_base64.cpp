/*
 * Checks the strict Base64 decoder against a table of inputs, each with the expected verdict and
 * bytes. Valid text comes in groups of four characters from the standard alphabet, with padding
 * only at the very end; whitespace, a missing pad or a foreign character refuses the whole input.
 * The decode slot runs once for each row of decode_data and passes the text with its length, so
 * NUL bytes reach the decoder too.
 */
#include "testmain.h"

#include "platform/base64.h"

#include <QTest>

class TestStrictBase64 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("decoded");

        QTest::newRow("three bytes") << QByteArray("QUJD") << true << QByteArray("ABC");
        QTest::newRow("one pad") << QByteArray("QUI=") << true << QByteArray("AB");
        QTest::newRow("two pads") << QByteArray("QQ==") << true << QByteArray("A");
        // Covers the two characters that differ in the URL alphabet: + is 62 and / is 63, so the
        // bits 111110 111111 111110 111111 regroup into the bytes fb ff bf.
        QTest::newRow("all of the alphabet")
            << QByteArray("+/+/") << true << QByteArray::fromHex("fbffbf");
        QTest::newRow("empty") << QByteArray() << true << QByteArray();
        QTest::newRow("pad missing") << QByteArray("QQ") << false << QByteArray();
        QTest::newRow("pad short") << QByteArray("QQ=") << false << QByteArray();
        QTest::newRow("three pads") << QByteArray("Q===") << false << QByteArray();
        QTest::newRow("only pads") << QByteArray("====") << false << QByteArray();
        QTest::newRow("pad inside") << QByteArray("QQ==QUJD") << false << QByteArray();
        QTest::newRow("pad then letter") << QByteArray("QU=D") << false << QByteArray();
        QTest::newRow("trailing line feed") << QByteArray("QUJD\n") << false << QByteArray();
        QTest::newRow("line break inside") << QByteArray("QU\nJD") << false << QByteArray();
        QTest::newRow("space inside") << QByteArray("QU JD") << false << QByteArray();
        QTest::newRow("url alphabet") << QByteArray("QUJ-") << false << QByteArray();
        QTest::newRow("non-ascii") << QByteArray("QU\xc3\xa9") << false << QByteArray();
        // The length is given because the constructor would otherwise stop at the NUL and test
        // plain "QU".
        QTest::newRow("nul byte") << QByteArray("QU\0D", 4) << false << QByteArray();
    }

    void decode()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QByteArray, decoded);

        // Filled beforehand so that leftovers show: success must replace the old bytes, and a
        // refusal must leave the vector empty.
        std::vector<unsigned char> out{1, 2, 3};
        QCOMPARE(platform::decodeBase64Strict(std::string_view(text.constData(), text.size()), out),
                 ok);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size())),
                 decoded);
    }
};

ORLUMO_TEST_CLASS(TestStrictBase64)
#include "tst_base64.moc"
