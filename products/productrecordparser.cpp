#include "products/productrecordparser.h"

#include "net/selfdownloadingicon.h"
#include "products/catalogvalues.h"
#include "products/installeddetection.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

namespace {

// Const, so that a loop over it takes the array's const iterators: the others would first copy
// the whole array, which shares its data with the entry.
const QJsonArray arrayOf(const QJsonObject &object, QStringView key)
{
    return object.value(key).toArray();
}

QJsonObject objectOf(const QJsonObject &object, QStringView key)
{
    return object.value(key).toObject();
}

// An element that is not a string becomes an empty string instead of being dropped, so count and
// positions match the array.
QStringList stringsOf(const QJsonArray &array)
{
    QStringList strings;
    strings.reserve(array.size());
    for (const QJsonValue &value : array)
        strings << value.toString();
    return strings;
}

// Names and flags share one flat array: "false" makes the name before it optional, "true" changes
// nothing because names start out required. So ["A", "false", "B", "true"] gives A optional and B
// required.
void appendDependencies(const QJsonArray &array, QList<Dependency> &dependencies)
{
    for (const QJsonValue &value : array) {
        const QString text = value.toString();
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 &&
            !dependencies.isEmpty()) {
            dependencies.last().required = false;
        } else if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0) {
            dependencies.append({text, true});
        }
    }
}

// Replaces the version prefix listed in years with its year text. Keys come in ascending order and
// a later match overwrites an earlier one, so the longest matching prefix wins: with "2" to "X"
// and "21" to "2021", version "21.3" gives "2021.3". Empty when no key matches.
QString displayVersionFromYears(const QMap<QString, QString> &years, const QString &version)
{
    QString display;
    for (auto it = years.cbegin(); it != years.cend(); ++it) {
        // An empty key, which readVersion stores for an element without a version, has to be
        // skipped because it counts as a prefix of any version.
        if (!it.key().isEmpty() && version.startsWith(it.key()))
            display = it.value() + version.mid(it.key().size());
    }
    return display;
}

// Zero stands for no usable time: text that is not a decimal number, or a number beyond 32 bits.
// The range test must come before the cast, which would wrap 4294967297 to 1.
quint32 installationTimeOf(const QString &text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    if (!ok || value > 0xffffffffULL)
        return 0;
    return quint32(value);
}

} // namespace

EntryIdentity readEntryIdentity(const QJsonObject &entry)
{
    EntryIdentity identity;
    identity.tags = tagsOf(entry);
    identity.os = readExpanded(entry, entry, u"os");
    identity.platforms = readExpanded(entry, entry, u"platform");
    identity.title = readExpanded(entry, entry, u"title");
    identity.lineName = readExpanded(entry, entry, u"product_name");
    if (identity.lineName.isEmpty())
        identity.lineName = readExpanded(entry, entry, u"product_line");
    identity.host = readExpanded(entry, entry, u"host");
    identity.productId = readExpanded(entry, entry, u"product_id");
    return identity;
}

EntryHead readEntryHead(const EntryIdentity &identity, bool lenient)
{
    EntryHead head;
    head.isSuite = identity.tags.contains(QStringLiteral("orl-suite"));
    head.hidden = identity.tags.contains(QStringLiteral("hidden"));
    head.os = identity.os;
    if (!lenient) {
        if (!isMacEntry(head.os, identity.platforms))
            return head;
        head.os = QStringLiteral("MacOS");
    }
    head.title = identity.title;
    head.titleMissing = head.title.isEmpty();
    if (head.titleMissing && !lenient)
        return head;
    // With a product id the key needs no line name.
    if (identity.productId.isEmpty() && identity.lineName.isEmpty())
        return head;
    head.key =
        composeBaseKey(identity.productId, head.os, head.title, identity.lineName, identity.host);
    head.rejected = false;
    return head;
}

EntryHead readEntryHead(const QJsonObject &entry, bool lenient)
{
    return readEntryHead(readEntryIdentity(entry), lenient);
}

void logMissingTitle(const EntryHead &head)
{
    qDebug() << "Missing title for product " << head.title;
}

namespace {

// What every step of one record's parse reads: the entry and who it is for.
struct RecordSource
{
    // The references are borrowed from the arguments of parseRecordBody, so a RecordSource must
    // not outlive that call.
    const QJsonObject &entry;
    const QString &key;
    bool suite;
    // Most messages are for suite entries that users see.
    bool tell;
    bool lenient;
    const ImageSource &images;

