// Runs the launcher's user-side unpack of a zip download as the product installer asks for it:
// bench_unpack ARCHIVE hands ARCHIVE to ZipDMGUnpacker's zip route, in the folder that holds
// it, and prints the installer item it chose. Fails (exit 1) with the unpacker's message.
#include "install/zipdmgunpacker.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bench_unpack ARCHIVE\n");
        return 2;
    }
    ZipDMGUnpacker unpacker;
    int status = 1;
    QObject::connect(&unpacker, &ZipDMGUnpacker::unpackingFinished,
                     [&status](bool res, const QString &error, const QString &installerPath) {
                         std::fprintf(res ? stdout : stderr, "%s\n",
                                      qPrintable(res ? installerPath : error));
                         status = res ? 0 : 1;
                     });
    const QString archive = QFileInfo(arguments[1]).absoluteFilePath();
    VerifiedPackage download;
    download.file = archive;
    unpacker.on_unpackFiles(download, QFileInfo(archive).absolutePath());
    return status;
}
