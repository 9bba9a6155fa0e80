// Fake macOS command-line tools for tests. A FakeTools object makes a temporary tool root and
// writes one small /bin/sh script per tool at the tool's macOS path below it; environment()
// is the system environment to hand to the code under test so that it runs them. Each script
// answers from the rules the test gave it and records the exact argument list of every call, so
// tests can assert command lines byte for byte.
#pragma once

#include "support/systemenvironment.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class FakeTools
{
public:
    // What one call prints and does.
    struct Answer
    {
        QByteArray output;      // written to standard output
        QByteArray errorOutput; // written to standard error
        int exitStatus = 0;
        // Sleep "for ever" after printing (until killed).
        bool hang = false;
        // Ignore SIGTERM while hanging, so only SIGKILL ends it.
        bool ignoreTerm = false;
        // Shell commands run before the output is printed, with the call's arguments in "$@"
        // and the tool root in $FAKETOOL_ROOT; for example to fill a folder as a mounted volume.
        QString action;
    };

    struct Call
    {
        QString tool; // the macOS path, such as "/usr/sbin/pkgutil"
        QStringList arguments;
    };

    FakeTools();
    ~FakeTools();
    FakeTools(const FakeTools &) = delete;
    FakeTools &operator=(const FakeTools &) = delete;

    bool isValid() const { return m_valid; }
    QString root() const { return m_root.path(); }
    // The production environment with this tool root.
    SystemEnvironment environment() const;
    // The path the code under test runs for a tool, such as "/usr/sbin/pkgutil".
    std::string toolPath(const QString &tool) const;

    // The answer to a call with exactly these arguments. Rules are tried in the order given.
    void answer(const QString &tool, const QStringList &arguments, const Answer &answer);
    void answer(const QString &tool, const QStringList &arguments, const QByteArray &output);
    // The answer to a call no exact rule matches. Without one such a call prints nothing and
    // exits with status 1.
    void answerOtherwise(const QString &tool, const Answer &answer);
    // Creates the tool without any rule (it then prints nothing and exits with status 1).
    void install(const QString &tool);
    // A /usr/bin/ditto that extracts "ditto -x -k ARCHIVE FOLDER" as the system's does for a
    // plain archive (Python's zipfile, which is all the tests' archives need).
    void answerDittoExtraction();

    // Every call of every tool so far, in the order they started.
    QList<Call> calls() const;
    // The argument lists of one tool's calls, in order.
    QList<QStringList> callsOf(const QString &tool) const;
    void clearCalls();

private:
    void addRule(const QString &tool, const QString &ruleName, const QStringList *arguments,
                 const Answer &answer);
    QString toolFolder(const QString &tool) const;

    QTemporaryDir m_root;
    bool m_valid = false;
    int m_ruleCount = 0;
};
