// Whether what a run is about to write fits on the volumes it writes to, and the words that
// tell the user when it does not. Several folders on one volume count together; every volume
// keeps a margin free, which the needed size shown includes, so the figures the user reads add
// up to what was compared.
#pragma once

#include "platform/storage.h"

#include <QList>
#include <QString>

#include <functional>

namespace FreeSpace {

// Asks the system about the volume of a path; platform::volumeSpace unless a test hands in
// its own.
using Probe = std::function<platform::VolumeSpace(const QString &path)>;

// Bytes that a step will write below folder.
struct Need
{
    QString folder;
    qint64 bytes = 0;
};

// Free space kept on each volume written to, beyond what the run writes there.
inline constexpr qint64 defaultMargin = 100 * 1000 * 1000;

// True when every volume of needs has its needs plus margin available. False, with error the
// user's text for the first volume that is short. A volume that cannot be asked counts as
// fitting: the writes themselves then report a full disk.
[[nodiscard]] bool fits(const QList<Need> &needs, qint64 margin, const Probe &probe,
                        QString &error);

// "There is not enough free space on <volume> to install Orlumo Depot: it needs <needed> and
// <available> is free. ...", the sizes in decimal units as the Finder shows them.
QString notEnoughSpaceMessage(const QString &volumeName, qint64 neededBytes, qint64 availableBytes);

// A size as the Finder shows it ("2.1 GB").
QString formattedSize(qint64 bytes);

} // namespace FreeSpace
