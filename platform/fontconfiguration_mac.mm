#include "platform/fontconfiguration.h"

// Core Text keeps the font list in a system service and answers the font database's look-ups
// from there: there is no configuration of the process's own to read ahead.
void preloadSystemFontConfiguration() {}
