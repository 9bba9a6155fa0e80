#include "install/leftovers.h"

#include "install/diskimage.h"
#include "install/fileremoval.h"
#include "net/resumerecord.h"
#include "support/durablefile.h"
#include "support/regularfile.h"
#include "support/safefile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString resumeSuffix = QStringLiteral(".resume");

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\0'));
}

QString madeListPath(const QString &folder)
{
    return folder + QLatin1Char('/') + QLatin1String(Leftovers::madeListName);
}

// The list as the launcher wrote it; anything that is not a bounded regular file reads empty.
QStringList readMadeList(const QString &folder)
{
    RegularFile file;
    QString error;
    QByteArray text;
    if (!file.open(madeListPath(folder), error) ||
        !file.readAtMost(Leftovers::maxMadeListSize, text, error) ||
        text.size() > Leftovers::maxMadeListSize)
        return {};
    QStringList names;
    for (const QByteArray &line : text.split('\n')) {
        const QString name = QString::fromUtf8(line);
        if (isPlainName(name) && !names.contains(name))
            names.append(name);
    }
    return names;
}

[[nodiscard]] bool writeMadeList(const QString &folder, const QStringList &names, QString &error)
{
    if (names.isEmpty()) {
        // unlink removes a link as a link, and fails on a folder, which stays.
        SafeFile::removeLink(madeListPath(folder));
        QFile::remove(madeListPath(folder));
        return true;
    }
    return DurableFile::replace(madeListPath(folder), names.join(QLatin1Char('\n')).toUtf8() + '\n',
                                error);
}

// A fresh file the launcher was writing when it was stopped: a resume record's or the list's,
// under the name it would have been renamed from.
bool isHalfWrittenFreshFile(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(.+\\.resume|\\.made)\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

namespace Leftovers {

bool noteMade(const QString &folder, const QString &name, QString &error)
{
    if (!isPlainName(name)) {
        error = QStringLiteral("Not a plain name: %1").arg(name);
        return false;
    }
    QStringList names = readMadeList(folder);
    if (names.contains(name))
        return true;
    names.append(name);
    QDir().mkpath(folder);
    return writeMadeList(folder, names, error);
}

void sweep(const QString &folder, const QStringList &keep)
{
    const QStringList made = readMadeList(folder);
    QSet<QString> ours(made.cbegin(), made.cend());
    const QStringList present = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : present) {
        if (isHalfWrittenFreshFile(name)) {
            ours.insert(name);
        } else if (name.endsWith(resumeSuffix) && name.size() > resumeSuffix.size()) {
            // A record in the launcher's own format marks the partial file beside it as ours.
            ResumeRecord record;
            QString reason;
            if (ResumeRecord::read(folder + QLatin1Char('/') + name, record, reason)) {
                ours.insert(name);
                ours.insert(name.chopped(resumeSuffix.size()));
            }
        }
    }
    QSet<QString> kept;
    for (const QString &name : keep) {
        kept.insert(name);
        kept.insert(name + resumeSuffix);
    }
    ours.remove(QLatin1String(madeListName));
    ours.remove(QLatin1String(lockFileName));

    QStringList stillThere;
    for (const QString &name : std::as_const(ours)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (SafeFile::statusAt(path).kind == SafeFile::Kind::Missing)
            continue;
        if (kept.contains(name)) {
            stillThere.append(name);
            continue;
        }
        qDebug() << "Removing" << path << "left by an earlier run";
        if (!FileRemoval::removePath(path, folder))
            stillThere.append(name);
    }
    QStringList listed;
    for (const QString &name : made) {
        if (stillThere.contains(name))
            listed.append(name);
    }
    QString error;
    if (!writeMadeList(folder, listed, error))
        qDebug() << "The list of what the launcher made is not updated," << error;
}

void detachImagesFrom(const QString &folder, const SystemEnvironment &environment)
{
    if (QFileInfo(folder).canonicalFilePath().isEmpty())
        return;
    detachImagesFrom(folder, attachedDiskImages(environment), environment);
}

void detachImagesFrom(const QString &folder, const std::vector<AttachedImage> &attached,
                      const SystemEnvironment &environment)
{
    const QString ownFolder = QFileInfo(folder).canonicalFilePath();
    if (ownFolder.isEmpty())
        return;
    for (const AttachedImage &image : attached) {
        const QString &imagePath = image.imagePath;
        // The image file's own folder, links resolved: an image elsewhere is not ours, even
        // when a link in our folder points at it.
        if (QFileInfo(QFileInfo(imagePath).absolutePath()).canonicalFilePath() != ownFolder)
            continue;
        for (const QString &mountPoint : image.mountPoints) {
            qDebug() << "Detaching" << imagePath << "left attached by an earlier run";
            unmountDiskImage(mountPoint, environment);
        }
    }
}

} // namespace Leftovers
