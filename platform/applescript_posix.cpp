// Stand-in for the scripting service: it accepts exactly the statement
//   do shell script "<command>" [with prompt "<text>"] with administrator privileges
// decodes the string literals and runs the command with /bin/sh -c (as the current user; the
// password prompt has no counterpart here), reporting a failure on standard error in the form
// osascript writes: "0:0: execution error: <its standard error> (<its exit status>)".
#include "platform/applescript.h"

namespace platform {

namespace {

const QLatin1String statementStart("do shell script \"");
const QLatin1String promptPart(" with prompt \"");
const QLatin1String statementEnd(" with administrator privileges");

// Reads an AppleScript string literal from source at position (just after its opening quote)
// up to its closing quote, and moves position past that quote. False when it is not one:
// only \", \\, \n, \r and \t are escapes, and the literal must be closed.
bool readLiteral(QStringView source, qsizetype &position, QString &text)
{
    text.clear();
    for (qsizetype i = position; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == QLatin1Char('"')) {
            position = i + 1;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        if (++i == source.size())
            return false;
        switch (source[i].unicode()) {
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
    return false;
}

// The command of the one statement the stand-in runs; false for any other source.
bool statementCommand(const QString &source, QString &command)
{
    if (!source.startsWith(statementStart))
        return false;
    qsizetype position = statementStart.size();
    if (!readLiteral(source, position, command))
        return false;
    if (QStringView(source).mid(position).startsWith(promptPart)) {
        position += promptPart.size();
        QString prompt;
        if (!readLiteral(source, position, prompt))
            return false;
    }
    return QStringView(source).mid(position) == statementEnd;
}

// Runs "$1" and reports as osascript does; an empty standard error leaves the message out.
const QLatin1String
    reporter("e=$(/bin/sh -c \"$1\" 2>&1 >/dev/null); s=$?; [ \"$s\" -eq 0 ] && exit 0; "
             "printf '0:0: execution error: %s (%d)\\n' \"$e\" \"$s\" >&2; exit 1");

} // namespace

AppleScriptProcess appleScriptProcess(const QString &source)
{
    QString command;
    if (!statementCommand(source, command))
        return {QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("echo '0:0: syntax error: Expected one \"do shell script\" "
                                "statement with administrator privileges. (-2741)' >&2; exit 1")}};
    return {QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), reporter, QStringLiteral("osascript"), command}};
}

} // namespace platform
