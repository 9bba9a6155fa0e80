// The catalogue parse from arbitrary bytes, as the catalogue manager runs it on a server's
// answer: JSON first, then the passes without the installed-product detection (which runs the
// system tools). Images are registered but never fetched. The first byte picks the parser mode.
// The parse runs twice, reading entry heads once and entry by entry, which must agree.
#include "net/selfdownloadingicon.h"
#include "products/catalogparser.h"
#include "products/versionnumbers.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QStringList>


namespace {

// What a parse produced, as text: lines, products, and each record's number and main values.
QStringList summary(const CatalogMap &products)
{
    QStringList lines;
    for (auto line = products.cbegin(); line != products.cend(); ++line) {
        lines << QStringLiteral("line ") + line.key() + QLatin1Char('|') + line->name;
        for (const Product &product : line->productList) {
            lines << QStringLiteral("product ") + product.productKey;
            for (auto it = product.versions.cbegin(); it != product.versions.cend(); ++it) {
                // Every record sits under the number of its own version.
                if (versionNumber(it->version) != it.key())
                    __builtin_trap();
                QString text = QString::number(it.key()) + QLatin1Char('|') + it->version +
                               QLatin1Char('|') + it->title + QLatin1Char('|') + it->upgradeTopic;
                for (const DownloadSource &source : it->downloads)
                    text += QLatin1Char('|') + source.url + QLatin1Char('=') + source.sha256;
                lines << text;
            }
        }
    }
    return lines;
}

bool parse(const QJsonDocument &document, bool lenient, bool readEntryHeadsOnce,
           CatalogMap &products, QString &error)
{
    QRecursiveMutex mutex;
    const CancelToken stopped;
    CatalogBanner banner;
    CatalogParseContext context{mutex, stopped, banner};
    context.lenient = lenient;
    context.readEntryHeadsOnce = readEntryHeadsOnce;
    context.detectInstalledCopies = false;
    // No image is fetched: the run stays off the network.
    context.images.fetch = [](const QString &) -> SelfDownloadingIcon * { return nullptr; };
    return parseORL(document, products, context, error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool lenient = (data[0] & 1) != 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QJsonParseError jsonError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &jsonError);
    if (jsonError.error != QJsonParseError::NoError)
        return 0;

    CatalogMap once;
    QString error;
    if (!parse(document, lenient, true, once, error)) {
        if (error.isEmpty() || !once.isEmpty())
            __builtin_trap(); // a refusal says why and leaves the map as it was (empty)
        return 0;
    }
    CatalogMap byEntry;
    if (!parse(document, lenient, false, byEntry, error) || summary(once) != summary(byEntry))
        __builtin_trap();
    for (const ProductLine &line : std::as_const(once)) {
        for (const Product &product : line.productList)
            (void)latestSuiteDownloadUrls(product);
    }
    return 0;
}
