#include "net/resumeplan.h"

#include "net/resumerecord.h"

bool ResumePlan::canContinue(const Partial &partial, bool haveDigest, const ResumeRecord *record,
                             const QString &recordReason, const QString &requestUrl,
                             qint64 maxAgeSeconds, QString &reason)
{
    if (partial.kind == Partial::Kind::Link)
        reason = QStringLiteral("the partial file is a link");
    else if (partial.kind != Partial::Kind::Regular)
        reason = QStringLiteral("the partial file is not a regular file");
    // Bytes an earlier run left are only as good as the digest that will cover them: without
    // one, any program of the user could have put them there, and TLS vouches only for what
    // this run fetches.
    else if (!haveDigest)
        reason = QStringLiteral("there is no SHA-256 to check the bytes on disk against");
    else if (!record)
        reason = recordReason;
    else if (record->url != requestUrl)
        reason = QStringLiteral("the resume record is for another URL");
    else if (partial.ageSeconds > maxAgeSeconds)
        reason = QStringLiteral("the partial file is older than a week");
    else if (record->length > 0 && partial.size > record->length)
        reason = QStringLiteral("the partial file is longer than the resource");
    else if (partial.size == 0)
        reason = QStringLiteral("the partial file is empty");
    else
        return true;
    return false;
}

QByteArray ResumePlan::rangeHeader(qint64 offset)
{
    return QByteArray("bytes=") + QByteArray::number(offset) + "-";
}

bool ResumePlan::parseContentRange(const QByteArray &header, qint64 &first, qint64 &last,
                                   qint64 &total)
{
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes "))
        return false;
    const QByteArray range = value.mid(6).trimmed();
    const int dash = range.indexOf('-');
    const int slash = range.indexOf('/');
    if (dash <= 0 || slash <= dash + 1)
        return false;
    bool firstOk = false;
    bool lastOk = false;
    first = range.left(dash).toLongLong(&firstOk);
    last = range.mid(dash + 1, slash - dash - 1).toLongLong(&lastOk);
    const QByteArray totalText = range.mid(slash + 1);
    bool totalOk = totalText == "*";
    total = totalOk ? 0 : totalText.toLongLong(&totalOk);
    return firstOk && lastOk && totalOk && first >= 0 && last >= first &&
           (total == 0 || last < total);
}

// A 206 continues the file only when it answers the Range this request sent: its
// Content-Range starts at the offset asked for, its length matches, and its end is the end of
// the whole it names. Anything else would splice foreign bytes into the file.
ResumePlan::Answer ResumePlan::judgeAnswer(int status, qint64 resumeOffset,
                                           const QByteArray &contentRange,
                                           std::optional<qint64> contentLength, qint64 &total)
{
    if (status == 206) {
        if (resumeOffset == 0)
            return Answer::Misfit;
        qint64 first = 0;
        qint64 last = 0;
        qint64 whole = 0;
        if (!parseContentRange(contentRange, first, last, whole) || first != resumeOffset ||
            (whole > 0 && last + 1 != whole) ||
            (contentLength && *contentLength != last - first + 1))
            return Answer::Misfit;
        total = whole;
        return Answer::Continues;
    }
    if (resumeOffset == 0)
        return Answer::AsItComes;
    if (status == 416)
        return Answer::NothingLeft;
    if (status == 200)
        return Answer::Restart;
    return Answer::AsItComes;
}

qint64 ResumePlan::totalAfterUnsatisfiable(const QByteArray &contentRange, qint64 knownTotal)
{
    // Only the number after the last "/" counts; "*" (an unknown length) or none leaves what
    // earlier answers said.
    const int slash = contentRange.lastIndexOf('/');
    if (slash < 0)
        return knownTotal;
    bool ok = false;
    const qulonglong value = contentRange.mid(slash + 1).trimmed().toULongLong(&ok);
    return ok && qint64(value) > 0 ? qint64(value) : knownTotal;
}

qint64 ResumePlan::expectedEnd(qint64 resumeOffset, std::optional<qint64> contentLength,
                               qint64 bytesTotal)
{
    if (contentLength)
        return resumeOffset + *contentLength;
    return bytesTotal > 0 ? bytesTotal : -1;
}
