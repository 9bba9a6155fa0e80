#include "install/freespace.h"

#include "support/usertext.h"

#include <QLocale>

#include <algorithm>

namespace FreeSpace {

bool fits(const QList<Need> &needs, qint64 margin, const Probe &probe, QString &error)
{
    struct Volume
    {
        platform::VolumeSpace space;
        qint64 bytes = 0;
    };
    QList<Volume> volumes;
    for (const Need &need : needs) {
        const platform::VolumeSpace space =
            probe ? probe(need.folder) : platform::volumeSpace(need.folder);
        if (!space.valid || space.availableBytes < 0)
            continue;
        auto same = std::find_if(volumes.begin(), volumes.end(), [&](const Volume &volume) {
            return volume.space.identity == space.identity;
        });
        if (same == volumes.end()) {
            volumes.append({space, 0});
            same = volumes.end() - 1;
        }
        same->bytes += std::max<qint64>(need.bytes, 0);
    }
    for (const Volume &volume : volumes) {
        const qint64 needed = volume.bytes + margin;
        if (needed > volume.space.availableBytes) {
            error = notEnoughSpaceMessage(volume.space.name, needed, volume.space.availableBytes);
            return false;
        }
    }
    return true;
}

QString formattedSize(qint64 bytes)
{
    return QLocale().formattedDataSize(std::max<qint64>(bytes, 0), 1, QLocale::DataSizeSIFormat);
}

QString notEnoughSpaceMessage(const QString &volumeName, qint64 neededBytes, qint64 availableBytes)
{
    return userText(QT_TRANSLATE_NOOP("Messages",
                                      "There is not enough free space on %1 to install Orlumo "
                                      "Depot: it needs %2 and %3 is free. Free some space, then "
                                      "run the Orlumo Depot Launcher again."),
                    {volumeName, formattedSize(neededBytes), formattedSize(availableBytes)});
}

} // namespace FreeSpace
