// Stand-in for the scripting service: it accepts exactly the statement
//   do shell script "<command>" with administrator privileges
// decodes the string literal and runs the command with /bin/sh -c (as the current user; the
// password prompt has no counterpart here).
#include "platform/applescript.h"

#include <QProcess>
#include <QStringList>

namespace platform {

namespace {

constexpr int syntaxErrorNumber = -2741;

const QLatin1String statementStart("do shell script \"");
const QLatin1String statementEnd("\" with administrator privileges");

// Decodes the body of an AppleScript string literal. False when it is not one: a lone double
// quote ends the literal early, and only \", \\, \n, \r and \t are escapes.
bool decodeLiteral(QStringView body, QString &text)
{
    text.clear();
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == QLatin1Char('"'))
            return false;
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        if (++i == body.size())
            return false;
        switch (body[i].unicode()) {
        case '"':
            text += QLatin1Char('"');
            break;
        case '\\':
            text += QLatin1Char('\\');
            break;
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        case 't':
            text += QLatin1Char('\t');
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

bool runAppleScript(const QString &source, QVariantMap &errorInfo)
{
    errorInfo.clear();
    QString command;
    if (!source.startsWith(statementStart) || !source.endsWith(statementEnd) ||
        source.size() < statementStart.size() + statementEnd.size() ||
        !decodeLiteral(
            QStringView(source).mid(statementStart.size(),
                                    source.size() - statementStart.size() - statementEnd.size()),
            command)) {
        errorInfo.insert(appleScriptErrorNumberKey, syntaxErrorNumber);
        errorInfo.insert(appleScriptErrorMessageKey,
                         QStringLiteral("Expected one \"do shell script\" statement with "
                                        "administrator privileges."));
        return false;
    }

    QProcess shell;
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    shell.waitForFinished(-1);
    if (shell.error() == QProcess::FailedToStart) {
        errorInfo.insert(appleScriptErrorNumberKey, -1);
        return false;
    }
    if (shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0)
        return true;

    errorInfo.insert(appleScriptErrorNumberKey,
                     shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1);
    QString message = QString::fromUtf8(shell.readAllStandardError());
    while (message.endsWith(QLatin1Char('\n')))
        message.chop(1);
    if (!message.isEmpty())
        errorInfo.insert(appleScriptErrorMessageKey, message);
    return false;
}

} // namespace platform
