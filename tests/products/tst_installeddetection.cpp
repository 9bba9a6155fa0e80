#include "testmain.h"

#include "faketools/faketools.h"
#include "logtail.h"
#include "testutil.h"

#include "products/installeddetection.h"
#include "products/receiptlistcache.h"
#include "products/versionnumbers.h"
#include "support/installlog.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers and recorded calls are both looked up by these full paths, so they have to be the paths
// under which the detection starts the tools.
const QString pkgutil = QStringLiteral("/usr/sbin/pkgutil");
const QString mdfind = QStringLiteral("/usr/bin/mdfind");
const QString mdls = QStringLiteral("/usr/bin/mdls");

// Serves both to register the scripted list and to recognise its calls, so it has to equal the
// scan's arguments in content and order.
const QStringList receiptListArguments{"--pkgs", "--volume=/"};

QStringList pkgInfoArguments(const QString &id)
{
    return {"--pkg-info", id, "--volume=/"};
}

// Builds a receipt in the "key: value" lines of pkgutil --pkg-info. A null volume leaves its line
// out, while an empty one keeps the line with nothing behind the colon.
QByteArray pkgInfo(const QString &id, const QString &version, const QString &location,
                   const QString &volume = "/")
{
    QByteArray text = "package-id: " + id.toUtf8() + "\nversion: " + version.toUtf8() + "\n";
    if (!volume.isNull())
        text += "volume: " + volume.toUtf8() + "\n";
    text += "location: " + location.toUtf8() + "\ninstall-time: 1700000000\n";
    return text;
}

// The run of blanks before the equals sign and the quotes around the value are there for the field
// parser to cope with.
QByteArray mdlsOutput(const QString &version)
{
    return "kMDItemCFBundleIdentifier = \"com.orlumo.app\"\nkMDItemVersion            = \"" +
           version.toUtf8() + "\"\n";
}

// Makes a suite record, whose copies are looked for among the receipts. With an empty keyPath no
// file has to exist on disk for a copy to count.
ProductRecord record(const QString &version, const QString &topic, const QString &keyPath = {})
{
    ProductRecord r;
    r.title = "Orlumo Tool";
    r.isSuite = true;
    r.version = version;
    r.upgradeTopic = topic;
    r.keyPathCode = keyPath;
    return r;
}

// A receipt location is relative to the volume "/".
QString relative(const QString &absolute)
{
    // Drops the first character, so the path has to begin with a slash: /tmp/x becomes tmp/x, and
    // putting the volume "/" in front gives the path back.
    return absolute.mid(1);
}

// Keeps the order of the copies, because the rows check the order as well as the content. A line
// is id, blank and version, such as "com.orlumo.depot 2.0".
std::vector<std::string> topicsOf(const std::vector<InstalledPackage> &copies)
{
    std::vector<std::string> result;
    for (const InstalledPackage &copy : copies)
        result.push_back(copy.packageId + " " + copy.version);
    return result;
}

} // namespace

