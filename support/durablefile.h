// Replacing a file as a whole so that a crash or a power loss at any moment leaves either the
// old contents or the new ones, never a torn mix: the new bytes go to a fresh file beside it,
// are flushed to the storage device, and the fresh file is renamed over the old one. The
// rename replaces a link in the way instead of writing through it.
#pragma once

#include <QByteArray>
#include <QString>

namespace DurableFile {

// Replaces the file at path with bytes (created with mode 0600 and then the given permission
// bits, 0644 unless said). False, with error set to "Failed to write <path> (<reason>).", when it
// could not; the old file is then as it was and no fresh file is left beside it.
[[nodiscard]] bool replace(const QString &path, const QByteArray &bytes, QString &error,
                           int mode = 0644);

} // namespace DurableFile
