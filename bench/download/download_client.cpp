// One download as the launcher makes it: file mode with SHA-256 verification.
// Usage: bench_download_client URL FOLDER SHA256. Exits 0 when the file is complete and verified.
#include "net/filedownloader.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: bench_download_client URL FOLDER SHA256\n");
        return 2;
    }
    FileDownloader downloader;
    QObject::connect(&downloader, &FileDownloader::finished, &application,
                     [](FileDownloader *) { QCoreApplication::exit(0); });
    QObject::connect(&downloader, &FileDownloader::errorOccurred, &application,
                     [](FileDownloader *, const QString &error, bool) {
                         std::fprintf(stderr, "%s\n", qPrintable(error));
                         QCoreApplication::exit(1);
                     });
    QString error;
    if (!downloader.downloadToFile(arguments.at(1), arguments.at(2), error, arguments.at(3))) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return QCoreApplication::exec();
}
