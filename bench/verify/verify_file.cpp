// bench_verify FILE: prints the file's SHA-256 the way the downloader verifies a finished file.
#include "support/sha256.h"

#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_verify FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    QByteArray hex;
    QString error;
    if (!Sha256::hexHashOfDevice(file, hex, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s  %s\n", hex.constData(), argv[1]);
    return 0;
}
