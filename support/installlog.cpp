#include "support/installlog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::string g_logFilePath;
// Serialises the appends of both writers, so lines from several threads never interleave.
std::mutex g_appendMutex;
std::once_flag g_firstLogLineTrim;
std::atomic<LogMessageObserver> g_observer{nullptr};
thread_local bool t_inObserver = false;

std::string homeFolder()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    // Without HOME, the account's home folder is the best guess of where the user looks.
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// One open, write and close in append mode; a failure drops the line.
void appendToFile(const std::string &path, const std::string &line)
{
    if (path.empty())
        return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const char *data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= size_t(n);
    }
    ::close(fd);
}

void appendStampedLine(const std::string &path, const std::string &text)
{
    std::string line = logTimeStamp();
    line.reserve(line.size() + text.size() + 1);
    line += text;
    line += '\n';
    const std::lock_guard<std::mutex> lock(g_appendMutex);
    appendToFile(path, line);
}

} // namespace

std::string logTimeStamp()
{
    const time_t now = time(nullptr);
    char buffer[64] = {};
    if (!ctime_r(&now, buffer))
        return ":";
    std::string stamp(buffer);
    if (!stamp.empty() && stamp.back() == '\n')
        stamp.pop_back();
    stamp += ':';
    return stamp;
}

std::string userLogsFolder(const std::string &sub)
{
    std::string path = homeFolder() + "/Library/Logs/Orlumo";
    if (!sub.empty())
        path += "/" + sub;
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        LogLine() << "Failed to create " << path << ", " << error.message();
    return path;
}

std::string logFilePath()
{
    return g_logFilePath;
}

void trimLogFile(const std::string &path, LogTrimForm form)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        if (form == LogTrimForm::AtStart)
            std::ofstream(path, std::ios::binary | std::ios::app);
        return;
    }
    // A folder or a device in the log's place is left alone; its writes are dropped later.
    if (!std::filesystem::is_regular_file(status))
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return;
    if (size <= InstallLog::maxLogSize) {
        in.close();
        if (form == LogTrimForm::AtStart)
            std::ofstream(path, std::ios::binary | std::ios::app);
        return;
    }
    std::vector<char> block(static_cast<size_t>(InstallLog::maxLogSize));
    in.seekg(size - InstallLog::maxLogSize);
    in.read(block.data(), std::streamsize(block.size()));
    if (in.gcount() != std::streamsize(block.size()))
        return;
    in.close();
    size_t keepFrom = block.size();
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] == '\n') {
            keepFrom = i + 1;
            break;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(block.data() + keepFrom, std::streamsize(block.size() - keepFrom));
}

void initLogFile(const QString &folderName, const QString &fileName)
{
    const std::string folder = userLogsFolder(folderName.toStdString());
    g_logFilePath = folder + "/" + fileName.toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    // The start form creates the file, so a missing log starts out empty.
    trimLogFile(g_logFilePath, LogTrimForm::AtStart);
    qInstallMessageHandler(logMessageHandler);
    qDebug() << "\n\n"
             << folderName << " starts at " << QDateTime::currentDateTime().toString() << "\n";
}

void logMessageHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // The observer (the crash client) may itself write a Qt message while it runs.
    if (const LogMessageObserver observer = g_observer.load(std::memory_order_acquire);
        observer && !t_inObserver) {
        t_inObserver = true;
        observer(message);
        t_inObserver = false;
    }
    appendStampedLine(g_logFilePath, message.toStdString());
}

void setLogMessageObserver(LogMessageObserver observer)
{
    g_observer.store(observer, std::memory_order_release);
}

LogLine::~LogLine()
{
    std::call_once(g_firstLogLineTrim, [] {
        trimLogFile(g_logFilePath.empty() ? InstallLog::fallbackLogPath : g_logFilePath,
                    LogTrimForm::FirstUse);
    });
    appendStampedLine(g_logFilePath.empty() ? InstallLog::fallbackLogPath : g_logFilePath,
                      m_text.str());
}
