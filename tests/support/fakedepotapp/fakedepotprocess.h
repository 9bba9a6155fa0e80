// The tests' handle on a running fakedepotapp: starts it, waits until it listens on the
// command channel, reads what it reported and stops it at the end.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

class FakeDepotProcess
{
public:
    FakeDepotProcess() = default;
    FakeDepotProcess(const FakeDepotProcess &) = delete;
    FakeDepotProcess &operator=(const FakeDepotProcess &) = delete;
    // Kills the app when it still runs.
    ~FakeDepotProcess();

    // Starts the app with the given behaviour and returns once it listens. program is the
    // file to run: the built fakedepotapp, or a copy of it (inside a bundle) or a link to it.
    [[nodiscard]] bool start(const QStringList &arguments, QString &error,
                             const QString &program = executablePath());

    qint64 processId() const { return pid; }
    bool isRunning() const { return process.state() != QProcess::NotRunning; }
    // Everything the app printed so far ("listening <pid>", "request: <bytes>").
    QByteArray output();

    static QString executablePath();

private:
    QProcess process;
    QByteArray printed;
    qint64 pid = 0;
};
