// User-facing texts: made in English, which the install log, the error signals and every
// lower floor carry unchanged, and shown in the user's language by the window.
//
// userText() returns the English text and notes how it was made: its source (marked for the
// translation tools with QT_TRANSLATE_NOOP in the "Messages" context) and its arguments. The
// window hands an English text to translatedText() at the point it shows it, which rebuilds
// the text from the translated source and the arguments, themselves translated where they were
// made by userText() too (a reason inside an error, the support link), or where they are the
// system's words for an error the launcher meets ("No space left on device"). Paths, numbers
// and any other text stay as they are.
#pragma once

#include <QString>
#include <QStringList>

// The translation context of every text made by userText().
inline constexpr char userTextContext[] = "Messages";

// The English text: source with %1..%9 replaced by the arguments, in one pass (an argument
// that holds "%2" is not replaced again). The composition is remembered for translatedText();
// the memory keeps the newest few hundred texts, so a long run cannot grow it.
QString userText(const char *source, const QStringList &arguments = {});

// As userText(), for a pattern that is not itself translated (markup around a text), whose
// arguments are.
QString composedText(const QString &pattern, const QStringList &arguments);

// A local file that could not be written, with the system's reason: the one sentence the
// download and root's copy in /tmp both give for it, so a full disk reads the same wherever it
// is met.
QString ioFailureText(const QString &path, const QString &reason);

// The text in the language of the installed translators; an English text that userText() did
// not make (or has forgotten) comes back unchanged, and so does an unknown reason inside it.
QString translatedText(const QString &english);

// source with %1..%9 replaced by the arguments in one pass; a %n without an argument stays.
QString substituteArguments(const QString &source, const QStringList &arguments);
