#include "products/catalogparser.h"

#include "net/selfdownloadingicon.h"
#include "products/catalogvalues.h"
#include "products/installeddetection.h"
#include "products/productrecordparser.h"
#include "products/versionnumbers.h"
#include "support/supportlink.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace {

class Parse
{
public:
    Parse(const QJsonArray &entries, CatalogMap &products, const CatalogParseContext &context)
        : m_products(products), m_context(context)
    {
        m_entries.reserve(entries.size());
        for (const QJsonValue &value : entries) {
            // An element that is no object becomes an empty one and is dropped, so positions in
            // m_entries can differ from those in the document: [1, {}, {"title":"A"}] leaves one
            // entry, at index 0.
            QJsonObject entry = value.toObject();
            if (!entry.isEmpty())
                m_entries.append(std::move(entry));
        }
    }

    void run()
    {
        m_products.clear();
        m_identities.reserve(m_entries.size());
        for (const QJsonObject &entry : m_entries) {
            if (stopped())
                return;
            m_identities.append(readEntryIdentity(entry));
            addProducts(entry, m_identities.last());
        }
        if (!addRecords())
            return;
        if (m_context.detectInstalledCopies) {
            for (ProductLine &line : m_products) {
                for (Product &product : line.productList) {
                    if (stopped())
                        return;
                    detectInstalled(product, false, m_context.environment);
                }
            }
        }
    }

private:
    bool stopped() const { return m_context.stopped.isCancelled(); }

    QString read(const QJsonObject &entry, const QJsonObject &object, QStringView key) const
    {
        return readExpanded(entry, object, key);
    }
    QString read(const QJsonObject &entry, QStringView key) const
    {
        return read(entry, entry, key);
    }

    // Pass 1: the products and lines of one suite entry.
    void addProducts(const QJsonObject &entry, const EntryIdentity &identity)
    {
        const QStringList &tags = identity.tags;
        if (!tags.contains(QStringLiteral("orl-suite")))
            return;
        const QString &os = identity.os;
        const QString &platforms = identity.platforms;
        if (!m_context.lenient && !isMacEntry(os, platforms))
            return;
        Product product;
        product.platformKind = platformKindOf(os, platforms);
        product.platforms = platforms;
        product.hidden = tags.contains(QStringLiteral("hidden"));
        product.installWithUi = tags.contains(QStringLiteral("install-with-ui"));

        const QString &title = identity.title;
        QString lineName = identity.lineName;
        if (lineName.isEmpty()) {
            qDebug() << "Product Line is empty, for product ";
            if (!m_context.lenient)
                return;
            lineName = QStringLiteral("Uncategorized");
        }
        product.lineName = lineName;
        const QString &host = identity.host;
        product.baseKey = composeBaseKey(identity.productId, os, title, lineName, host);
        product.productKey = product.baseKey;
        product.standalone = host.contains(QLatin1String("Standalone"), Qt::CaseInsensitive);

        if (title == QLatin1String("Orlumo Depot for macOS"))
            readBanner(entry, product.productKey);

        ProductLine &line = m_products[lineName];
        if (tags.contains(QStringLiteral("master")) || line.name.isEmpty()) {
            if (!readLineFields(entry, product, line))
                return;
        }

        const QJsonArray hosts = entry.value(u"host_info_set").toArray();
        if (hosts.isEmpty()) {
            addProduct(line, product);
            return;
        }
        const QJsonArray hostNames = entry.value(u"host_set").toArray();
        for (const QJsonValue &hostValue : hosts) {
            const QString description = read(entry, hostValue.toObject(), u"host-description");
            Product variant = product;
            variant.productKey = product.baseKey + QLatin1Char(' ') +
                                 hostNameOf(hosts, hostNames, host, description);
            addProduct(line, variant);
        }
    }

    void addProduct(ProductLine &line, const Product &product)
    {
        // Keys are unique over the whole catalogue, not just within this line: the first product
        // with a key wins, even if a later one belongs to another line.
        if (m_keys.contains(product.productKey))
            return;
        m_keys.insert(product.productKey);
        line.productList.append(product);
    }

