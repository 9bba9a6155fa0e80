// The AppleScript that installs a package with administrator rights: one "do shell script"
// statement whose command, running as root, copies the verified file into a fresh folder only
// root can write, checks the copy's SHA-256 against the digest the launcher took of the bytes
// it verified, installs from that copy (a disk image is attached read-only from it and the
// item taken from that volume), and removes the copy and detaches the volume whatever
// happened. Every path in it is exactly one shell word, so no character of a path can change
// the command.
#pragma once

#include "install/verifiedpackage.h"
#include "support/systemenvironment.h"

#include <QString>

namespace PrivilegedInstallScript {

// The command's exit status when the copy's digest is not the verified one: nothing was
// installed.
inline constexpr int packageChangedStatus = 65;
// What the user is told then.
inline constexpr char packageChangedMessage[] =
    "The installer package changed on disk after it was verified, so nothing was installed.";

// word in single quotes, each single quote inside written as '\''.
QString shellQuoted(const QString &word);

// text as an AppleScript string literal: in double quotes, backslashes and double quotes
// escaped.
QString appleScriptLiteral(const QString &text);

// The command's exit status when the package does not carry the required signature.
inline constexpr int packageNotSignedStatus = 66;
inline constexpr char packageNotSignedMessage[] =
    "The installer package is not signed with the expected Developer ID Installer certificate, "
    "so nothing was installed.";

struct Options
{
    // Where the system tools are.
    SystemEnvironment environment;
    // Pick "diskutil image" over hdiutil for a disk image.
    bool diskutilImage = false;
    // A Developer ID team identifier (capital letters and digits): the copy is installed only
    // when pkgutil --check-signature finds it signed by a certificate Apple issued for
    // distribution whose leaf is that team's "Developer ID Installer". Empty: no check.
    QString requiredSigner;
};

// The shell command run as root for package on the volume target.
QString command(const VerifiedPackage &package, const QString &target, const Options &options);

// What the password prompt says: without it the system names the scripting service
// ("osascript wants to make changes"), not the launcher.
inline constexpr char passwordPrompt[] =
    "Orlumo Depot Launcher wants to install Orlumo Depot. Enter an administrator's password to "
    "allow this.";

// do shell script "<command>" with prompt "<passwordPrompt>" with administrator privileges.
QString script(const VerifiedPackage &package, const QString &target, const Options &options);

} // namespace PrivilegedInstallScript