    QString read(QStringView name) const { return readExpanded(entry, entry, name); }
};

// The download sources with their checksums; false when a suite entry has none.
bool readDownloads(const RecordSource &source, ProductRecord &record)
{
    for (const QJsonValue &url : arrayOf(source.entry, u"download_url_set"))
        record.downloads.append({expandMetadataValues(source.entry, url.toString()), QString()});
    const QJsonArray checksums = arrayOf(source.entry, u"checksum_set");
    if (!checksums.isEmpty()) {
        if (checksums.size() == record.downloads.size()) {
            for (qsizetype i = 0; i < checksums.size(); ++i)
                record.downloads[i].sha256 =
                    expandMetadataValues(source.entry, checksums.at(i).toString()).trimmed();
        } else {
            qDebug() << "checksum_set length" << checksums.size()
                     << "does not match download_url_set length" << record.downloads.size()
                     << "for product" << source.key << "-- checksum verification disabled";
        }
    }
    if (record.downloads.isEmpty() && source.suite) {
        qDebug() << "Missing downloads for product " << source.key;
        return source.lenient;
    }
    return true;
}

// The version, how it compares and its year names; false when it is missing.
bool readVersion(const RecordSource &source, ProductRecord &record)
{
    record.version = source.read(u"version");
    if (record.version.isEmpty()) {
        if (source.suite)
            qDebug() << "Missing version for product " << source.key << ", " << record.title;
        if (!source.lenient)
            return false;
    }
    record.versionComparison = source.read(u"version_comparison");
    if (record.versionComparison.isEmpty())
        record.versionComparison = QStringLiteral("generic");
    for (const QJsonValue &value : arrayOf(source.entry, u"version_year_map")) {
        const QJsonObject year = value.toObject();
        record.versionYearMap.insert(year.value(u"version").toString(),
                                     year.value(u"year").toString());
    }
    return true;
}

// The upgrade topic (required) and what describes the installed item; false without a topic.
bool readInstalledItem(const RecordSource &source, const QString &titleVersion,
                       ProductRecord &record)
{
    record.upgradeTopic = source.read(u"upgrade_topic");
    if (record.upgradeTopic.isEmpty()) {
        qDebug() << "Missing upgrade_topic for product " << titleVersion;
        return false;
    }
    record.isAppBundle = source.read(u"packagelocator") == QLatin1String("macos-app-bundle");
    if (record.isAppBundle && !record.version.isEmpty())
        record.upgradeTopic = withVersionSuffix(record.upgradeTopic, record.version);

    record.displayVersion = source.read(u"display_version");
    if (record.displayVersion.isEmpty())
        record.displayVersion = displayVersionFromYears(record.versionYearMap, record.version);
    record.keyPathCode = source.read(u"key_path_code");
    record.installerType = source.read(u"installer_type");
    record.productInfoPath = source.read(u"product_info_path");
    record.launchProductCommand = source.read(u"launch_product_command");
    return true;
}

void readOnboarding(const RecordSource &source, ProductRecord &record)
{
    const QJsonObject &entry = source.entry;
    for (const QJsonValue &pageValue : arrayOf(entry, u"onboarding")) {
        const QJsonObject page = pageValue.toObject();
        OnboardingPage onboarding;
        onboarding.hostThumb = source.images(readExpanded(entry, page, u"host_thumb"));
        onboarding.hostThumbBig = source.images(readExpanded(entry, page, u"host_thumb_big"));
        onboarding.title = readExpanded(entry, page, u"title");
        for (const QJsonValue &stepValue : arrayOf(page, u"steps")) {
            const QJsonObject step = stepValue.toObject();
            onboarding.steps.append({source.images(readExpanded(entry, step, u"step_image")),
                                     readExpanded(entry, step, u"step_title")});
        }
        record.onboarding.append(onboarding);
    }
}

// The splash screen, the profile and the icons, each missing one told.
void readPresentation(const RecordSource &source, const QString &titleVersion,
                      ProductRecord &record)
{
    const QJsonObject &entry = source.entry;
    const QString splashUrl = readExpanded(entry, objectOf(entry, u"depot_splash_image"), u"4k");
    record.splashImage = source.images(splashUrl);
    if (source.images.missing(record.splashImage, splashUrl) && source.tell)
        qDebug() << "Missing depot_splash_image for product " << titleVersion;
    record.splashMessage = source.read(u"depot_splash_message");
    if (record.splashMessage.isEmpty() && source.tell)
        qDebug() << "Missing depot_splash_message for product " << titleVersion;
    record.uiProfile = source.read(u"ui_profile");

    const QJsonObject icon = objectOf(entry, u"icon");
    const QString iconUrl = readExpanded(entry, icon, u"4k");
    record.icon = source.images(iconUrl);
    if (source.images.missing(record.icon, iconUrl) && source.tell)
        qDebug() << "Missing icon::4k for product " << titleVersion;
    const QString darkUrl = readExpanded(entry, icon, u"4k-dark");
    record.iconDark = source.images(darkUrl);
    if (source.images.missing(record.iconDark, darkUrl) && source.tell)
        qDebug() << "Missing icon::dark for product " << titleVersion;
}

// The signed command lists and the expected installation time.
void readCommands(const RecordSource &source, const QString &titleVersion, ProductRecord &record)
{
    record.installCommands = stringsOf(arrayOf(source.entry, u"install_commands"));
    record.installSignature = source.read(u"install_signature_base64");
    record.uninstallCommands = stringsOf(arrayOf(source.entry, u"uninstall_commands"));
    record.uninstallSignature = source.read(u"uninstall_signature_base64");

    record.installationTime = installationTimeOf(source.read(u"installation_time"));
    if (record.installationTime == 0 && source.tell) {
        qDebug() << "Missing installation_time for product " << titleVersion;
        record.installationTime = 100;
    }
}

// The host block whose name completes the product key, when there is one.
void readHostInfo(const RecordSource &source, const QString &productKey, ProductRecord &record)
{
    const QJsonObject &entry = source.entry;
    const QJsonArray hosts = arrayOf(entry, u"host_info_set");
    const QJsonArray hostNames = arrayOf(entry, u"host_set");
    const QString host = source.read(u"host");
    for (const QJsonValue &hostValue : hosts) {
        const QJsonObject hostInfo = hostValue.toObject();
        const QString description = readExpanded(entry, hostInfo, u"host-description");
        if (source.key + QLatin1Char(' ') + hostNameOf(hosts, hostNames, host, description) !=
            productKey)
            continue;
        record.hostDescription = description;
        record.purchaseUrl = readExpanded(entry, hostInfo, u"purchase-url");
        if (record.purchaseUrl.isEmpty() && source.tell)
            qDebug() << QStringLiteral("Missing purchase-url for product %1 (%2)")
                            .arg(record.title, record.version);
        record.downloadEventUrl = readExpanded(entry, hostInfo, u"download-event-url");
        if (record.downloadEventUrl.isEmpty() && source.tell)
            qDebug() << QStringLiteral("Missing download-event-url for product %1 (%2)")
                            .arg(record.title, record.version);
        appendDependencies(arrayOf(hostInfo, u"dependencies"), record.dependencies);
        for (const QJsonValue &iconValue : arrayOf(hostInfo, u"host-icon-set"))
            record.hostIcons.append(
                source.images(readExpanded(entry, iconValue.toObject(), u"4k")));
        if (record.hostIcons.isEmpty() && source.tell)
            qDebug() << QStringLiteral("Missing host-icon-set for product %1 (%2)")
                            .arg(record.title, record.version);
        break;
    }
}

} // namespace

