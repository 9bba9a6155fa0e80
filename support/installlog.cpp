#include "support/installlog.h"

#include "support/durablefile.h"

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
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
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

// Writes all size bytes of data to fd, at offset at or, when at is negative, where the fd
// writes (its end in append mode), going on after short and interrupted writes. The bytes
// written: fewer than size when a write failed or wrote nothing.
size_t writeAll(int fd, const char *data, size_t size, off_t at = -1)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = at < 0 ? ::write(fd, data + done, size - done)
                                 : ::pwrite(fd, data + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

// Cuts the log at path, open as fd with size bytes, to its last keep bytes, from the first
// whole line in them. The kept lines go to a new file that replaces the log by a rename, so a
// crash during the cut leaves the old log or the cut one, never an empty or half-written one.
void cutToLastLines(const std::string &path, int fd, qint64 size, qint64 keep)
{
    std::vector<char> block(static_cast<size_t>(keep));
    qint64 got = 0;
    while (got < keep) {
        const ssize_t n =
            ::pread(fd, block.data() + got, size_t(keep - got), off_t(size - keep + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        got += n;
    }
    size_t keepFrom = block.size();
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] == '\n') {
            keepFrom = i + 1;
            break;
        }
    }
    QString error;
    (void)DurableFile::replace(
        QString::fromStdString(path),
        QByteArray(block.data() + keepFrom, qsizetype(block.size() - keepFrom)), error);
}

// A run that ended in the middle of a line (killed while it wrote, or the disk full) leaves
// it without its line feed: the next line would join it.
void endHalfLine(int fd, qint64 size)
{
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, off_t(size - 1)) == 1 && last != '\n')
        writeAll(fd, "\n", 1, off_t(size));
}

// The log opened without following a link at its path and without blocking on a pipe there;
// -1 unless it is a regular file. size receives its size.
int openLog(const std::string &path, int flags, qint64 &size)
{
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = qint64(info.st_size);
    return fd;
}

// One open, write and close in append mode; a failure drops the line. A line that takes the
// file past its limit cuts it to the newer half.
void appendToFile(const std::string &path, const std::string &line)
{
    if (path.empty())
        return;
    qint64 size = 0;
    const int fd = openLog(path, O_RDWR | O_APPEND | O_CREAT, size);
    if (fd < 0)
        return;
    size += qint64(writeAll(fd, line.data(), line.size()));
    if (size > InstallLog::maxLogSize)
        cutToLastLines(path, fd, size, InstallLog::maxLogSize / 2);
    ::close(fd);
}

// text with control characters other than tab written as escapes, line feeds too unless kept
// (line ends at its very end are dropped then), and cut to maxLineSize with a note of how much
// was left out.
std::string loggable(const std::string &text, bool keepLineFeeds)
{
    static const char hex[] = "0123456789abcdef";
    size_t length = text.size();
    while (!keepLineFeeds && length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    std::string out;
    out.reserve(std::min<size_t>(length, size_t(InstallLog::maxLineSize)) + 16);
    size_t i = 0;
    for (; i < length && out.size() < size_t(InstallLog::maxLineSize); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x20 && c != 0x7f) || c == '\t' || (keepLineFeeds && c == '\n')) {
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    if (i < length)
        out += "... (" + std::to_string(length - i) + " more bytes)";
    return out;
}

void appendStampedLine(const std::string &path, const std::string &text, bool keepLineFeeds)
{
    std::string line = logTimeStamp();
    const std::string shown = loggable(text, keepLineFeeds);
    line.reserve(line.size() + shown.size() + 1);
    line += shown;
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
    const int createFlag = form == LogTrimForm::AtStart ? O_CREAT : 0;
    qint64 size = 0;
    // A link, folder or device in the log's place is left alone; its writes are dropped later.
    const int fd = openLog(path, O_RDWR | createFlag, size);
    if (fd < 0)
        return;
    if (size > InstallLog::maxLogSize) {
        cutToLastLines(path, fd, size, InstallLog::maxLogSize);
        ::close(fd);
        if (form != LogTrimForm::AtStart)
            return;
        const int cut = openLog(path, O_RDWR, size);
        if (cut < 0)
            return;
        endHalfLine(cut, size);
        ::close(cut);
        return;
    }
    if (form == LogTrimForm::AtStart)
        endHalfLine(fd, size);
    ::close(fd);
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
    appendStampedLine(g_logFilePath, message.toStdString(), true);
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
                      m_text.str(), false);
}
