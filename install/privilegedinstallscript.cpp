#include "install/privilegedinstallscript.h"

#include <QRegularExpression>

namespace PrivilegedInstallScript {

namespace {

// The tool's path as the shell word it is: bare when it holds nothing the shell would read
// (so on macOS the command says /usr/sbin/installer), quoted otherwise.
QString toolWord(const QString &path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    return plain.match(path).hasMatch() ? path : shellQuoted(path);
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

QString script(const QString &packagePath, const QString &target,
               const SystemEnvironment &environment)
{
    const QString command = toolWord(environment.toolPath(QStringLiteral("/usr/sbin/installer"))) +
                            QStringLiteral(" -pkg ") + shellQuoted(packagePath) +
                            QStringLiteral(" -target ") + shellQuoted(target);
    return QStringLiteral("do shell script ") + appleScriptLiteral(command) +
           QStringLiteral(" with administrator privileges");
}

} // namespace PrivilegedInstallScript
