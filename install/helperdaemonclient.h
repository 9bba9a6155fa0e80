// The client of the maker's helper daemon, a privileged service on the loopback interface that
// carries out removal tasks for the user. One task at a time: the uninstall request returns a
// task identifier, which is then polled every 500 ms until the daemon reports an end or the
// task's deadline passes. Whatever answers on the port is not trusted: before every request the
// port's listeners must all run as the daemon's user, answers are capped, and the task
// identifier goes back percent-encoded, so it cannot change the request.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

inline constexpr char helperDaemonUrl[] = "http://127.0.0.1:18082";

// A query value with the characters that would change the request (&, #, +, %, space)
// percent-encoded; everything else, slashes included, stays as it is.
QString helperDaemonQueryValue(const QString &value);

class HelperDaemonClient : public QObject
{
    Q_OBJECT
public:
    // A longer answer body is a failed request.
    static constexpr qint64 maxAnswerBytes = 4096;
    // A longer task identifier names no task (daemons make ids of a few dozen characters).
    static constexpr int maxTaskIdBytes = 2048;
    // A removal may wait at the administrator prompt, but not for ever.
    static constexpr int defaultTaskDeadlineMs = 15 * 60 * 1000;

    // taskLabel names the task in the log (the installer's address, or a brand name).
    explicit HelperDaemonClient(const QString &taskLabel, QObject *parent = nullptr,
                                const QString &baseUrl = QString::fromLatin1(helperDaemonUrl));

    // Starts one uninstall task; the outcome comes only through the signals.
    void launchUninstallerProxy(const QString &productId, const QString &installerType,
                                const QString &keyPathCode, const QString &productInfoPath);

    void setBaseUrl(const QString &baseUrl) { m_baseUrl = baseUrl; }
    // The user the daemon runs as (root, the build's setting, by default): before every
    // request each process listening where a connection to the daemon's loopback port could
    // go must run as it, or the request fails as if the daemon were not running.
    void setDaemonUserId(qint64 userId) { m_daemonUserId = userId; }
    // From the uninstall request on; a task still polled after it fails as a daemon time-out.
    void setTaskDeadline(int milliseconds) { m_taskDeadlineMs = milliseconds; }

public Q_SLOTS:
    // Sends one status request for the current task.
    void checkTaskStatus();

Q_SIGNALS:
    // The task was first seen running.
    void installerStarted();
    // The task ended; error is empty on success.
    void installerFinished(bool result, const QString &error);
    // The user cancelled the task (for example at the administrator prompt).
    void installationCancelled();

private:
    void onUninstallReply(QNetworkReply *reply);
    void onStatusReply(QNetworkReply *reply);
    void pollLater();
    QUrl daemonUrl(const QString &pathAndQuery) const;
    // True when every listener on the daemon's port runs as m_daemonUserId; otherwise logs
    // why request ("uninstall" or "check_status") is not sent.
    [[nodiscard]] bool daemonIsGenuine(const char *request);
    [[nodiscard]] bool readAnswer(QNetworkReply *reply, const char *request, QByteArray &body);
    void failTask(const QString &status);

    QString m_taskLabel;
    QString m_baseUrl;
    QString m_taskUuid;
    QByteArray m_taskId; // as the daemon sent it
    bool m_startedPending = false;
    qint64 m_daemonUserId;
    int m_taskDeadlineMs = defaultTaskDeadlineMs;
    QElapsedTimer m_taskClock;
    QNetworkAccessManager *m_statusNetworkManager = nullptr;
};
