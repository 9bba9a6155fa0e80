#include "platform/fontconfiguration.h"

#include <fontconfig/fontconfig.h>

// Qt's font database here is fontconfig's: its first look-up starts with FcInit, which parses
// the configuration files and maps the font caches, the longest single step before a window
// with text can be painted. FcInit keeps what it read for the process, so the font database's
// own call later finds it done.
void preloadSystemFontConfiguration()
{
    (void)FcInit();
}
