#include "install/privilegedinstallscript.h"

#include <QRegularExpression>
#include <QStringList>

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

// The folder is made by root in the system's sticky temporary folder, where no other user can
// rename or replace it; a folder named by the user's environment could be swapped under it.
const QLatin1String makeFolder("d=$(/usr/bin/mktemp -d /tmp/OrlumoInstall.XXXXXX) || exit 1");

QString digestCheck(const QString &copy, const QByteArray &sha256)
{
    return QStringLiteral("s=$(/usr/bin/shasum -a 256 < %1) || exit 1; [ \"${s%% *}\" = %2 ] || "
                          "{ echo %3 >&2; exit %4; }")
        .arg(copy, shellQuoted(QString::fromLatin1(sha256)),
             shellQuoted(QString::fromLatin1(packageChangedMessage)))
        .arg(packageChangedStatus);
}

// pkgutil prints the status and then the certificate chain, leaf first:
//    Status: signed by a developer certificate issued by Apple for distribution
//    Certificate Chain:
//     1. Developer ID Installer: Name (TEAMID)
QString signatureCheck(const SystemEnvironment &environment, const QString &package,
                       const QString &signer)
{
    const QString refuse = QStringLiteral("{ echo %1 >&2; exit %2; }")
                               .arg(shellQuoted(QString::fromLatin1(packageNotSignedMessage)))
                               .arg(packageNotSignedStatus);
    return QStringLiteral("c=$(%1 --check-signature %2) || %3; printf '%s\\n' \"$c\" | "
                          "/usr/bin/grep -Eq '^ *Status: signed by a developer certificate "
                          "issued by Apple for distribution$' || %3; printf '%s\\n' \"$c\" | "
                          "/usr/bin/grep -Eq '^ *1\\. Developer ID Installer: .* \\(%4\\)$' || %3")
        .arg(systemTool(environment, "/usr/sbin/pkgutil"), package, refuse, signer);
}

QString installFrom(const SystemEnvironment &environment, const QString &package,
                    const QString &target)
{
    return systemTool(environment, "/usr/sbin/installer") + QStringLiteral(" -pkg ") + package +
           QStringLiteral(" -target ") + shellQuoted(target);
}

} // namespace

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

QString command(const VerifiedPackage &package, const QString &target, const Options &options)
{
    const bool diskutilImage = options.diskutilImage;
    const SystemEnvironment &environment = options.environment;
    QStringList steps{makeFolder};
    if (!package.isDiskImage()) {
        const QString copy = QStringLiteral("\"$d/package.pkg\"");
        steps << QStringLiteral("trap '/bin/rm -rf \"$d\"' EXIT")
              << QStringLiteral("/bin/cp ") + shellQuoted(package.file) + QLatin1Char(' ') + copy +
                     QStringLiteral(" || exit 1")
              << digestCheck(copy, package.sha256);
        if (!options.requiredSigner.isEmpty())
            steps << signatureCheck(environment, copy, options.requiredSigner);
        steps << installFrom(environment, copy, target);
        return steps.join(QStringLiteral("; "));
    }

    // The volume is detached before its folder goes, and nothing is deleted recursively, so a
    // volume still attached is never emptied.
    const QString image = QStringLiteral("\"$d/image.dmg\"");
    const QString volume = QStringLiteral("\"$d/volume\"");
    const QString detach =
        diskutilImage
            ? systemTool(environment, "/usr/sbin/diskutil") + QStringLiteral(" eject ") + volume
            : systemTool(environment, "/usr/bin/hdiutil") + QStringLiteral(" detach ") + volume;
    const QString attach =
        diskutilImage
            ? systemTool(environment, "/usr/sbin/diskutil") +
                  QStringLiteral(" image -plist attach -nobrowse -readOnly -mountPoint ") + volume +
                  QLatin1Char(' ') + image
            : systemTool(environment, "/usr/bin/hdiutil") + QStringLiteral(" attach ") + image +
                  QStringLiteral(" -readonly -nobrowse -noverify -noautoopen -mountpoint ") +
                  volume;
    steps << QStringLiteral("cleanup() { ") + detach +
                 QStringLiteral(" >/dev/null 2>&1; /bin/rm -f \"$d/image.dmg\"; /bin/rmdir "
                                "\"$d/volume\" \"$d\" 2>/dev/null; }")
          << QStringLiteral("trap cleanup EXIT")
          << QStringLiteral("/bin/cp ") + shellQuoted(package.file) + QLatin1Char(' ') + image +
                 QStringLiteral(" || exit 1")
          << digestCheck(image, package.sha256)
          << QStringLiteral("/bin/mkdir ") + volume + QStringLiteral(" || exit 1")
          << attach + QStringLiteral(" >/dev/null || exit 1");
    const QString item = QStringLiteral("\"$d/volume/\"") + shellQuoted(package.itemInImage);
    if (!options.requiredSigner.isEmpty())
        steps << signatureCheck(environment, item, options.requiredSigner);
    steps << installFrom(environment, item, target);
    return steps.join(QStringLiteral("; "));
}

QString script(const VerifiedPackage &package, const QString &target, const Options &options)
{
    return QStringLiteral("do shell script ") +
           appleScriptLiteral(command(package, target, options)) + QStringLiteral(" with prompt ") +
           appleScriptLiteral(QString::fromLatin1(passwordPrompt)) +
           QStringLiteral(" with administrator privileges");
}

} // namespace PrivilegedInstallScript
