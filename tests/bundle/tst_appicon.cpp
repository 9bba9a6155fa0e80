// The bundle's icon, made at build time from the logo as on macOS: the icon set that iconutil
// packs there, and the .icns that png2icns packs from it here, read back with icns2png.
#include "testmain.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

const QString iconset = QStringLiteral(ORLUMO_BUNDLE_CHECK_DIR "/OrlumoDepotLauncher.iconset");
const QString icns = QStringLiteral(ORLUMO_BUNDLE_CHECK_DIR "/OrlumoDepotLauncher.icns");

// How far apart two pictures of one size are, channel by channel, with their colours weighted
// by alpha so that the colour of a fully transparent pixel does not count.
struct Difference
{
    int largest = 255;
    double mean = 255;
};

Difference difference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size() || x.isNull())
        return {};
    Difference result{0, 0};
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const uchar *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const uchar *>(y.constScanLine(row));
        for (int i = 0; i < x.width() * 4; ++i) {
            const int d = std::abs(int(p[i]) - int(q[i]));
            result.largest = std::max(result.largest, d);
            sum += d;
        }
    }
    result.mean = double(sum) / (qint64(x.width()) * x.height() * 4);
    return result;
}

} // namespace

class AppIconTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void iconSet_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixels");
        for (const int points : {16, 32, 128, 256}) {
            const QString base = QString("icon_%1x%1").arg(points);
            QTest::newRow(qPrintable(base)) << base + ".png" << points;
            QTest::newRow(qPrintable(base + "@2x")) << base + "@2x.png" << points * 2;
        }
        QTest::newRow("icon_512x512") << "icon_512x512.png" << 512;
    }

    // Every name iconutil looks for, at its pixel size, showing the logo.
    void iconSet()
    {
        QFETCH(QString, name);
        QFETCH(int, pixels);
        const QImage image(iconset + "/" + name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(image.size(), QSize(pixels, pixels));
        QVERIFY(image.hasAlphaChannel());
        const QImage logo =
            QImage(ORLUMO_SOURCE_DIR "/resources/logo@2x.png")
                .scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Scaled by another route, the small sizes differ by a few steps at the edges.
        QVERIFY(difference(image, logo).mean < 1.0);
    }

    // The .icns holds each size png2icns can take, and gives back the set's pictures.
    void icnsReadBack()
    {
        if (QByteArray(ORLUMO_ICNS2PNG).isEmpty() || !QFile::exists(icns))
            QFAIL("icns2png or the icon is missing: install Debian's icnsutils and build again");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess extract;
        extract.setProcessChannelMode(QProcess::MergedChannels);
        extract.start(ORLUMO_ICNS2PNG, {"-x", "-o", dir.path(), icns});
        QVERIFY(extract.waitForFinished());
        QVERIFY2(extract.exitCode() == 0, extract.readAll().constData());

        const QStringList extracted = QDir(dir.path()).entryList({"*.png"}, QDir::Files);
        QCOMPARE(extracted.size(), 5);
        for (const int pixels : {16, 32, 128, 256, 512}) {
            const QString name = QString("OrlumoDepotLauncher_%1x%1x32.png").arg(pixels);
            QVERIFY2(extracted.contains(name), qPrintable(extracted.join(", ")));
            const QImage image(dir.filePath(name));
            QCOMPARE(image.size(), QSize(pixels, pixels));
            const QImage source(iconset + QString("/icon_%1x%1.png").arg(pixels));
            QCOMPARE(difference(image, source).largest, 0);
        }
    }
};

ORLUMO_TEST_CLASS(AppIconTest)
#include "tst_appicon.moc"
