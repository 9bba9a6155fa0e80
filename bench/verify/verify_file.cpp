// bench_verify FILE: prints the file's SHA-256 through the launcher's own SHA-256 over a whole
// file. The downloader no longer reads a finished download back (it hashes the bytes as they
// are written), so this row is the cost of the hash itself, not of a step of a run.
#include "support/sha256.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_verify FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    QByteArray hex;
    QString error;
    if (!Sha256::hexHashOfDevice(file, hex, error)) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    std::printf("%s  %s\n", hex.constData(), argv[1]);
    return 0;
}
