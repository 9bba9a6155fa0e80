/*
 * Checks how a catalogue, a JSON array of entries, is turned into product lines, their products
 * and one record per version. The tests start from a complete entry that parses without messages,
 * change or remove single values, and compare the products and the exact log. Most go through the
 * Parser fixture, which holds the state of one parse and calls parseORL; the tests of single
 * records call parseProductRecord directly. initTestCase has to run first, because the entries
 * carry image URLs of the local icon server, and cleanupTestCase waits for the image downloads
 * that the parses began.
 */
#include "testmain.h"

#include "faketools/faketools.h"
#include "messagecapture.h"
#include "testhttpserver.h"

#include "net/selfdownloadingicon.h"
#include "products/catalogparser.h"
#include "products/depotversionscan.h"
#include "products/productrecordparser.h"
#include "products/versionnumbers.h"
#include "support/supportlink.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

namespace {

// Answers every icon with 404, so the icons stay empty and no download is left in flight.
QString g_iconServer;

// Reads g_iconServer at the time of the call, so entries can be built only after initTestCase has
// set it. That holds for the data functions too, which QTest runs after initTestCase.
QString iconUrl(const QString &name)
{
    return g_iconServer + "/" + name + ".png";
}

// The image names that suiteEntry uses, which cleanupTestCase waits for. An image name added to
// suiteEntry belongs here as well, or its download may still be running when the tests end.
const QStringList iconNames{"icon", "icon-dark", "splash"};

// A suite entry with every value a user-visible product needs: it parses without messages.
QJsonObject suiteEntry(const QString &title, const QString &line, const QString &version,
                       const QString &topic = "com.orlumo.tool")
{
    // Title, line and os make up the product key: "T", "L" and "MacOS" give "T L for MacOS". The
    // download URL contains title and version, so a test can tell from the URL which version's
    // record was chosen.
    return QJsonObject{
        {"depot_tags", QJsonArray{"orl-suite"}},
        {"os", "MacOS"},
        {"platform", "Mac 64-Bit"},
        {"title", title},
        {"product_name", line},
        {"product_url", "https://orlumo.example/" + line},
        {"description", line + " description"},
        {"icon", QJsonObject{{"4k", iconUrl("icon")}, {"4k-dark", iconUrl("icon-dark")}}},
        {"depot_splash_image", QJsonObject{{"4k", iconUrl("splash")}}},
        {"depot_splash_message", "Welcome"},
        {"helpcenter_url", "https://help.example"},
        {"training_url", "https://training.example"},
        {"download_url_set", QJsonArray{"https://dl.example/" + title + "-" + version + ".zip"}},
        {"version", version},
        {"upgrade_topic", topic},
        {"online_installer_url", "https://dl.example/online"},
        {"installation_time", "30"},
    };
}

// An untagged entry: a record of the product, not a product of its own.
QJsonObject recordEntry(const QString &title, const QString &line, const QString &version)
{
    // Title, line and os are the same as in suiteEntry, so the record lands in the product of the
    // matching suite entry. It carries no images, downloads or online installer, and an untagged
    // entry is accepted without them and without a message.
    return QJsonObject{{"os", "MacOS"},
                       {"title", title},
                       {"product_name", line},
                       {"version", version},
                       {"upgrade_topic", "com.orlumo.tool"}};
}

QJsonObject with(QJsonObject entry, const QString &key, const QJsonValue &value)
{
    // The entry came by value, so the caller's object stays as it was and calls can be nested.
    // insert() replaces a value that is already there: with(e, "title", "U") renames the product.
    entry.insert(key, value);
    return entry;
}

QJsonObject without(QJsonObject entry, const QStringList &keys)
{
    // Removing a key that the entry does not have changes nothing, so a list may name more keys
    // than are present.
    for (const QString &key : keys)
        entry.remove(key);
    return entry;
}

// Holds what one parse takes and produces. detect, environment and images are handed to the
// context when parse() is called, so a test sets them before that; products, error and banner are
// read afterwards. The tests use a new Parser for each parse, so no products of an earlier one mix
// in.
struct Parser
{
    QRecursiveMutex mutex;
    CancelToken stopped;
    CatalogBanner banner;
    CatalogMap products;
    QString error;
    SystemEnvironment environment;
    ImageSource images;

    [[nodiscard]] bool parse(const QJsonArray &entries, bool lenient = false, bool headsOnce = true)
    {
        return parse(QJsonDocument(entries), lenient, headsOnce);
    }
    [[nodiscard]] bool parse(const QJsonDocument &document, bool lenient = false,
                             bool headsOnce = true)
    {
        // The banner is filled through the context and read from this struct afterwards. With
        // images left as constructed, the icons are the objects that downloadIcon() gives for
        // their URLs, so such a parse starts real requests to the icon server.
        CatalogParseContext context{mutex, stopped, banner};
        context.lenient = lenient;
        context.detectInstalledCopies = detect;
        context.readEntryHeadsOnce = headsOnce;
        context.environment = environment;
        context.images = images;
        return parseORL(document, products, context, error);
    }
    QStringList keys() const
    {
        QStringList result;
        // Lines come in the order of the map, products in the order of their line's list. Within a
        // single line that is the order of the entries, which the tests with several products rely
        // on.
        for (const ProductLine &line : products)
            for (const Product &product : line.productList)
                result << product.productKey;
        return result;
    }
    Product product(const QString &key) const
    {
        // An unknown key gives a default Product, which has no versions. A test that calls
        // versions.first() on the result therefore depends on the product having been found;
        // latestSuiteVersion() accepts the empty one and returns an empty text.
        const Product *found = findProduct(products, key);
        return found ? *found : Product();
    }
    // Off unless a test provides faked tools, so that an ordinary parse does not look for
    // installed copies on the machine running the tests.
    bool detect = false;
};

// Everything a parse produced, as text, to compare two parses.
QString describe(const CatalogMap &catalog)
{
    // Only the values written here take part in the comparison. Icons, downloads and dependencies
    // do not, so a new field whose equality matters has to be added to this text.
    QString text;
    for (const ProductLine &line : catalog) {
        text += "line " + line.name + "|" + line.productUrl + "|" + line.description + "\n";
        for (const Product &product : line.productList) {
            text += " product " + product.productKey + "|" + product.baseKey + "\n";
            for (auto it = product.versions.cbegin(); it != product.versions.cend(); ++it) {
                const ProductRecord &r = it.value();
                // The first arg() fills %1, the call with six strings fills %2 to %7 in a single
                // pass, and the last one fills %8. Filling the six together keeps a percent sign
                // in a title from being taken as a placeholder by the following string.
                text += QString("  %1 %2|%3|%4|%5|%6|%7|%8\n")
                            .arg(it.key())
                            .arg(r.title, r.version, r.upgradeTopic, r.hostDescription,
                                 r.purchaseUrl, r.displayVersion)
                            .arg(r.isSuite);
            }
        }
    }
    return text;
}

} // namespace

