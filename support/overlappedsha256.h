// SHA-256 of a stream of bytes, hashed on a thread of its own while the caller goes on with the
// next bytes: the downloader reads each piece of a package straight into this object's blocks,
// writes it to the file from there and hands it on, so that hashing overlaps the network and
// the disk instead of following them on one thread. The memory is fixed (blockCount blocks of
// blockSize); a caller that gets ahead of the hash waits for a block to come free.
#pragma once

#include "support/sha256.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <memory>

class OverlappedSha256
{
public:
    static constexpr qint64 blockSize = 1024 * 1024;
    // Where each block starts in memory: a page boundary, so that a block, and any run of it
    // that starts at a multiple of this, can be written to a file past the page cache as it is
    // (which takes page-aligned memory); OpenSSL's SHA-256 reads it at full speed too.
    static constexpr std::size_t blockAlignment = 4096;
    static constexpr int blockCount = 4;

    OverlappedSha256();
    // Waits for the block being hashed, if any, and ends the thread.
    ~OverlappedSha256();
    OverlappedSha256(const OverlappedSha256 &) = delete;
    OverlappedSha256 &operator=(const OverlappedSha256 &) = delete;

    // Where the next bytes of the message go: room is set to how many (at least 1) fit there.
    // The bytes count once commit says so; what is written there before is not hashed.
    [[nodiscard]] char *space(qint64 &room);
    // The first count bytes at the last space() (at most its room) are the next of the message.
    void commit(qint64 count);
    // Copies size bytes through space() and commit().
    void addData(const char *data, qint64 size);
    // The digest of every byte committed since the start or the last result, as lower-case
    // hexadecimal text, once the thread has hashed them; the hash starts over afterwards.
    QByteArray hexResult();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
    // The block being filled (its index) and how much of it is.
    int filling = -1;
    qint64 filled = 0;
    void handOn();
};
