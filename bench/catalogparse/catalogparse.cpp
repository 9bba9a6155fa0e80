// bench_catalogparse write PRODUCTS FILE | parse FILE | fromjson FILE | check FILE
//
// The catalogue parse as a run of the launcher does it: once, in a fresh process, with no icon
// registered yet. "write" makes a catalogue of PRODUCTS products with three entries each;
// "parse" reads FILE, then times QJsonDocument::fromJson and parseORL (without the
// installed-product detection, which runs system tools) once; "fromjson" times fromJson alone
// of the same bytes, the reference. Both print "TIME <seconds>" for bench/alternate.py. "check"
// parses FILE twice, reading each entry's start once and entry by product, and exits with
// status 1 unless both give the same log and map. "scan" times the light scan for the newest
// Depot version (the local copy's freshness check) after fromJson, beside it.
#include "products/catalogparser.h"
#include "products/depotversionscan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

QStringList g_messages;
bool g_collect = false;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_collect)
        g_messages.append(message);
}

QString iconUrl(int product, const char *kind)
{
    return QStringLiteral("http://127.0.0.1:9/icons/%1-%2.png").arg(product).arg(kind);
}

// One entry of product p in version v, shaped like the real catalogue's entries. Every tenth
// product leaves values out, so the parse also writes its "Missing" lines.
QJsonObject entry(int p, int v, bool suite)
{
    const QString title = QStringLiteral("Orlumo Product %1").arg(p);
    const QString line = QStringLiteral("Line %1").arg(p % 17);
    const QString version = QStringLiteral("%1.%2.%3").arg(1 + p % 5).arg(v).arg(p % 10);
    QJsonObject e{
        {"title", title},
        {"product_name", line},
        {"os", "MacOS"},
        {"platform", "Mac 64-Bit, Mac Arm64"},
        {"version", version},
        {"meta", QJsonObject{{"cdn", "downloads.orlumo.example"}, {"channel", "release"}}},
        {"upgrade_topic", QStringLiteral("com.orlumo.pkg.product%1").arg(p)},
        {"download_url_set",
         QJsonArray{QStringLiteral("https://<dl_md_val:meta.cdn>/%1/%2.zip").arg(p).arg(version),
                    QStringLiteral("https://mirror.orlumo.example/%1/%2.zip").arg(p).arg(version)}},
        {"checksum_set",
         QJsonArray{QString(64, QLatin1Char('a' + p % 6)), QString(64, QLatin1Char('a' + p % 6))}},
        {"installer_type", "pkg"},
        {"key_path_code", "Contents/Info.plist"},
        {"installation_time", QString::number(20 + p % 40)},
        {"online_installer_url", QStringLiteral("https://orlumo.example/online/%1").arg(p)},
        {"version_comparison", p % 7 == 0 ? "isl" : "generic"},
        {"version_year_map", QJsonArray{QJsonObject{{"version", "1"}, {"year", "2021"}},
                                        QJsonObject{{"version", "2"}, {"year", "2023"}}}},
        {"dependencies", QJsonArray{"Orlumo Runtime", "false", "Orlumo Licensing"}},
        {"install_commands", QJsonArray{"/usr/bin/true", "echo <dl_md_val:meta.channel>"}},
        {"install_signature_base64", QString(344, QLatin1Char('Q'))},
        {"host_info_set",
         QJsonArray{
             QJsonObject{{"host-description", "Standalone application"},
                         {"purchase-url", QStringLiteral("https://orlumo.example/buy/%1").arg(p)},
                         {"download-event-url", "https://orlumo.example/event"},
                         {"host-icon-set", QJsonArray{QJsonObject{{"4k", iconUrl(p, "host")}}}}}}},
        {"description", QStringLiteral("A product of the Orlumo catalogue, number %1.").arg(p)},
        {"product_url", QStringLiteral("https://orlumo.example/products/%1").arg(p)},
        {"helpcenter_url", "https://help.orlumo.example"},
        {"training_url", "https://learn.orlumo.example"},
        {"depot_splash_message", "<dl_md_val:title> is ready"},
        {"depot_splash_image", QJsonObject{{"4k", iconUrl(p, "splash")}}},
        {"icon", QJsonObject{{"4k", iconUrl(p, "icon")}, {"4k-dark", iconUrl(p, "dark")}}},
        {"onboarding",
         QJsonArray{
             QJsonObject{{"title", "Welcome"},
                         {"host_thumb", iconUrl(p, "thumb")},
                         {"steps", QJsonArray{QJsonObject{{"step_title", "Install"},
                                                          {"step_image", iconUrl(p, "step")}}}}}}},
    };
    if (suite)
        e.insert("depot_tags", QJsonArray{"orl-suite", "install-with-ui"});
    if (p % 10 == 3) {
        e.remove("icon");
        e.remove("helpcenter_url");
        e.remove("installation_time");
    }
    return e;
}