class CatalogParser : public QObject
{
    Q_OBJECT
    TestHttpServer iconServer;

private Q_SLOTS:
    // The light scan that compares two catalogues names the version a full parse makes the
    // Depot app's latest suite record.
    void depotVersionScanAgreesWithTheParse_data()
    {
        QTest::addColumn<QJsonArray>("entries");
        QTest::addColumn<QString>("newest");
        // A product_id takes the place of title and line in the key: "orlumo-id" gives "orlumo-id
        // for MacOS". This one is spelled exactly like title and line, so the parse still files
        // the entry under depotProductKey.
        const auto depot = [](const QString &version) {
            return with(suiteEntry("Orlumo Depot for macOS", "Orlumo Depot", version), "product_id",
                        "Orlumo Depot for macOS Orlumo Depot");
        };
        // As text "2.9.0" is greater than "2.10.0", and the expected version is neither first nor
        // last in the list. Comparing as text, or taking either end of the array, would fail here.
        QTest::newRow("by number, not by text or order")
            << QJsonArray{depot("2.9.0"), depot("2.10.0"), depot("2.1.0")} << "2.10.0";
        // The parse does keep 3.0.0 as a record of the Depot app, but without the tag it is not a
        // suite record, and the latest suite version stays 2.1.0.
        QTest::newRow("an untagged entry is no suite record")
            << QJsonArray{depot("2.1.0"), without(depot("3.0.0"), {"depot_tags"})} << "2.1.0";
        QTest::newRow("a Windows entry is not the Mac app")
            << QJsonArray{depot("2.1.0"),
                          with(with(depot("3.0.0"), "os", "Windows"), "platform", "Win 64-Bit")}
            << "2.1.0";
        QTest::newRow("another product")
            << QJsonArray{suiteEntry("Orlumo Tool", "Orlumo Tool", "9.0.0"), depot("2.2.0")}
            << "2.2.0";
        // Both sides give an empty text here: the scan finds no entry, and product() returns an
        // empty Product for the key.
        QTest::newRow("no Depot app")
            << QJsonArray{suiteEntry("Orlumo Tool", "Orlumo Tool", "9.0.0")} << QString();
    }

    void depotVersionScanAgreesWithTheParse()
    {
        QFETCH(QJsonArray, entries);
        QFETCH(QString, newest);
        QCOMPARE(newestDepotVersion(entries), newest);
        Parser parser;
        QVERIFY(parser.parse(entries));
        // The same expected version is checked against scan and parse, so a change in how either
        // compares versions or picks entries breaks the row.
        QCOMPARE(latestSuiteVersion(parser.product(depotProductKey)), newest);
    }

    void initTestCase()
    {
        QString error;
        QVERIFY2(iconServer.start(error), qPrintable(error));
        // The server's port is known only once it has started, so the base URL cannot be a
        // constant.
        g_iconServer = iconServer.url("/icons");
    }

    void cleanupTestCase()
    {
        for (const QString &name : iconNames) {
            // For a URL that was already asked for, downloadIcon() returns the existing icon, so
            // this waits for the downloads the parses began. A 404 ends the Downloading state as
            // well, which is all that is needed here.
            SelfDownloadingIcon *icon = downloadIcon(iconUrl(name));
            QTRY_VERIFY(icon->state() != AssetState::Downloading);
        }
    }

