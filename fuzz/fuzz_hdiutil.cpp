// The mount point read from "hdiutil attach" output. The first line of the input is the mount
// root to look for (empty: the default "/Volumes/"), the rest is the tool's output.
#include "install/diskimageoutput.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QString>

ORLUMO_FUZZ_QUIET_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    QString anchor = QString::fromUtf8(newline < 0 ? input : input.left(newline));
    const QByteArray output = newline < 0 ? QByteArray() : input.mid(newline + 1);
    if (anchor.isEmpty())
        anchor = QStringLiteral("/Volumes/");
    const QString mountPoint = hdiutilMountPoint(output, anchor);
    if (mountPoint.isEmpty())
        return 0;
    // The mount point is one line of the output and starts with the anchor.
    if (!mountPoint.startsWith(anchor) || mountPoint.contains(QLatin1Char('\n')) ||
        !QString::fromUtf8(output).contains(mountPoint))
        __builtin_trap();
    return 0;
}
