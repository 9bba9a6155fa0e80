// Debian's nginx (/usr/sbin/nginx) on a free loopback port, with its own configuration, logs and
// temporary files in a temporary folder: the real web server users meet, for Range, If-Range
// and ETag semantics and for benchmarks. It serves documentRoot(); the destructor stops it.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

class NginxServer
{
public:
    static constexpr char binary[] = "/usr/sbin/nginx";

    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    static bool isAvailable();

    // The folder served at "/"; put files there before or after start.
    QString documentRoot() const;
    // Directives added inside the server block, such as "location /slow/ { limit_rate 1m; }".
    // Call before start.
    void setExtraServerConfig(const QString &directives) { m_extraConfig = directives; }

    // Starts nginx on a free port (or the given one) and waits until it accepts connections.
    [[nodiscard]] bool start(QString &error, quint16 port = 0);
    // Stops nginx (fast shutdown: open connections are cut) and waits for it.
    void stop();
    bool isRunning() const;
    quint16 port() const { return m_port; }
    QString url(const QString &path) const;

    // The access log: one line per request, "<status> <bytes sent> \"<Range>\" \"<If-Range>\"
    // <request line>" (a header that was not sent shows as "-").
    QStringList accessLog() const;

private:
    [[nodiscard]] bool writeConfig(QString &error);

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    QString m_extraConfig;
    quint16 m_port = 0;
};
