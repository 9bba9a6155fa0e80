/*
 * Pins down how version texts become single sortable numbers and how those numbers select a
 * catalogue record for an installed version. Several tests are data-driven: Qt runs the function
 * ending in _data first, then the test of the same name once for each row. The conversion tests
 * spell out the expected numbers, so a change to the field layout shows up there, while the lookup
 * tests compute theirs with the conversion itself. The later tests build small products whose
 * records are keyed by these numbers and check lookup, normalizing and suite selection on them.
 */
#include "testmain.h"

#include "products/versionnumbers.h"

#include <QTest>

namespace {

ProductRecord record(const QString &version, bool suite, const QString &comparison = "generic")
{
    ProductRecord r;
    r.title = "Tool";
    r.version = version;
    r.isSuite = suite;
    r.versionComparison = comparison;
    return r;
}

// Files each record under the number of its version, the key the lookups work with. Versions that
// give the same number, such as "1.2" and "1.2.0", share a key, so the later record would replace
// the earlier one.
Product productWith(const QList<ProductRecord> &records)
{
    Product product;
    product.productKey = "Tool for MacOS";
    for (const ProductRecord &r : records)
        product.versions.insert(versionNumber(r.version), r);
    return product;
}

} // namespace

class VersionNumbers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void versionNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        // Each part after the first takes four decimal digits: 1 * 10^12 + 2 * 10^8 + 3 * 10^4 +
        // 4. Missing parts count as 0, as the next row shows.
        QTest::newRow("1.2.3.4") << "1.2.3.4" << Q_INT64_C(1000200030004);
        QTest::newRow("1.2") << "1.2" << Q_INT64_C(1000200000000);
        // A part that does not begin with a number counts as 0, so "v1" is lost and only 2 * 10^8
        // remains.
        QTest::newRow("v1.2") << "v1.2" << Q_INT64_C(200000000);
        QTest::newRow("empty") << "" << Q_INT64_C(0);
        QTest::newRow("2024.1.0") << "2024.1.0" << Q_INT64_C(2024000100000000);
        QTest::newRow("2024.1") << "2024.1" << Q_INT64_C(2024000100000000);
        QTest::newRow("fifth part ignored") << "1.2.3.4.5" << Q_INT64_C(1000200030004);
        // The empty second part keeps its place as 0, so the 2 lands in the third field: 10^12 + 2
        // * 10^4.
        QTest::newRow("empty part") << "1..2" << Q_INT64_C(1000000020000);
        // The leading blank is skipped and the sign is honoured, so a negative part borrows from
        // the one before it: 3 * 10^12 - 10^8.
        QTest::newRow("blank and sign") << " 3.-1" << Q_INT64_C(2999900000000);
        // Digits count up to the first other character: "7b" is 7, and "1rc2" is 1, not 12.
        QTest::newRow("digits then letters") << "7b.1rc2" << Q_INT64_C(7000100000000);
        QTest::newRow("only dots") << "..." << Q_INT64_C(0);
    }
    void versionNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint64, number);
        // The leading :: reaches the function under test; a plain versionNumber would find this
        // test slot, which takes no arguments.
        QCOMPARE(::versionNumber(text), number);
        QCOMPARE(::versionNumber(text.toStdString()), number);
    }

    // Parts beyond their field stop at its limit instead of spilling into the next one.
    void partsBeyondTheirField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        QTest::newRow("0.0.0.99999") << "0.0.0.99999" << Q_INT64_C(9999);
        // The second part stops at 9999, giving 10^12 + 9999 * 10^8.
        QTest::newRow("1.99999") << "1.99999" << Q_INT64_C(1999900000000);
        QTest::newRow("2.1.20000") << "2.1.20000" << Q_INT64_C(2000199990000);
        // The limit holds below zero as well: -20000 becomes -9999, times 10^8.
        QTest::newRow("0.-20000") << "0.-20000" << Q_INT64_C(-999900000000);
        // The first part stops at 9223371, however many digits it has. The second becomes 9999,
        // and the third takes 9 * 10^4 away.
        QTest::newRow("5000 nines")
            << QString(5000, '9') + ".99999999999999999999.-9"
            << Q_INT64_C(9223371000000000000) + Q_INT64_C(999900000000) - 90000;
        // With the first part at 9223371 and the others at 9999, the sum still fits a qint64,
        // whose maximum is 9223372036854775807. A first part of 9223372 would overflow with the
        // lower fields full.
        QTest::newRow("largest of all")
            << "99999999.99999.99999.99999" << Q_INT64_C(9223371999999999999);
        QTest::newRow("smallest of all")
            << "-99999999.-99999.-99999.-99999" << -Q_INT64_C(9223371999999999999);
    }
    void partsBeyondTheirField()
    {
        QFETCH(QString, text);
        QFETCH(qint64, number);
        QCOMPARE(::versionNumber(text), number);
    }

    // Each pair in the order of its parts: older first.
    void orderFollowsTheParts_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        // Without the limit, 99999 * 10^8 would carry into the first part and give 10999900000000,
        // above the 10000000000000 of 10.0.
        QTest::newRow("1.99999 < 10.0") << "1.99999"
                                        << "10.0";
        QTest::newRow("2.1.20000 < 2.2.5") << "2.1.20000"
                                           << "2.2.5";
        QTest::newRow("1.2.3.99999 < 1.2.4") << "1.2.3.99999"
                                             << "1.2.4";
        // 10000 is cut to 9999, which still lies above 9998. This is the closest pair that keeps
        // its order, since 1.9999 and 1.10000 give the same number.
        QTest::newRow("1.9998 < 1.10000") << "1.9998"
                                          << "1.10000";
        QTest::newRow("huge major > 9.0") << "9.0" << QString(30, '9') + ".0";
        QTest::newRow("negative huge major < 0") << "-" + QString(30, '9') << "0";
        QTest::newRow("in range kept: 2.9999 < 3.0") << "2.9999"
                                                     << "3.0";
        // A negative part sorts below the bare version: 3.-1 gives 2999900000000, the same number
        // as 2.9999 in the row above.
        QTest::newRow("in range kept: 3.-1 < 3.0") << "3.-1"
                                                   << "3.0";
    }
    void orderFollowsTheParts()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QVERIFY2(::versionNumber(older) < ::versionNumber(newer),
                 qPrintable(QString::number(::versionNumber(older)) + " vs " +
                            QString::number(::versionNumber(newer))));
    }

    // The rows refer to the catalogue built in the test: 3.1.0, 3.2.0, 3.2.5 and 4.0.0. They
    // expect the highest entry that is not above the installed version, or the lowest entry when
    // all of them lie above it.
    void nearestVersionNumber_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("3.2.7 same minor below") << "3.2.7"
                                                << "3.2.5";
        QTest::newRow("3.1.9 same minor") << "3.1.9"
                                          << "3.1.0";
        // The catalogue has no 3.0 entry and nothing below 3.0.1, so the closest entry above it is
        // expected.
        QTest::newRow("3.0.1 same major all above") << "3.0.1"
                                                    << "3.1.0";
        QTest::newRow("5.0.0 overall below") << "5.0.0"
                                             << "4.0.0";
        QTest::newRow("2.0.0 overall all above") << "2.0.0"
                                                 << "3.1.0";
        // 3.2.5 shares the minor version too, but it is newer than 3.2.1, so the older 3.2.0 is
        // expected.
        QTest::newRow("3.2.1 below the 3.2 entries") << "3.2.1"
                                                     << "3.2.0";
        QTest::newRow("3.2.5 exact") << "3.2.5"
                                     << "3.2.5";
    }
    void nearestVersionNumber()
    {
        QFETCH(QString, installed);
        QFETCH(QString, expected);
        const QList<qint64> catalogue{::versionNumber("3.1.0"), ::versionNumber("3.2.0"),
                                      ::versionNumber("3.2.5"), ::versionNumber("4.0.0")};
        QCOMPARE(::nearestVersionNumber(catalogue, ::versionNumber(installed)),
                 ::versionNumber(expected));
    }

    void nearestOfNothing()
    {
        // The result 0 means no match. It is expected for an empty catalogue, and also for an
        // installed number of 0 even though an entry is present.
        QCOMPARE(::nearestVersionNumber({}, ::versionNumber("1.0")), Q_INT64_C(0));
        QCOMPARE(::nearestVersionNumber({::versionNumber("1.0")}, 0), Q_INT64_C(0));
    }

    void findRecordForVersion()
    {
        // 3.2.7 has no record of its own, so the nearest one answers. That record is not a suite
        // record, which shows that the lookup does not ask for one.
        const Product product = productWith({record("3.1.0", true), record("3.2.5", false)});
        const ProductRecord *match = ::findRecordForVersion(product, "3.2.7");
        QVERIFY(match);
        QCOMPARE(match->version, QString("3.2.5"));
        // A text whose number is 0 matches nothing, even with records present.
        QCOMPARE(::findRecordForVersion(product, "beta"), nullptr);
        QCOMPARE(::findRecordForVersion(Product(), "3.2.7"), nullptr);
    }

    void normalizeInstalledVersion_data()
    {
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("normalized");
        // The "isl" scheme splits a second part of two digits after its first digit, so "9.25"
        // becomes "9.2.5". With a single digit, or without a second part, the text stays as it is.
        QTest::newRow("isl 9.25") << "isl"
                                  << "9.25"
                                  << "9.2.5";
        QTest::newRow("isl 9.2") << "isl"
                                 << "9.2"
                                 << "9.2";
        // The second part "01" is split into 0 and 1, and the former third part 3 is dropped.
        QTest::newRow("isl 10.01.3") << "isl"
                                     << "10.01.3"
                                     << "10.0.1";
        QTest::newRow("isl 2.15") << "isl"
                                  << "2.15"
                                  << "2.1.5";
        QTest::newRow("isl 9") << "isl"
                               << "9"
                               << "9";
        QTest::newRow("generic 9.25") << "generic"
                                      << "9.25"
                                      << "9.25";
        // The scheme name is matched with its case, so "ISL" leaves the text unchanged, just as
        // "generic" does.
        QTest::newRow("ISL is not isl") << "ISL"
                                        << "9.25"
                                        << "9.25";
    }
    void normalizeInstalledVersion()
    {
        QFETCH(QString, comparison);
        QFETCH(QString, installed);
        QFETCH(QString, normalized);
        // The product's only record is a suite record; it decides the scheme.
        const Product product = productWith({record("2.1.5", true, comparison)});
        QCOMPARE(
            QString::fromStdString(::normalizeInstalledVersion(product, installed.toStdString())),
            normalized);
    }

    void normalizeFallsBackToTheSuiteRecord()
    {
        // A version text of number 0 finds no record; the newest suite record decides.
        Product product = productWith({record("5.0", true, "isl")});
        // The split works on the text, so a first part that is no number is kept as it stands.
        QCOMPARE(::normalizeInstalledVersion(product, "x.25"), std::string("x.2.5"));
        // A product without records names no scheme, and the text comes back unchanged.
        QCOMPARE(::normalizeInstalledVersion(Product(), "9.25"), std::string("9.25"));
    }

    void suiteQueries()
    {
        // 3.0 is the newest record but not a suite record, so the answers below must come from
        // 2.0.
        Product product =
            productWith({record("1.0", true), record("2.0", true), record("3.0", false)});
        // The downloads are attached to the record that productWith filed under the same number.
        // The second one has an empty second field and must still be counted and listed.
        product.versions[::versionNumber("2.0")].downloads = {{"https://a/x.zip", "ab"},
                                                              {"https://b/x.zip", ""}};
        QCOMPARE(::latestSuiteVersion(product), QString("2.0"));
        QCOMPARE(::latestSuiteDownloads(product).size(), 2);
        QCOMPARE(::latestSuiteDownloadUrls(product),
                 QStringList({"https://a/x.zip", "https://b/x.zip"}));

        // Without a suite record the record query gives null, and the version and the address list
        // built on it are empty.
        const Product untagged = productWith({record("1.0", false)});
        QCOMPARE(::latestSuiteRecord(untagged), nullptr);
        QCOMPARE(::latestSuiteVersion(untagged), QString());
        QVERIFY(::latestSuiteDownloadUrls(untagged).isEmpty());
        QVERIFY(::latestSuiteVersion(Product()).isEmpty());
    }

    void installedVersion()
    {
        Product product;
        // By number 1.10 is the highest, 1001000000000 against 1000900000000 for 1.9, although
        // "1.9" sorts after "1.10" as text. The empty version and "beta" both give 0 and must not
        // win.
        product.installed.insert("a", {"a", "1.9", "/", ""});
        product.installed.insert("b", {"b", "1.10", "/", ""});
        product.installed.insert("c", {"c", "", "/", ""});
        product.installed.insert("d", {"d", "beta", "/", ""});
        QCOMPARE(::installedVersion(product), QString("1.10"));
        QCOMPARE(::installedVersion(Product()), QString());
    }
};

ORLUMO_TEST_CLASS(VersionNumbers)
#include "tst_versionnumbers.moc"