bool parseRecordBody(const QJsonObject &entry, const EntryHead &head, const QString &productKey,
                     bool lenient, ProductRecord &record, const ImageSource &images)
{
    const RecordSource source{entry,   head.key, head.isSuite, head.isSuite && !head.hidden,
                              lenient, images};
    record.isSuite = head.isSuite;
    record.title = head.title;

    if (!readDownloads(source, record) || !readVersion(source, record))
        return false;
    const QString titleVersion = QStringLiteral("%1 v.%2").arg(record.title, record.version);
    if (!readInstalledItem(source, titleVersion, record))
        return false;
    readOnboarding(source, record);
    appendDependencies(arrayOf(entry, u"dependencies"), record.dependencies);

    record.onlineInstallerUrl = source.read(u"online_installer_url");
    if (record.onlineInstallerUrl.isEmpty() && source.tell) {
        qDebug() << "Missing online_installer_url for product " << titleVersion;
        if (!lenient)
            return false;
    }
    readPresentation(source, titleVersion, record);
    readCommands(source, titleVersion, record);
    readHostInfo(source, productKey, record);
    return true;
}

bool parseProductRecord(const QJsonObject &entry, const QString &productKey, const QString &baseKey,
                        ProductRecord &record, bool lenient, const ImageSource &images)
{
    const EntryHead head = readEntryHead(entry, lenient);
    // Logged before the rejection test, because strict mode rejects an entry without title and the
    // message would otherwise be lost.
    if (head.titleMissing)
        logMissingTitle(head);
    // This comparison is exact, while findProduct ignores case. A different key is the ordinary
    // case of an entry that belongs to another product, so it is not logged.
    if (head.rejected || head.key != baseKey)
        return false;
    return parseRecordBody(entry, head, productKey, lenient, record, images);
}
