// The user's language: which of the launcher's translations the system's preferred languages
// pick, and installing it for the window, the boxes and their buttons. English is the source
// and needs no file; the install log stays English whatever is shown.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The languages the launcher is translated into, as the files under ":/i18n" name them
// ("launcher_<name>.qm").
QStringList launcherTranslations();

// The translation for a list of preferred languages in BCP 47 form, the most preferred first
// (QLocale::uiLanguages()): the first entry that is English or has a translation decides, so
// a user who puts English before German sees English. Portuguese of any region gets the
// Brazilian translation, which Portuguese readers everywhere read. Chinese gets the Simplified
// translation only where Simplified characters are written (script Hans, or no script and a
// region other than Taiwan, Hong Kong and Macao); Traditional Chinese gets English rather than
// characters its readers would not expect. Empty: English.
QString translationFor(const QStringList &uiLanguages);

// Installs the translator that translationFor picks for the locale's languages on the
// application; false (and English shown) when the choice is English or the file does not load.
bool installLauncherTranslator(const QLocale &locale = QLocale::system());
