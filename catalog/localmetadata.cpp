#include "catalog/localmetadata.h"

#include "catalog/catalogdigest.h"
#include "products/depotversionscan.h"
#include "products/versionnumbers.h"
#include "support/regularfile.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

QString localMetadataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Orlumo/Orlumo Depot/Cache/local_metadata");
}

namespace {

// A version as the log shows it: a catalogue value, so cut to a line's worth.
QString shown(const QString &version)
{
    return version.size() > 64 ? version.left(64) + QStringLiteral("...") : version;
}

// False, with its log line, when the copy is older than the server's answer.
bool freshEnough(const QJsonDocument &copy, const QJsonDocument &serverAnswer,
                 const QString &folder)
{
    if (!serverAnswer.isArray())
        return true;
    const QString served = newestDepotVersion(serverAnswer.array());
    if (served.isEmpty())
        return true;
    const QString kept = newestDepotVersion(copy.array());
    if (kept.isEmpty()) {
        qDebug() << qPrintable(QStringLiteral("Local metadata: it names no Orlumo Depot version, "
                                              "the server's is %1 - ignoring it,")
                                   .arg(shown(served)))
                 << folder;
        return false;
    }
    if (versionNumber(kept) >= versionNumber(served))
        return true;
    qDebug() << qPrintable(QStringLiteral("Local metadata: its Orlumo Depot version %1 is older "
                                          "than the server's %2 - ignoring it,")
                               .arg(shown(kept), shown(served)))
             << folder;
    return false;
}

} // namespace

bool loadLocalMetadata(QByteArray &catalogue, std::string_view publicKeyPem,
                       const QJsonDocument &serverAnswer, QJsonDocument *document)
{
    const QString folder = localMetadataFolder();
    const QDir dir(folder);
    if (!dir.exists())
        return false;

    // Both files are opened without following links or blocking and must be regular files:
    // a digest that is a link to a device or a named pipe is refused, not read for ever.
    RegularFile digestFile;
    RegularFile catalogueFile;
    QString openError;
    if (!digestFile.open(dir.filePath(QStringLiteral("downloads.digest")), openError) ||
        !catalogueFile.open(dir.filePath(QStringLiteral("downloads.json")), openError)) {
        qDebug()
            << "Local metadata: the folder exists but downloads.json and downloads.digest could"
            << "not both be read - ignoring it," << folder;
        return false;
    }
    QByteArray digestDocument;
    if (!digestFile.readAtMost(CatalogLimits::maxDigestDocumentSize, digestDocument, openError)) {
        qDebug() << "Local metadata: its downloads.digest is not usable -" << openError;
        return false;
    }
    digestFile.close();

    CatalogDigest digest;
    QString error;
    if (!parseDigest(digestDocument, digest, error)) {
        qDebug() << "Local metadata: its downloads.digest is not usable -" << error;
        return false;
    }
    // The size the digest vouches for is known before the catalogue is read, and no more
    // than one byte past it is read even when the file grows meanwhile.
    QByteArray catalogueBytes;
    if (!checkCatalogSize(catalogueFile.size(), digest, error) ||
        !catalogueFile.readAtMost(digest.bytes, catalogueBytes, error)) {
        qDebug() << "Local metadata:" << error << "- ignoring it," << folder;
        return false;
    }
    catalogueFile.close();
    QJsonDocument parsed;
    if (!verifyCatalog(catalogueBytes, digest, error, publicKeyPem, &parsed)) {
        qDebug() << "Local metadata:" << error << "- ignoring it," << folder;
        return false;
    }
    if (!freshEnough(parsed, serverAnswer, folder))
        return false;
    qDebug() << "Local metadata: using the catalog from" << folder;
    catalogue = catalogueBytes;
    if (document)
        *document = parsed;
    return true;
}
