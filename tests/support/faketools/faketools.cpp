/*
 * Keeps a folder tree in which shell scripts stand in for system tools, and reads back what those
 * scripts recorded. The C++ side and the scripts meet only in files: rules/ holds what a tool
 * prints and does, calls/ holds one numbered folder per run. Adding an answer installs the script
 * on first use, and the script looks up its rules on each run, so rules can be added after that. A
 * failed write returns nothing to the caller but clears m_valid, so isValid() is worth asking once
 * the rules are set.
 */
#include "faketools/faketools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Ends the quoted text at each single quote, adds an escaped one and reopens it: it's becomes
// 'it'\''s'. The shell expands nothing else between single quotes.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return "'" + quoted + "'";
}

// Creates the parent folders too, so a rule's folder appears with its first file. Empty data
// succeeds (0 bytes written, size 0), which the marker files rely on.
bool writeBytes(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Must give the same bytes as the script's printf '%s\0', because cmp compares the two. {"-k", "a
// b"} becomes -k, NUL, a b, NUL, so spaces inside an argument stay unambiguous.
QByteArray nulSeparated(const QStringList &arguments)
{
    QByteArray bytes;
    for (const QString &argument : arguments) {
        bytes += argument.toUtf8();
        bytes += '\0';
    }
    return bytes;
}

// A NUL ends an argument rather than separating two, so a, NUL, NUL, b, NUL gives "a", "" and "b";
// bytes after the last NUL are dropped.
QStringList fromNulSeparated(const QByteArray &bytes)
{
    QStringList arguments;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') {
            arguments << QString::fromUtf8(bytes.mid(start, i - start));
            start = i + 1;
        }
    }
    return arguments;
}

