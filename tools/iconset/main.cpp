// Makes the icon set of the launcher's application bundle from its logo: every size that
// macOS asks of an application icon, each written under the name iconutil expects inside an
// .iconset folder. The same set is packed into the bundle's .icns on macOS (iconutil) and, for
// the tests, on Linux (png2icns).
//   orlumo-iconset LOGO.png OUTPUT.iconset
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

struct IconSize
{
    int points;
    int scale;
};

// The largest entry (512 points at double resolution) is left out: the logo is 144 pixels
// wide, and a 1024-pixel picture of it would only be blur.
constexpr IconSize iconSizes[] = {{16, 1},  {16, 2},  {32, 1},  {32, 2}, {128, 1},
                                  {128, 2}, {256, 1}, {256, 2}, {512, 1}};

int fail(const QString &message)
{
    std::fprintf(stderr, "orlumo-iconset: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Images need no application object and no display.
    if (argc != 3)
        return fail(QStringLiteral("usage: orlumo-iconset LOGO.png OUTPUT.iconset"));
    const QString logoPath = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);

    QImage logo(logoPath);
    if (logo.isNull())
        return fail(QStringLiteral("cannot read the logo %1").arg(logoPath));
    logo = logo.convertToFormat(QImage::Format_ARGB32);

    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot make the folder %1").arg(folder));
    for (const IconSize &size : iconSizes) {
        const int pixels = size.points * size.scale;
        const QString name = QStringLiteral("icon_%1x%1%2.png")
                                 .arg(size.points)
                                 .arg(size.scale == 2 ? QStringLiteral("@2x") : QString());
        const QImage scaled =
            logo.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!scaled.save(folder + QLatin1Char('/') + name, "PNG"))
            return fail(QStringLiteral("cannot write %1 in %2").arg(name, folder));
    }
    return 0;
}
