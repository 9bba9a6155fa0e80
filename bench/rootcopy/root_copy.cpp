// bench_rootcopy FILE SHA256: root's copy and check of a downloaded flat package, exactly as
// the administrator command does them (PrivilegedInstallScript::command: a fresh folder made by
// mktemp in /tmp, the copy under its size and time limits, the copy's type and size checked,
// its SHA-256 compared with SHA256), run by /bin/sh as whoever runs this program, up to the
// installer, which a stand-in replaces: it only notes the time it was reached. Prints
// "TIME <seconds>" from the command's start to that moment, so the folder's removal afterwards
// is not counted. Exits 1 when the command fails (a wrong digest: the copy was refused) or the
// stand-in was never reached, 2 on a usage error.
#include "install/privilegedinstallscript.h"
#include "install/verifiedpackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

double secondsSinceEpoch()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_rootcopy FILE SHA256\n");
        return 2;
    }
    QTemporaryDir tools;
    const QString reached = tools.filePath(QStringLiteral("reached"));
    const QString installer = tools.filePath(QStringLiteral("usr/sbin/installer"));
    QFile script(installer);
    if (!tools.isValid() || !QDir().mkpath(QFileInfo(installer).absolutePath()) ||
        !script.open(QIODevice::WriteOnly) ||
        script.write("#!/bin/sh\nexec /bin/date +%s.%N >\"$BENCH_REACHED\"\n") < 0 ||
        !script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "cannot make the installer stand-in\n");
        return 1;
    }
    script.close();

    VerifiedPackage package;
    package.file = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    package.sha256 = QByteArray(argv[2]).toLower();
    package.size = QFileInfo(package.file).size();
    PrivilegedInstallScript::Options options;
    options.environment.toolRoot = tools.path();
    options.environment.toolVariables = {QStringLiteral("BENCH_REACHED=") + reached};
    const QString command = PrivilegedInstallScript::command(package, QStringLiteral("/"), options);

    const double start = secondsSinceEpoch();
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit ||
        shell.exitCode() != 0) {
        std::fprintf(stderr, "the command failed (status %d)\n", shell.exitCode());
        return 1;
    }
    QFile mark(reached);
    if (!mark.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the installer stand-in was not reached\n");
        return 1;
    }
    std::printf("TIME %.6f\n", mark.readAll().trimmed().toDouble() - start);
    return 0;
}
