// Spoken announcements: a short text that a screen reader says at once, whatever has focus,
// for what happens without the user's doing (the installer's status line). VoiceOver on macOS;
// the AT-SPI bus elsewhere.
#pragma once

#include <QString>

class QObject;

// Asks the screen reader to say text. source is the object that shows it (the status label);
// the announcement comes from it where the system ties announcements to an element. Without a
// running screen reader, or without accessibility, nothing happens; it never fails otherwise.
void announce(const QString &text, QObject *source);
