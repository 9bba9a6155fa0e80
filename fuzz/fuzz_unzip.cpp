// Extraction of arbitrary bytes as a zip archive into a fresh folder, once with one worker and
// once with several. Besides the sanitizers' checks: nothing may appear outside the folders,
// and both must give the same result, error, paths and tree.
#include "install/unzipper.h"

#include "fuzzsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

ORLUMO_FUZZ_QUIET_INIT

namespace {
// Every item below folder, relative to it: "path/" for a folder, "path size" for a file,
// "path -> target" for a link.
QStringList treeOf(const QString &folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = info.filePath().mid(folder.size());
        if (info.isSymLink())
            lines << relative + " -> " + info.symLinkTarget();
        else if (info.isDir())
            lines << relative + "/";
        else
            lines << relative + " " + QString::number(info.size());
    }
    lines.sort();
    return lines;
}

// Extracts with that many workers and describes the outcome with target's path taken out.
QStringList extract(const QString &archivePath, const QString &target, int workers)
{
    Unzipper unzipper(Unzipper::Limits{100000, 100 * 1024 * 1024, workers});
    QString error;
    QStringList files;
    const bool ok = unzipper.open(archivePath, error) && unzipper.extractAll(target, files, error);
    unzipper.close();
    QStringList outcome{ok ? "ok" : "failed", error};
    outcome << files << treeOf(target);
    outcome.replaceInStrings(target, "TARGET");
    return outcome;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The sandbox holds the archive, the target folders and a neighbour that must stay empty.
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 0;
    const QString archivePath = sandbox.filePath("input.zip");
    {
        QFile archive(archivePath);
        if (!archive.open(QIODevice::WriteOnly))
            return 0;
        archive.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QString one = sandbox.filePath("Orlumo-one");
    const QString many = sandbox.filePath("Orlumo-many");
    const QString neighbour = sandbox.filePath("neighbour");
    QDir().mkpath(one);
    QDir().mkpath(many);
    QDir().mkpath(neighbour + "/inner");

    if (extract(archivePath, one, 1) != extract(archivePath, many, 3))
        abort(); // several workers gave another result than one

    QStringList top =
        QDir(sandbox.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    top.sort();
    if (top != QStringList({"Orlumo-many", "Orlumo-one", "input.zip", "neighbour"}) ||
        treeOf(neighbour) != QStringList({"/inner/"}))
        abort(); // something was written outside the target folders
    return 0;
}
