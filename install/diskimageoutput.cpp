#include "install/diskimageoutput.h"

#include "platform/propertylist.h"

#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

std::string hdiutilMountPoint(const std::string &output, const std::string &anchor)
{
    if (anchor.empty())
        return std::string();
    const std::size_t start = output.find(anchor);
    if (start == std::string::npos)
        return std::string();
    const std::size_t end = output.find('\n', start);
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string diskutilMountPoint(const std::string &plist)
{
    QVariant root;
    QString parseError;
    if (!platform::parsePropertyList(QByteArray::fromStdString(plist), root, parseError) ||
        root.typeId() != QMetaType::QVariantMap)
        return std::string();
    const QVariant entities = root.toMap().value(QStringLiteral("system-entities"));
    if (entities.typeId() != QMetaType::QVariantList)
        return std::string();
    for (const QVariant &entity : entities.toList()) {
        if (entity.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant mountPoint = entity.toMap().value(QStringLiteral("mount-point"));
        if (mountPoint.typeId() == QMetaType::QString)
            return mountPoint.toString().toStdString();
    }
    return std::string();
}

std::vector<AttachedImage> hdiutilAttachedImages(const std::string &plist)
{
    std::vector<AttachedImage> images;
    QVariant root;
    QString parseError;
    if (!platform::parsePropertyList(QByteArray::fromStdString(plist), root, parseError) ||
        root.typeId() != QMetaType::QVariantMap)
        return images;
    const QVariant listed = root.toMap().value(QStringLiteral("images"));
    if (listed.typeId() != QMetaType::QVariantList)
        return images;
    for (const QVariant &item : listed.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap image = item.toMap();
        const QVariant path = image.value(QStringLiteral("image-path"));
        if (path.typeId() != QMetaType::QString || path.toString().isEmpty())
            continue;
        AttachedImage attached;
        attached.imagePath = path.toString().toStdString();
        const QVariant entities = image.value(QStringLiteral("system-entities"));
        if (entities.typeId() == QMetaType::QVariantList) {
            for (const QVariant &entity : entities.toList()) {
                const QVariant mountPoint = entity.toMap().value(QStringLiteral("mount-point"));
                if (mountPoint.typeId() == QMetaType::QString)
                    attached.mountPoints.push_back(mountPoint.toString().toStdString());
            }
        }
        images.push_back(std::move(attached));
    }
    return images;
}
