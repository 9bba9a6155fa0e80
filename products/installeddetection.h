// Finding the copies of a product installed on the machine: package receipts through pkgutil
// and application bundles through Spotlight (mdfind, mdls).
#pragma once

#include "products/productmodel.h"
#include "support/systemenvironment.h"

#include <QMap>

#include <string>
#include <vector>

enum class ScanMode { ReceiptsAndBundles = 0, BundlesOnly = 1, ReceiptsOnly = 2 };

// An app bundle's topic ends in "@" and the version; these add and remove that suffix.
std::string stripVersionSuffix(const std::string &topic);
QString withVersionSuffix(const QString &topic, const QString &version);

// The value after the first sep at or after the first occurrence of key, to the end of that
// line, trimmed, with every double quote removed. Empty when key or sep is missing.
std::string extractField(const std::string &text, const std::string &key, const std::string &sep);

// The tools below run at environment's tool root, within its detection time limits.

// Reads one receipt on a volume. False when pkgutil prints nothing.
[[nodiscard]] bool queryPackageInfo(const std::string &packageId, const std::string &volumePath,
                                    InstalledPackage &out, const SystemEnvironment &environment);

// The application bundles below /Applications that carry bundleId, by version number; the
// first bundle with a number wins.
bool findAppBundles(const std::string &bundleId, QMap<qint64, InstalledPackage> &found,
                    const SystemEnvironment &environment);

// The Spotlight query for one bundle identifier; quotes and backslashes in the id are escaped.
std::string bundleIdQuery(const std::string &bundleId);

// Appends the copies found for topic to out: the exact-id matches first, highest version
// first, then (loose only) the other receipts whose id contains the prefix, in list order.
// True when any copy's id is the exact id.
bool scanInstalledPackages(const std::string &topic, std::vector<InstalledPackage> &out,
                           bool refresh, bool loose, ScanMode mode,
                           const SystemEnvironment &environment);

// Reads the receipt list ("pkgutil --pkgs") into the cache that scans read it from, unless it
// holds one still fresh, so that it can be read while the catalogue is on its way; a scan that
// starts meanwhile waits for it. A failed read is kept as an empty list, as a scan keeps it.
void preloadReceiptList(const SystemEnvironment &environment);

// The receipt of exactly the topic's package id (the version suffix and the "|" marks taken
// off, as scanInstalledPackages matches it), read with one "pkgutil --pkg-info" and without the
// receipt list: what a scan reports first when that id is installed. False, with out unchanged,
// when there is no such receipt or the topic names no id.
[[nodiscard]] bool findExactReceipt(const std::string &topic, InstalledPackage &out,
                                    const SystemEnvironment &environment);

// Rebuilds product.installed; true when at least one copy was stored.
bool detectInstalled(Product &product, bool refresh, const SystemEnvironment &environment);
