// The typeface the style sheets name, brought with the launcher: the systems it runs on do not
// necessarily have it installed, and a fallback font changes every caption's width.
#pragma once

#include <QString>

// Registers the bundled Montserrat weights that the style sheets use (regular and semi-bold)
// with the application's font database. Any thread may call it; call it before the first
// widget asks for a font, or that widget keeps the fallback until it is polished again. On
// failure the fonts that did load stay registered and error names those that did not.
[[nodiscard]] bool loadBundledFonts(QString &error);
