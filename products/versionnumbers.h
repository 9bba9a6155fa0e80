// Version texts as ordering numbers, the matching of installed versions to catalogue records,
// and the version queries on a product.
#pragma once

#include "products/productmodel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <string>

// Weights 10^12, 10^8, 10^4 and 1 for the first four dot-separated parts; further parts do
// not count. A part reads like a C integer: leading blanks, an optional sign, then digits.
// A part beyond its field (above 9999 for the last three, 9223371 for the first, or below
// their negatives) counts as the field's limit, so it never reaches into the next field.
qint64 versionNumber(const std::string &text);
qint64 versionNumber(const QString &text);
qint64 versionNumber(const char *text);

// The number of the ascending catalogue list that best describes n: the nearest not above it
// with the same major and minor, else with the same major, else overall, each falling back to
// the smallest when all are above. 0 for n == 0 or an empty list.
qint64 nearestVersionNumber(const QList<qint64> &ascending, qint64 n);

// Pointers point into product and stay valid while it is unchanged.
const ProductRecord *findRecordForVersion(const Product &product, const std::string &text);
const ProductRecord *latestSuiteRecord(const Product &product);

// The installed version text rewritten by the numbering scheme of the record that matches it.
std::string normalizeInstalledVersion(const Product &product, const std::string &text);

QString latestSuiteVersion(const Product &product);
QList<DownloadSource> latestSuiteDownloads(const Product &product);
QStringList latestSuiteDownloadUrls(const Product &product);

// The version of the installed copy with the highest number above 0; empty if none.
QString installedVersion(const Product &product);
