#include "install/privilegedinstallscript.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace PrivilegedInstallScript {

namespace {

// The tool's path as the shell word it is: bare when it holds nothing the shell would read
// (so on macOS the command says /usr/sbin/installer), quoted otherwise.
QString toolWord(const QString &path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    return plain.match(path).hasMatch() ? path : shellQuoted(path);
}

QString systemTool(const SystemEnvironment &environment, const char *macPath)
{
    return toolWord(environment.toolPath(QString::fromLatin1(macPath)));
}

QString refusal(const char *message, int status)
{
    return QStringLiteral("{ echo %1 >&2; exit %2; }")
        .arg(shellQuoted(QString::fromLatin1(message)))
        .arg(status);
}

// The folder is made by root in the system's sticky temporary folder, where no other user can
// rename or replace it, with mode 0700; a folder named by the user's environment could be
// swapped under it. Its name carries the shell's own process id, so that a later command (and
// the launcher) can tell whether the command that made it still runs.
QString makeFolder(const QString &staging)
{
    return QStringLiteral("d=$(/usr/bin/mktemp -d %1/%2$$.XXXXXX) || exit 1")
        .arg(shellQuoted(staging), QLatin1String(folderPrefix));
}

// What an earlier command left when it was stopped before its trap ran (its launcher killed
// with it, a power loss while it ran): folders of our name, root's own (owner 0, mode 0700, a
// folder and not a link: find does not follow one), whose shell no longer runs as root's
// with our folder in its command, and that no process of root's names in its arguments (a tool
// the shell started, such as the installer, may outlive it). An image attached from such a
// folder (it is always mounted
// at its volume folder, which hdiutil lists under /private on macOS) is detached first; a
// folder whose image stays attached is kept, so a mounted volume is never emptied. Nothing a
// user made can match: another user's folder is not root's, and one that is a link is never
// entered.
QString sweepSteps(const QString &staging, const QString &detach,
                   const SystemEnvironment &environment)
{
    const QString prefix = shellQuoted(staging) + QLatin1Char('/') + QLatin1String(folderPrefix);
    return QStringLiteral(
               "for f in %1*.*; do n=${f#%1}; p=${n%%.*}; x=${n#*.}; case $p in ''|0*|*[!0-9]*) "
               "continue;; esac; case $x in ''|*[!A-Za-z0-9]*) continue;; esac; [ -n "
               "\"$(/usr/bin/find \"$f\" -prune -type d -user 0 -perm 700)\" ] || continue; "
               "/bin/ps -ww -o uid= -o args= -p \"$p\" 2>/dev/null | /usr/bin/grep -Eq '^ *0 "
               ".*%2' && continue; /bin/ps -ax -ww -o uid= -o args= 2>/dev/null | F=\"$f/\" "
               "/usr/bin/awk '$1 == 0 && index($0, ENVIRON[\"F\"]) { u = 1 } END { exit !u }' "
               "&& continue; case $(%3 info -plist 2>/dev/null) in "
               "*\"<string>$f/volume</string>\"*|*\"<string>/private$f/volume</string>\"*) %4 "
               "\"$f/volume\" >/dev/null 2>&1 || continue;; esac; /bin/rm -rf \"$f\"; done")
        .arg(prefix, QLatin1String("OrlumoInstall[.]"), systemTool(environment, "/usr/bin/hdiutil"),
             detach);
}

// A write into root's folder that failed for want of room ends with the path and its own
// status, so that the launcher says it in the words it uses for the user's own disk.
const QLatin1String fullStep("full() { echo \"$1\" >&2; exit %1; }");
const QLatin1String noSpace("*'No space left on device'*");

// The name root's copy takes in its folder. A flat package keeps its own name, which its
// install scripts may see; the name comes from the download's address, so anything that is
// not a plain file name becomes package.pkg.
QString copyName(const VerifiedPackage &package)
{
    if (package.isZipArchive())
        return QStringLiteral("archive.zip");
    if (package.isDiskImage())
        return QStringLiteral("image.dmg");
    const QString name = QFileInfo(package.file).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')))
        return QStringLiteral("package.pkg");
    return name;
}

// The block size of the reader that brings root's copy into memory ahead of its hash: each
// read asks the disk for much at once, for a buffer of 8 MiB.
constexpr qint64 readAheadBlockBytes = 8 * 1024 * 1024;

// Copies the user's file to "$c" without reading anything but a regular file's bytes: cp -RP
// recreates a link or a named pipe instead of opening it, and refuses a folder over the file
// made beforehand instead of copying what it holds. The subshell's file size limit (in the
// shell's 512-byte blocks) stops a copy past the verified size plus one byte, the time limit
// a copy that never ends; then the copy, which no one but root can reach, must be a regular
// file of exactly the verified size before it is read.
QStringList copySteps(const VerifiedPackage &package, const Options &options)
{
    const qint64 size = std::max<qint64>(package.size, 0);
    const qint64 blocks = (size + 1 + 511) / 512;
    const int seconds =
        options.copyTimeLimit > 0 ? options.copyTimeLimit : copyTimeLimitSeconds(size);
    const QString changed = refusal(packageChangedMessage, packageChangedStatus);
    // The copy's error output is kept (its watchdog's is not) to tell a full disk.
    return {
        QStringLiteral(": > \"$c\" || full \"$c\""),
        QStringLiteral("e=$( ( ulimit -f %1 && exec /bin/cp %2-RP %3 \"$c\" ) </dev/null 2>&1 "
                       ">/dev/null & p=$!")
            .arg(blocks)
            .arg(options.cloneCopy ? QStringLiteral("-c ") : QString(), shellQuoted(package.file)),
        QStringLiteral("( /bin/sleep %1 & t=$!; trap 'kill $t; exit 0' TERM; wait $t; kill -KILL "
                       "$p ) >/dev/null 2>&1 & w=$!")
            .arg(seconds),
        // A watchdog ended before its trap is set dies of the signal, and the shell reports
        // "Terminated" on the script's error output, which would become the install's error.
        QStringLiteral("wait $p; r=$?; kill $w 2>/dev/null; wait $w 2>/dev/null; exit $r ); r=$?"),
        QStringLiteral("[ $r -eq 0 ] && [ -n \"$(/usr/bin/find \"$c\" -prune -type f -size %1c)\" "
                       "] || { case $e in %2) full \"$c\";; esac; %3; }")
            .arg(size)
            .arg(noSpace, changed),
        // A clone shares no cached pages with the download, so its bytes come from the disk
        // as they are hashed, and openssl reads in small pieces, waiting on the disk whenever
        // the kernel's read-ahead falls behind. A reader in large blocks beside it runs ahead
        // (the disk gives bytes faster than SHA-256 takes them) and the hash finds them in
        // memory. It only reads root's own checked copy, and ends before the digest is looked
        // at, so no process of the command outlives it. Where the copy moved the bytes they
        // are in memory already and it costs a core a tenth of a second.
        // LibreSSL prints "SHA256(stdin)= <hex>" or "(stdin)= <hex>", OpenSSL 3
        // "SHA2-256(stdin)= <hex>": the digest is the last word.
        QStringLiteral("/bin/dd if=\"$c\" of=/dev/null bs=%1 </dev/null >/dev/null 2>&1 & k=$!; "
                       "s=$(/usr/bin/openssl dgst -sha256 < \"$c\"); h=$?; wait $k; [ $h -eq 0 ] "
                       "|| exit 1; [ \"${s##* }\" = %2 ] || %3")
            .arg(readAheadBlockBytes)
            .arg(shellQuoted(QString::fromLatin1(package.sha256)), changed),
    };
}

// The item, in root's own extraction or volume, must be there and not a link: a flat package
// from an archive, a flat or bundle-style package on an image. Only root can change what is
// below its folder, so the shell's own tests (-L looks at the link itself, -f and -d at what it
// names) answer as find -prune -type would, without starting a process on the way to the
// installer.
QString itemCheck(bool folderAllowed)
{
    return QStringLiteral("[ ! -L \"$i\" ] && %1 || ")
               .arg(folderAllowed ? QStringLiteral("{ [ -f \"$i\" ] || [ -d \"$i\" ]; }")
                                  : QStringLiteral("[ -f \"$i\" ]")) +
           refusal(itemMissingMessage, itemMissingStatus);
}

// pkgutil prints the status and then the certificate chain, leaf first:
//    Status: signed by a developer certificate issued by Apple for distribution
//    Certificate Chain:
//     1. Developer ID Installer: Name (TEAMID)
QString signatureCheck(const SystemEnvironment &environment, const QString &signer)
{
    const QString refuse = refusal(packageNotSignedMessage, packageNotSignedStatus);
    return QStringLiteral("v=$(%1 --check-signature \"$i\") || %2; printf '%s\\n' \"$v\" | "
                          "/usr/bin/grep -Eq '^ *Status: signed by a developer certificate "
                          "issued by Apple for distribution$' || %2; printf '%s\\n' \"$v\" | "
                          "/usr/bin/grep -Eq '^ *1\\. Developer ID Installer: .* \\(%3\\)$' || %2")
        .arg(systemTool(environment, "/usr/sbin/pkgutil"), refuse, signer);
}

// What runs as root, in the environment the wrapper below gives it.
QString rootSteps(const VerifiedPackage &package, const QString &target, const Options &options)
{
    const SystemEnvironment &environment = options.environment;
    const QString detach =
        options.diskutilImage
            ? systemTool(environment, "/usr/sbin/diskutil") + QStringLiteral(" eject")
            : systemTool(environment, "/usr/bin/hdiutil") + QStringLiteral(" detach");
    QStringList steps{QString(fullStep).arg(diskFullStatus),
                      sweepSteps(options.stagingFolder, detach, environment),
                      makeFolder(options.stagingFolder)};
    if (package.isDiskImage()) {
        // The volume is detached before its folder goes, and nothing is deleted recursively, so
        // a volume still attached is never emptied.
        steps << QStringLiteral("cleanup() { ") + detach + QStringLiteral(" \"$d/volume\"") +
                     QStringLiteral(" >/dev/null 2>&1; /bin/rm -f \"$d/image.dmg\"; /bin/rmdir "
                                    "\"$d/volume\" \"$d\" 2>/dev/null; }")
              << QStringLiteral("trap cleanup EXIT");
    } else {
        // Root's own folder, its own copy and its own extraction of that copy only.
        // The wait: a removal started in the background ends first.
        steps << QStringLiteral("trap 'wait; /bin/rm -rf \"$d\"' EXIT");
    }
    steps << QStringLiteral("c=\"$d/\"") + shellQuoted(copyName(package))
          << copySteps(package, options);
    if (package.isZipArchive()) {
        steps << QStringLiteral("/bin/mkdir \"$d/tree\" || exit 1")
              << QStringLiteral("e=$(") + systemTool(environment, "/usr/bin/ditto") +
                     QStringLiteral(" -x -k \"$c\" \"$d/tree\" 2>&1 >/dev/null) || { case $e "
                                    "in %1) full \"$d/tree\";; esac; printf '%s\\n' \"$e\" >&2; "
                                    "exit 1; }")
                         .arg(noSpace)
              // The archive has given what it holds: its pages, not yet written to the disk,
              // go now instead of being written back while the installer writes its own. Freeing
              // a large file's pages takes a tenth of a second, which the installer need not
              // wait for: it goes on beside it, and the folder's removal waits for it.
              << QStringLiteral("/bin/rm -f \"$c\" & i=\"$d/tree/\"") +
                     shellQuoted(package.itemInArchive)
              << itemCheck(false);
    } else if (package.isDiskImage()) {
        const QString attach =
            options.diskutilImage
                ? systemTool(environment, "/usr/sbin/diskutil") +
                      QStringLiteral(" image -plist attach -nobrowse -readOnly -mountPoint "
                                     "\"$d/volume\" \"$c\"")
                : systemTool(environment, "/usr/bin/hdiutil") +
                      QStringLiteral(" attach \"$c\" -readonly -nobrowse -noverify -noautoopen "
                                     "-mountpoint \"$d/volume\"");
        steps << QStringLiteral("/bin/mkdir \"$d/volume\" || exit 1")
              << attach + QStringLiteral(" >/dev/null || exit 1")
              << QStringLiteral("i=\"$d/volume/\"") + shellQuoted(package.itemInImage)
              << itemCheck(true);
    } else {
        steps << QStringLiteral("i=\"$c\"");
    }
    if (!options.requiredSigner.isEmpty())
        steps << signatureCheck(environment, options.requiredSigner);
    steps << systemTool(environment, "/usr/sbin/installer") +
                 QStringLiteral(" -pkg \"$i\" -target ") + shellQuoted(target);
    return steps.join(QStringLiteral("; "));
}

} // namespace

