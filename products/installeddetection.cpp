#include "products/installeddetection.h"

#include "products/receiptlistcache.h"
#include "products/versionnumbers.h"
#include "support/installlog.h"
#include "support/processrunner.h"

#include <QDebug>
#include <QFileInfo>

#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <algorithm>

namespace {

// Runs a detection tool; its output, or an empty one when it failed or had to be stopped.
std::string runDetectionTool(const SystemEnvironment &environment, const std::string &macPath,
                             const std::vector<std::string> &arguments)
{
    int status = 0;
    return runTool(environment.toolPath(macPath), arguments, nullptr, status,
                   environment.detectionTools);
}

// The package id a topic names exactly: without its version suffix and its "|" marks.
std::string exactPackageId(const std::string &topic)
{
    return boost::algorithm::erase_all_copy(stripVersionSuffix(topic), "|");
}

// Text that is empty or ends in a newline gives a last, empty element, which callers have to skip.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    boost::algorithm::split(result, text, [](char c) { return c == '\n'; });
    return result;
}

} // namespace

std::string extractField(const std::string &text, const std::string &key, const std::string &sep)
{
    // The key must open a line (after blanks), with only blanks between it and the separator:
    // a key found inside another line's value ("volume" in a package id) is not the key.
    size_t lineStart = 0;
    while (lineStart <= text.size()) {
        // The last line may lack a newline; the end of the text then closes it.
        const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        size_t at = text.find_first_not_of(" \t", lineStart);
        if (at != std::string::npos && at < lineEnd && text.compare(at, key.size(), key) == 0) {
            at = text.find_first_not_of(" \t", at + key.size());
            if (at != std::string::npos && at < lineEnd && text.compare(at, sep.size(), sep) == 0) {
                const size_t start = at + sep.size();
                std::string value = text.substr(start, lineEnd - start);
                boost::algorithm::trim(value);
                // Quotes go after the trimming, so blanks inside them stay: a line reading
                // kMDItemVersion = "2.1" gives 2.1, and " 2.1" in quotes keeps its blank.
                boost::algorithm::erase_all(value, "\"");
                return value;
            }
        }
        if (lineEnd == text.size())
            break;
        lineStart = lineEnd + 1;
    }
    return {};
}

std::string stripVersionSuffix(const std::string &topic)
{
    const size_t at = topic.rfind('@');
    return at == std::string::npos ? topic : topic.substr(0, at);
}

QString withVersionSuffix(const QString &topic, const QString &version)
{
    return topic + "@" + version;
}

bool queryPackageInfo(const std::string &packageId, const std::string &volumePath,
                      InstalledPackage &out, const SystemEnvironment &environment)
{
    const std::string output = runDetectionTool(
        environment, "/usr/sbin/pkgutil", {"--pkg-info", packageId, "--volume=" + volumePath});
    // out is still untouched here, so a failed query leaves the caller's package as it was.
    if (output.empty())
        return false;
    out.packageId = packageId;
    out.version = extractField(output, "version", ":");
    out.volume = extractField(output, "volume", ":");
    out.location = extractField(output, "location", ":");
    // detectInstalled joins volume and location without a separator, so the volume has to end in a
    // slash; an empty one becomes "/".
    if (out.volume.empty() || out.volume.back() != '/')
        out.volume += '/';
    return true;
}