    void readBanner(const QJsonObject &entry, const QString &productKey)
    {
        CatalogBanner &banner = m_context.banner;
        const QMutexLocker locker(&m_context.mutex);
        const QJsonObject bannerUrl = entry.value(u"banner_url").toObject();
        if (!bannerUrl.isEmpty() && banner.image) {
            const QString url = read(entry, bannerUrl, u"4k");
            if (url != banner.image->url())
                banner.image->retarget(url);
        }
        banner.message = read(entry, u"banner_message");
        banner.buttonText = read(entry, u"banner_button_text");
        banner.buttonUrl = read(entry, u"banner_button_url");
        if (banner.message.isEmpty())
            qDebug() << "Missing banner_message for product " << productKey;
        if (banner.buttonText.isEmpty())
            qDebug() << "Missing banner_button_text for product " << productKey;
        if (banner.buttonUrl.isEmpty())
            qDebug() << "Missing banner_button_url for product " << productKey;
    }

    // False when the entry ends here (strict mode, no product page).
    bool readLineFields(const QJsonObject &entry, const Product &product, ProductLine &line)
    {
        const QString &key = product.productKey;
        const bool tell = !product.hidden;
        line.name = product.lineName;
        line.productUrl = read(entry, u"product_url");
        if (line.productUrl.isEmpty() && tell) {
            qDebug() << "Missing product_url for product " + key;
            if (!m_context.lenient)
                return false;
        }
        line.description = read(entry, u"description");
        if (line.description.isEmpty())
            qDebug() << "Missing description for product " << key;
        const QJsonObject icon = entry.value(u"icon").toObject();
        const ImageSource &images = m_context.images;
        const QString iconUrl = read(entry, icon, u"4k");
        line.icon = images(iconUrl);
        if (images.missing(line.icon, iconUrl) && tell)
            qDebug() << "Missing icon::4k for product " << key;
        const QString darkUrl = read(entry, icon, u"4k-dark");
        line.iconDark = images(darkUrl);
        if (images.missing(line.iconDark, darkUrl) && tell)
            qDebug() << "Missing icon::dark for product " << key;
        const QString splashUrl = read(entry, entry.value(u"depot_splash_image").toObject(), u"4k");
        line.splashImage = images(splashUrl);
        if (images.missing(line.splashImage, splashUrl) && tell)
            qDebug() << "Missing depot_splash_image for product " << key;
        line.splashMessage = read(entry, u"depot_splash_message");
        if (line.splashMessage.isEmpty() && tell)
            qDebug() << "Missing depot_splash_message for product " << key;
        line.helpCenterUrl = read(entry, u"helpcenter_url");
        if (line.helpCenterUrl.isEmpty() && tell)
            qDebug() << "Missing helpcenter_url for product " << key;
        line.trainingUrl = read(entry, u"training_url");
        if (line.trainingUrl.isEmpty() && tell)
            qDebug() << "Missing training_url for product " << key;
        line.installWizardTitle = read(entry, u"install_wizard_title");
        line.productSettingsTitle = read(entry, u"product_settings_title");
        line.uiProfile = read(entry, u"ui_profile");
        return true;
    }

    // Pass 2: every product's records. False when stopped. An entry without title says so
    // once, before any product's records, not once for every product.
    bool addRecords()
    {
        // Either way the missing titles are logged before the first record is parsed, which keeps
        // the order of the log the same in both modes.
        if (m_context.readEntryHeadsOnce)
            readHeads();
        else
            logMissingTitles();
        for (ProductLine &line : m_products) {
            for (Product &product : line.productList) {
                if (stopped())
                    return false;
                if (m_context.readEntryHeadsOnce ? !addRecordsFromHeads(product)
                                                 : !addRecordsEntryByEntry(product))
                    return false;
                // Has to wait until all of this product's records are stored, as the suite record
                // may come after the records that take values from it.
                inheritFromSuite(product);
            }
        }
        return true;
    }

    void store(Product &product, ProductRecord &&record)
    {
        // Computed in its own statement, while the record is still whole, before it is handed
        // over.
        const qint64 number = versionNumber(record.version);
        product.versions.insert(number, std::move(record));
    }

    void logMissingTitles() const
    {
        for (const EntryIdentity &identity : m_identities) {
            const EntryHead head = readEntryHead(identity, m_context.lenient);
            if (head.titleMissing)
                logMissingTitle(head);
        }
    }

