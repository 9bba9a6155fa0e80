// Extracts a zip archive below a folder with the launcher's Unzipper (extractAll, hashing
// nothing: a run reads only a zip's directory on the user side and root hashes its own copy):
// bench_unzip ARCHIVE FOLDER [WORKERS] (without WORKERS, as many as the Unzipper would choose).
#include "install/unzipper.h"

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
    QString error;
    QStringList files;
    if (!unzipper.open(arguments[1], error) || !unzipper.extractAll(arguments[2], files, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld entries\n", static_cast<long long>(files.size()));
    return 0;
}
