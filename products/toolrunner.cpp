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
    output += process.readAll().toStdString();
    if (output.size() > maxToolOutput) {
        LogLine() << "Tool " << path << " printed too much, its output is ignored";
        return {};
    }
    if (process.exitStatus() == QProcess::NormalExit)
        status = process.exitCode();
    return output;
}

std::string extractField(const std::string &text, const std::string &key, const std::string &sep)
{
    const size_t keyAt = text.find(key);
    if (keyAt == std::string::npos)
        return {};
    const size_t sepAt = text.find(sep, keyAt);
    if (sepAt == std::string::npos)
        return {};
    const size_t start = sepAt + sep.size();
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string value = text.substr(start, end - start);
    boost::algorithm::trim(value);
    boost::algorithm::erase_all(value, "\"");
    return value;
}
