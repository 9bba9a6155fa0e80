// Property lists through libplist: the values the disk image code reads, and lists nested or
// linked so deeply that the library itself would crash on them.
#include "platform/propertylist.h"

#include "testmain.h"

#include <QDateTime>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <functional>

namespace {

// A binary property list of arrays, each holding the next: object i refers to next(i), or to
// nothing when next(i) is negative.
QByteArray nestedBinary(int count, const std::function<int(int)> &next)
{
    // The header takes 8 bytes, so object 0 starts at offset 8. For two arrays that each refer to
    // another, the objects start at 8 and 13 and the offset table at 18.
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (int i = 0; i < count; ++i) {
        offsets << quint64(out.size());
        const int child = next(i);
        if (child < 0) {
            // The high half of the byte marks an array and the low half holds its element count:
            // 0xA0 is an empty array, 0xA1 an array of one.
            out.append(char(0xA0));
        } else {
            out.append(char(0xA1));
            char ref[4];
            // The reference is written as given, even when it names no existing object; the
            // refusal tests depend on that. Its four bytes must match the reference size in the
            // trailer.
            qToBigEndian<quint32>(quint32(child), ref);
            out.append(ref, 4);
        }
    }
    const quint64 table = quint64(out.size());
    for (const quint64 offset : offsets) {
        char bytes[8];
        qToBigEndian<quint64>(offset, bytes);
        out.append(bytes, 8);
    }
    // The trailer is 32 bytes long: six zero bytes, the size of a table entry (8), the size of a
    // reference (4), then three 8-byte big-endian numbers for the object count, the root object 0
    // and the start of the offset table.
    out.append(QByteArray(6, '\0'));
    out.append(char(8));
    out.append(char(4));
    for (const quint64 value : {quint64(count), quint64(0), table}) {
        char bytes[8];
        qToBigEndian<quint64>(value, bytes);
        out.append(bytes, 8);
    }
    return out;
}

QByteArray nestedXml(int depth)
{
    // The innermost array is an extra one, so a depth of 200 gives 201 nested arrays.
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" +
           QByteArray("<array>").repeated(depth) + "<array/>" +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

} // namespace

// Lists are built as text, by hand as binary, or by Python, and all go through
// platform::parsePropertyList. A refusal must give one of two errors: too deeply nested, or no
// property list at all.
class PropertyListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsValues()
    {
        const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>system-entities</key>
  <array>
    <dict><key>dev-entry</key><string>/dev/disk4</string></dict>
    <dict><key>mount-point</key><string>/Volumes/Orlumo Dépôt</string>
          <key>size</key><integer>123456789012</integer><key>ro</key><true/>
          <key>ratio</key><real>0.5</real><key>blob</key><data>AAEC</data>
          <key>when</key><date>2026-01-02T03:04:05Z</date></dict>
  </array>
</dict></plist>)";
        QVariant value;
        QString error;
        QVERIFY(platform::parsePropertyList(xml, value, error));
        QCOMPARE(value.typeId(), int(QMetaType::QVariantMap));
        const QVariantList entities = value.toMap().value("system-entities").toList();
        QCOMPARE(entities.size(), 2);
        const QVariantMap volume = entities.at(1).toMap();
        QCOMPARE(volume.value("mount-point"), QVariant(QString("/Volumes/Orlumo Dépôt")));
        // The number does not fit into 32 bits, so a reader that narrows integers would fail here.
        QCOMPARE(volume.value("size"), QVariant(qint64(123456789012)));
        QCOMPARE(volume.value("ro"), QVariant(true));
        QCOMPARE(volume.value("ratio"), QVariant(0.5));
        // AAEC is Base64 for the bytes 00 01 02. The explicit length keeps the leading NUL from
        // ending the expected value early.
        QCOMPARE(volume.value("blob"), QVariant(QByteArray("\x00\x01\x02", 3)));
        QCOMPARE(volume.value("when").toDateTime(),
                 QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    }

