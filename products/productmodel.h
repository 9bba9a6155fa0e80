// The in-memory catalogue: product lines, their products, one record per catalogue entry and
// the copies found installed. Plain values; copies are deep (the containers copy their
// elements), except for the image pointers, which refer to shared, process-lifetime objects.
#pragma once

#include "net/downloadsource.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <string>

class SelfDownloadingIcon;

// The product key of the Depot app for macOS.
inline const QString depotProductKey =
    QStringLiteral("Orlumo Depot for macOS Orlumo Depot for macOS");

enum PlatformKind : qint32 { Windows = 0, MacOS = 1 };

struct Dependency
{
    QString name;
    bool required = true;
};

struct OnboardingStep
{
    SelfDownloadingIcon *image = nullptr;
    QString title;
};

struct OnboardingPage
{
    SelfDownloadingIcon *hostThumb = nullptr;
    SelfDownloadingIcon *hostThumbBig = nullptr;
    QString title;
    QVector<OnboardingStep> steps;
};

// One copy found on the machine: a package receipt or an application bundle.
struct InstalledPackage
{
    std::string packageId;
    std::string version;
    // Receipt: the volume, ending in "/". App bundle: the bundle's full path.
    std::string volume;
    // Receipt: the install location relative to the volume. App bundle: empty.
    std::string location;
};

// One catalogue entry: one version of one product.
struct ProductRecord
{
    QString title;
    bool isSuite = false;
    QList<DownloadSource> downloads;
    QString purchaseUrl;
    QString downloadEventUrl;
    QString onlineInstallerUrl;
    QStringList uninstallCommands;
    QString uninstallSignature;
    QStringList installCommands;
    QString installSignature;
    quint32 installationTime = 0;
    QString splashMessage;
    QString uiProfile;
    SelfDownloadingIcon *splashImage = nullptr;
    SelfDownloadingIcon *icon = nullptr;
    SelfDownloadingIcon *iconDark = nullptr;
    QVector<SelfDownloadingIcon *> hostIcons;
    QString hostDescription;
    QString versionComparison = QStringLiteral("generic");
    QMap<QString, QString> versionYearMap;
    QString version;
    QString displayVersion;
    QString upgradeTopic;
    bool isAppBundle = false;
    QString keyPathCode;
    QString installerType;
    QString productInfoPath;
    QList<Dependency> dependencies;
    QVector<OnboardingPage> onboarding;
    QString launchProductCommand;
};

// One product variant: one product, one platform, one host.
struct Product
{
    QString productKey;
    // The key without the host suffix.
    QString baseKey;
    PlatformKind platformKind = Windows;
    QString platforms;
    QString lineName;
    bool hidden = false;
    bool installWithUi = false;
    bool standalone = false;
    // Keyed by versionNumber of the record's version.
    QMap<qint64, ProductRecord> versions;
    // Keyed by the matching record's upgradeTopic.
    QMap<QString, InstalledPackage> installed;
};

struct ProductLine
{
    QString name;
    QString description;
    QString splashMessage;
    QString uiProfile;
    QString productUrl;
    QString trainingUrl;
    QString helpCenterUrl;
    QString installWizardTitle;
    QString productSettingsTitle;
    SelfDownloadingIcon *icon = nullptr;
    SelfDownloadingIcon *iconDark = nullptr;
    SelfDownloadingIcon *splashImage = nullptr;
    QVector<Product> productList;
};

// Line name to line, in case-sensitive order of the names.
using CatalogMap = QMap<QString, ProductLine>;

// The first product, in line order and then list order, whose key equals key ignoring case;
// null when none does. The pointer is valid while catalog is unchanged.
const Product *findProduct(const CatalogMap &catalog, const QString &key);
