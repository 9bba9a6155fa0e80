// The catalogue parse: from the catalogue document to product lines, products and their
// records, and the installed copies of every product.
#pragma once

#include "products/productmodel.h"
#include "products/productrecordparser.h"
#include "support/canceltoken.h"
#include "support/systemenvironment.h"

#include <QJsonDocument>
#include <QRecursiveMutex>
#include <QString>


class SelfDownloadingIcon;

// The catalogue banner, read from the Depot app's own entry.
struct CatalogBanner
{
    // The manager's banner image; it is re-targeted when the banner URL changes. May be null.
    SelfDownloadingIcon *image = nullptr;
    QString message;
    QString buttonText;
    QString buttonUrl;
};

// What the parse takes from the catalogue manager.
struct CatalogParseContext
{
    // The manager's lock; the banner is written under it.
    QRecursiveMutex &mutex;
    // Checked before every entry and product; once cancelled, the parse returns at once and
    // the caller must not publish what it filled.
    CancelToken stopped;
    CatalogBanner &banner;
    // The manager's parserMode: false (strict) skips entries that are not for macOS and drops
    // entries without a required value; true (lenient) keeps them and only logs.
    bool lenient = false;
    // Pass 3, the installed-product detection (it runs the system tools).
    bool detectInstalledCopies = true;
    // Where the product images come from.
    ImageSource images{};
    // Where pass 3 finds the tools and how long they may run.
    SystemEnvironment environment{};
    // Reads the product-independent start of each entry once, instead of once per entry and
    // product; the records and the log are the same either way.
    bool readEntryHeadsOnce = true;
};

// Rebuilds parsedProducts from document. False, with the user-facing error text, when the
// document is not a non-empty array; parsedProducts then keeps its content. A stopped parse
// returns true with parsedProducts incomplete.
[[nodiscard]] bool parseORL(const QJsonDocument &document, CatalogMap &parsedProducts,
                            const CatalogParseContext &context, QString &error);