std::string bundleIdQuery(const std::string &bundleId)
{
    std::string escaped;
    escaped.reserve(bundleId.size());
    for (const char c : bundleId) {
        // Escaping keeps the id inside the query's quoted literal: a'b becomes a\'b and does not
        // end the string early.
        if (c == '\\' || c == '\'' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return "kMDItemCFBundleIdentifier=='" + escaped + "'";
}

bool findAppBundles(const std::string &bundleId, QMap<qint64, InstalledPackage> &found,
                    const SystemEnvironment &environment)
{
    const std::string output =
        runDetectionTool(environment, "/usr/bin/mdfind", {bundleIdQuery(bundleId)});
    for (const std::string &line : lines(output)) {
        // Inside the folder itself: "/ApplicationsX/..." is somewhere else.
        if (line.size() < 13 || !boost::algorithm::starts_with(line, "/Applications/"))
            continue;
        LogLine() << "Product " << bundleId << " found at " << line
                  << ", searching for the version.";
        const std::string info = runDetectionTool(environment, "/usr/bin/mdls", {line});
        if (info.empty()) {
            LogLine() << "Bundle info is not supported " << info;
            continue;
        }
        const InstalledPackage copy{bundleId, extractField(info, "kMDItemVersion", "="), line,
                                    std::string()};
        const qint64 number = versionNumber(copy.version);
        // The first copy with a given version number wins, and so does a receipt that the caller
        // has already put into found.
        if (!found.contains(number))
            found.insert(number, copy);
        LogLine() << "Version " << copy.version;
    }
    // True also when found came in with entries and no bundle was added.
    return !found.isEmpty();
}

namespace {

std::string readReceiptList(const SystemEnvironment &environment)
{
    return runDetectionTool(environment, "/usr/sbin/pkgutil", {"--pkgs", "--volume=/"});
}

} // namespace

void preloadReceiptList(const SystemEnvironment &environment)
{
    ReceiptListCache &cache = receiptListCache();
    cache.age(false);
    const std::lock_guard<std::mutex> lock(cache.mutex());
    (void)cache.list([&environment] { return readReceiptList(environment); });
}

bool scanInstalledPackages(const std::string &topic, std::vector<InstalledPackage> &out,
                           bool refresh, bool loose, ScanMode mode,
                           const SystemEnvironment &environment)
{
    ReceiptListCache &cache = receiptListCache();
    cache.age(refresh);

    const std::string bare = stripVersionSuffix(topic);
    const std::string exactId = exactPackageId(topic);
    const std::string prefix = bare.substr(0, bare.find('|'));
    QMap<qint64, InstalledPackage> found;

    if (mode != ScanMode::BundlesOnly) {
        const std::lock_guard<std::mutex> lock(cache.mutex());
        const std::string &list =
            cache.list([&environment] { return readReceiptList(environment); });
        for (const std::string &line : lines(list)) {
            if (line.empty())
                continue;
            if (!prefix.empty() && line.find(prefix) == std::string::npos)
                continue;
            if (!loose && line != exactId)
                continue;
            InstalledPackage copy;
            if (!queryPackageInfo(line, "/", copy, environment))
                continue;
            if (copy.packageId == exactId)
                found.insert(versionNumber(copy.version), copy);
            else
                out.push_back(copy);
        }
    }
    if (mode != ScanMode::ReceiptsOnly)
        findAppBundles(exactId, found, environment);

    for (const InstalledPackage &copy : found)
        out.insert(out.begin(), copy);
    return !found.isEmpty();
}

bool findExactReceipt(const std::string &topic, InstalledPackage &out,
                      const SystemEnvironment &environment)
{
    const std::string id = exactPackageId(topic);
    InstalledPackage copy;
    if (id.empty() || !queryPackageInfo(id, "/", copy, environment))
        return false;
    out = copy;
    return true;
}

bool detectInstalled(Product &product, bool refresh, const SystemEnvironment &environment)
{
    product.installed.clear();
    QMap<QString, QList<qint64>> groups;
    for (auto it = product.versions.cbegin(); it != product.versions.cend(); ++it) {
        const QString topic =
            QString::fromStdString(stripVersionSuffix(it.value().upgradeTopic.toStdString()));
        // last() below is taken for the newest version, which relies on versions iterating in
        // ascending order. A group exists only once a number is added, so last() has an element.
        groups[topic].append(it.key());
    }

    bool stored = false;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QList<qint64> &numbers = group.value();
        const ProductRecord &newest = *product.versions.constFind(numbers.last());
        std::vector<InstalledPackage> copies;
        if (!scanInstalledPackages(
                group.key().toStdString(), copies, refresh, false,
                newest.isAppBundle ? ScanMode::BundlesOnly : ScanMode::ReceiptsOnly, environment))
            continue;
        // A copy by value, as its version is replaced by the normalized one before it is stored.
        for (InstalledPackage copy : copies) {
            const std::string v = normalizeInstalledVersion(product, copy.version);
            const qint64 n = versionNumber(v);
            if (n == 0)
                continue;
            // nearestVersionNumber has to return one of numbers, since the result of the look-up
            // is dereferenced at once.
            const ProductRecord &record =
                *product.versions.constFind(nearestVersionNumber(numbers, n));
            // Results are kept under the full topic, version suffix included, while the scan ran
            // without it: records with topics "x@1" and "x@2" share one scan but can each hold a
            // copy. On equal versions the earlier copy stays.
            const auto previous = product.installed.constFind(record.upgradeTopic);
            if (previous != product.installed.constEnd() && versionNumber(previous->version) >= n)
                continue;
            // Volume "/", location "Applications/X" and key path "Contents/a" give
            // "/Applications/X/Contents/a". If that file is gone, the receipt is left over and the
            // copy does not count; a record without a key path skips the test.
            const std::string keyPath =
                copy.volume + copy.location + "/" + record.keyPathCode.toStdString();
            if (!record.keyPathCode.isEmpty() &&
                !QFileInfo::exists(QString::fromStdString(keyPath)))
                continue;
            const QString installed = QString::fromStdString(v);
            // A difference is only logged: the nearest record still gets the copy, with the
            // version that was found installed.
            if (record.version != installed)
                qDebug() << "Warning: " + record.title + " server version " + record.version +
                                ", found installed version " + installed;
            copy.version = v;
            product.installed.insert(record.upgradeTopic, copy);
            stored = true;
        }
    }
    return stored;
}
