// The system's scripting service on macOS: osascript, a process of its own, so that the
// password prompt and the command as root never hold the launcher's event loop.
// Not compiled on the Linux machines (see docs/macos.md).
#include "platform/applescript.h"

namespace platform {

AppleScriptProcess appleScriptProcess(const QString &source)
{
    return {QStringLiteral("/usr/bin/osascript"), {QStringLiteral("-e"), source}};
}

} // namespace platform
