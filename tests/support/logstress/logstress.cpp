// orlumo_logstress THREADS LINES: starts the log and crash reporting as the launcher does, then
// every thread writes LINES lines, alternating Qt messages and LogLine.
#include "app/crashreporting.h"
#include "support/installlog.h"

#include "crashstandindsn.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <string>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    const int threads = arguments[1].toInt();
    const int lines = arguments[2].toInt();

    initLogFile("Orlumo Depot Installer", "install_log.txt");
    initCrashReporting(crashStandInDsn);
    std::vector<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        workers.push_back(QThread::create([t, lines] {
            const std::string padding(300, 'p');
            for (int i = 0; i < lines; ++i) {
                if (i % 2)
                    qDebug().noquote() << QStringLiteral("qt %1 %2 ").arg(t).arg(i) +
                                              QString::fromStdString(padding);
                else
                    LogLine() << "raw " << t << " " << i << " " << padding;
            }
        }));
        workers.back()->start();
    }
    // Every thread is joined before its QThread is deleted, since destroying a running QThread
    // aborts the program, and before crash reporting closes.
    for (QThread *worker : workers) {
        worker->wait();
        delete worker;
    }
    closeCrashReporting();
    return 0;
}
