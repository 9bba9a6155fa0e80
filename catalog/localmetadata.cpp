#include "catalog/localmetadata.h"

#include "catalog/catalogdigest.h"
#include "support/regularfile.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

QString localMetadataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Orlumo/Orlumo Depot/Cache/local_metadata");
}

bool loadLocalMetadata(QByteArray &catalogue, std::string_view publicKeyPem)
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
    if (!verifyCatalog(catalogueBytes, digest, error, publicKeyPem)) {
        qDebug() << "Local metadata:" << error << "- ignoring it," << folder;
        return false;
    }
    qDebug() << "Local metadata: using the catalog from" << folder;
    catalogue = catalogueBytes;
    return true;
}
