#include "testmain.h"

#include "products/catalogvalues.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Malformed JSON gives an empty object and no error, so a typo in an entry shows up as references
// that expand to nothing.
QJsonObject entryOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class CatalogValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void expandMetadataValues_data()
    {
        // A column's type has to match the streamed value exactly. A bare literal is stored as a
        // QString, so the JSON goes through a QByteArray variable.
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expanded");
        const QByteArray meta = R"({"meta": {"channel": "beta", "deep": {"x": "X"}},
                                    "name": "Tool", "which": "channel", "n": 5,
                                    "self": "<dl_md_val:self>", "a": "<dl_md_val:b>!",
                                    "b": "<dl_md_val:a>?", "grow": "<dl_md_val:grow><dl_md_val:grow>"})";
        QTest::newRow("no reference") << meta << "plain <dl_md text"
                                      << "plain <dl_md text";
        QTest::newRow("member of an object") << meta << "<dl_md_val:meta.channel>"
                                             << "beta";
        QTest::newRow("inside text") << meta << "v-<dl_md_val:meta.channel>-<dl_md_val:name>"
                                     << "v-beta-Tool";
        QTest::newRow("two levels") << meta << "<dl_md_val:meta.deep.x>"
                                    << "X";
        QTest::newRow("missing member") << meta << "[<dl_md_val:meta.nothing>]"
                                        << "[]";
        QTest::newRow("not a string") << meta << "[<dl_md_val:n>]"
                                      << "[]";
        // name is the string Tool, so there is no object in which to look up x.
        QTest::newRow("not an object on the way") << meta << "[<dl_md_val:name.x>]"
                                                  << "[]";
        QTest::newRow("unclosed stays") << meta << "a <dl_md_val:meta.channel"
                                        << "a <dl_md_val:meta.channel";
        QTest::newRow("unclosed after a substitution") << meta << "<dl_md_val:name> <dl_md_val:name"
                                                       << "Tool <dl_md_val:name";
        // A reference in a key part names the member by its leaf name.
        QTest::newRow("reference in a key part")
            << meta << "<dl_md_val:<dl_md_val:meta.name>.channel>"
            << "";
        // The inner reference is resolved first: which gives channel, the path becomes
        // meta.channel, and that gives beta.
        QTest::newRow("reference as leaf") << meta << "<dl_md_val:meta.<dl_md_val:which>>"
                                           << "beta";
        QTest::newRow("empty path") << meta << "<dl_md_val:>"
                                    << "";
        // An empty part between two dots is not skipped; skipping it would reach meta.channel and
        // give beta.
        QTest::newRow("empty parts") << meta << "<dl_md_val:meta..channel>"
                                     << "";
        QTest::newRow("self reference ends") << meta << "<dl_md_val:self>"
                                             << "<dl_md_val:self>";
        // a leads to b plus "!", and b leads back to a plus "?", so two substitutions put "?!"
        // right behind the reference and four put "?!?!" there. The halved limit fits only an even
        // maxMetadataSubstitutions.
        QTest::newRow("mutual reference ends")
            << meta << "<dl_md_val:a>"
            << "<dl_md_val:a>" + QString("?!").repeated(maxMetadataSubstitutions / 2);
    }
    void expandMetadataValues()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, text);
        QFETCH(QString, expanded);
        // The leading :: is needed because the slot of the same name hides the free function
        // inside the class.
        QCOMPARE(::expandMetadataValues(entryOf(entry), text), expanded);
    }

    void expansionStaysBounded()
    {
        // Each substitution doubles the references; the growth bound ends it.
        const QJsonObject entry = entryOf(R"({"g": "<dl_md_val:g><dl_md_val:g>"})");
        // The text starts with 13 characters and g's value has 26, so a substitution adds 13. The
        // bound is on the growth over the input, not on the total length.
        const QString grown = ::expandMetadataValues(entry, "<dl_md_val:g>");
        QVERIFY(grown.size() <= 13 + maxExpansionGrowth);
        // References nested far deeper than the bound inside one path.
        QString deep;
        // Nests 5000 openers around a single x. The result is dropped; what counts is that the
        // call returns.
        for (int i = 0; i < 5000; ++i)
            deep += "<dl_md_val:";
        deep += "x" + QString(">").repeated(5000);
        (void)::expandMetadataValues(entry, deep);
        // A long input has to come back unshortened in front of the reference, whatever the growth
        // bound does to the rest.
        const QString huge = QString(2000000, 'x') + "<dl_md_val:g>";
        QVERIFY(::expandMetadataValues(entry, huge).startsWith(QString(2000000, 'x')));
    }

    void readExpandedUsesTheEntryAsRoot()
    {
        const QJsonObject entry = entryOf(
            R"({"meta": {"channel": "beta"}, "host": {"url": "x/<dl_md_val:meta.channel>"}})");
        const QJsonObject host = entry.value("host").toObject();
        QCOMPARE(readExpanded(entry, host, u"url"), QString("x/beta"));
        QCOMPARE(readExpanded(entry, entry, u"meta"), QString());
        QCOMPARE(readExpanded(entry, entry, u"absent"), QString());
    }

    void platformTests_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("platforms");
        QTest::addColumn<bool>("mac");
        QTest::addColumn<int>("kind");
        QTest::newRow("MacOS") << "MacOS"
                               << "" << true << int(MacOS);
        QTest::newRow("macos letter case") << "macos"
                                           << "" << true << int(MacOS);
        // Split at the commas and trimmed, the middle token is "mac 64-bit", which counts in this
        // letter case too.
        QTest::newRow("platform token") << ""
                                        << "Linux, mac 64-bit ,x" << true << int(MacOS);
        // The two functions may differ: the token makes this a Mac entry, while the os field sets
        // the kind to Windows.
        QTest::newRow("windows with both platforms")
            << "windows"
            << "Mac 64-Bit,Windows 64-Bit" << true << int(Windows);
        QTest::newRow("Windows Arm64") << ""
                                       << "Windows Arm64" << false << int(Windows);
        QTest::newRow("token is not a substring") << ""
                                                  << "Mac 64-Bit Beta" << false << int(Windows);
        QTest::newRow("empty parts") << ""
                                     << ",,Mac 64-Bit,," << true << int(MacOS);
        // Windows is also the fallback kind, so an entry that names neither platform ends up
        // there.
        QTest::newRow("neither") << "Linux"
                                 << "Linux 64-Bit" << false << int(Windows);
    }
    void platformTests()
    {
        QFETCH(QString, os);
        QFETCH(QString, platforms);
        QFETCH(bool, mac);
        QFETCH(int, kind);
        QCOMPARE(isMacEntry(os, platforms), mac);
        QCOMPARE(int(platformKindOf(os, platforms)), kind);
    }

    void composeBaseKey_data()
    {
        QTest::addColumn<QStringList>("parts"); // product id, os, title, line, host
        QTest::addColumn<QString>("key");
        // The lookup of the Depot product ignores letter case: its fixed key ends in "macOS".
        QTest::newRow("depot") << QStringList{"", "MacOS", "Orlumo Depot for macOS", "Orlumo Depot",
                                              ""}
                               << "Orlumo Depot for macOS Orlumo Depot for MacOS";
        // A product id replaces title, line and host; just the os is still added.
        QTest::newRow("product id wins")
            << QStringList{"tool-7", "MacOS", "T", "L", "Host"} << "tool-7 for MacOS";
        QTest::newRow("host appended")
            << QStringList{"", "MacOS", "T", "L", "Standalone"} << "T L for MacOS Standalone";
    }
    void composeBaseKey()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, key);
        QCOMPARE(::composeBaseKey(parts[0], parts[1], parts[2], parts[3], parts[4]), key);
    }

    void depotKeyMatchesIgnoringCase()
    {
        QCOMPARE(::composeBaseKey("", "MacOS", "Orlumo Depot for macOS", "Orlumo Depot", "")
                     .compare(depotProductKey, Qt::CaseInsensitive),
                 0);
    }
};

ORLUMO_TEST_CLASS(CatalogValues)
#include "tst_catalogvalues.moc"
