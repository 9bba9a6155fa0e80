/*
 * Runs the fake app as a child process whose standard output doubles as the ready signal: start
 * gathers it until a full line has arrived, and output later adds to the same buffer.
 */
#include "fakedepotapp/fakedepotprocess.h"

FakeDepotProcess::~FakeDepotProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString FakeDepotProcess::executablePath()
{
    return QStringLiteral(ORLUMO_FAKE_DEPOT_APP_PATH);
}

bool FakeDepotProcess::start(const QStringList &arguments, QString &error, const QString &program)
{
    // Keeps error text out of the buffer searched for the newline, so a warning cannot pass for
    // the ready line.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        error = process.errorString();
        return false;
    }
    while (!printed.contains('\n')) {
        // The limit applies to each wait for more output, not to the whole start.
        if (!process.waitForReadyRead(5000)) {
            error = "fakedepotapp did not start listening: " +
                    QString::fromLocal8Bit(process.readAllStandardError());
            return false;
        }
        printed += process.readAllStandardOutput();
    }
    pid = process.processId();
    return true;
}

QByteArray FakeDepotProcess::output()
{
    printed += process.readAllStandardOutput();
    return printed;
}
