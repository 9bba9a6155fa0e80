// Reading a file that someone else may have planted or swapped: the file is opened without
// following a link at its path and without blocking (a named pipe or device there is refused,
// not waited on), only a regular file is accepted, and a read takes at most the caller's
// limit plus one byte, so a file that grew past its limit shows as too long instead of being
// read whole.
#pragma once

#include <QByteArray>
#include <QString>

class RegularFile
{
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    // Why the last open failed, for callers that tell the cases apart.
    enum class Failure { None, Missing, Link, NotRegular, CannotOpen };

    // Opens path read-only. False, with error set to the system's text ("Not a regular file"
    // for a folder, pipe or device) and failure() saying which case it was, when path is a
    // link, cannot be opened or is not a regular file; nothing stays open then.
    [[nodiscard]] bool open(const QString &path, QString &error);
    Failure failure() const { return lastFailure; }

    // The size the file had when it was opened; -1 when none is open.
    qint64 size() const { return openedSize; }

    // Reads from the start at most limit + 1 bytes into out. False, with error set, when
    // reading fails or no file is open.
    [[nodiscard]] bool readAtMost(qint64 limit, QByteArray &out, QString &error);

    void close();

private:
    int fd = -1;
    qint64 openedSize = -1;
    Failure lastFailure = Failure::None;
};
