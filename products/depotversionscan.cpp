#include "products/depotversionscan.h"

#include "products/catalogvalues.h"
#include "products/productmodel.h"
#include "products/productrecordparser.h"
#include "products/versionnumbers.h"

#include <QJsonObject>

QString newestDepotVersion(const QJsonArray &catalogue)
{
    QString newest;
    qint64 newestNumber = 0;
    for (const QJsonValue &value : catalogue) {
        const QJsonObject entry = value.toObject();
        if (entry.isEmpty())
            continue;
        // The full parse's own reading of an entry's product, so both agree on which entries
        // are the Depot app's (the product is looked up ignoring case).
        const EntryHead head = readEntryHead(entry, false);
        if (head.rejected || !head.isSuite ||
            head.key.compare(depotProductKey, Qt::CaseInsensitive) != 0)
            continue;
        const QString version = readExpanded(entry, entry, u"version");
        if (version.isEmpty())
            continue;
        const qint64 number = versionNumber(version);
        // Equal numbers: the later entry, as the product's map of records keeps it.
        if (newest.isEmpty() || number >= newestNumber) {
            newest = version;
            newestNumber = number;
        }
    }
    return newest;
}
