// bench_catalogparse [typical|stress] [runs] [fromjson]: times the catalogue parse (without the
// installed-product detection, which runs system tools) against QJsonDocument::fromJson of the
// same bytes, in one process, and checks that reading each entry's start once gives the same log
// and map as the entry-by-product walk. Prints the medians and one line
// "RESULT <parse s> <fromJson s> <whole parse s>" for bench/run. With "fromjson" it only reads
// the catalogue with fromJson once, so that the reference's peak memory can be taken alone.
#include "products/catalogparser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    std::atomic<bool> stopped{false};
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    qInstallMessageHandler(collect);
    const bool stress = argc > 1 && std::strcmp(argv[1], "stress") == 0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : (stress ? 9 : 31);
    const int products = stress ? 1000 : 100;
    const QByteArray bytes = catalogue(products, 3);
    if (argc > 3 && std::strcmp(argv[3], "fromjson") == 0) {
        // The reference alone, for its peak memory: the same bytes read once by fromJson.
        const QJsonDocument alone = QJsonDocument::fromJson(bytes);
        std::printf("fromJson alone: %lld entries\n", static_cast<long long>(alone.array().size()));
        return alone.isArray() ? 0 : 1;
    }

    std::vector<double> json;
    std::vector<double> ours;
    QJsonDocument document;
    Run last;
    parse(QJsonDocument::fromJson(bytes), true); // creates the shared icons once
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        document = QJsonDocument::fromJson(bytes);
        json.push_back(double(clock.nsecsElapsed()) / 1e9);
        last = parse(document, true);
        ours.push_back(last.seconds);
    }
    const Run naive = parse(document, false);
    const bool same = naive.log == last.log && naive.products.keys() == last.products.keys() &&
                      countProducts(naive.products) == countProducts(last.products);

    const double j = median(json);
    const double p = median(ours);
    std::printf("%s catalogue: %d entries, %d products, %lld bytes, %d log lines\n",
                stress ? "stress" : "typical", 3 * products, countProducts(last.products),
                static_cast<long long>(bytes.size()), int(last.log.size()));
    std::printf("QJsonDocument::fromJson      %9.3f ms\n", j * 1e3);
    std::printf("parseORL                     %9.3f ms  (%.2f x fromJson)\n", p * 1e3, p / j);
    std::printf("fromJson + parseORL          %9.3f ms  (%.2f x fromJson)\n", (j + p) * 1e3,
                (j + p) / j);
    std::printf("parseORL, entry by product   %9.3f ms  (one run)\n", naive.seconds * 1e3);
    std::printf("log and map as entry by product: %s\n", same ? "identical" : "DIFFERENT");
    std::printf("RESULT %.6f %.6f %.6f\n", p, j, j + p);
    return same ? 0 : 1;
}