    void readsBinaryLists()
    {
        // Python's plistlib serves as an independent writer, so the reader is not only checked
        // against the hand-made binary lists above. The test needs python3 on the path; without it
        // waitForFinished returns false.
        QProcess python;
        python.start("python3", {"-c", "import plistlib, sys; sys.stdout.buffer.write("
                                       "plistlib.dumps({'mount-point': '/Volumes/X', 'n': [1, 2]}, "
                                       "fmt=plistlib.FMT_BINARY))"});
        QVERIFY(python.waitForFinished(10000));
        QVariant value;
        QString error;
        QVERIFY(platform::parsePropertyList(python.readAllStandardOutput(), value, error));
        QCOMPARE(value.toMap().value("mount-point"), QVariant(QString("/Volumes/X")));
        // Integers come out as qint64, also small ones, so the expected list spells out that type.
        QCOMPARE(value.toMap().value("n").toList(), QVariantList({qint64(1), qint64(2)}));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << "not a property list";
        QTest::newRow("text") << QByteArray("/dev/disk4s1\tApple_HFS\t/Volumes/X\n")
                              << "not a property list";
        QTest::newRow("xml nested 200000 deep")
            << nestedXml(200000) << "property list nested too deeply";
        // Closing tags the parser never sees must not hide real levels from the guard: 1,000
        // levels pass libplist, far more crash it.
        const QByteArray hidden = QByteArray("<array>").repeated(1000) + "<array/>" +
                                  QByteArray("</array>").repeated(1000) + "</plist>";
        // Each closing tag sits inside a comment. A guard that merely counted tags would go up and
        // down by one at each level and stay near zero, while the parser really opens 1,001
        // arrays.
        QTest::newRow("xml nesting hidden in comments")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\">" +
                   QByteArray("<array><!-- </array> -->").repeated(1000) + "<array/>" +
                   QByteArray("</array>").repeated(1000) + "</plist>"
            << "property list nested too deeply";
        // The same trick with processing instructions, which the guard has to step over just like
        // comments.
        QTest::newRow("xml nesting hidden in processing instructions")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\">" +
                   QByteArray("<array><?x </array> ?>").repeated(1000) + "<array/>" +
                   QByteArray("</array>").repeated(1000) + "</plist>"
            << "property list nested too deeply";
        // A counter that goes below zero would stand at -1000 after the stray tags, and the 1,000
        // real levels would only bring it back to zero. The depth must therefore not fall below
        // zero.
        QTest::newRow("xml nesting after stray closing tags")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\">" +
                   QByteArray("</array>").repeated(1000) + hidden
            << "property list nested too deeply";
        // Object i refers to i + 1 up to 199999, which is empty: a plain chain without any cycle.
        QTest::newRow("binary nested 200000 deep")
            << nestedBinary(200000, [](int i) { return i + 1 < 200000 ? i + 1 : -1; })
            << "property list nested too deeply";
        // Object 0 refers to 1 and 1 back to 0, so following the references would never end. The
        // cycle gets the same error as excessive depth.
        QTest::newRow("binary reference cycle")
            << nestedBinary(2, [](int i) { return 1 - i; }) << "property list nested too deeply";
        // Regression (found by fuzz_diskutil): the nesting guard read past its table of
        // depths for a reference beyond the last object.
        QTest::newRow("binary reference past the last object")
            << nestedBinary(2, [](int i) { return i == 0 ? 1 : 7; }) << "not a property list";
        // Regression (found by fuzz_diskutil): libplist aborted the process on a failed
        // assertion when it handed out a key or string holding a NUL character. These are
        // {"é\0b": "v"} and {"k": "é\0b"}, with UTF-16 strings holding U+0000.
        QTest::newRow("binary key with U+0000")
            << QByteArray::fromHex("62706c6973743030d101026300e9000000625176080b1200000000000001"
                                   "010000000000000003000000000000000000000000000000"
                                   "14")
            << "not a property list";
        QTest::newRow("binary string with U+0000")
            << QByteArray::fromHex("62706c6973743030d10102516b6300e900000062080b0d000000000000"
                                   "01010000000000000003000000000000000000000000000000"
                                   "14")
            << "not a property list";
        // The text is 95 bytes long including the NUL; without the explicit length the constructor
        // would cut it off at the x.
        QTest::newRow("XML string with a NUL byte")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>"
                          "<string>x\0y</string></dict></plist>",
                          95)
            << "not a property list";
    }

    void refused()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        QVariant value;
        QString actual;
        QVERIFY(!platform::parsePropertyList(data, value, actual));
        QCOMPARE(actual, error);
        // A refusal must not leave a partly read value behind.
        QVERIFY(!value.isValid());
    }

    // Nesting as deep as the guard allows still reads.
    void nestingWithinTheLimit()
    {
        // With the refusals above this brackets the guard's limit: 200 levels are accepted in both
        // formats, about 1,000 are not.
        QVariant value;
        QString error;
        QVERIFY(platform::parsePropertyList(nestedXml(200), value, error));
        QVERIFY(platform::parsePropertyList(
            nestedBinary(200, [](int i) { return i + 1 < 200 ? i + 1 : -1; }), value, error));
    }
};

ORLUMO_TEST_CLASS(PropertyListTest)
#include "tst_propertylist.moc"
