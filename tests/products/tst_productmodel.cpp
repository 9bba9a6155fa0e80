/*
 * Checks the product model's plain data: key lookup across the catalogue, the values a fresh
 * product or record starts with, and what a copy shares with its source. Each test builds its own
 * products, so no test relies on state left by another or on the order they run in.
 */
#include "testmain.h"

#include "products/productmodel.h"

#include <QTest>

namespace {

Product product(const QString &key, const QString &line)
{
    Product p;
    p.productKey = key;
    p.baseKey = key;
    p.lineName = line;
    return p;
}

} // namespace

class ProductModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findProductIgnoresCase()
    {
        CatalogMap catalog;
        catalog["Orlumo Depot"].productList << product(depotProductKey, "Orlumo Depot");
        // The query differs from the stored key in case alone, and the product found must still
        // carry the key as it was stored.
        const Product *found = findProduct(catalog, depotProductKey.toUpper());
        QVERIFY(found);
        QCOMPARE(found->productKey, depotProductKey);
        QCOMPARE(findProduct(catalog, "Nothing for MacOS"), nullptr);
    }

    void firstLineInOrderWins()
    {
        CatalogMap catalog;
        // Inserted out of order: the map's order, not the insertion order, decides.
        catalog["Zeta"].productList << product("Tool for MacOS", "Zeta");
        // Both keys equal the query once case is ignored, so only the line order can choose
        // between them, and "Alpha" comes before "Zeta".
        catalog["Alpha"].productList << product("TOOL for MacOS", "Alpha");
        const Product *found = findProduct(catalog, "tool for macos");
        QVERIFY(found);
        QCOMPARE(found->lineName, QString("Alpha"));
    }

    void emptyProductDefaults()
    {
        const Product empty;
        QVERIFY(empty.productKey.isEmpty());
        QCOMPARE(empty.platformKind, Windows);
        QVERIFY(empty.versions.isEmpty() && empty.installed.isEmpty());
        QVERIFY(!empty.hidden && !empty.installWithUi && !empty.standalone);
        QCOMPARE(ProductRecord().versionComparison, QString("generic"));
    }

    void copiesAreDeepButShareImages()
    {
        // A made-up address is enough, because this test copies and compares the pointer and never
        // reads through it.
        auto *image = reinterpret_cast<SelfDownloadingIcon *>(quintptr(0x1000));
        Product source = product("Tool for MacOS", "Line");
        ProductRecord record;
        record.icon = image;
        record.hostIcons << image;
        record.dependencies << Dependency{"Runtime", true};
        source.versions.insert(1, record);
        source.installed.insert("com.tool", {"com.tool", "1.0", "/", "Applications"});

        // The changes below go to the copy; the source must keep one installed entry, version
        // "1.0" and the required dependency.
        Product copy = source;
        copy.installed["com.tool"].version = "2.0";
        copy.installed.insert("com.other", {});
        copy.versions[1].dependencies.first().required = false;
        QCOMPARE(source.installed.size(), 1);
        QCOMPARE(source.installed["com.tool"].version, std::string("1.0"));
        QVERIFY(source.versions[1].dependencies.first().required);
        // The image pointers are copied as they are, so both products refer to one image object.
        QCOMPARE(copy.versions[1].icon, source.versions[1].icon);
        QCOMPARE(copy.versions[1].hostIcons.first(), image);
    }
};

ORLUMO_TEST_CLASS(ProductModel)
#include "tst_productmodel.moc"
