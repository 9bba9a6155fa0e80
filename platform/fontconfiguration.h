// The system's font configuration, read ahead of the first font look-up.
#pragma once

// Reads the system's font configuration and its caches, which the font database's first
// look-up would otherwise read on the way to the first paint. Any thread, before or after the
// application object exists; a second call returns at once. Nothing is lost when it fails: the
// font database reads the configuration again and meets the failure itself.
void preloadSystemFontConfiguration();
