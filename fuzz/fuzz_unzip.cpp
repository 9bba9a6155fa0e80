// Extraction of arbitrary bytes as a zip archive into a fresh folder. Besides the sanitizers'
// checks: nothing may appear outside that folder.
#include "install/unzipper.h"

#include "fuzzsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

ORLUMO_FUZZ_QUIET_INIT

namespace {
int entriesBelow(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The sandbox holds the archive, the target folder and a neighbour that must stay empty.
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
    const QString target = sandbox.filePath("Orlumo-target");
    const QString neighbour = sandbox.filePath("neighbour");
    QDir().mkpath(target);
    QDir().mkpath(neighbour + "/inner");

    Unzipper unzipper;
    QString error;
    QStringList files;
    if (unzipper.open(archivePath, error))
        (void)unzipper.extractAll(target, files, error);
    unzipper.close();

    QStringList top =
        QDir(sandbox.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    top.sort();
    if (top != QStringList({"Orlumo-target", "input.zip", "neighbour"}) ||
        entriesBelow(neighbour) != 1)
        abort(); // something was written outside the target folder
    return 0;
}
