// The install log: one plain-text file that every part of the launcher appends to.
#pragma once

#include <QtGlobal>
#include <sstream>
#include <string>

class QMessageLogContext;
class QString;

namespace InstallLog {
// Bytes a log may keep; a longer file is cut to its last whole lines.
inline constexpr qint64 maxLogSize = 10 * 1024 * 1024;
// Where LogLine writes while initLogFile has not run yet.
inline constexpr char fallbackLogPath[] =
    "/Library/Application Support/Orlumo/Orlumo Depot/helper.log";
} // namespace InstallLog

// When a trim runs: at program start (also creates a missing file), or at the first LogLine.
enum class LogTrimForm { AtStart, FirstUse };

// $HOME/Library/Logs/Orlumo[/sub], created with its parents. A failure is logged, the path
// is returned all the same.
std::string userLogsFolder(const std::string &sub);

// Opens the log $HOME/Library/Logs/Orlumo/<folderName>/<fileName>: trims it, installs
// logMessageHandler and writes the start banner. Meant to be called once, at start.
void initLogFile(const QString &folderName, const QString &fileName);

// The log file's full path (UTF-8); empty until initLogFile has run.
std::string logFilePath();

// Cuts a file above maxLogSize down to its last maxLogSize bytes, from the first whole line.
void trimLogFile(const std::string &path, LogTrimForm form);

// Qt message handler: one stamped line per message, whatever its type.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Who else hears of every Qt message the handler writes (crash reporting keeps them as
// breadcrumbs), called on the writing thread before the line is appended. One at a time;
// nullptr removes it. A message the observer itself writes while it runs is logged, but not
// handed to it again.
using LogMessageObserver = void (*)(const QString &message);
void setLogMessageObserver(LogMessageObserver observer);

// The line prefix of both writers: ctime()'s rendering of now, without its line feed, and ':'.
std::string logTimeStamp();

// Collects one line with << and appends it to the log when it goes out of scope. For code
// that does not speak Qt strings.
class LogLine
{
public:
    LogLine() = default;
    LogLine(const LogLine &) = delete;
    LogLine &operator=(const LogLine &) = delete;
    ~LogLine();

    template <typename T> LogLine &operator<<(const T &value)
    {
        m_text << value;
        return *this;
    }

private:
    std::ostringstream m_text;
};