    void notAProductArray_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Messages are compared to the letter, with QDebug's format: it puts a space between the
        // streamed parts, hence the double space after a text that already ends in one, and quotes
        // around a QString.
        QTest::addColumn<QString>("logged");
        QTest::newRow("object") << QByteArray(R"({"a":1})")
                                << "ProductsManager::parseORL failed,  QJsonDocument({\"a\":1})";
        // An empty array is refused like a wrong type, although it is an array; a catalogue needs
        // at least one element.
        QTest::newRow("empty array")
            << QByteArray("[]") << "ProductsManager::parseORL failed,  QJsonDocument([])";
        // A large answer is logged as a bounded prefix with its size, not as one huge line.
        const QByteArray large = "{\"a\":\"" + QByteArray(5 << 20, 'x') + "\"}";
        // The text has 6 + 5242880 + 2 = 5242888 bytes. The message shows the first 1024 of them,
        // 6 of the opening and 1018 times "x", and then the full size in bytes.
        QTest::newRow("5 MiB object")
            << large
            << "ProductsManager::parseORL failed,  QJsonDocument(" + QString(large.left(1024)) +
                   "... (" + QString::number(large.size()) + " bytes))";
    }
    void notAProductArray()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, logged);
        Parser parser;
        // A product from before the call, to show that a refused answer leaves the known products
        // as they are.
        parser.products["Kept"].name = "Kept";
        MessageCapture capture;
        QVERIFY(!parser.parse(QJsonDocument::fromJson(json)));
        QCOMPARE(parser.error, "Unexpected server response.<br>" + supportLink());
        QCOMPARE(capture.messages(), QStringList{logged});
        QCOMPARE(parser.products.keys(), QStringList{"Kept"});
    }

    // Every image of the line and of its records comes from the source the caller gave, on
    // both ways of reading records.
    void imagesComeFromTheGivenSource_data()
    {
        QTest::addColumn<bool>("headsOnce");
        QTest::newRow("entry heads once") << true;
        QTest::newRow("entry by entry") << false;
    }
    void imagesComeFromTheGivenSource()
    {
        QFETCH(bool, headsOnce);
        Parser parser;
        QStringList asked;
        // Returning null keeps the test free of downloads; only the URLs asked for matter, and the
        // null must arrive unchanged in line and record.
        parser.images.fetch = [&asked](const QString &url) -> SelfDownloadingIcon * {
            asked << url;
            return nullptr;
        };
        MessageCapture capture;
        QVERIFY(
            parser.parse(QJsonArray{suiteEntry("Orlumo Depot for macOS", "Orlumo Depot", "1.1")},
                         false, headsOnce));
        // Line and record may ask for the same URL, and neither the number nor the order of the
        // requests is laid down. Only the set of URLs is compared.
        asked.removeDuplicates();
        asked.sort();
        QStringList expected{iconUrl("icon"), iconUrl("icon-dark"), iconUrl("splash")};
        expected.sort();
        QCOMPARE(asked, expected);
        const Product depot = parser.product(depotProductKey);
        QVERIFY(!depot.versions.isEmpty());
        QCOMPARE(depot.versions.first().icon, nullptr);
        QCOMPARE(parser.products.value("Orlumo Depot").icon, nullptr);
    }

    // A source that takes a few distinct URLs, like the asset registry at its cap: the images
    // it refuses are not logged as missing one by one (it says so once itself), while an entry
    // that names no image is, past the cap too.
    void imagesPastTheCapAreNotLoggedMissing()
    {
        constexpr int cap = 4;
        // Parent of the icons made below and declared before the parser, so the icons outlive the
        // products that point to them.
        QObject owner;
        QHash<QString, SelfDownloadingIcon *> taken;
        Parser parser;
        parser.images.fetch = [&](const QString &url) -> SelfDownloadingIcon * {
            if (url.isEmpty())
                return nullptr;
            // A new URL is taken while fewer than four are held. After that a known URL still gets
            // its icon and a new one gets null, so the 30 different URLs of the first ten entries
            // leave exactly four icons.
            if (!taken.contains(url) && taken.size() < cap)
                taken.insert(url, new SelfDownloadingIcon(&owner));
            return taken.value(url);
        };
        parser.images.refusedAtCap = [&](const QString &url) {
            // True only for a URL that was really turned away. An empty URL is no refusal, so a
            // missing image stays distinguishable from one that found no room, even with the cap
            // reached.
            return !url.isEmpty() && !taken.contains(url) && taken.size() >= cap;
        };
        QJsonArray entries;
        for (int i = 0; i < 10; ++i) {
            const QString n = QString::number(i);
            QJsonObject entry = suiteEntry("T" + n, "Line" + n, "1.0");
            entry.insert(
                "icon", QJsonObject{{"4k", iconUrl("icon" + n)}, {"4k-dark", iconUrl("dark" + n)}});
            entry.insert("depot_splash_image", QJsonObject{{"4k", iconUrl("splash" + n)}});
            entries.append(entry);
        }
        // Past the cap: one names the first entry's images, taken already; one names none.
        QJsonObject shared = suiteEntry("Shared", "Shared", "1.0");
        shared.insert("icon", QJsonObject{{"4k", iconUrl("icon0")}, {"4k-dark", iconUrl("dark0")}});
        shared.insert("depot_splash_image", QJsonObject{{"4k", iconUrl("splash0")}});
        entries.append(shared);
        // Only the icon object is emptied. The splash image still names a URL, which is refused at
        // the cap, and that is why no message about it is expected.
        entries.append(with(suiteEntry("Bare", "Bare", "1.0"), "icon", QJsonObject()));
        MessageCapture capture;
        QVERIFY(parser.parse(entries));
        QCOMPARE(taken.size(), cap);
        QCOMPARE(parser.products.value("Shared").icon, taken.value(iconUrl("icon0")));
        QCOMPARE(parser.products.value("Line9").icon, nullptr);
        // The missing icon is reported twice: for the line under the product key, and for the
        // record under title and version.
        QCOMPARE(capture.messages(),
                 QStringList({"Missing icon::4k for product  \"Bare Bare for MacOS\"",
                              "Missing icon::dark for product  \"Bare Bare for MacOS\"",
                              "Missing icon::4k for product  \"Bare v.1.0\"",
                              "Missing icon::dark for product  \"Bare v.1.0\""}));
    }

    void supportLinkText()
    {
        // Only the beginning and the end are compared, so the link's target can change without
        // touching this test.
        QVERIFY(supportLink().startsWith("<a href='https://"));
        QVERIFY(supportLink().endsWith("'><span style='color: rgba(255, 255, 255, 0.6);'>Please "
                                       "click here to contact Orlumo support.</span></a>"));
    }

    void completeCatalogue()
    {
        Parser parser;
        MessageCapture capture;
        // The number and the empty object are passed over without a message or a product. The two
        // tagged entries and the untagged one share a key, so one product with three versions
        // comes out. Each tagged entry logs its three missing banner texts, six messages in all;
        // the untagged one logs none.
        QVERIFY(parser.parse(QJsonArray{
            suiteEntry("Orlumo Depot for macOS", "Orlumo Depot", "1.1"),
            QJsonValue(7),
            QJsonObject(),
            suiteEntry("Orlumo Depot for macOS", "Orlumo Depot", "1.2"),
            recordEntry("Orlumo Depot for macOS", "Orlumo Depot", "1.0"),
        }));
        const Product depot = parser.product(depotProductKey);
        QCOMPARE(depot.productKey, "Orlumo Depot for macOS Orlumo Depot for MacOS");
        QCOMPARE(depot.platformKind, MacOS);
        QCOMPARE(depot.lineName, QString("Orlumo Depot"));
        QCOMPARE(depot.versions.size(), 3);
        QCOMPARE(latestSuiteVersion(depot), QString("1.2"));
        QCOMPARE(latestSuiteDownloadUrls(depot),
                 QStringList{"https://dl.example/Orlumo Depot for macOS-1.2.zip"});
        // The versions are sorted in ascending order, so first() is 1.0 although its entry came
        // last in the array.
        const ProductRecord old = depot.versions.first();
        QVERIFY(!old.isSuite);
        // The untagged record takes what it lacks from the newest suite record.
        QCOMPARE(old.splashMessage, QString("Welcome"));
        QCOMPARE(old.icon, downloadIcon(iconUrl("icon")));
        QVERIFY(old.icon);
        // Not everything is taken over from the suite record: the image and the splash text are,
        // but the installation time stays 0 instead of becoming the suite's 30.
        QCOMPARE(old.installationTime, quint32(0));
        QCOMPARE(depot.versions.last().installationTime, quint32(30));
        // The Depot entry also carries the banner, which this catalogue leaves empty.
        QCOMPARE(
            capture.messages(),
            QStringList({"Missing banner_message for product  \"" + depot.productKey + "\"",
                         "Missing banner_button_text for product  \"" + depot.productKey + "\"",
                         "Missing banner_button_url for product  \"" + depot.productKey + "\"",
                         "Missing banner_message for product  \"" + depot.productKey + "\"",
                         "Missing banner_button_text for product  \"" + depot.productKey + "\"",
                         "Missing banner_button_url for product  \"" + depot.productKey + "\""}));
    }

    void banner()
    {
        Parser parser;
        SelfDownloadingIcon image;
        // The banner's image belongs to the caller and the parse only gives it a URL to load.
        // Being a local here, it has to stay alive until its download is over, which the last line
        // of the test waits for.
        parser.banner.image = &image;
        QJsonObject entry = suiteEntry("Orlumo Depot for macOS", "Orlumo Depot", "1.0");
        const QUrl server(g_iconServer);
        const QString host = server.host() + ":" + QString::number(server.port());
        entry.insert("meta", QJsonObject{{"host", host}});
        // The reference is replaced by the value found at that path in the same entry: with a
        // meta.host of "h:81" the URL continues after its scheme with "h:81/banner.png".
        entry.insert("banner_url", QJsonObject{{"4k", "http://<dl_md_val:meta.host>/banner.png"}});
        entry.insert("banner_message", "Spring sale");
        entry.insert("banner_button_text", "Open");
        entry.insert("banner_button_url", "https://orlumo.example/sale");
        MessageCapture capture;
        QVERIFY(parser.parse(QJsonArray{entry}));
        QCOMPARE(image.url(), "http://" + host + "/banner.png");
        QCOMPARE(parser.banner.message, QString("Spring sale"));
        QCOMPARE(parser.banner.buttonText, QString("Open"));
        QCOMPARE(parser.banner.buttonUrl, QString("https://orlumo.example/sale"));
        QVERIFY(capture.messages().isEmpty());
        QTRY_VERIFY(image.state() != AssetState::Downloading);
    }

    void strictPlatformTest()
    {
        Parser parser;
        // Mac named in the platform is enough for a strict parse to keep this entry, although its
        // os is Windows. The product's platformKind follows the os, and the key repeats the os as
        // spelled in the entry.
        QJsonObject both = suiteEntry("Both", "Line", "1.0");
        both.insert("os", "windows");
        both.insert("platform", "Mac 64-Bit, Windows 64-Bit");
        QJsonObject windows = suiteEntry("Win", "Line", "1.0");
        windows.insert("os", "Windows");
        windows.insert("platform", "Windows 64-Bit");
        QJsonObject lowerMac = suiteEntry("Lower", "Line", "1.0");
        lowerMac.insert("os", "macOS");
        QVERIFY(parser.parse(QJsonArray{both, windows, lowerMac}));
        QCOMPARE(parser.keys(), QStringList({"Both Line for windows", "Lower Line for macOS"}));
        QCOMPARE(parser.products["Line"].productList[0].platformKind, Windows);
        // The record parse reads a Mac entry's os as "MacOS": keys built from another spelling
        // find no records.
        QVERIFY(parser.products["Line"].productList[0].versions.isEmpty());
        QVERIFY(parser.products["Line"].productList[1].versions.isEmpty());

        Parser lenient;
        QVERIFY(lenient.parse(QJsonArray{both, windows, lowerMac}, true));
        QCOMPARE(lenient.keys(), QStringList({"Both Line for windows", "Win Line for Windows",
                                              "Lower Line for macOS"}));
        // A lenient parse also keeps the entry that is for Windows alone. Its key, "Win Line for
        // Windows", has the spelling under which the record is looked up, so it gets its one
        // record.
        QCOMPARE(lenient.products["Line"].productList[1].versions.size(), 1);
    }

    void masterTagReplacesLineFields()
    {
        Parser parser;
        // The first entry sets the line's values. This one is tagged master and replaces them even
        // with empty ones, so the description goes from "Line description" to nothing. The third
        // has no master tag, and its "ignored" does not reach the line.
        QJsonObject second = suiteEntry("Second", "Line", "1.0");
        second.insert("depot_tags", QJsonArray{"orl-suite", "master"});
        second.insert("description", "");
        second.insert("icon", QJsonObject());
        QJsonObject third = suiteEntry("Third", "Line", "1.0");
        third.insert("description", "ignored");
        MessageCapture capture;
        QVERIFY(parser.parse(QJsonArray{suiteEntry("First", "Line", "1.0"), second, third}));
        const ProductLine line = parser.products["Line"];
        QCOMPARE(line.description, QString());
        QCOMPARE(line.icon, nullptr);
        QCOMPARE(line.productUrl, QString("https://orlumo.example/Line"));
        QCOMPARE(parser.keys(), QStringList({"First Line for MacOS", "Second Line for MacOS",
                                             "Third Line for MacOS"}));
        // The master entry logs what it lacks once as the line's source and again as a record. A
        // record has no description, so that one is reported only for the line.
        QCOMPARE(capture.messages(),
                 QStringList({"Missing description for product  \"Second Line for MacOS\"",
                              "Missing icon::4k for product  \"Second Line for MacOS\"",
                              "Missing icon::dark for product  \"Second Line for MacOS\"",
                              "Missing icon::4k for product  \"Second v.1.0\"",
                              "Missing icon::dark for product  \"Second v.1.0\""}));
    }

    void lineProblems_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("messages");
        const QJsonObject entry = suiteEntry("T", "L", "1.0");
        // Without a line name no key can be built, so the message ends without naming a product. A
        // strict parse drops the entry; a lenient one files it under "Uncategorized" after logging
        // the same message.
        QTest::newRow("no line name strict")
            << without(entry, {"product_name"}) << false << QStringList{}
            << QStringList{"Product Line is empty, for product "};
        QTest::newRow("no line name lenient")
            << without(entry, {"product_name"}) << true << QStringList{"T Uncategorized for MacOS"}
            << QStringList{"Product Line is empty, for product "};
        // product_line stands in for a missing product_name, without a message.
        QTest::newRow("product_line")
            << with(without(entry, {"product_name"}), "product_line", "PL") << false
            << QStringList{"T PL for MacOS"} << QStringList{};
        // The description is missing too but not reported: a strict parse gives the entry up at
        // the missing product_url. The quotes enclose the whole message here because it is logged
        // as one finished string.
        QTest::newRow("no product_url strict")
            << without(entry, {"product_url", "description"}) << false << QStringList{}
            << QStringList{"\"Missing product_url for product T L for MacOS\""};
        QTest::newRow("no product_url lenient")
            << without(entry, {"product_url"}) << true << QStringList{"T L for MacOS"}
            << QStringList{"\"Missing product_url for product T L for MacOS\""};
        // For a hidden entry only the line's description is still asked for; missing images,
        // splash text and links are not reported.
        QTest::newRow("hidden line without values")
            << QJsonObject{{"depot_tags", QJsonArray{"orl-suite", "hidden"}},
                           {"os", "MacOS"},
                           {"title", "T"},
                           {"product_name", "L"}}
            << false << QStringList{"T L for MacOS"}
            << QStringList{"Missing description for product  \"T L for MacOS\"",
                           // Its record: hidden entries still need downloads.
                           "Missing downloads for product  \"T L for MacOS\""};
        // Line and record check their values separately and in different orders: the line reports
        // the icons before the splash image, the record the other way round. The help centre and
        // training links are asked of the line only.
        QTest::newRow("all line values missing")
            << without(entry, {"description", "icon", "depot_splash_image", "depot_splash_message",
                               "helpcenter_url", "training_url"})
            << false << QStringList{"T L for MacOS"}
            << QStringList{"Missing description for product  \"T L for MacOS\"",
                           "Missing icon::4k for product  \"T L for MacOS\"",
                           "Missing icon::dark for product  \"T L for MacOS\"",
                           "Missing depot_splash_image for product  \"T L for MacOS\"",
                           "Missing depot_splash_message for product  \"T L for MacOS\"",
                           "Missing helpcenter_url for product  \"T L for MacOS\"",
                           "Missing training_url for product  \"T L for MacOS\"",
                           // The same entry as the product's record:
                           "Missing depot_splash_image for product  \"T v.1.0\"",
                           "Missing depot_splash_message for product  \"T v.1.0\"",
                           "Missing icon::4k for product  \"T v.1.0\"",
                           "Missing icon::dark for product  \"T v.1.0\""};
        // A plain string is not read as a list with one tag. The entry counts as untagged and
        // makes no product, without any message.
        QTest::newRow("tags not an array")
            << with(entry, "depot_tags", "orl-suite") << false << QStringList{} << QStringList{};
        QTest::newRow("standalone host")
            << with(entry, "host", "Standalone") << false << QStringList{"T L for MacOS Standalone"}
            << QStringList{};
    }
    void lineProblems()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(bool, lenient);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, messages);
        Parser parser;
        MessageCapture capture;
        QVERIFY(parser.parse(QJsonArray{entry}, lenient));
        QCOMPARE(parser.keys(), keys);
        QCOMPARE(capture.messages(), messages);
        // The comparison of the keys above has already ended the test if there is no product, so
        // index 0 exists here.
        if (entry.value("host") == "Standalone")
            QVERIFY(parser.products["L"].productList[0].standalone);
    }

    void tagsMarkTheProduct_data()
    {
        QTest::addColumn<QJsonArray>("tags");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("installWithUi");
        QTest::newRow("orl-suite only") << QJsonArray{"orl-suite"} << false << false;
        QTest::newRow("install-with-ui")
            << QJsonArray{"orl-suite", "install-with-ui"} << false << true;
        // Neither the order of the tags nor an element that is no string matters. The next row
        // shows that the spelling does: a tag in other letter case is not recognised.
        QTest::newRow("hidden, a number, install-with-ui")
            << QJsonArray{"hidden", 7, "orl-suite", "install-with-ui"} << true << true;
        QTest::newRow("Install-With-UI")
            << QJsonArray{"orl-suite", "Install-With-UI"} << false << false;
    }
    void tagsMarkTheProduct()
    {
        QFETCH(QJsonArray, tags);
        QFETCH(bool, hidden);
        QFETCH(bool, installWithUi);
        Parser parser;
        QVERIFY(parser.parse(QJsonArray{with(suiteEntry("T", "L", "1.0"), "depot_tags", tags)}));
        QCOMPARE(parser.keys(), QStringList{"T L for MacOS"});
        const Product &product = parser.products["L"].productList.at(0);
        QCOMPARE(product.hidden, hidden);
        QCOMPARE(product.installWithUi, installWithUi);
    }

    void hosts()
    {
        QJsonObject entry = suiteEntry("Reverb", "Effects", "2.0");
        // Each object of host_info_set makes one product. "Pro Tools (aax)" is matched to AAX
        // regardless of case and "Any VST3 host" to VST3, while "Other" contains none of the three
        // names and becomes the suffix itself. AU has no description of its own and gets no
        // product.
        entry.insert("host_set", QJsonArray{"AAX", "VST3", "AU"});
        entry.insert("host_info_set",
                     QJsonArray{QJsonObject{{"host-description", "Pro Tools (aax)"},
                                            {"purchase-url", "https://buy/aax"},
                                            {"download-event-url", "https://event/aax"},
                                            {"dependencies", QJsonArray{"AAX Runtime", "false"}},
                                            {"host-icon-set", QJsonArray{QJsonObject{{"4k", ""}}}}},
                                QJsonObject{{"host-description", "Any VST3 host"}},
                                QJsonObject{{"host-description", "Other"}}});
        // Dependencies of the whole entry come before those of the host, so "Core" has index 0 and
        // the host's "AAX Runtime" index 1. The "false" after that name makes it optional instead
        // of adding a third dependency.
        entry.insert("dependencies", QJsonArray{"Core"});
        Parser parser;
        MessageCapture capture;
        QVERIFY(parser.parse(QJsonArray{entry}));
        QCOMPARE(parser.keys(),
                 QStringList({"Reverb Effects for MacOS AAX", "Reverb Effects for MacOS VST3",
                              "Reverb Effects for MacOS Other"}));
        const ProductRecord aax = parser.product("Reverb Effects for MacOS AAX").versions.first();
        QCOMPARE(aax.hostDescription, QString("Pro Tools (aax)"));
        QCOMPARE(aax.purchaseUrl, QString("https://buy/aax"));
        QCOMPARE(aax.downloadEventUrl, QString("https://event/aax"));
        // An icon without a URL keeps its place as a null pointer. The set is therefore not
        // reported as missing, unlike for the two other hosts, which account for three messages
        // each.
        QCOMPARE(aax.hostIcons, QVector<SelfDownloadingIcon *>{nullptr});
        QCOMPARE(aax.dependencies.size(), 2);
        QCOMPARE(aax.dependencies[1].name, QString("AAX Runtime"));
        QVERIFY(!aax.dependencies[1].required);
        QCOMPARE(capture.messages(),
                 QStringList({"\"Missing purchase-url for product Reverb (2.0)\"",
                              "\"Missing download-event-url for product Reverb (2.0)\"",
                              "\"Missing host-icon-set for product Reverb (2.0)\"",
                              "\"Missing purchase-url for product Reverb (2.0)\"",
                              "\"Missing download-event-url for product Reverb (2.0)\"",
                              "\"Missing host-icon-set for product Reverb (2.0)\""}));
    }

    void hostSuffixWithoutHost()
    {
        // The base key of an entry with a single host, but the record entry lists two hosts
        // whose descriptions match nothing of the product's suffix.
        QJsonObject suite = suiteEntry("Synth", "Instruments", "1.0");
        suite.insert("host", "AU");
        suite.insert("host_info_set", QJsonArray{QJsonObject{{"host-description", "Logic"}}});
        Parser parser;
        QVERIFY(parser.parse(QJsonArray{suite}));
        // AU appears twice: the entry's host is part of the base key and is appended once more as
        // the host suffix. "Logic" does not contain AU, but as the only description it is used all
        // the same.
        const Product product = parser.product("Synth Instruments for MacOS AU AU");
        QCOMPARE(product.baseKey, QString("Synth Instruments for MacOS AU"));
        QCOMPARE(product.versions.size(), 1);
        QCOMPARE(product.versions.first().hostDescription, QString("Logic"));

        ProductRecord record;
        QJsonObject other = suite;
        other.insert("host_info_set", QJsonArray{QJsonObject{{"host-description", "x"}},
                                                 QJsonObject{{"host-description", "y"}}});
        QVERIFY(parseProductRecord(other, "Synth Instruments for MacOS AU AU",
                                   "Synth Instruments for MacOS AU", record));
        // With two descriptions and no match there is no telling which one applies. The record is
        // still accepted, and its host values stay empty rather than being taken from the first
        // one.
        QVERIFY(record.hostDescription.isEmpty() && record.purchaseUrl.isEmpty());
    }

    void laterDuplicateWins()
    {
        QJsonObject later = suiteEntry("T", "L", "1.0");
        later.insert("online_installer_url", "https://later");
        QJsonObject untagged = recordEntry("T", "L", "1.0");
        untagged.insert("online_installer_url", "https://untagged");
        Parser parser;
        QVERIFY(parser.parse(QJsonArray{suiteEntry("T", "L", "1.0"), later}));
        QCOMPARE(parser.product("T L for MacOS").versions.first().onlineInstallerUrl,
                 QString("https://later"));
        Parser second;
        // The version is the record's key within the product, so the untagged entry replaces the
        // tagged one of the same version. The product remains, but without any suite record, and
        // latestSuiteRecord() returns null.
        QVERIFY(second.parse(QJsonArray{suiteEntry("T", "L", "1.0"), untagged}));
        const Product product = second.product("T L for MacOS");
        QCOMPARE(product.versions.size(), 1);
        QCOMPARE(product.versions.first().onlineInstallerUrl, QString("https://untagged"));
        QCOMPARE(latestSuiteRecord(product), nullptr);
    }

    void recordValues_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        const QJsonObject e = suiteEntry("T", "L", "17.0.2");
        // Two items are for 17 with different years. For version 17.0.2 the last of them applies:
        // 2024 replaces the 17 and the rest is kept, which gives "2024.0.2".
        const QJsonArray years{QJsonObject{{"version", "1"}, {"year", "2020"}},
                               QJsonObject{{"version", "17"}, {"year", "2023"}},
                               QJsonObject{{"version", "17"}, {"year", "2024"}}};
        QTest::newRow("year map, later key wins")
            << with(e, "version_year_map", years) << "displayVersion"
            << "2024.0.2";
        // A display_version in the entry is used as it is, whatever the year map says.
        QTest::newRow("display_version given")
            << with(with(e, "version_year_map", years), "display_version", "XVII")
            << "displayVersion"
            << "XVII";
        QTest::newRow("no year matches") << e << "displayVersion"
                                         << "";
        // An app bundle's topic gets "@" and the version appended, so each version has a topic of
        // its own. The locator must match exactly; the next row shows another letter case leaving
        // the topic unchanged.
        QTest::newRow("app bundle topic")
            << with(e, "packagelocator", "macos-app-bundle") << "upgradeTopic"
            << "com.orlumo.tool@17.0.2";
        QTest::newRow("other locator")
            << with(e, "packagelocator", "Macos-App-Bundle") << "upgradeTopic"
            << "com.orlumo.tool";
        // The list holds names, each of which may be followed by a flag saying whether it is
        // required. "A", "false" gives an optional A; "TRUE" is accepted as a flag in any letter
        // case and makes B required.
        QTest::newRow("dependencies")
            << with(e, "dependencies", QJsonArray{"A", "false", "B", "TRUE"}) << "dependencies"
            << "A-,B+";
        // The first element has no name before it, so "False" is itself taken as a name and the
        // "true" after it as its flag. The number reads as an empty name, and a name without a
        // flag is required, hence the "+" alone.
        QTest::newRow("dependencies starting with false")
            << with(e, "dependencies", QJsonArray{"False", "true", 3}) << "dependencies"
            << "False+,+";
        // 4294967295 is the largest value a quint32 holds. One more does not wrap round to 0 but
        // gives 100, the same value as a text that is no number.
        QTest::newRow("installation time")
            << with(e, "installation_time", "4294967295") << "installationTime"
            << "4294967295";
        QTest::newRow("installation time 2^32")
            << with(e, "installation_time", "4294967296") << "installationTime"
            << "100";
        QTest::newRow("installation time text")
            << with(e, "installation_time", "soon") << "installationTime"
            << "100";
        QTest::newRow("hidden without installation time")
            << with(without(e, {"installation_time"}), "depot_tags",
                    QJsonArray{"orl-suite", "hidden"})
            << "installationTime"
            << "0";
        QTest::newRow("checksums") << with(e, "checksum_set", QJsonArray{"  AB12  "}) << "sha256"
                                   << "AB12";
        QTest::newRow("version comparison")
            << with(e, "version_comparison", "isl") << "versionComparison"
            << "isl";
        QTest::newRow("expanded download")
            << with(with(e, "meta", QJsonObject{{"cdn", "cdn.example"}}), "download_url_set",
                    QJsonArray{"https://<dl_md_val:meta.cdn>/x.zip"})
            << "url"
            << "https://cdn.example/x.zip";
        // Commands are the exception to the replacing of references: the shell text must arrive as
        // written. The number becomes an empty command that keeps its place, which is the "|" at
        // the end of the joined text.
        QTest::newRow("commands verbatim")
            << with(e, "install_commands", QJsonArray{"<dl_md_val:title> $HOME", 5})
            << "installCommands"
            << "<dl_md_val:title> $HOME|";
    }
    void recordValues()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, field);
        QFETCH(QString, value);
        ProductRecord r;
        // Product key and base key are the same here because the entry names no host.
        QVERIFY(parseProductRecord(entry, "T L for MacOS", "T L for MacOS", r));
        QString got;
        if (field == "displayVersion")
            got = r.displayVersion;
        else if (field == "upgradeTopic")
            got = r.upgradeTopic;
        else if (field == "installationTime")
            got = QString::number(r.installationTime);
        else if (field == "sha256")
            got = r.downloads.first().sha256;
        else if (field == "url")
            got = r.downloads.first().url;
        else if (field == "versionComparison")
            got = r.versionComparison;
        else if (field == "installCommands")
            got = r.installCommands.join('|');
        else if (field == "dependencies") {
            // Written as the name and a sign, "+" for required and "-" for optional, so a whole
            // list fits into one text column.
            QStringList parts;
            for (const Dependency &d : r.dependencies)
                parts << d.name + (d.required ? "+" : "-");
            got = parts.join(',');
        }
        QCOMPARE(got, value);
    }

    void recordMessages_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("messages");
        const QJsonObject e = suiteEntry("T", "L", "1.0");
        const QString key = "\"T L for MacOS\"";
        QTest::newRow("complete") << e << false << true << QStringList{};
        QTest::newRow("no title strict") << without(e, {"title"}) << false << false
                                         << QStringList{"Missing title for product  \"\""};
        // Strict and lenient log the same message and differ only in the result: without downloads
        // a strict parse refuses the record and a lenient one keeps it.
        QTest::newRow("no downloads strict")
            << without(e, {"download_url_set"}) << false << false
            << QStringList{"Missing downloads for product  " + key};
        QTest::newRow("no downloads lenient")
            << without(e, {"download_url_set"}) << true << true
            << QStringList{"Missing downloads for product  " + key};
        // A tagged entry without version is reported by key and title. An untagged one, in the
        // next row, is refused as well but without a message.
        QTest::newRow("no version suite")
            << without(e, {"version"}) << false << false
            << QStringList{"Missing version for product  " + key + " ,  \"T\""};
        QTest::newRow("no version untagged")
            << without(recordEntry("T", "L", "1"), {"version"}) << false << false << QStringList{};
        // The topic is needed even by a lenient parse. By now title and version have been read, so
        // the message names "T v.1.0" instead of the key.
        QTest::newRow("no upgrade topic lenient")
            << without(e, {"upgrade_topic"}) << true << false
            << QStringList{"Missing upgrade_topic for product  \"T v.1.0\""};
        QTest::newRow("no online installer")
            << without(e, {"online_installer_url"}) << false << false
            << QStringList{"Missing online_installer_url for product  \"T v.1.0\""};
        // Two checksums cannot be assigned to one download, so none is used. The record itself
        // stays valid, and the message tells that nothing will be verified.
        QTest::newRow("checksum count")
            << with(e, "checksum_set", QJsonArray{"a", "b"}) << false << true
            << QStringList{"checksum_set length 2 does not match download_url_set length 1 for "
                           "product " +
                           key + " -- checksum verification disabled"};
        // These values are reported but do not cost the record, unlike the missing online
        // installer two rows above.
        QTest::newRow("suite values missing")
            << without(e,
                       {"depot_splash_image", "depot_splash_message", "icon", "installation_time"})
            << false << true
            << QStringList{"Missing depot_splash_image for product  \"T v.1.0\"",
                           "Missing depot_splash_message for product  \"T v.1.0\"",
                           "Missing icon::4k for product  \"T v.1.0\"",
                           "Missing icon::dark for product  \"T v.1.0\"",
                           "Missing installation_time for product  \"T v.1.0\""};
        // The hidden tag lifts even the demand for an online installer, which refuses a visible
        // suite entry.
        QTest::newRow("hidden suite entry quiet")
            << with(without(e, {"online_installer_url", "icon", "installation_time"}), "depot_tags",
                    QJsonArray{"orl-suite", "hidden"})
            << false << true << QStringList{};
        QTest::newRow("untagged quiet")
            << recordEntry("T", "L", "1.0") << false << true << QStringList{};
        // Each entry is tried against a product's key, so one of another product is the normal
        // case and has to be turned down silently. A missing line name is silent here too, since
        // reading the line already reports it.
        QTest::newRow("other product") << with(e, "title", "U") << false << false << QStringList{};
        QTest::newRow("no line name")
            << without(e, {"product_name"}) << false << false << QStringList{};
        QTest::newRow("wrong types everywhere")
            << QJsonObject{{"depot_tags", 5},         {"os", QJsonArray{}}, {"title", 1},
                           {"download_url_set", "x"}, {"checksum_set", 2},  {"version", true},
                           {"host_info_set", 3},      {"onboarding", "x"},  {"dependencies", 1}}
            << false << false << QStringList{};
    }
    void recordMessages()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(bool, lenient);
        QFETCH(bool, accepted);
        QFETCH(QStringList, messages);
        MessageCapture capture;
        ProductRecord record;
        QCOMPARE(parseProductRecord(entry, "T L for MacOS", "T L for MacOS", record, lenient),
                 accepted);
        QCOMPARE(capture.messages(), messages);
    }

    void appBundleWithoutVersion()
    {
        // Only a lenient parse accepts an entry without version; its topic stays as read.
        const QJsonObject entry = with(without(recordEntry("T", "L", "1.0"), {"version"}),
                                       "packagelocator", "macos-app-bundle");
        ProductRecord record;
        QVERIFY(parseProductRecord(entry, "T L for MacOS", "T L for MacOS", record, true));
        QVERIFY(record.isAppBundle);
        // With no version to append, the "@" is left out as well.
        QCOMPARE(record.upgradeTopic, QString("com.orlumo.tool"));
    }

    void stopDuringRecords()
    {
        FakeTools tools;
        tools.install("/usr/sbin/pkgutil");
        Parser parser;
        parser.detect = true;
        parser.environment = tools.environment();
        // Product A has two entries with B's between them. A's records are 1.0, which is accepted,
        // and 2.0, which is refused for its missing topic and logs the message that triggers the
        // stop.
        QJsonArray entries{suiteEntry("A", "L", "1.0"), suiteEntry("B", "L", "1.0"),
                           without(suiteEntry("A", "L", "2.0"), {"upgrade_topic"})};
        MessageCapture capture;
        // A's second entry logs during A's records; stop there.
        capture.setOnMessage([&parser](const QString &) { parser.stopped.cancel(); });
        // A cancelled parse still returns true and keeps what it had: A has its 1.0, B has no
        // records, and pkgutil, which would have been asked next for installed copies, is not
        // called.
        QVERIFY(parser.parse(entries));
        QCOMPARE(capture.messages(), QStringList{"Missing upgrade_topic for product  \"A v.2.0\""});
        QCOMPARE(parser.products["L"].productList[0].versions.size(), 1);
        QVERIFY(parser.products["L"].productList[1].versions.isEmpty());
        QVERIFY(tools.calls().isEmpty());
    }

    void detectsInstalledCopies()
    {
        FakeTools tools;
        tools.answer("/usr/sbin/pkgutil", {"--pkgs", "--volume=/"}, "com.orlumo.a\ncom.orlumo.b\n");
        tools.answer("/usr/sbin/pkgutil", {"--pkg-info", "com.orlumo.a", "--volume=/"},
                     "version: 1.0\nvolume: /\nlocation: Applications\n");
        tools.answer("/usr/sbin/pkgutil", {"--pkg-info", "com.orlumo.b", "--volume=/"},
                     "version: 2.5\nvolume: /\nlocation: Applications\n");
        Parser parser;
        parser.detect = true;
        parser.environment = tools.environment();
        MessageCapture capture;
        // A is installed in the version on offer. B's receipt names 2.5 while the catalogue ends
        // at 2.0; the installed version is kept as found, and the difference is only logged as a
        // warning.
        QVERIFY(parser.parse(QJsonArray{suiteEntry("A", "L", "1.0", "com.orlumo.a"),
                                        suiteEntry("B", "L", "2.0", "com.orlumo.b")}));
        QCOMPARE(installedVersion(parser.product("A L for MacOS")), QString("1.0"));
        QCOMPARE(installedVersion(parser.product("B L for MacOS")), QString("2.5"));
        QCOMPARE(capture.messages(),
                 QStringList{"\"Warning: B server version 2.0, found installed version 2.5\""});
        // One receipt list for the whole parse.
        QCOMPARE(tools.callsOf("/usr/sbin/pkgutil").count(QStringList({"--pkgs", "--volume=/"})),
                 1);
    }

    void entryHeadsOnceMatchesEntryByEntry_data()
    {
        QTest::addColumn<bool>("lenient");
        QTest::newRow("strict") << false;
        QTest::newRow("lenient") << true;
    }
    void entryHeadsOnceMatchesEntryByEntry()
    {
        QFETCH(bool, lenient);
        // The list mixes the cases in which reading an entry's head once could differ from reading
        // it again for each product: hosts, missing and empty titles, another platform, a shared
        // product_id, a refused record and a repeated version.
        QJsonObject hosted = suiteEntry("FX", "L", "3.0");
        hosted.insert("host_set", QJsonArray{"AU", "VST3"});
        hosted.insert("host_info_set", QJsonArray{QJsonObject{{"host-description", "AU host"}},
                                                  QJsonObject{{"host-description", "VST3 host"}}});
        QJsonObject untitledSuite = suiteEntry("", "L", "9.0");
        QJsonObject windows = suiteEntry("Win", "L", "1.0");
        windows.insert("os", "Windows");
        windows.insert("platform", "Windows 64-Bit");
        const QJsonArray entries{suiteEntry("A", "L", "1.0"),
                                 without(recordEntry("", "L", "1"), {"title"}),
                                 without(suiteEntry("A", "L", "2.0"), {"icon"}),
                                 recordEntry("A", "L", "0.5"),
                                 hosted,
                                 recordEntry("FX", "L", "2.0"),
                                 untitledSuite,
                                 windows,
                                 with(suiteEntry("Id", "M", "1.0"), "product_id", "orlumo-id"),
                                 with(recordEntry("Other", "M", "0.9"), "product_id", "orlumo-id"),
                                 without(suiteEntry("A", "L", "3.0"), {"upgrade_topic"}),
                                 suiteEntry("A", "L", "1.0")};
        Parser naive;
        CatalogMap naiveProducts;
        QStringList naiveLog;
        {
            // The block ends this capture before the second one begins, so each log holds the
            // messages of its own parse only.
            MessageCapture capture;
            QVERIFY(naive.parse(entries, lenient, false));
            naiveLog = capture.messages();
        }
        Parser hoisted;
        MessageCapture capture;
        QVERIFY(hoisted.parse(entries, lenient, true));
        // The same messages in the same order, not just the same products, so the faster way
        // cannot be told from the slower one by its log.
        QCOMPARE(capture.messages(), naiveLog);
        QCOMPARE(describe(hoisted.products), describe(naive.products));
        // One for the untagged entry without a title and one for the tagged entry whose title is
        // empty; both count as missing.
        QCOMPARE(naiveLog.count("Missing title for product  \"\""), 2);
        // The two entries have different titles, "Id" and "Other", but the same product_id, so
        // versions 1.0 and 0.9 belong to one product.
        QCOMPARE(hoisted.product("orlumo-id for MacOS").versions.size(), 2);
    }

    // An entry without title says so once, however many products the catalogue has.
    void missingTitleOncePerEntry_data()
    {
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<bool>("headsOnce");
        QTest::newRow("strict") << false << true;
        QTest::newRow("lenient") << true << true;
        QTest::newRow("strict, entry by entry") << false << false;
        QTest::newRow("lenient, entry by entry") << true << false;
    }
    void missingTitleOncePerEntry()
    {
        QFETCH(bool, lenient);
        QFETCH(bool, headsOnce);
        // With 50 products and 3 untitled entries, a message for each pair of entry and product
        // would come to 150 lines. Three are expected, strict or lenient, on both ways of reading.
        QJsonArray entries;
        for (int i = 0; i < 50; ++i)
            entries.append(suiteEntry("P" + QString::number(i), "L", "1.0"));
        for (int i = 0; i < 3; ++i)
            entries.append(without(recordEntry("", "L", "1"), {"title"}));
        Parser parser;
        MessageCapture capture;
        QVERIFY(parser.parse(entries, lenient, headsOnce));
        // The last of the 50 products still has its record, so the untitled entries after it did
        // not end the parse early.
        QCOMPARE(parser.product("P49 L for MacOS").versions.size(), 1);
        QCOMPARE(capture.messages().count("Missing title for product  \"\""), 3);
    }

    void badDocumentsDoNotCrash_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("scalars") << QByteArray(R"([1, "x", null, true, [], {}])");
        QTest::newRow("wrong member types")
            << QByteArray(R"([{"depot_tags": ["orl-suite", 5, {}], "os": 1, "platform": [],
                 "title": {}, "product_name": ["x"], "host_info_set": [1, "a", []],
                 "host_set": [1], "icon": "x", "banner_url": [], "version_year_map": [1, "x"],
                 "download_url_set": [{}], "checksum_set": [[]], "onboarding": [1, {"steps": 4}],
                 "installation_time": -5}])");
        // The os and the version refer to themselves, and p and q to each other, so expanding
        // until nothing is left would never end. The title's reference is not closed, and the line
        // name nests three of them.
        QTest::newRow("references everywhere")
            << QByteArray(R"([{"depot_tags": ["orl-suite"], "os": "<dl_md_val:os>",
                 "platform": "<dl_md_val:p>", "p": "Mac 64-Bit<dl_md_val:q>", "q": "<dl_md_val:p>",
                 "title": "<dl_md_val:title", "product_name": "<dl_md_val:<dl_md_val:<dl_md_val:x>>>",
                 "version": "<dl_md_val:version>", "upgrade_topic": "<dl_md_val:a.b.c.d>"}])");
    }
    void badDocumentsDoNotCrash()
    {
        QFETCH(QByteArray, json);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        // Makes sure that the text is well-formed JSON; otherwise the parse would get an empty
        // document and the entries would not be read at all.
        QCOMPARE(error.error, QJsonParseError::NoError);
        for (const bool lenient : {false, true}) {
            Parser parser;
            // Success is expected even when no entry is usable: only something other than an
            // array, or an empty one, makes the parse fail, while bad entries are passed over.
            QVERIFY(parser.parse(document, lenient));
        }
    }
};

ORLUMO_TEST_CLASS(CatalogParser)
#include "tst_catalogparser.moc"
