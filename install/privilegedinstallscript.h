// The AppleScript that installs a package with administrator rights: one "do shell script"
// statement running the system's package installer. Every path in it is exactly one shell
// word, so no character of a path can change the command.
#pragma once

#include "support/systemenvironment.h"

#include <QString>

namespace PrivilegedInstallScript {

// word in single quotes, each single quote inside written as '\''.
QString shellQuoted(const QString &word);

// text as an AppleScript string literal: in double quotes, backslashes and double quotes
// escaped.
QString appleScriptLiteral(const QString &text);

// do shell script "<installer> -pkg '<packagePath>' -target '<target>'" with administrator
// privileges, with the installer at its path in environment.
QString script(const QString &packagePath, const QString &target,
               const SystemEnvironment &environment);

} // namespace PrivilegedInstallScript