int copyTimeLimitSeconds(qint64 size)
{
    return copyBaseSeconds + int(std::max<qint64>(size, 0) / copyBytesPerSecond);
}

QString shellQuoted(const QString &word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString appleScriptLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The user's environment reaches the command through the scripting service (and on macOS
// launchctl setenv reaches every process of the user): variables such as BASH_ENV, PERL5OPT or
// DYLD_INSERT_LIBRARIES would run the user's code inside it. It starts a shell from an empty
// environment with the system's tool folders as its PATH (and, off macOS, what the simulated
// tools need to find their machine), and no tool it runs reads start-up code from anywhere
// else.
QString command(const VerifiedPackage &package, const QString &target, const Options &options)
{
    QStringList words{QStringLiteral("exec /usr/bin/env -i"),
                      QStringLiteral("PATH=") + QString::fromLatin1(cleanPath)};
    for (const QString &variable : options.environment.toolVariables)
        words << shellQuoted(variable);
    words << QStringLiteral("/bin/sh -c") << shellQuoted(rootSteps(package, target, options));
    return words.join(QLatin1Char(' '));
}

QString script(const VerifiedPackage &package, const QString &target, const Options &options)
{
    return QStringLiteral("do shell script ") +
           appleScriptLiteral(command(package, target, options)) + QStringLiteral(" with prompt ") +
           appleScriptLiteral(QString::fromLatin1(passwordPrompt)) +
           QStringLiteral(" with administrator privileges");
}

} // namespace PrivilegedInstallScript
