// The version functions from arbitrary text. The first line is an installed version, the
// others are the catalogue's versions of one product (a leading '*' marks a suite record, a
// leading '!' one with the "isl" numbering scheme).
#include "products/versionnumbers.h"

#include "fuzzsupport.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

ORLUMO_FUZZ_QUIET_INIT

namespace {

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> lines = splitLines(input);
    const std::string &installed = lines.front();

    const qint64 n = versionNumber(installed);
    if (installed.find('\0') == std::string::npos && versionNumber(installed.c_str()) != n)
        __builtin_trap();

    Product product;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string text = lines[i];
        ProductRecord record;
        while (!text.empty() && (text[0] == '*' || text[0] == '!')) {
            if (text[0] == '*')
                record.isSuite = true;
            else
                record.versionComparison = QStringLiteral("isl");
            text.erase(0, 1);
        }
        record.version = QString::fromStdString(text);
        product.versions.insert(versionNumber(record.version), record);
    }

    const QList<qint64> ascending = product.versions.keys();
    const qint64 nearest = nearestVersionNumber(ascending, n);
    if (n == 0 || ascending.isEmpty()) {
        if (nearest != 0)
            __builtin_trap();
    } else if (!ascending.contains(nearest)) {
        __builtin_trap(); // the choice is one of the catalogue's numbers
    }

    const ProductRecord *record = findRecordForVersion(product, installed);
    if (record && (nearest == 0 || record != &product.versions.constFind(nearest).value()))
        __builtin_trap();
    (void)normalizeInstalledVersion(product, installed);
    (void)latestSuiteVersion(product);

    InstalledPackage copy;
    copy.version = installed;
    product.installed.insert(QStringLiteral("topic"), copy);
    const QString best = installedVersion(product);
    if (!best.isEmpty() && n <= 0)
        __builtin_trap(); // only a copy numbered above 0 counts
    return 0;
}
