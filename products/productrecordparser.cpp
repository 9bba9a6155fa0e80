#include "products/productrecordparser.h"

#include "net/selfdownloadingicon.h"
#include "products/catalogvalues.h"
#include "products/installeddetection.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

namespace {

QJsonArray arrayOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toArray();
}

QJsonObject objectOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject();
}

QStringList stringsOf(const QJsonArray &array)
{
    QStringList strings;
    strings.reserve(array.size());
    for (const QJsonValue &value : array)
        strings << value.toString();
    return strings;
}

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

QString displayVersionFromYears(const QMap<QString, QString> &years, const QString &version)
{
    QString display;
    for (auto it = years.cbegin(); it != years.cend(); ++it) {
        if (!it.key().isEmpty() && version.startsWith(it.key()))
            display = it.value() + version.mid(it.key().size());
    }
    return display;
}

quint32 installationTimeOf(const QString &text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    if (!ok || value > 0xffffffffULL)
        return 0;
    return quint32(value);
}

} // namespace

EntryHead readEntryHead(const QJsonObject &entry, bool lenient)
{
    EntryHead head;
    head.isSuite = hasTag(entry, QStringLiteral("orl-suite"));
    head.hidden = hasTag(entry, QStringLiteral("hidden"));
    head.os = readExpanded(entry, entry, QStringLiteral("os"));
    if (!lenient) {
        if (!isMacEntry(head.os, readExpanded(entry, entry, QStringLiteral("platform"))))
            return head;
        head.os = QStringLiteral("MacOS");
    }
    head.title = readExpanded(entry, entry, QStringLiteral("title"));
    head.titleMissing = head.title.isEmpty();
    if (head.titleMissing && !lenient)
        return head;
    const QString host = readExpanded(entry, entry, QStringLiteral("host"));
    const QString productId = readExpanded(entry, entry, QStringLiteral("product_id"));
    QString lineName;
    if (productId.isEmpty()) {
        lineName = readExpanded(entry, entry, QStringLiteral("product_name"));
        if (lineName.isEmpty())
            lineName = readExpanded(entry, entry, QStringLiteral("product_line"));
        if (lineName.isEmpty())
            return head;
    }
    head.key = composeBaseKey(productId, head.os, head.title, lineName, host);
    head.rejected = false;
    return head;
}

void logMissingTitle(const EntryHead &head)
{
    qDebug() << "Missing title for product " << head.title;
}

