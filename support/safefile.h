// Writing, sizing and clearing files in folders that another program may also write to (the
// download folder, the unpack folder): nothing here ever follows a symbolic link at the path it
// is given, a trailing "/" included, so a link planted where a file goes can neither send the
// bytes elsewhere nor make a size or a deletion apply to what it points at. A named pipe or a
// device in the way is refused, not waited on. Reading such a file with a bound is RegularFile's
// job (support/regularfile.h).
#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace SafeFile {

// What a path names itself, links not followed.
enum class Kind { Missing, Regular, Folder, Link, Other };

struct Status
{
    Kind kind = Kind::Missing;
    // Bytes of a regular file; -1 for anything else.
    qint64 size = -1;
    // Last modification, seconds since the epoch; 0 when nothing is there.
    qint64 modifiedSecs = 0;
};

// path in the system's encoding without trailing "/" (which would make a system call resolve a
// link at path), for the calls this module does not wrap.
QByteArray nativePath(const QString &path);

// What is at path, without following a link there. Missing when it cannot be looked at.
Status statusAt(const QString &path);

// The size of the regular file at path; -1 when path is missing, a link or not a regular file.
qint64 regularFileSize(const QString &path);

// Removes a link at path as a link (its target is never touched) so that a file or folder can
// take its place; anything else at path stays. True when no link is at path afterwards; false,
// errno set, when the link could not be removed. A caller that then opens with openForWriting
// may ignore the result: that open refuses a link that is still there.
bool removeLink(const QString &path);

enum class WriteMode {
    Truncate,  // created when missing, emptied when there
    Exclusive, // created; fails when anything is at path already
    Continue,  // created when missing, kept as it is and opened read-write otherwise
};

// Opens path for writing into file (unbuffered, closed with it), never through a link at path
// and only as a regular file; permissions are those of a file it creates, before the umask.
// False, with error set to the system's text ("Not a regular file" for a folder, pipe or
// device) and file left closed, when it cannot be opened; nothing else is changed then, except
// that a file this call created stays.
[[nodiscard]] bool openForWriting(const QString &path, WriteMode mode, QFile &file, QString &error,
                                  int permissions = 0644);

} // namespace SafeFile