// The tool script. A call takes the next free number under calls/ (mkdir is atomic, so calls
// from several processes keep their order), records its tool and arguments there, and then
// runs the first rule whose recorded argument list equals its own (a rule without one
// matches every call).
QByteArray toolScript(const QString &root, const QString &tool, const QString &rules)
{
    // The three-argument arg() fills all places in one pass, so a % sequence inside a path is not
    // replaced again. The * stays outside the quotes so that the shell expands it, in sorted
    // order. The action is sourced, so it sees "$@" and its exit ends the whole call. exec gives
    // sleep the script's pid, so a signal to the tool reaches it, and an ignored TERM stays
    // ignored across exec.
    return QStringLiteral(R"SH(#!/bin/sh
FAKETOOL_ROOT=%1
export FAKETOOL_ROOT
n=0
while ! mkdir "$FAKETOOL_ROOT/calls/$n" 2>/dev/null; do
    mkdir -p "$FAKETOOL_ROOT/calls"
    n=$((n + 1))
done
printf '%s' %2 >"$FAKETOOL_ROOT/calls/$n/tool"
printf '%s\0' "$@" >"$FAKETOOL_ROOT/calls/$n/args"
for rule in %3/*; do
    [ -d "$rule" ] || continue
    if [ -f "$rule/args" ]; then
        printf '%s\0' "$@" | cmp -s - "$rule/args" || continue
    fi
    [ -f "$rule/action" ] && . "$rule/action"
    cat "$rule/stdout"
    cat "$rule/stderr" >&2
    if [ -f "$rule/hang" ]; then
        [ -f "$rule/ignore-term" ] && trap '' TERM
        exec sleep 100000
    fi
    exit "$(cat "$rule/status")"
done
exit 1
)SH")
        .arg(shellQuoted(root), shellQuoted(tool), shellQuoted(rules))
        .toUtf8();
}

} // namespace

FakeTools::FakeTools() : m_root(QDir::tempPath() + "/orlumo-faketools-XXXXXX")
{
    m_valid = m_root.isValid() && QDir().mkpath(m_root.path() + "/calls");
}

FakeTools::~FakeTools() = default;

// The tool root is valid only while this object lives, as QTemporaryDir removes the folder on
// destruction.
SystemEnvironment FakeTools::environment() const
{
    SystemEnvironment environment;
    environment.toolRoot = m_root.path();
    return environment;
}

std::string FakeTools::toolPath(const QString &tool) const
{
    return (m_root.path() + tool).toStdString();
}

// Flattens the path to a single folder name: /usr/bin/ditto has its rules in rules/_usr_bin_ditto.
QString FakeTools::toolFolder(const QString &tool) const
{
    QString name = tool;
    name.replace('/', '_');
    return m_root.path() + "/rules/" + name;
}

// Does nothing when the script exists, so addRule() can call it for each rule.
void FakeTools::install(const QString &tool)
{
    const QString path = m_root.path() + tool;
    if (QFileInfo::exists(path))
        return;
    if (!writeBytes(path, toolScript(m_root.path(), tool, toolFolder(tool)))) {
        m_valid = false;
        return;
    }
    // A newly written file has no execute permission, and the code under test could not run it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(toolFolder(tool));
}

// $3 is the archive and $4 the folder. Other options, or a failing extraction, exit with 1 before
// anything is printed; success goes on to the empty output and status 0. As a fallback it yields
// to exact rules for the same tool.
void FakeTools::answerDittoExtraction()
{
    Answer extract;
    extract.action = QStringLiteral(
        "[ \"$1 $2\" = '-x -k' ] && /usr/bin/python3 -c 'import sys, zipfile; "
        "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \"$3\" \"$4\" || exit 1");
    answerOtherwise(QStringLiteral("/usr/bin/ditto"), extract);
}

// The rule name sets the precedence, since the script takes rules in name order. Null arguments
// leave out the args file, which makes the rule match any call.
void FakeTools::addRule(const QString &tool, const QString &ruleName, const QStringList *arguments,
                        const Answer &answer)
{
    install(tool);
    const QString rule = toolFolder(tool) + "/" + ruleName;
    // These three are written even when empty, because the script reads them without checking that
    // they exist.
    bool ok = writeBytes(rule + "/stdout", answer.output) &&
              writeBytes(rule + "/stderr", answer.errorOutput) &&
              writeBytes(rule + "/status", QByteArray::number(answer.exitStatus));
    if (arguments)
        ok = ok && writeBytes(rule + "/args", nulSeparated(*arguments));
    if (answer.hang)
        ok = ok && writeBytes(rule + "/hang", {});
    if (answer.ignoreTerm)
        ok = ok && writeBytes(rule + "/ignore-term", {});
    if (!answer.action.isEmpty())
        ok = ok && writeBytes(rule + "/action", answer.action.toUtf8() + '\n');
    if (!ok)
        m_valid = false;
}

// The zero padding makes name order equal number order: a000002 comes before a000010, while a2
// would come after a10. The first match ends the search, so a second answer for the same arguments
// is not reached.
void FakeTools::answer(const QString &tool, const QStringList &arguments, const Answer &answer)
{
    // Exact rules sort before the fallbacks, in the order they were given.
    addRule(tool, QStringLiteral("a%1").arg(++m_ruleCount, 6, 10, QLatin1Char('0')), &arguments,
            answer);
}

void FakeTools::answer(const QString &tool, const QStringList &arguments, const QByteArray &output)
{
    Answer plain;
    plain.output = output;
    answer(tool, arguments, plain);
}

// The z puts the rule after those named with a, even when it was added first. Of several fallbacks
// for one tool the earliest wins.
void FakeTools::answerOtherwise(const QString &tool, const Answer &answer)
{
    addRule(tool, QStringLiteral("z%1").arg(++m_ruleCount, 6, 10, QLatin1Char('0')), nullptr,
            answer);
}

QList<FakeTools::Call> FakeTools::calls() const
{
    const QDir folder(m_root.path() + "/calls");
    QList<int> numbers;
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int n = name.toInt(&ok);
        if (ok)
            numbers << n;
    }
    // The folder lists names as text, with 10 before 2, so the numbers are sorted to restore the
    // order of the calls.
    std::sort(numbers.begin(), numbers.end());
    QList<Call> result;
    for (const int n : numbers) {
        const QString call = folder.filePath(QString::number(n));
        QFile tool(call + "/tool");
        QFile args(call + "/args");
        // The script makes the folder before it writes the two files, so a call caught in between
        // is left out.
        if (!tool.open(QIODevice::ReadOnly) || !args.open(QIODevice::ReadOnly))
            continue;
        result << Call{QString::fromUtf8(tool.readAll()), fromNulSeparated(args.readAll())};
    }
    return result;
}

QList<QStringList> FakeTools::callsOf(const QString &tool) const
{
    QList<QStringList> result;
    for (const Call &call : calls()) {
        if (call.tool == tool)
            result << call.arguments;
    }
    return result;
}

// Rules and scripts stay. With the folder empty again, the scripts number their calls from 0.
void FakeTools::clearCalls()
{
    QDir(m_root.path() + "/calls").removeRecursively();
    QDir().mkpath(m_root.path() + "/calls");
}