    bool addRecordsEntryByEntry(Product &product)
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (stopped())
                return false;
            const QJsonObject &entry = m_entries[i];
            const EntryHead head = readEntryHead(m_identities[i], m_context.lenient);
            if (head.rejected || head.key != product.baseKey)
                continue;
            ProductRecord record;
            if (parseRecordBody(entry, head, product.productKey, m_context.lenient, record,
                                m_context.images))
                store(product, std::move(record));
        }
        return true;
    }

    // Only the entries whose key is a product's base key give it records: each entry's head
    // is read once and the entries are found by key, which gives the records and log lines
    // of the entry-by-entry walk.
    void readHeads()
    {
        m_heads.reserve(m_entries.size());
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            m_heads.append(readEntryHead(m_identities[i], m_context.lenient));
            const EntryHead &head = m_heads.last();
            if (head.titleMissing)
                logMissingTitle(head);
            if (!head.rejected)
                m_byKey[head.key].append(i);
        }
    }

    bool addRecordsFromHeads(Product &product)
    {
        const auto found = m_byKey.constFind(product.baseKey);
        // A product without matching entries is no failure, since false means stopped; the flag is
        // polled here because the loop that does so is not reached.
        if (found == m_byKey.cend())
            return !stopped();
        for (const qsizetype i : found.value()) {
            if (stopped())
                return false;
            const EntryHead &head = m_heads[i];
            ProductRecord record;
            if (parseRecordBody(m_entries[i], head, product.productKey, m_context.lenient, record,
                                m_context.images))
                store(product, std::move(record));
        }
        return true;
    }

    static void inheritFromSuite(Product &product)
    {
        const ProductRecord *suite = latestSuiteRecord(product);
        if (!suite)
            return;
        // A copy, because the loop below opens the map for writing, which may detach its data, and
        // suite points to a record inside it.
        const ProductRecord source = *suite;
        for (ProductRecord &record : product.versions) {
            if (record.isSuite)
                continue;
            // Only gaps are filled: a record with its own icon but no splash image keeps the icon
            // and takes the suite's splash image.
            if (!record.splashImage)
                record.splashImage = source.splashImage;
            if (!record.icon)
                record.icon = source.icon;
            if (!record.iconDark)
                record.iconDark = source.iconDark;
            if (record.splashMessage.isEmpty())
                record.splashMessage = source.splashMessage;
            if (record.hostDescription.isEmpty())
                record.hostDescription = source.hostDescription;
            if (record.purchaseUrl.isEmpty())
                record.purchaseUrl = source.purchaseUrl;
            if (record.downloadEventUrl.isEmpty())
                record.downloadEventUrl = source.downloadEventUrl;
            if (record.hostIcons.isEmpty())
                record.hostIcons = source.hostIcons;
            if (record.onboarding.isEmpty())
                record.onboarding = source.onboarding;
        }
    }

    QVector<QJsonObject> m_entries;
    // Each entry's identity, read in pass 1 and taken by pass 2.
    QVector<EntryIdentity> m_identities;
    CatalogMap &m_products;
    // Const, yet readBanner can write the banner through it, because that member is itself a
    // reference.
    const CatalogParseContext &m_context;
    QSet<QString> m_keys;
    QVector<EntryHead> m_heads;
    // From an entry's key to its indexes in m_entries and m_heads, without rejected entries. Both
    // this and m_heads stay empty unless readEntryHeadsOnce is set.
    QHash<QString, QVector<qsizetype>> m_byKey;
};

} // namespace

bool parseORL(const QJsonDocument &document, CatalogMap &parsedProducts,
              const CatalogParseContext &context, QString &error)
{
    // array() is empty for a document that holds an object or nothing, so the one test below
    // covers a wrong type as well as an empty list.
    const QJsonArray entries = document.array();
    if (entries.isEmpty()) {
        // A prefix is enough to tell what came; a whole large answer would be one huge line.
        constexpr qsizetype shown = 1024;
        QByteArray text = document.toJson(QJsonDocument::Compact);
        // The size is taken before the cut text is assigned, so an answer of 5000 bytes shows its
        // first 1024 followed by "... (5000 bytes)".
        if (text.size() > shown)
            text = text.left(shown) + "... (" + QByteArray::number(text.size()) + " bytes)";
        qDebug().noquote() << "ProductsManager::parseORL failed, "
                           << QStringLiteral("QJsonDocument(%1)").arg(QString::fromUtf8(text));
        error = unexpectedServerResponseText();
        return false;
    }
    Parse(entries, parsedProducts, context).run();
    return true;
}
