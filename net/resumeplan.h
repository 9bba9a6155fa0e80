// The decisions of a resumable download, as pure functions of what the disk, the resume record
// and the server's answer say: whether a partial file an earlier run left can be continued, the
// Range to ask for, how an answer to a request with or without a Range is taken, and whether a
// 416 means the file is complete. FileDownloader gathers the facts and carries the decisions
// out; nothing here touches a file or the network, so each rule can be checked on its own.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class ResumeRecord;

namespace ResumePlan {

// What is at the download's path, as the disk tells it without following a link.
struct Partial
{
    enum class Kind { Regular, Link, Other };
    Kind kind = Kind::Regular;
    qint64 size = 0;
    qint64 ageSeconds = 0;
};

// Whether the partial file may be continued from its end. It may only when the download has a
// SHA-256 that will cover its bytes, the record (null when none could be read; recordReason
// then says why) names requestUrl, and the file is a regular, non-empty file no older than
// maxAgeSeconds and no longer than the resource the record names. False, with reason the short
// text the "Not resuming" line gives, otherwise.
[[nodiscard]] bool canContinue(const Partial &partial, bool haveDigest, const ResumeRecord *record,
                               const QString &recordReason, const QString &requestUrl,
                               qint64 maxAgeSeconds, QString &reason);

// The Range header's value that asks for everything from offset on.
QByteArray rangeHeader(qint64 offset);

// How an answer's status and headers are taken.
enum class Answer {
    // Any answer with nothing to decide here: a 200 to a request of the whole resource, or a
    // status the error path deals with.
    AsItComes,
    // A 200 to a Range request: the whole resource as it is now; the file starts again at 0.
    Restart,
    // A 206 that answers exactly the Range asked for; total is the whole resource's size (0
    // when the server does not know it).
    Continues,
    // A 206 to a request without a Range, or one that does not continue at the offset: its
    // bytes would be spliced into the wrong place, so the file is discarded and fetched again.
    Misfit,
    // A 416 to a Range request: nothing is left to send; see completeAfterUnsatisfiable.
    NothingLeft,
};

// Judges an answer with status to a request sent from resumeOffset (0: no Range), from its
// raw Content-Range and its Content-Length (none when it sent none). For Continues, total is
// set to the whole resource's size.
[[nodiscard]] Answer judgeAnswer(int status, qint64 resumeOffset, const QByteArray &contentRange,
                                 std::optional<qint64> contentLength, qint64 &total);

// "bytes first-last/total" of a 206; total is 0 for "*". False for anything else, and for a
// range that ends past the total it names.
[[nodiscard]] bool parseContentRange(const QByteArray &header, qint64 &first, qint64 &last,
                                     qint64 &total);

// The whole resource's size after a 416: what its Content-Range ("bytes */N") names, or
// knownTotal (what earlier answers said, 0 when nothing) when it names nothing usable.
qint64 totalAfterUnsatisfiable(const QByteArray &contentRange, qint64 knownTotal);
// Whether the file of fileSize bytes counts as complete after a 416: unless its size
// contradicts a known total, it does. Otherwise it is fetched again from the start.
inline bool completeAfterUnsatisfiable(qint64 fileSize, qint64 total)
{
    return total <= 0 || fileSize == total;
}

// Where a finished answer must end (counted from the start of the file): the offset it was
// asked from plus its Content-Length, else the whole size a 206 announced (bytesTotal), else
// -1 when nothing tells.
qint64 expectedEnd(qint64 resumeOffset, std::optional<qint64> contentLength, qint64 bytesTotal);

} // namespace ResumePlan
