/*
 * Extracts mount points and image paths from the disk image tools' output, by a text search for
 * hdiutil's attach and by walking a property list for the other two. Value types are checked on
 * the way down, so output of an unexpected shape leads to an empty result or a skipped entry. The
 * functions share no state and can be called in any order.
 */
#include "install/diskimageoutput.h"

#include "platform/propertylist.h"

#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

QString hdiutilMountPoint(const QByteArray &output, const QString &anchor)
{
    // Found among the bytes, so that a line the tool wrote in another encoding cannot shift
    // where the mount point starts.
    const QByteArray bytes = anchor.toUtf8();
    // An empty search text would match at position 0 and pass the first line off as a mount point.
    if (bytes.isEmpty())
        return QString();
    const qsizetype start = output.indexOf(bytes);
    if (start < 0)
        return QString();
    const qsizetype end = output.indexOf('\n', start);
    // For the line "disk4s1 /Volumes/Setup" and the anchor "/Volumes/", start is 8 and end is 22,
    // so the 14 bytes of "/Volumes/Setup" are taken. Without a newline, the length -1 takes
    // everything to the end.
    return QString::fromUtf8(output.mid(start, end < 0 ? -1 : end - start));
}

QString diskutilMountPoint(const QByteArray &plist)
{
    QVariant root;
    QString parseError;
    if (!platform::parsePropertyList(plist, root, parseError) ||
        root.typeId() != QMetaType::QVariantMap)
        return QString();
    const QVariant entities = root.toMap().value(QStringLiteral("system-entities"));
    if (entities.typeId() != QMetaType::QVariantList)
        return QString();
    for (const QVariant &entity : entities.toList()) {
        if (entity.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant mountPoint = entity.toMap().value(QStringLiteral("mount-point"));
        // Entities without a mounted volume have no such string; the loop goes on to the next one.
        if (mountPoint.typeId() == QMetaType::QString)
            return mountPoint.toString();
    }
    return QString();
}

std::vector<AttachedImage> hdiutilAttachedImages(const QByteArray &plist)
{
    std::vector<AttachedImage> images;
    QVariant root;
    QString parseError;
    if (!platform::parsePropertyList(plist, root, parseError) ||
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
        attached.imagePath = path.toString();
        const QVariant entities = image.value(QStringLiteral("system-entities"));
        if (entities.typeId() == QMetaType::QVariantList) {
            for (const QVariant &entity : entities.toList()) {
                // toMap gives an empty map for an entity of another type, so such an entry adds no
                // mount point.
                const QVariant mountPoint = entity.toMap().value(QStringLiteral("mount-point"));
                if (mountPoint.typeId() == QMetaType::QString)
                    attached.mountPoints << mountPoint.toString();
            }
        }
        images.push_back(std::move(attached));
    }
    return images;
}
