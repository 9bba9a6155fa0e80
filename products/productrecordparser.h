// Reading one catalogue entry into one record of one product.
#pragma once

#include "net/selfdownloadingicon.h"
#include "products/productmodel.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// Where the parse gets the image for an address: downloadIcon, the shared icon that fetches
// itself, unless a caller that must stay off the network hands in another.
struct ImageSource
{
    std::function<SelfDownloadingIcon *(const QString &url)> fetch = [](const QString &url) {
        return downloadIcon(url);
    };
    // Whether fetch gives no image for url only because it takes no more distinct URLs (and
    // said so once itself), rather than because the entry lacks a usable one.
    std::function<bool(const QString &url)> refusedAtCap = SelfDownloadingAsset::refusedAtCap;

    SelfDownloadingIcon *operator()(const QString &url) const { return fetch(url); }
    // Whether the parse logs the image at url as missing: it is null, and not for the cap,
    // which would otherwise add a line for every image past it.
    bool missing(const SelfDownloadingIcon *image, const QString &url) const
    {
        return !image && !refusedAtCap(url);
    }
};

// What an entry says about which product it belongs to. It does not depend on the product, so
// a parse can read it once per entry instead of once per entry and product.
struct EntryHead
{
    // The entry fails before its key is known (strict platform or title test, no line name).
    bool rejected = true;
    // The title is empty: the parse says so once for the entry.
    bool titleMissing = false;
    bool isSuite = false;
    bool hidden = false;
    QString os;
    QString title;
    QString key;
};

// The members of an entry that say which product it belongs to, expanded. Both passes of the
// catalogue parse need them, so it reads them once per entry.
struct EntryIdentity
{
    QStringList tags;
    QString os;
    QString platforms;
    QString title;
    // "product_name", or "product_line" when that is empty.
    QString lineName;
    QString host;
    QString productId;
};

EntryIdentity readEntryIdentity(const QJsonObject &entry);

// Steps that precede the key comparison; logs nothing. lenient is the manager's parserMode.
EntryHead readEntryHead(const EntryIdentity &identity, bool lenient);
EntryHead readEntryHead(const QJsonObject &entry, bool lenient);

// The debug line of an entry without title.
void logMissingTitle(const EntryHead &head);

// The rest of the record parse, for an entry whose head key equals the product's base key.
// record must be empty. False when a required value is missing.
bool parseRecordBody(const QJsonObject &entry, const EntryHead &head, const QString &productKey,
                     bool lenient, ProductRecord &record,
                     const ImageSource &images = ImageSource());

// The whole parse of one entry for one product: false when the entry does not belong to the
// product or misses what it needs; true when record holds its data.
bool parseProductRecord(const QJsonObject &entry, const QString &productKey, const QString &baseKey,
                        ProductRecord &record, bool lenient = false,
                        const ImageSource &images = ImageSource());
