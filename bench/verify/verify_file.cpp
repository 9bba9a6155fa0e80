// bench_verify FILE: prints the file's SHA-256 the way the downloader verifies a finished
// download (TrailingFileHash::finish of a file nothing was hashed of during its transfer).
#include "net/trailingfilehash.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_verify FILE\n");
        return 2;
    }
    TrailingFileHash hash;
    QByteArray hex;
    bool opened = false;
    if (!hash.finish(QString::fromLocal8Bit(argv[1]), hex, opened)) {
        std::fprintf(stderr, "%s %s\n", opened ? "cannot read" : "cannot open", argv[1]);
        return 1;
    }
    std::printf("%s  %s\n", hex.constData(), argv[1]);
    return 0;
}
