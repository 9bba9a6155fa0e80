#include "app/bundledfonts.h"

#include <QFontDatabase>
#include <QStringList>

bool loadBundledFonts(QString &error)
{
    // Only the weights the style sheets ask for: every file costs start-up time.
    static const char *const fonts[] = {":/fonts/Montserrat-Regular.ttf",
                                        ":/fonts/Montserrat-SemiBold.ttf"};
    QStringList failed;
    for (const char *font : fonts) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(font)) < 0)
            failed << QString::fromLatin1(font);
    }
    if (failed.isEmpty())
        return true;
    error = QStringLiteral("could not load the bundled font ") + failed.join(QStringLiteral(", "));
    return false;
}
