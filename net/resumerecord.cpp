#include "net/resumerecord.h"

#include "support/durablefile.h"
#include "support/regularfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// Larger than any resource the launcher accepts, and exact in a double.
constexpr double maxLength = 9007199254740992.0; // 2^53

} // namespace

QByteArray ResumeRecord::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("url"), url);
    object.insert(QStringLiteral("validator"), validator);
    // JSON numbers are doubles here, exact for whole numbers up to 2^53, the limit parse enforces.
    object.insert(QStringLiteral("length"), double(length));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool ResumeRecord::parse(const QByteArray &text, ResumeRecord &record)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    // A missing key gives an undefined value, which fails the type tests below just as a wrong
    // type does.
    const QJsonValue url = object.value(QLatin1String("url"));
    const QJsonValue validator = object.value(QLatin1String("validator"));
    const QJsonValue length = object.value(QLatin1String("length"));
    if (!url.isString() || url.toString().isEmpty() || !validator.isString() ||
        validator.toString().isEmpty() || !length.isDouble())
        return false;
    const double value = length.toDouble();
    // The negated range refuses NaN too, and it keeps the cast below within qint64. 1048576
    // passes; 1.5 is refused because its floor is 1.
    if (!(value >= 0 && value <= maxLength) || std::floor(value) != value)
        return false;
    record.url = url.toString();
    record.validator = validator.toString();
    record.length = qint64(value);
    return true;
}

bool ResumeRecord::read(const QString &path, ResumeRecord &record, QString &reason)
{
    RegularFile file;
    QString error;
    QByteArray text;
    if (!file.open(path, error)) {
        switch (file.failure()) {
        case RegularFile::Failure::Missing:
            reason = QStringLiteral("there is no resume record");
            break;
        case RegularFile::Failure::Link:
            reason = QStringLiteral("the resume record is a link");
            break;
        case RegularFile::Failure::NotRegular:
            reason = QStringLiteral("the resume record is not a regular file");
            break;
        default:
            reason = QStringLiteral("the resume record cannot be opened (%1)").arg(error);
            break;
        }
        return false;
    }
    const QString tooLarge =
        QStringLiteral("the resume record is larger than %1 bytes").arg(maxFileSize);
    if (file.size() > maxFileSize) {
        reason = tooLarge;
        return false;
    }
    if (!file.readAtMost(maxFileSize, text, error)) {
        reason = QStringLiteral("the resume record cannot be read");
        return false;
    }
    // readAtMost takes one byte past the limit: a record that grew since it was opened.
    if (text.size() > maxFileSize) {
        reason = tooLarge;
        return false;
    }
    if (!parse(text, record)) {
        reason = QStringLiteral("the resume record does not parse");
        return false;
    }
    return true;
}

bool ResumeRecord::write(const QString &path, QString &error) const
{
    // Flushed to the disk under a fresh name and renamed over its place: the rename replaces
    // whatever is there, a link included, without following it, and a run killed mid-write or
    // a power loss leaves the old record or none, never half of one.
    return DurableFile::replace(path, toJson(), error);
}

void ResumeRecord::remove(const QString &path)
{
    // unlink never follows a link, and fails on a folder, which is left alone.
    ::unlink(QFile::encodeName(path).constData());
}