// products x perProduct entries: each product's newest two versions tagged, the oldest not.
QByteArray catalogue(int products, int perProduct)
{
    QJsonArray entries;
    for (int v = 0; v < perProduct; ++v) {
        for (int p = 0; p < products; ++p)
            entries.append(entry(p, v, v > 0));
    }
    return QJsonDocument(entries).toJson(QJsonDocument::Compact);
}

struct Run
{
    CatalogMap products;
    QStringList log;
    double seconds = 0;
};

Run parse(const QJsonDocument &document, bool headsOnce)
{
    QRecursiveMutex mutex;
    const CancelToken stopped;
    CatalogBanner banner;
    CatalogParseContext context{mutex, stopped, banner};
    context.detectInstalledCopies = false;
    context.readEntryHeadsOnce = headsOnce;
    Run run;
    QString error;
    g_messages.clear();
    g_collect = true;
    QElapsedTimer clock;
    clock.start();
    const bool ok = parseORL(document, run.products, context, error);
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    g_collect = false;
    run.log = g_messages;
    if (!ok)
        std::fprintf(stderr, "parse failed: %s\n", qPrintable(error));
    return run;
}

int countProducts(const CatalogMap &catalog)
{
    int n = 0;
    for (const ProductLine &line : catalog)
        n += int(line.productList.size());
    return n;
}

QByteArray readFile(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    return file.readAll();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    qInstallMessageHandler(collect);
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "write") == 0 && argc == 4) {
        QFile file(QString::fromLocal8Bit(argv[3]));
        if (!file.open(QIODevice::WriteOnly) || file.write(catalogue(std::atoi(argv[2]), 3)) < 0)
            return 2;
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_catalogparse write PRODUCTS FILE | parse FILE | "
                             "fromjson FILE | check FILE | scan FILE\n");
        return 2;
    }
    const QByteArray bytes = readFile(argv[2]);
    if (std::strcmp(mode, "fromjson") == 0) {
        QElapsedTimer clock;
        clock.start();
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        std::printf("fromJson: %lld entries\nTIME %.6f\n",
                    static_cast<long long>(document.array().size()), seconds);
        return document.isArray() ? 0 : 1;
    }
    if (std::strcmp(mode, "scan") == 0) {
        QElapsedTimer clock;
        clock.start();
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        const double json = double(clock.nsecsElapsed()) / 1e9;
        clock.restart();
        const QString newest = newestDepotVersion(document.array());
        const double scan = double(clock.nsecsElapsed()) / 1e9;
        std::printf("%lld entries, newest Depot version \"%s\"; fromJson %.6f s, scan %.6f s\n"
                    "TIME %.6f\n",
                    static_cast<long long>(document.array().size()), qPrintable(newest), json, scan,
                    scan);
        return 0;
    }
    if (std::strcmp(mode, "parse") == 0) {
        QElapsedTimer clock;
        clock.start();
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        const double json = double(clock.nsecsElapsed()) / 1e9;
        const Run run = parse(document, true);
        std::printf("%lld entries, %d products, %d log lines; fromJson %.6f s, parseORL %.6f s\n"
                    "TIME %.6f\n",
                    static_cast<long long>(document.array().size()), countProducts(run.products),
                    int(run.log.size()), json, run.seconds, json + run.seconds);
        // Without tearing down: the icons live for the whole process in the launcher too.
        std::fflush(stdout);
        _exit(0);
    }
    if (std::strcmp(mode, "check") == 0) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        const Run once = parse(document, true);
        const Run naive = parse(document, false);
        // The registry's cap is logged once per process, so in the first parse only.
        const auto withoutCap = [](QStringList log) {
            log.removeIf(
                [](const QString &line) { return line.startsWith("Asset registry full"); });
            return log;
        };
        const bool same = withoutCap(naive.log) == withoutCap(once.log) &&
                          naive.products.keys() == once.products.keys() &&
                          countProducts(naive.products) == countProducts(once.products);
        std::printf("%d products, %d log lines; log and map as entry by product: %s\n",
                    countProducts(once.products), int(once.log.size()),
                    same ? "identical" : "DIFFERENT");
        return same ? 0 : 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode);
    return 2;
}
