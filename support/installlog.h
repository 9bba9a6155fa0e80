// The install log: one plain-text file that every part of the launcher appends to.
#pragma once

#include <QtGlobal>
#include <sstream>
#include <string>

class QMessageLogContext;
class QString;

namespace InstallLog {
// Bytes a log may keep; a longer file is cut to its last whole lines, at start and whenever a
// line takes it past the limit during a run (then to half of it, so a flood of lines does
// not rewrite the file for every line).
inline constexpr qint64 maxLogSize = 10 * 1024 * 1024;
// Bytes of one message's text; the rest is cut and its size noted.
inline constexpr qsizetype maxLineSize = 16 * 1024;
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

// Cuts a file above maxLogSize down to its last maxLogSize bytes, from the first whole line;
// the cut text is a new file renamed over the old, so a crash leaves one or the other whole.
// The start form also ends a half line an earlier run left at the end with a line feed, so
// that the banner starts a line of its own. A link, folder or device at path is left alone and
// never followed.
void trimLogFile(const std::string &path, LogTrimForm form);

// Qt message handler: one stamped line per message, whatever its type. Control characters
// other than line feed and tab are escaped (Qt's quoting escapes line feeds inside values).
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
// that does not speak Qt strings. Control characters other than tab are escaped ("\n",
// "\x1b"), so a value cannot begin a line of its own; line ends at the very end are dropped.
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
