// The AppleScript that installs a package with administrator rights: one "do shell script"
// statement whose command, running as root in an environment it starts from nothing, copies
// the downloaded file into a fresh folder only root can write, checks that the copy is a
// regular file of the verified size and has the verified SHA-256, and installs from that
// copy: a flat package as it is, a zip archive extracted there by the system's ditto, a disk
// image attached read-only from it. The folder goes and the volume is detached whatever
// happened. Every path in it is exactly one shell word, so no character of a path can change
// the command.
#pragma once

#include "install/verifiedpackage.h"
#include "support/systemenvironment.h"

#include <QString>

namespace PrivilegedInstallScript {

// The command's exit status when root's copy is not the verified file (another type, size or
// digest, or it could not be copied): nothing was installed.
inline constexpr int packageChangedStatus = 65;
// What the user is told then.
inline constexpr char packageChangedMessage[] = QT_TRANSLATE_NOOP(
    "Messages",
    "The installer package changed on disk after it was verified, so nothing was installed.");

// word in single quotes, each single quote inside written as '\''.
QString shellQuoted(const QString &word);

// text as an AppleScript string literal: in double quotes, backslashes and double quotes
// escaped.
QString appleScriptLiteral(const QString &text);

// The command's exit status when the package does not carry the required signature.
inline constexpr int packageNotSignedStatus = 66;
inline constexpr char packageNotSignedMessage[] = QT_TRANSLATE_NOOP(
    "Messages",
    "The installer package is not signed with the expected Developer ID Installer certificate, "
    "so nothing was installed.");

// The command's exit status when the item is not a regular file in root's own extraction of
// the verified archive or image.
inline constexpr int itemMissingStatus = 67;
inline constexpr char itemMissingMessage[] = QT_TRANSLATE_NOOP(
    "Messages",
    "The installer package was not found in the verified download, so nothing was installed.");

// The command's exit status when root's copy or extraction found no room in the staging
// folder; its error output is then the path it was writing. The copy is removed.
inline constexpr int diskFullStatus = 68;

// Where root makes its folder, and the start of the folder's name, which goes on with the
// process id of the shell that made it, a dot and six letters or digits
// ("/tmp/OrlumoInstall.4711.a1B2c3"). Before it makes its own, the command removes such
// folders an earlier command left when it was stopped (it no longer runs), and detaches the
// images attached from them.
inline constexpr char defaultStagingFolder[] = "/tmp";
inline constexpr char folderPrefix[] = "OrlumoInstall.";

// The only variable the command keeps: the system's own tool folders.
inline constexpr char cleanPath[] = "/usr/bin:/bin:/usr/sbin:/sbin";

// How long root's copy of the user's file may take: a minute, and a second more for every
// 8 MiB, so a copy from a slow disk ends and a file that never gives its bytes (one on a hung
// network volume) does not hold the command for ever.
inline constexpr int copyBaseSeconds = 60;
inline constexpr qint64 copyBytesPerSecond = 8 * 1024 * 1024;
int copyTimeLimitSeconds(qint64 size);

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
    // Whether cp may clone the file (-c, where the volume can) instead of copying its bytes;
    // the clone's type and size are checked like a copy's before it is hashed.
    bool cloneCopy = false;
    // The copy's time limit in seconds; 0: copyTimeLimitSeconds of the package's size.
    int copyTimeLimit = 0;
    // Where root's folder is made (tests use a folder of their own; a sticky one only root can
    // replace in use).
    QString stagingFolder = QString::fromLatin1(defaultStagingFolder);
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
