// What a later run needs to continue a download that was cut short: the URL it came from, the
// validator the server gave for it (entity tag, or last-modification date when there was none)
// and the length of the whole resource. It is kept beside the partial file as <file>.resume and
// is small JSON text; a record is only ever read as a regular file of bounded size, never
// through a link, because the download folder may hold anything another program put there.
#pragma once

#include <QByteArray>
#include <QString>

class ResumeRecord
{
public:
    // A record file larger than this is refused unread.
    static constexpr qint64 maxFileSize = 16 * 1024;

    QString url;
    QString validator;
    // Bytes of the whole resource; 0 when the server did not say.
    qint64 length = 0;

    // The record's path for the download at filePath.
    static QString pathFor(const QString &filePath) { return filePath + QStringLiteral(".resume"); }

    // The record's text, and the reverse. parse gives false, record untouched, for anything but
    // an object with a non-empty url and validator and a whole, non-negative length.
    QByteArray toJson() const;
    [[nodiscard]] static bool parse(const QByteArray &text, ResumeRecord &record);

    // Reads the record at path. False, with reason set to a short text for the log, when there
    // is none, it is a link or not a regular file, it is over maxFileSize, it cannot be read or
    // it does not parse.
    [[nodiscard]] static bool read(const QString &path, ResumeRecord &record, QString &reason);
    // Replaces the record at path as a whole (a link there is replaced, not followed). False,
    // with error set, when it cannot be written.
    [[nodiscard]] bool write(const QString &path, QString &error) const;
    // Deletes the record at path; a link there is deleted as a link.
    static void remove(const QString &path);
};
