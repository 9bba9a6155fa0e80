#include "app/bundledfonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>
#include <QStringList>

namespace {

// The font file as the font database should keep it. The resources are stored uncompressed, so
// the bytes are handed over where they lie in the program: registering from a path would copy
// each file into fresh memory, and the first paint would read it again for the glyphs, which
// costs the start-up a few hundred page faults.
QByteArray fontBytes(const QResource &resource)
{
    if (!resource.isValid())
        return {};
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                   qsizetype(resource.size()));
}

} // namespace

bool loadBundledFonts(QString &error)
{
    // Only the weights the style sheets ask for: every file costs start-up time.
    static const char *const fonts[] = {":/fonts/Montserrat-Regular.ttf",
                                        ":/fonts/Montserrat-SemiBold.ttf"};
    QStringList failed;
    for (const char *font : fonts) {
        const QString path = QString::fromLatin1(font);
        const QByteArray bytes = fontBytes(QResource(path));
        if (bytes.isEmpty() || QFontDatabase::addApplicationFontFromData(bytes) < 0)
            failed << path;
    }
    if (failed.isEmpty())
        return true;
    error = QStringLiteral("could not load the bundled font ") + failed.join(QStringLiteral(", "));
    return false;
}
