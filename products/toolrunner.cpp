/*
 * Runs a command-line tool under limits of time and output size, and picks single values out of
 * text. runTool returns both output streams as one string and reports the exit code through
 * status. extractField searches a text line by line and keeps no state.
 */
#include "products/toolrunner.h"

#include "support/installlog.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <algorithm>

std::string runTool(const std::string &path, const std::vector<std::string> &arguments,
                    const std::vector<std::string> *environment, int &status,
                    std::chrono::milliseconds timeLimit)
{
    // Stays -1 when the tool cannot start, is stopped or crashes; only a normal exit replaces it.
    // A crash still returns the output.
    status = -1;
    QStringList qtArguments;
    for (const std::string &argument : arguments)
        qtArguments << QString::fromStdString(argument);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProgram(QString::fromStdString(path));
    process.setArguments(qtArguments);
    if (environment) {
        QStringList variables;
        for (const std::string &variable : *environment)
            variables << QString::fromStdString(variable);
        process.setEnvironment(variables);
    }
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return {};

    const qint64 limit = timeLimit.count();
    QElapsedTimer clock;
    clock.start();
    std::string output;
    const char *givenUp = nullptr;
    while (process.state() != QProcess::NotRunning) {
        const qint64 left = limit - clock.elapsed();
        if (left <= 0) {
            givenUp = "did not end in time";
            break;
        }
        // Waiting at most 100 ms at a time brings the loop back to the time check even when the
        // tool prints nothing. With 30 ms left it waits no longer than 30.
        process.waitForReadyRead(int(std::min<qint64>(left, 100)));
        output += process.readAll().toStdString();
        if (output.size() > maxToolOutput) {
            givenUp = "printed too much";
            break;
        }
    }
    if (givenUp) {
        process.kill();
        process.waitForFinished(-1);
        LogLine() << "Tool " << path << " " << givenUp << ", stopped; its output is ignored";
        return {};
    }
    process.waitForFinished(-1);
    // Output that arrived between the last read and the exit is still buffered, so it is collected
    // here and the size is checked once more.
    output += process.readAll().toStdString();
    if (output.size() > maxToolOutput) {
        LogLine() << "Tool " << path << " printed too much, its output is ignored";
        return {};
    }
    if (process.exitStatus() == QProcess::NormalExit)
        status = process.exitCode();
    return output;
}

// With key "version" and sep ":", the line version: "1.2" gives 1.2, while version-id: 3 is passed
// over because "-" is not the separator. Quotes are removed after the trim, so blanks inside them
// stay.
std::string extractField(const std::string &text, const std::string &key, const std::string &sep)
{
    // The key must open a line (after blanks), with only blanks between it and the separator:
    // a key found inside another line's value ("volume" in a package id) is not the key.
    size_t lineStart = 0;
    while (lineStart <= text.size()) {
        const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        size_t at = text.find_first_not_of(" \t", lineStart);
        if (at != std::string::npos && at < lineEnd && text.compare(at, key.size(), key) == 0) {
            at = text.find_first_not_of(" \t", at + key.size());
            if (at != std::string::npos && at < lineEnd && text.compare(at, sep.size(), sep) == 0) {
                const size_t start = at + sep.size();
                std::string value = text.substr(start, lineEnd - start);
                boost::algorithm::trim(value);
                boost::algorithm::erase_all(value, "\"");
                return value;
            }
        }
        if (lineEnd == text.size())
            break;
        lineStart = lineEnd + 1;
    }
    return {};
}
