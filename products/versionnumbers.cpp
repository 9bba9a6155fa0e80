/*
 * Turns dotted version texts into single 64-bit numbers whose order follows their first four
 * parts, and uses those numbers to pick records out of a product. An installed version passes
 * through versionNumber and then nearestVersionNumber over the keys of product.versions, and the
 * key found leads to the record. The suite queries rest on the last record marked isSuite instead.
 * The number 0 doubles as "no version", so a text that reads as 0 matches no record.
 */
#include "products/versionnumbers.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {

// strtoll's reading of a part, saturating instead of overflowing.
qint64 readPart(const std::string &part)
{
    // Reading stops at the first character that is not a digit, so "5b3" gives 5, and a part
    // without leading digits gives 0 rather than an error.
    size_t i = 0;
    while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i])))
        ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
        negative = part[i] == '-';
        ++i;
    }
    std::uint64_t value = 0;
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<qint64>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<qint64>::max());
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        const unsigned digit = unsigned(part[i] - '0');
        // Testing before multiplying keeps the result within limit. With a limit of 127 and the
        // digit 8, (127 - 8) / 10 is 11: 11 becomes 118, while 12 would become 128 and saturates.
        // A value at limit stays there for all further digits.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    // Unsigned subtraction also covers the magnitude 2^63, which has no positive qint64 to negate.
    return negative ? qint64(0 - value) : qint64(value);
}

// Choice among candidates in ascending order: the largest not above n, else the smallest.
template <typename Same>
std::optional<qint64> nearestAmong(const QList<qint64> &ascending, qint64 n, Same same)
{
    qint64 best = 0;
    bool haveBelow = false;
    bool haveAny = false;
    for (const qint64 candidate : ascending) {
        if (!same(candidate))
            continue;
        if (candidate <= n) {
            best = candidate;
            haveBelow = true;
        } else if (!haveBelow && !haveAny) {
            // In an ascending list the first match above n is the smallest one, and nothing after
            // it can be at or below n.
            best = candidate;
        }
        haveAny = true;
    }
    if (!haveAny)
        return std::nullopt;
    return best;
}

} // namespace

qint64 versionNumber(const std::string &text)
{
    if (text.empty())
        return 0;
    std::vector<std::string> parts;
    boost::algorithm::split(parts, text, boost::algorithm::is_any_of("."));
    static constexpr qint64 weights[] = {1000000000000LL, 100000000LL, 10000LL, 1LL};
    // A part beyond its field would spill into the one above ("1.99999" above "10.0"), so it
    // counts as its field's largest value: the order of texts stays that of their parts, and
    // the largest sum of all four fields still fits in 64 bits.
    static constexpr qint64 fieldLimits[] = {9223371, 9999, 9999, 9999};
    // "10.2.3" gives 10 * 10^12 + 2 * 10^8 + 3 * 10^4 = 10000200030000. Absent parts add nothing,
    // so "10.2" and "10.2.0" are equal.
    qint64 sum = 0;
    for (size_t i = 0; i < parts.size() && i < 4; ++i)
        sum += qBound(-fieldLimits[i], readPart(parts[i]), fieldLimits[i]) * weights[i];
    return sum;
}

qint64 versionNumber(const QString &text)
{
    return versionNumber(text.toStdString());
}

qint64 versionNumber(const char *text)
{
    return versionNumber(std::string(text ? text : ""));
}

qint64 nearestVersionNumber(const QList<qint64> &ascending, qint64 n)
{
    if (n == 0 || ascending.isEmpty())
        return 0;
    constexpr qint64 minorUnit = 100000000LL;
    constexpr qint64 majorUnit = 1000000000000LL;
    // Dividing by minorUnit leaves major and minor together. With 10.1, 10.3 and 11.0 listed, 10.2
    // finds no equal minor here and gets 10.1 from the major pass below; 12.0 fails both and gets
    // 11.0 from the last.
    if (const auto k =
            nearestAmong(ascending, n, [n](qint64 c) { return c / minorUnit == n / minorUnit; }))
        return *k;
    if (const auto k =
            nearestAmong(ascending, n, [n](qint64 c) { return c / majorUnit == n / majorUnit; }))
        return *k;
    return nearestAmong(ascending, n, [](qint64) { return true; }).value_or(0);
}

const ProductRecord *findRecordForVersion(const Product &product, const std::string &text)
{
    const qint64 k = nearestVersionNumber(product.versions.keys(), versionNumber(text));
    if (k == 0)
        return nullptr;
    const auto it = product.versions.constFind(k);
    return it == product.versions.constEnd() ? nullptr : &it.value();
}

const ProductRecord *latestSuiteRecord(const Product &product)
{
    const ProductRecord *latest = nullptr;
    for (const ProductRecord &record : product.versions) {
        // No early exit: a later suite record replaces an earlier one, so the result depends on
        // the container's order.
        if (record.isSuite)
            latest = &record;
    }
    return latest;
}

std::string normalizeInstalledVersion(const Product &product, const std::string &text)
{
    // A text that reads as 0 matches nothing, so the scheme then comes from the record nearest the
    // latest suite's version, and failing that from the suite record itself.
    const ProductRecord *scheme = findRecordForVersion(product, text);
    if (!scheme)
        scheme = findRecordForVersion(product, latestSuiteVersion(product).toStdString());
    if (!scheme)
        scheme = latestSuiteRecord(product);
    if (!scheme || scheme->versionComparison != QLatin1String("isl"))
        return text;
    std::vector<std::string> parts;
    boost::algorithm::split(parts, text, boost::algorithm::is_any_of("."));
    if (parts.size() < 2 || parts[1].size() < 2)
        return text;
    // "12.50" becomes "12.5.0": the second part is split after its first digit. Parts after the
    // second are not carried over.
    return parts[0] + "." + parts[1].substr(0, 1) + "." + parts[1].substr(1);
}

QString latestSuiteVersion(const Product &product)
{
    const ProductRecord *record = latestSuiteRecord(product);
    return record ? record->version : QString();
}

QList<DownloadSource> latestSuiteDownloads(const Product &product)
{
    const ProductRecord *record = latestSuiteRecord(product);
    return record ? record->downloads : QList<DownloadSource>();
}

QStringList latestSuiteDownloadUrls(const Product &product)
{
    QStringList urls;
    for (const DownloadSource &source : latestSuiteDownloads(product))
        urls << source.url;
    return urls;
}

QString installedVersion(const Product &product)
{
    std::string best;
    qint64 bestNumber = 0;
    for (const InstalledPackage &copy : product.installed) {
        if (copy.version.empty())
            continue;
        const qint64 n = versionNumber(copy.version);
        // The strict comparison keeps the first of several copies with equal numbers, and passes
        // over texts that read as 0 or less.
        if (n > bestNumber) {
            bestNumber = n;
            best = copy.version;
        }
    }
    return QString::fromStdString(best);
}
