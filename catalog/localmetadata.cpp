#include "catalog/localmetadata.h"

#include "catalog/catalogdigest.h"

#include <QDebug>
#include <QDir>
#include <QFile>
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

    QFile digestFile(dir.filePath(QStringLiteral("downloads.digest")));
    QFile catalogueFile(dir.filePath(QStringLiteral("downloads.json")));
    if (!digestFile.open(QIODevice::ReadOnly) || !catalogueFile.open(QIODevice::ReadOnly)) {
        qDebug()
            << "Local metadata: the folder exists but downloads.json and downloads.digest could"
            << "not both be read - ignoring it," << folder;
        return false;
    }
    const QByteArray digestDocument = digestFile.readAll();
    const QByteArray catalogueBytes = catalogueFile.readAll();
    digestFile.close();
    catalogueFile.close();

    CatalogDigest digest;
    QString error;
    if (!parseDigest(digestDocument, digest, error)) {
        qDebug() << "Local metadata: its downloads.digest is not usable -" << error;
        return false;
    }
    if (!verifyCatalog(catalogueBytes, digest, error, publicKeyPem)) {
        qDebug() << "Local metadata:" << error << "- ignoring it," << folder;
        return false;
    }
    qDebug() << "Local metadata: using the catalog from" << folder;
    catalogue = catalogueBytes;
    return true;
}