class InstalledDetection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other slots, so the log file is set up by the time a check compares log
    // lines.
    void initTestCase() { initLogFile("Orlumo Depot Installer", "install_log.txt"); }

    void extractField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("value");
        QTest::newRow("pkgutil line") << "package-id: a\nversion: 1.2.3\nvolume: /\n"
                                      << "version"
                                      << ":"
                                      << "1.2.3";
        QTest::newRow("mdls quoted") << "kMDItemVersion = \"2.1\"\n"
                                     << "kMDItemVersion"
                                     << "="
                                     << "2.1";
        QTest::newRow("last line without feed") << "location: Applications"
                                                << "location"
                                                << ":"
                                                << "Applications";
        QTest::newRow("missing key") << "version: 1"
                                     << "volume"
                                     << ":"
                                     << "";
        // Without the separator, the rest of the line is not taken for the value.
        QTest::newRow("missing separator") << "version 1"
                                           << "version"
                                           << ":"
                                           << "";
        // Even an empty key does not match just any line: "a: b" is passed over, because only
        // blanks may stand between the key and the separator.
        QTest::newRow("empty key: a line that opens with the separator") << "a: b\n: c"
                                                                         << ""
                                                                         << ":"
                                                                         << "c";
        // The search for the separator ends with the key's own line; running on would return 9
        // from the next one.
        QTest::newRow("separator on a later line") << "version\nx: 9\n"
                                                   << "version"
                                                   << ":"
                                                   << "";
        // The key opens its line; inside a value it is not the key.
        QTest::newRow("key inside the package id")
            << "package-id: com.orlumo.volumetool\nversion: 1\nvolume: /Volumes/Data\n"
            << "volume"
            << ":"
            << "/Volumes/Data";
        QTest::newRow("key inside a value, no line of its own")
            << "package-id: com.orlumo.location\nversion: 1\n"
            << "location"
            << ":"
            << "";
        // volume-name also begins with volume, but what follows is neither a blank nor the
        // separator, so the search goes on to the next line.
        QTest::newRow("longer key on its line") << "volume-name: x\nvolume: /\n"
                                                << "volume"
                                                << ":"
                                                << "/";
        QTest::newRow("indented, blanks before the separator")
            << "  kMDItemVersion      = \"2.1\"\n"
            << "kMDItemVersion"
            << "="
            << "2.1";
        // All three quotes go, not just an outer pair, and the blanks at the end are trimmed.
        QTest::newRow("inner quotes removed") << "k: \"a\"b\"  \n"
                                              << "k"
                                              << ":"
                                              << "ab";
        QTest::newRow("empty text") << ""
                                    << "version"
                                    << ":"
                                    << "";
    }
    void extractField()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, sep);
        QFETCH(QString, value);
        // The parser works on std::string, hence the conversions. The :: reaches past the slot
        // that has the same name.
        QCOMPARE(QString::fromStdString(
                     ::extractField(text.toStdString(), key.toStdString(), sep.toStdString())),
                 value);
    }

    void queryPackageInfoVolume_data()
    {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("expected");
        QTest::newRow("root") << "/"
                              << "/";
        // QString() is null, whereas the literal in the next row gives an empty string that is not
        // null; pkgInfo tells the two apart.
        QTest::newRow("no volume line") << QString() << "/";
        QTest::newRow("empty volume") << ""
                                      << "/";
        // The closing slash matters because the location has no leading one: without it, volume
        // and location would join to /Volumes/DataApplications.
        QTest::newRow("volume without slash") << "/Volumes/Data"
                                              << "/Volumes/Data/";
    }
    void queryPackageInfoVolume()
    {
        QFETCH(QString, volume);
        QFETCH(QString, expected);
        FakeTools tools;
        tools.answer(pkgutil, pkgInfoArguments("com.orlumo.tool"),
                     pkgInfo("com.orlumo.tool", "1.4", "Applications", volume));
        InstalledPackage copy;
        QVERIFY(queryPackageInfo("com.orlumo.tool", "/", copy, tools.environment()));
        QCOMPARE(copy.packageId, std::string("com.orlumo.tool"));
        QCOMPARE(copy.version, std::string("1.4"));
        QCOMPARE(QString::fromStdString(copy.volume), expected);
        QCOMPARE(copy.location, std::string("Applications"));
        // No answer is registered for this id, so the query has to report failure.
        QVERIFY(!queryPackageInfo("com.orlumo.unknown", "/", copy, tools.environment()));
    }

    void receiptMatching_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("loose");
        QTest::addColumn<QStringList>("queried");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<bool>("exact");
        QTest::newRow("exact id") << "com.orlumo.depot" << false << QStringList{"com.orlumo.depot"}
                                  << QStringList{"com.orlumo.depot 2.0"} << true;
        // The receipts are queried in list order, depot.extra first, yet the copy with the exact
        // id moves to the front of the result.
        QTest::newRow("loose prefix")
            << "com.orlumo.depot" << true
            << QStringList{"com.orlumo.depot.extra", "com.orlumo.depot"}
            << QStringList{"com.orlumo.depot 2.0", "com.orlumo.depot.extra 1.0"} << true;
        // The part from the @ on is cut off before the topic is compared with the receipt ids.
        QTest::newRow("version suffix stripped")
            << "com.orlumo.depot@2.0" << false << QStringList{"com.orlumo.depot"}
            << QStringList{"com.orlumo.depot 2.0"} << true;
        // The bar drops out and the two halves join to com.orlumo.depot.
        QTest::newRow("a|b topic")
            << "com.orlumo.|depot" << false << QStringList{"com.orlumo.depot"}
            << QStringList{"com.orlumo.depot 2.0"} << true;
        // Copies are found, in list order, and still the result is false: the return value tells
        // whether an exact id was met, not whether copies holds something.
        QTest::newRow("loose without exact match")
            << "com.orlumo.dep" << true << QStringList{"com.orlumo.depot.extra", "com.orlumo.depot"}
            << QStringList{"com.orlumo.depot.extra 1.0", "com.orlumo.depot 2.0"} << false;
        QTest::newRow("no match") << "com.orlumo.none" << false << QStringList{} << QStringList{}
                                  << false;
    }
    void receiptMatching()
    {
        QFETCH(QString, topic);
        QFETCH(bool, loose);
        QFETCH(QStringList, queried);
        QFETCH(QStringList, out);
        QFETCH(bool, exact);
        FakeTools tools;
        tools.answer(pkgutil, receiptListArguments,
                     "com.apple.pkg.Core\ncom.orlumo.depot.extra\ncom.orlumo.depot\n");
        tools.answer(pkgutil, pkgInfoArguments("com.orlumo.depot"),
                     pkgInfo("com.orlumo.depot", "2.0", "Applications"));
        tools.answer(pkgutil, pkgInfoArguments("com.orlumo.depot.extra"),
                     pkgInfo("com.orlumo.depot.extra", "1.0", "Applications"));
        std::vector<InstalledPackage> copies;
        // The true asks for a new read of the receipt list. Otherwise a list cached by an earlier
        // row could serve this scan, and the --pkgs call expected below would be missing.
        QCOMPARE(scanInstalledPackages(topic.toStdString(), copies, true, loose,
                                       ScanMode::ReceiptsOnly, tools.environment()),
                 exact);
        // The list is read first, followed by one --pkg-info call per matching id; with no match
        // the list call stands alone.
        QList<QStringList> expectedCalls{receiptListArguments};
        for (const QString &id : queried)
            expectedCalls << pkgInfoArguments(id);
        QCOMPARE(tools.callsOf(pkgutil), expectedCalls);
        QStringList got;
        for (const std::string &line : topicsOf(copies))
            got << QString::fromStdString(line);
        QCOMPARE(got, out);
        QVERIFY(tools.callsOf(mdfind).isEmpty());
    }

    // The exact id's receipt comes from its own query; the list, and the ids a loose scan
    // would also match, are never read.
    void exactReceipt_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QStringList>("queried");
        QTest::addColumn<QString>("found");
        QTest::newRow("installed")
            << "com.orlumo.depot" << QStringList{"com.orlumo.depot"} << "com.orlumo.depot 2.0";
        QTest::newRow("version suffix and | marks taken off")
            << "com.orlumo.|depot@2.0" << QStringList{"com.orlumo.depot"} << "com.orlumo.depot 2.0";
        QTest::newRow("only a longer id installed")
            << "com.orlumo.dep" << QStringList{"com.orlumo.dep"} << QString();
        QTest::newRow("no id") << "" << QStringList{} << QString();
    }
    void exactReceipt()
    {
        QFETCH(QString, topic);
        QFETCH(QStringList, queried);
        QFETCH(QString, found);
        FakeTools tools;
        tools.answer(pkgutil, receiptListArguments, "com.orlumo.depot.extra\ncom.orlumo.depot\n");
        tools.answer(pkgutil, pkgInfoArguments("com.orlumo.depot"),
                     pkgInfo("com.orlumo.depot", "2.0", "Applications"));
        tools.answer(pkgutil, pkgInfoArguments("com.orlumo.depot.extra"),
                     pkgInfo("com.orlumo.depot.extra", "1.0", "Applications"));
        InstalledPackage copy;
        QCOMPARE(findExactReceipt(topic.toStdString(), copy, tools.environment()),
                 !found.isEmpty());
        QCOMPARE(QString::fromStdString(
                     copy.packageId.empty() ? std::string() : copy.packageId + " " + copy.version),
                 found);
        QList<QStringList> expectedCalls;
        for (const QString &id : queried)
            expectedCalls << pkgInfoArguments(id);
        QCOMPARE(tools.callsOf(pkgutil), expectedCalls);
    }

    void binaryReceiptList()
    {
        FakeTools tools;
        // Lines with NUL bytes, invalid UTF-8 and one enormous line.
        QByteArray garbage = QByteArray::fromHex("fffe00") + "com.orlumo.depot" +
                             QByteArray::fromHex("00010a0a7f") + "com.orlumo.depot" +
                             QByteArray::fromHex("c30a");
        // This last line has no line feed, and a byte 0x80 on its own is not valid UTF-8.
        garbage += QByteArray(70000, '\x80');
        tools.answer(pkgutil, receiptListArguments, garbage);
        std::vector<InstalledPackage> copies;
        QVERIFY(!scanInstalledPackages("com.orlumo.depot", copies, true, true,
                                       ScanMode::ReceiptsOnly, tools.environment()));
        QVERIFY(copies.empty());
        // One list call and two queries: the id occurs in two lines with stray bytes around it,
        // while the blank line and the enormous one lead to no query. No details are registered
        // for either, so copies stays empty.
        QCOMPARE(tools.callsOf(pkgutil).size(), 3);
    }

    void appBundles()
    {
        FakeTools tools;
        // Only paths below /Applications/ count. The output also names a bundle in a home folder,
        // a cut-off path, the folder itself and /ApplicationsX, which a prefix test without the
        // closing slash would let through. The id is sent without the @2.3 of the topic.
        tools.answer(mdfind, {"kMDItemCFBundleIdentifier=='com.orlumo.app'"},
                     "/Applications/Orlumo App.app\n/Users/me/Orlumo App.app\n"
                     "/Applications/Old/Orlumo App.app\n/Applications/Copy.app\n/Applicat\n"
                     "/ApplicationsX/Orlumo App.app\n/Applications\n");
        tools.answer(mdls, {"/Applications/Orlumo App.app"}, mdlsOutput("2.1"));
        tools.answer(mdls, {"/Applications/Old/Orlumo App.app"}, mdlsOutput("2.3"));
        tools.answer(mdls, {"/Applications/Copy.app"}, mdlsOutput("2.1.0"));
        // Created before the scan, so that the lines compared below are the ones this scan writes
        // and not those of earlier checks.
        const LogTail log;
        std::vector<InstalledPackage> copies;
        QVERIFY(scanInstalledPackages("com.orlumo.app@2.3", copies, true, false,
                                      ScanMode::BundlesOnly, tools.environment()));
        // Three bundles are read and two are kept: copies are told apart by version number, and
        // 2.1 and 2.1.0 have the same one.
        QCOMPARE(copies.size(), size_t(2));
        // The 2.3 copy comes first although mdfind names the 2.1 bundle before it.
        QCOMPARE(copies[0].version, std::string("2.3"));
        // For an app bundle, volume carries the full path and location stays empty, unlike the
        // volume and location pair of a receipt.
        QCOMPARE(copies[0].volume, std::string("/Applications/Old/Orlumo App.app"));
        QCOMPARE(copies[0].location, std::string());
        // The same version number twice: the first bundle stays.
        QCOMPARE(copies[1].volume, std::string("/Applications/Orlumo App.app"));
        // Copy.app is read as well, since its version, and with it the duplicate, is known only
        // after the mdls call. For the same reason its version still appears in the log.
        QCOMPARE(tools.callsOf(mdls), QList<QStringList>({{"/Applications/Orlumo App.app"},
                                                          {"/Applications/Old/Orlumo App.app"},
                                                          {"/Applications/Copy.app"}}));
        QVERIFY(tools.callsOf(pkgutil).isEmpty());
        QCOMPARE(log.lines(),
                 QStringList({"Product com.orlumo.app found at /Applications/Orlumo App.app, "
                              "searching for the version.",
                              "Version 2.1",
                              "Product com.orlumo.app found at /Applications/Old/Orlumo App.app, "
                              "searching for the version.",
                              "Version 2.3",
                              "Product com.orlumo.app found at /Applications/Copy.app, "
                              "searching for the version.",
                              "Version 2.1.0"}));
    }

    void bundleWithoutMetadata()
    {
        FakeTools tools;
        tools.answer(mdfind, {"kMDItemCFBundleIdentifier=='com.orlumo.app'"},
                     "/Applications/Orlumo App.app\n");
        // Installed without an answer, mdls can be started but reports no version, so the bundle
        // is not added and the search returns false.
        tools.install(mdls);
        const LogTail log;
        QMap<qint64, InstalledPackage> found;
        QVERIFY(!findAppBundles("com.orlumo.app", found, tools.environment()));
        // The blank at the end of the last message belongs to it; the comparison is exact.
        QCOMPARE(log.lines(), QStringList({"Product com.orlumo.app found at /Applications/Orlumo "
                                           "App.app, searching for the version.",
                                           "Bundle info is not supported "}));
    }

    void bundleIdQuery_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("query");
        QTest::newRow("ordinary") << "com.orlumo.app"
                                  << "kMDItemCFBundleIdentifier=='com.orlumo.app'";
        // Unescaped, the quote would end the value and the rest would count as a second condition,
        // whose * matches any file name. With the backslashes the whole id stays one value.
        QTest::newRow("single quote") << "a' || kMDItemFSName=='*"
                                      << "kMDItemCFBundleIdentifier=='a\\' || kMDItemFSName==\\'*'";
        // A single backslash would escape the closing quote, so it is doubled. The C++ literals
        // double it once more: the id is two characters long, and the query holds two backslashes.
        QTest::newRow("backslash") << "a\\"
                                   << "kMDItemCFBundleIdentifier=='a\\\\'";
        QTest::newRow("double quote") << "a\"b"
                                      << "kMDItemCFBundleIdentifier=='a\\\"b'";
    }
    void bundleIdQuery()
    {
        QFETCH(QString, id);
        QFETCH(QString, query);
        FakeTools tools;
        tools.install(mdfind);
        QMap<qint64, InstalledPackage> found;
        // mdfind has no scripted output, so nothing is found; the check is about the one argument
        // it receives.
        QVERIFY(!findAppBundles(id.toStdString(), found, tools.environment()));
        QCOMPARE(tools.callsOf(mdfind), QList<QStringList>({{query}}));
    }

    void detectInstalledRecords_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("keyPresent");
        QTest::addColumn<QString>("keyPath");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("log");
        // The server version in the warning is that of the newer of the product's two records,
        // 3.1.0 and 3.2.5. The outer quotes are part of the logged line.
        const QString warning =
            "\"Warning: Orlumo Tool server version 3.2.5, found installed version 3.2.7\"";
        QTest::newRow("newer patch warns") << "3.2.7" << true << "Contents/key"
                                           << "3.2.7" << QStringList{warning};
        QTest::newRow("same version silent") << "3.2.5" << true << "Contents/key"
                                             << "3.2.5" << QStringList{};
        // A receipt alone is not enough when the record has a key path: the file is absent from
        // the install folder, so the copy does not count.
        QTest::newRow("key path missing") << "3.2.5" << false << "Contents/key"
                                          << "" << QStringList{};
        // Without a key path there is nothing to look for on disk, so the receipt is enough
        // although no file was written.
        QTest::newRow("empty key path") << "3.2.7" << false << ""
                                        << "3.2.7" << QStringList{warning};
        // The text beta yields version number 0, and such a copy is dropped even though its key
        // file exists.
        QTest::newRow("version number 0") << "beta" << true << "Contents/key"
                                          << "" << QStringList{};
    }
    void detectInstalledRecords()
    {
        QFETCH(QString, installed);
        QFETCH(bool, keyPresent);
        QFETCH(QString, keyPath);
        QFETCH(QString, stored);
        QFETCH(QStringList, log);
        QTemporaryDir folder;
        // The key file lies where the volume "/", the receipt's location and the record's key path
        // lead when joined: the temporary folder, then Orlumo Tool/Contents/key.
        if (keyPresent)
            QVERIFY(TestUtil::writeFile(folder.path() + "/Orlumo Tool/Contents/key", "x"));
        FakeTools tools;
        tools.answer(pkgutil, receiptListArguments, "com.orlumo.tool\n");
        tools.answer(
            pkgutil, pkgInfoArguments("com.orlumo.tool"),
            pkgInfo("com.orlumo.tool", installed, relative(folder.path() + "/Orlumo Tool")));
        Product product;
        // Both records have the same topic. versions is keyed by version number and holds the two,
        // while installed is keyed by topic and so ends up with a single entry.
        product.versions.insert(versionNumber("3.1.0"),
                                record("3.1.0", "com.orlumo.tool", keyPath));
        product.versions.insert(versionNumber("3.2.5"),
                                record("3.2.5", "com.orlumo.tool", keyPath));
        const LogTail tail;
        // The return value tells whether a copy was kept, which here is the case just when the row
        // names a stored version.
        QCOMPARE(detectInstalled(product, true, tools.environment()), !stored.isEmpty());
        QCOMPARE(tail.lines(), log);
        // first() below needs a map that is not empty, so rows without a copy end here.
        if (stored.isEmpty()) {
            QVERIFY(product.installed.isEmpty());
            return;
        }
        QCOMPARE(product.installed.keys(), QStringList{"com.orlumo.tool"});
        QCOMPARE(QString::fromStdString(product.installed.first().version), stored);
        QCOMPARE(::installedVersion(product), stored);
    }

    void detectInstalledGroupsTopics()
    {
        // Receipt records and an app-bundle record of one product: one scan per topic, the
        // bundle topic without its version suffix, and each copy under its record's topic.
        FakeTools tools;
        tools.answer(pkgutil, receiptListArguments, "com.orlumo.plugin\n");
        tools.answer(pkgutil, pkgInfoArguments("com.orlumo.plugin"),
                     pkgInfo("com.orlumo.plugin", "9.25", "Library"));
        tools.answer(mdfind, {"kMDItemCFBundleIdentifier=='com.orlumo.app'"},
                     "/Applications/Orlumo App.app\n");
        tools.answer(mdls, {"/Applications/Orlumo App.app"}, mdlsOutput("4.0"));
        Product product;
        ProductRecord plugin = record("9.2.5", "com.orlumo.plugin");
        plugin.versionComparison = "isl";
        product.versions.insert(versionNumber("9.2.5"), plugin);
        // record() makes suite records; the two flags turn this one into an app bundle, whose
        // topic goes to mdfind instead of the receipts.
        ProductRecord app = record("4.0", "com.orlumo.app@4.0");
        app.isSuite = false;
        app.isAppBundle = true;
        product.versions.insert(versionNumber("4.0"), app);
        // Left over from before the detection, this entry has to be gone afterwards: the map is
        // replaced, not added to.
        product.installed.insert("stale", {});
        QVERIFY(detectInstalled(product, true, tools.environment()));
        // The map returns its keys sorted, so the app stands before the plugin whatever the order
        // of the scans.
        QCOMPARE(product.installed.keys(),
                 QStringList({"com.orlumo.app@4.0", "com.orlumo.plugin"}));
        // "isl" numbering: the receipt's 9.25 is 9.2.5.
        QCOMPARE(product.installed["com.orlumo.plugin"].version, std::string("9.2.5"));
        QCOMPARE(product.installed["com.orlumo.app@4.0"].volume,
                 std::string("/Applications/Orlumo App.app"));
        // A single call shows that the receipt topic was not sent to mdfind as well.
        QCOMPARE(tools.callsOf(mdfind),
                 QList<QStringList>({{"kMDItemCFBundleIdentifier=='com.orlumo.app'"}}));
    }

    // The list is kept for the cache's lifetime whatever it held: a list naming the receipt,
    // an empty list, or the empty output of a tool that failed.
    void receiptListCacheAge_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<int>("secondsApart");
        // Counts the list calls of all three scans: a forced one, one after secondsApart, and one
        // 10 s after that.
        QTest::addColumn<int>("listReads");
        const QByteArray receipt = "com.orlumo.tool\n";
        QTest::newRow("30 s reuses the list") << receipt << 0 << 30 << 1;
        // The third scan comes 50 s after the only read, as late as the second scan of the next
        // row, yet no further read is expected. That holds only if a scan that reuses the list
        // also restarts its age.
        QTest::newRow("40 s reuses the list") << receipt << 0 << 40 << 1;
        // Here the second scan reads the list again, and the third finds that list 10 s old and
        // reuses it, which makes 2.
        QTest::newRow("50 s reads it again") << receipt << 0 << 50 << 2;
        QTest::newRow("empty list, 30 s reuses it") << QByteArray() << 0 << 30 << 1;
        QTest::newRow("empty list, 50 s reads it again") << QByteArray() << 0 << 50 << 2;
        QTest::newRow("failed tool, 30 s reuses its output") << QByteArray() << 1 << 30 << 1;
        QTest::newRow("failed tool, 50 s runs it again") << QByteArray() << 1 << 50 << 2;
    }
    void receiptListCacheAge()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, exitStatus);
        QFETCH(int, secondsApart);
        QFETCH(int, listReads);
        auto now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
        // The cache takes its time from this function, so moving now ages the list without any
        // waiting. The capture is by reference; a copy would stay at the starting time.
        receiptListCache().setClock([&now] { return now; });
        FakeTools tools;
        FakeTools::Answer listed;
        listed.output = list;
        listed.exitStatus = exitStatus;
        tools.answer(pkgutil, receiptListArguments, listed);
        tools.answer(pkgutil, pkgInfoArguments("com.orlumo.tool"),
                     pkgInfo("com.orlumo.tool", "1.0", "Applications"));
        const bool hasReceipt = !list.isEmpty();
        std::vector<InstalledPackage> copies;
        // The true forces a read, so the count starts with this row's own list and not with one
        // kept from the row before. The two later scans pass false and leave the decision to the
        // cache.
        QCOMPARE(scanInstalledPackages("com.orlumo.tool", copies, true, false,
                                       ScanMode::ReceiptsOnly, tools.environment()),
                 hasReceipt);
        now += std::chrono::seconds(secondsApart);
        QCOMPARE(scanInstalledPackages("com.orlumo.tool", copies, false, false,
                                       ScanMode::ReceiptsOnly, tools.environment()),
                 hasReceipt);
        // A third scan soon after: the last list read stays, whatever it held.
        now += std::chrono::seconds(10);
        QCOMPARE(scanInstalledPackages("com.orlumo.tool", copies, false, false,
                                       ScanMode::ReceiptsOnly, tools.environment()),
                 hasReceipt);
        // The cache lives on after this function, while the clock set above refers to a local
        // variable, hence the return to the steady clock.
        receiptListCache().setClock([] { return std::chrono::steady_clock::now(); });
        QCOMPARE(tools.callsOf(pkgutil).count(receiptListArguments), listReads);
        // Only the list is cached: a scan that finds the receipt asks for its details again, so
        // three scans make three calls. With an empty list there is no id to ask about.
        QCOMPARE(tools.callsOf(pkgutil).count(pkgInfoArguments("com.orlumo.tool")),
                 hasReceipt ? 3 : 0);
    }
};

ORLUMO_TEST_CLASS(InstalledDetection)
#include "tst_installeddetection.moc"