bool parseRecordBody(const QJsonObject &entry, const EntryHead &head, const QString &productKey,
                     bool lenient, ProductRecord &record)
{
    const QString &key = head.key;
    const bool suite = head.isSuite;
    // Most messages are for suite entries that users see.
    const bool tell = suite && !head.hidden;
    record.isSuite = suite;
    record.title = head.title;

    for (const QJsonValue &url : arrayOf(entry, "download_url_set"))
        record.downloads.append({expandMetadataValues(entry, url.toString()), QString()});
    const QJsonArray checksums = arrayOf(entry, "checksum_set");
    if (!checksums.isEmpty()) {
        if (checksums.size() == record.downloads.size()) {
            for (qsizetype i = 0; i < checksums.size(); ++i)
                record.downloads[i].sha256 =
                    expandMetadataValues(entry, checksums.at(i).toString()).trimmed();
        } else {
            qDebug() << "checksum_set length" << checksums.size()
                     << "does not match download_url_set length" << record.downloads.size()
                     << "for product" << key << "-- checksum verification disabled";
        }
    }
    if (record.downloads.isEmpty() && suite) {
        qDebug() << "Missing downloads for product " << key;
        if (!lenient)
            return false;
    }

    record.version = readExpanded(entry, entry, QStringLiteral("version"));
    if (record.version.isEmpty()) {
        if (suite)
            qDebug() << "Missing version for product " << key << ", " << record.title;
        if (!lenient)
            return false;
    }
    const QString titleVersion = QStringLiteral("%1 v.%2").arg(record.title, record.version);
    record.versionComparison = readExpanded(entry, entry, QStringLiteral("version_comparison"));
    if (record.versionComparison.isEmpty())
        record.versionComparison = QStringLiteral("generic");
    for (const QJsonValue &value : arrayOf(entry, "version_year_map")) {
        const QJsonObject year = value.toObject();
        record.versionYearMap.insert(year.value(QLatin1String("version")).toString(),
                                     year.value(QLatin1String("year")).toString());
    }

    record.upgradeTopic = readExpanded(entry, entry, QStringLiteral("upgrade_topic"));
    if (record.upgradeTopic.isEmpty()) {
        qDebug() << "Missing upgrade_topic for product " << titleVersion;
        return false;
    }
    record.isAppBundle = readExpanded(entry, entry, QStringLiteral("packagelocator")) ==
                         QLatin1String("macos-app-bundle");
    if (record.isAppBundle && !record.version.isEmpty())
        record.upgradeTopic = withVersionSuffix(record.upgradeTopic, record.version);

    record.displayVersion = readExpanded(entry, entry, QStringLiteral("display_version"));
    if (record.displayVersion.isEmpty())
        record.displayVersion = displayVersionFromYears(record.versionYearMap, record.version);
    record.keyPathCode = readExpanded(entry, entry, QStringLiteral("key_path_code"));
    record.installerType = readExpanded(entry, entry, QStringLiteral("installer_type"));
    record.productInfoPath = readExpanded(entry, entry, QStringLiteral("product_info_path"));
    record.launchProductCommand =
        readExpanded(entry, entry, QStringLiteral("launch_product_command"));

    for (const QJsonValue &pageValue : arrayOf(entry, "onboarding")) {
        const QJsonObject page = pageValue.toObject();
        OnboardingPage onboarding;
        onboarding.hostThumb =
            downloadIcon(readExpanded(entry, page, QStringLiteral("host_thumb")));
        onboarding.hostThumbBig =
            downloadIcon(readExpanded(entry, page, QStringLiteral("host_thumb_big")));
        onboarding.title = readExpanded(entry, page, QStringLiteral("title"));
        for (const QJsonValue &stepValue : arrayOf(page, "steps")) {
            const QJsonObject step = stepValue.toObject();
            onboarding.steps.append(
                {downloadIcon(readExpanded(entry, step, QStringLiteral("step_image"))),
                 readExpanded(entry, step, QStringLiteral("step_title"))});
        }
        record.onboarding.append(onboarding);
    }
    appendDependencies(arrayOf(entry, "dependencies"), record.dependencies);

    record.onlineInstallerUrl = readExpanded(entry, entry, QStringLiteral("online_installer_url"));
    if (record.onlineInstallerUrl.isEmpty() && tell) {
        qDebug() << "Missing online_installer_url for product " << titleVersion;
        if (!lenient)
            return false;
    }

    record.splashImage =
        downloadIcon(readExpanded(entry, objectOf(entry, "depot_splash_image"), "4k"));
    if (!record.splashImage && tell)
        qDebug() << "Missing depot_splash_image for product " << titleVersion;
    record.splashMessage = readExpanded(entry, entry, QStringLiteral("depot_splash_message"));
    if (record.splashMessage.isEmpty() && tell)
        qDebug() << "Missing depot_splash_message for product " << titleVersion;
    record.uiProfile = readExpanded(entry, entry, QStringLiteral("ui_profile"));

    const QJsonObject icon = objectOf(entry, "icon");
    record.icon = downloadIcon(readExpanded(entry, icon, QStringLiteral("4k")));
    if (!record.icon && tell)
        qDebug() << "Missing icon::4k for product " << titleVersion;
    record.iconDark = downloadIcon(readExpanded(entry, icon, QStringLiteral("4k-dark")));
    if (!record.iconDark && tell)
        qDebug() << "Missing icon::dark for product " << titleVersion;

    record.installCommands = stringsOf(arrayOf(entry, "install_commands"));
    record.installSignature =
        readExpanded(entry, entry, QStringLiteral("install_signature_base64"));
    record.uninstallCommands = stringsOf(arrayOf(entry, "uninstall_commands"));
    record.uninstallSignature =
        readExpanded(entry, entry, QStringLiteral("uninstall_signature_base64"));

    record.installationTime =
        installationTimeOf(readExpanded(entry, entry, QStringLiteral("installation_time")));
    if (record.installationTime == 0 && tell) {
        qDebug() << "Missing installation_time for product " << titleVersion;
        record.installationTime = 100;
    }

    const QJsonArray hosts = arrayOf(entry, "host_info_set");
    const QJsonArray hostNames = arrayOf(entry, "host_set");
    const QString host = readExpanded(entry, entry, QStringLiteral("host"));
    for (const QJsonValue &hostValue : hosts) {
        const QJsonObject hostInfo = hostValue.toObject();
        const QString description =
            readExpanded(entry, hostInfo, QStringLiteral("host-description"));
        if (key + QLatin1Char(' ') + hostNameOf(hosts, hostNames, host, description) != productKey)
            continue;
        record.hostDescription = description;
        record.purchaseUrl = readExpanded(entry, hostInfo, QStringLiteral("purchase-url"));
        if (record.purchaseUrl.isEmpty() && tell)
            qDebug() << QStringLiteral("Missing purchase-url for product %1 (%2)")
                            .arg(record.title, record.version);
        record.downloadEventUrl =
            readExpanded(entry, hostInfo, QStringLiteral("download-event-url"));
        if (record.downloadEventUrl.isEmpty() && tell)
            qDebug() << QStringLiteral("Missing download-event-url for product %1 (%2)")
                            .arg(record.title, record.version);
        appendDependencies(arrayOf(hostInfo, "dependencies"), record.dependencies);
        for (const QJsonValue &iconValue : arrayOf(hostInfo, "host-icon-set"))
            record.hostIcons.append(
                downloadIcon(readExpanded(entry, iconValue.toObject(), QStringLiteral("4k"))));
        if (record.hostIcons.isEmpty() && tell)
            qDebug() << QStringLiteral("Missing host-icon-set for product %1 (%2)")
                            .arg(record.title, record.version);
        break;
    }
    return true;
}

bool parseProductRecord(const QJsonObject &entry, const QString &productKey, const QString &baseKey,
                        ProductRecord &record, bool lenient)
{
    const EntryHead head = readEntryHead(entry, lenient);
    if (head.titleMissing)
        logMissingTitle(head);
    if (head.rejected || head.key != baseKey)
        return false;
    return parseRecordBody(entry, head, productKey, lenient, record);
}
