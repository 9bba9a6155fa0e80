/*
 * Runs a Python listener as a child process under another user and talks to it over its standard
 * streams. The child prints its port first and then a line per connection, so start() must consume
 * the port line before connections() counts the rest. Closing the child's input is the normal way
 * to end it.
 */
#include "foreignlistener.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const char python[] = "/usr/bin/python3";

// Prints the port, then a line per accepted connection; ends when its input closes.
const char script[] = R"(
import select, socket, sys
address, port = sys.argv[1], int(sys.argv[2])
family = socket.AF_INET6 if ':' in address else socket.AF_INET
s = socket.socket(family, socket.SOCK_STREAM)
if family == socket.AF_INET6:
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((address, port))
s.listen(8)
print(s.getsockname()[1], flush=True)
while True:
    ready = select.select([s, sys.stdin], [], [])[0]
    if sys.stdin in ready and not sys.stdin.buffer.read1(1):
        break
    if s in ready:
        c = s.accept()[0]
        print('connection', flush=True)
        c.close()
)";

} // namespace

QString ForeignListener::skipReason()
{
    if (geteuid() != 0)
        return QStringLiteral("another user's listener needs root to start it");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is missing");
    if (!QFileInfo(QString::fromLatin1(python)).isExecutable())
        return QStringLiteral("%1 is missing").arg(QString::fromLatin1(python));
    return QString();
}

ForeignListener::~ForeignListener()
{
    // End of input makes the script leave its loop; kill() is for a child that has not gone after
    // three seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool ForeignListener::start(const QString &address, quint16 port, QString &error)
{
    m_process.start(QStringLiteral("setpriv"),
                    {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                     QString::fromLatin1(python), "-c", QString::fromLatin1(script), address,
                     QString::number(port)});
    // The script prints the port only after listen(), so waiting for output also ensures that
    // clients can connect once this returns true.
    if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000)) {
        error = "the listener did not start: " + m_process.errorString() + " " +
                QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    bool ok = false;
    // With port 0 the system chooses one, and the printed number is the real one. Text that is not
    // a number clears ok.
    m_port = quint16(m_process.readLine().trimmed().toUInt(&ok));
    if (!ok || m_port == 0) {
        error = "the listener gave no port";
        return false;
    }
    return true;
}

int ForeignListener::connections()
{
    // Gives lines under way up to 50 ms to arrive. A connection reported later is picked up by the
    // next call, as m_connections holds the running total.
    m_process.waitForReadyRead(50);
    while (m_process.canReadLine())
        if (m_process.readLine().startsWith("connection"))
            ++m_connections;
    return m_connections;
}
