// Property lists from arbitrary bytes (XML or binary, through libplist), the mount point read
// from "diskutil image -plist attach" output and the images "hdiutil info -plist" lists.
#include "install/diskimageoutput.h"
#include "platform/propertylist.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QVariant>

ORLUMO_FUZZ_QUIET_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QVariant value;
    QString error;
    if (!platform::parsePropertyList(bytes, value, error) && error.isEmpty())
        __builtin_trap(); // a refusal always says why
    const QString mountPoint = diskutilMountPoint(bytes);
    if (!mountPoint.isEmpty() && !value.isValid())
        __builtin_trap(); // a mount point only comes from a property list
    for (const AttachedImage &image : hdiutilAttachedImages(bytes)) {
        if (image.imagePath.isEmpty() || !value.isValid())
            __builtin_trap(); // listed images have a path and come from a property list
    }
    return 0;
}
