/*
 * Maps the preferred languages to one translation name and loads the matching .qm file from the
 * application's resources. Each preference becomes "en", a translation name or an empty string;
 * the first non-empty result ends the search, and "en" is then turned into the empty string that
 * means English. The application object must exist before installation, as it owns the translator.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTranslator>

QStringList launcherTranslations()
{
    return {QStringLiteral("de"), QStringLiteral("fr"),    QStringLiteral("es"),
            QStringLiteral("it"), QStringLiteral("pt_BR"), QStringLiteral("ja"),
            QStringLiteral("ko"), QStringLiteral("zh_CN")};
}

namespace {

// The script outranks the territory: "zh-Hans-HK" is Simplified although Hong Kong is in the list
// below.
bool isTraditionalChinese(const QLocale &locale)
{
    if (locale.script() == QLocale::TraditionalHanScript)
        return true;
    if (locale.script() == QLocale::SimplifiedHanScript)
        return false;
    const QLocale::Territory territory = locale.territory();
    return territory == QLocale::Taiwan || territory == QLocale::HongKong ||
           territory == QLocale::Macao;
}

// The translation of one preferred language; "en" for English, empty for none.
QString translationOf(const QString &uiLanguage)
{
    const QLocale locale(uiLanguage);
    // An unknown tag turns into the C locale, which is no preference at all.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QString();
    switch (locale.language()) {
    case QLocale::English:
        return QStringLiteral("en");
    case QLocale::Portuguese:
        return QStringLiteral("pt_BR");
    case QLocale::Chinese: {
        // QLocale fills a missing script from the region ("zh-TW": Traditional); a bare "zh"
        // becomes Simplified, as it is written in mainland China.
        return isTraditionalChinese(locale) ? QString() : QStringLiteral("zh_CN");
    }
    default:
        break;
    }
    // The code carries no region: "de-AT" gives "de", which is listed, while "nl-NL" gives "nl",
    // which is not, so the next preference is tried.
    const QString name = QLocale::languageToCode(locale.language());
    return launcherTranslations().contains(name) ? name : QString();
}

} // namespace

QString translationFor(const QStringList &uiLanguages)
{
    for (const QString &uiLanguage : uiLanguages) {
        const QString translation = translationOf(uiLanguage);
        if (translation == QLatin1String("en"))
            return QString();
        if (!translation.isEmpty())
            return translation;
    }
    return QString();
}

bool installLauncherTranslator(const QLocale &locale)
{
    const QString translation = translationFor(locale.uiLanguages());
    if (translation.isEmpty())
        return false;
    // installTranslator() does not take ownership; the parent keeps the translator alive as long
    // as the application.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/i18n/launcher_") + translation +
                          QStringLiteral(".qm"))) {
        qDebug() << "The translation" << translation << "does not load, showing English";
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    qDebug() << "Showing the translation" << translation << "for" << locale.uiLanguages();
    return true;
}
