// Two facts about the running system that the log and installed-product detection report.
#pragma once

#include <string>

// The launcher's own application bundle (UTF-8).
std::string launcherBundlePath();
// "macOS " followed by the system's version text.
std::string osVersionText();
