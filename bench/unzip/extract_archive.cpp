// Extracts a zip archive below a folder the way the unpacker does: bench_unzip ARCHIVE FOLDER
// [WORKERS] (without WORKERS, as many as the unpacker would choose).
#include "install/unzipper.h"
#include "install/zipdmgunpacker.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3 && arguments.size() != 4) {
        std::fprintf(stderr, "usage: bench_unzip ARCHIVE FOLDER [WORKERS]\n");
        return 2;
    }
    Unzipper::Limits limits;
    if (arguments.size() == 4)
        limits.workers = arguments[3].toInt();
    Unzipper unzipper(limits);
    // As the unpacker: only an installer item is hashed.
    unzipper.setDigestFilter(&ZipDMGUnpacker::isInstallerItem);
    QString error;
    QStringList files;
    if (!unzipper.open(arguments[1], error) || !unzipper.extractAll(arguments[2], files, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld entries\n", static_cast<long long>(files.size()));
    return 0;
}
