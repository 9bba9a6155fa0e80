// Side by side, in one run: the launcher's downloader (file mode, verified) and
// "curl -s -o FILE URL" + "openssl dgst -sha256 FILE", each timed by /usr/bin/time -v, which also
// gives the peak resident memory. Prints every run, the medians and their ratio.
//
// Usage: bench_download [--size MiB] [--runs N]   (defaults: 1024 MiB, 5 runs)
#include "install/sha256.h"
#include "nginxserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One side's figures for one run. The peak stays in KiB, as /usr/bin/time reports it, and is
// divided by 1024 only when printed.
struct Measure
{
    double seconds = 0;
    qint64 peakKiB = 0;
};

// Runs command under /usr/bin/time -v; false when it fails.
bool timed(const QStringList &command, Measure &measure, QString &error)
{
    // Allows ten minutes (600000 ms) per command. A program that cannot be started also ends up in
    // this branch, since waitForFinished then returns false.
    QProcess process;
    process.start(QStringLiteral("/usr/bin/time"), QStringList{"-v"} + command);
    if (!process.waitForFinished(600000)) {
        error = QStringLiteral("%1 did not finish").arg(command.join(' '));
        return false;
    }
    // The report shares standard error with the command's own messages, so the patterns below
    // search for their line anywhere in the text, and a failure can quote the command's reason.
    const QString report = QString::fromLocal8Bit(process.readAllStandardError());
    if (process.exitCode() != 0) {
        error = QStringLiteral("%1 failed: %2").arg(command.join(' '), report);
        return false;
    }
    static const QRegularExpression wall(QStringLiteral(
        "Elapsed \\(wall clock\\) time \\(h:mm:ss or m:ss\\): (?:(\\d+):)?(\\d+):([\\d.]+)"));
    static const QRegularExpression rss(
        QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
    const QRegularExpressionMatch w = wall.match(report);
    const QRegularExpressionMatch r = rss.match(report);
    if (!w.hasMatch() || !r.hasMatch()) {
        error = QStringLiteral("no figures from /usr/bin/time: %1").arg(report);
        return false;
    }
    measure.seconds =
        w.captured(1).toDouble() * 3600 + w.captured(2).toDouble() * 60 + w.captured(3).toDouble();
    measure.peakKiB = r.captured(1).toLongLong();
    return true;
}

// Takes a copy, so sorting leaves the caller's run order alone. The list must not be empty, which
// main ensures by refusing runs <= 0. An even count averages the middle pair: {4, 1, 3, 2} gives
// (2 + 3) / 2 = 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Hashes each block as it is written, so the digest is ready without reading the file back. It is
// set only on success, and the file is closed on return, before nginx starts to serve it.
bool writeRandomFile(const QString &path, qint64 size, QByteArray &digest)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    Sha256 hash;
    QByteArray block(8 * 1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes, and so the same digest, for a given size every time the
    // benchmark is started.
    QRandomGenerator generator(42);
    for (qint64 left = size; left > 0;) {
        const qint64 n = std::min<qint64>(left, block.size());
        // fillRange counts 32-bit words, hence the division by 4. The whole block is refilled even
        // when only part is used: 20 MiB is written as 8, 8 and 4 MiB.
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (file.write(block.constData(), n) != n)
            return false;
        hash.addData(block.constData(), n);
        left -= n;
    }
    digest = hash.hexResult();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    qint64 sizeMiB = 1024;
    int runs = 5;
    const QStringList arguments = QCoreApplication::arguments();
    // Options are read as name and value pairs: an unknown pair is skipped and a last option
    // without a value is ignored. Text that is not a number converts to 0, which the check below
    // refuses.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == "--size")
            sizeMiB = arguments.at(i + 1).toLongLong();
        else if (arguments.at(i) == "--runs")
            runs = arguments.at(i + 1).toInt();
    }
    if (sizeMiB <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_download [--size MiB] [--runs N]\n");
        return 2;
    }
    for (const char *tool : {"/usr/bin/time", "/usr/bin/curl", "/usr/bin/openssl"}) {
        if (!QFile::exists(QString::fromLatin1(tool))) {
            std::fprintf(stderr, "%s is missing (Debian packages time, curl, openssl)\n", tool);
            return 2;
        }
    }

    NginxServer nginx;
    QByteArray digest;
    std::printf("Writing %lld MiB of random data for nginx ...\n", sizeMiB);
    if (!writeRandomFile(nginx.documentRoot() + "/package.bin", sizeMiB * 1024 * 1024, digest)) {
        std::fprintf(stderr, "cannot write the served file\n");
        return 1;
    }
    QString error;
    if (!nginx.start(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString url = nginx.url("/package.bin");
    QTemporaryDir target(QDir::tempPath() + "/orlumo-bench-download-XXXXXX");
    // The client is given only the folder, so this name has to match the one the file gets there,
    // or the removal between runs would miss it.
    const QString launcherFile = target.path() + "/launcher/package.bin";
    const QString curlFile = target.path() + "/curl.bin";
    // The && runs the hash only after curl succeeds and passes a curl failure on as the shell's
    // exit code, so the measured time is the download plus the hash, one after the other.
    const QString curlCommand =
        QStringLiteral("curl -s -o '%1' '%2' && openssl dgst -sha256 '%1'").arg(curlFile, url);

    std::vector<double> launcherSeconds;
    std::vector<double> curlSeconds;
    qint64 launcherPeak = 0;
    qint64 curlPeak = 0;
    std::printf("%d runs of %lld MiB from %s\n", runs, sizeMiB, qPrintable(url));
    std::printf("run  launcher s  peak MiB   curl+openssl s  peak MiB\n");
    for (int run = 1; run <= runs; ++run) {
        Measure launcher;
        Measure curl;
        // Alternate the order so neither side always meets a warmer cache.
        const bool launcherFirst = run % 2 == 1;
        for (int side = 0; side < 2; ++side) {
            // Run 1 has launcherFirst true, so side 0 is the launcher and side 1 curl. In run 2 it
            // is false, so side 0 gives curl and side 1 the launcher.
            const bool doLauncher = (side == 0) == launcherFirst;
            // Dirty pages of the previous run are written back first, not during this one, and
            // its file goes only now: on a virtual machine, page cache freed a while ago may
            // have gone back to the host and costs a fault there when it is used again.
            QProcess::execute(QStringLiteral("sync"), {});
            QFile::remove(launcherFile);
            QFile::remove(curlFile);
            // The client receives the digest computed while writing, so a copy that fails
            // verification exits non-zero and counts as a failed run, not as a fast one.
            const bool ok =
                doLauncher ? timed({QStringLiteral(ORLUMO_BENCH_CLIENT), url,
                                    target.path() + "/launcher", QString::fromLatin1(digest)},
                                   launcher, error)
                           : timed({QStringLiteral("/bin/sh"), QStringLiteral("-c"), curlCommand},
                                   curl, error);
            // One failed command ends the whole benchmark, so the medians never rest on fewer runs
            // than were asked for.
            if (!ok) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
        launcherSeconds.push_back(launcher.seconds);
        curlSeconds.push_back(curl.seconds);
        // Memory is kept as the highest peak over all runs, unlike the times, which are summarised
        // by their median.
        launcherPeak = std::max(launcherPeak, launcher.peakKiB);
        curlPeak = std::max(curlPeak, curl.peakKiB);
        std::printf("%3d  %10.2f  %8.1f   %14.2f  %8.1f\n", run, launcher.seconds,
                    launcher.peakKiB / 1024.0, curl.seconds, curl.peakKiB / 1024.0);
    }
    const double launcherMedian = median(launcherSeconds);
    const double curlMedian = median(curlSeconds);
    // Below 1 the launcher is faster: 3 s against 5 s gives 0.60. The goals are only printed, and
    // missing them does not change the exit code.
    const double ratio = launcherMedian / curlMedian;
    std::printf("median: launcher %.2f s, curl+openssl %.2f s, ratio %.2f (goal <= 0.60)\n",
                launcherMedian, curlMedian, ratio);
    std::printf("peak RSS: launcher %.1f MiB (goal < 64), curl+openssl %.1f MiB\n",
                launcherPeak / 1024.0, curlPeak / 1024.0);
    return 0;
}
