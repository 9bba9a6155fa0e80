// bench_first_request [wait | tls CA CERT KEY]: the launcher's own entry, with a loopback
// listener standing in for the web site at the build's web site address (websitestandin.h).
// Without an argument the process leaves as soon as the catalogue request's connection arrives:
// process start to the first catalogue request's connection, trust list included. With "tls"
// the stand-in answers the handshake with CERT and KEY (a CA that the launcher is told to trust
// signed CERT) and the process leaves once the request's header has come through the encrypted
// connection: process start to the first catalogue request on the wire. With "wait" it takes
// the connection and never answers, so that the window waits for the catalogue for as long as
// the caller lets it run (the idle figure).
#include "app/launcherentry.h"
#include "websitestandin.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <openssl/ssl.h>

#include <cstdio>
#include <cstring>

namespace {

// A TLS server for one connection: the handshake, then the request's header read to its end.
bool serveHandshakeAndRequest(SSL_CTX *context, int connection)
{
    SSL *ssl = SSL_new(context);
    SSL_set_fd(ssl, connection);
    if (SSL_accept(ssl) != 1) {
        std::fprintf(stderr, "TLS handshake with the launcher failed\n");
        return false;
    }
    char header[16384];
    int size = 0;
    while (size < int(sizeof header) - 1) {
        const int count = SSL_read(ssl, header + size, int(sizeof header) - 1 - size);
        if (count <= 0)
            return false;
        size += count;
        header[size] = '\0';
        if (std::strstr(header, "\r\n\r\n"))
            return std::strncmp(header, "GET ", 4) == 0;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool wait = argc > 1 && std::strcmp(argv[1], "wait") == 0;
    const bool tls = argc == 5 && std::strcmp(argv[1], "tls") == 0;
    StandInConnection onConnection;
    if (tls) {
        SSL_CTX *context = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(context, argv[3]) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, argv[4], SSL_FILETYPE_PEM) != 1) {
            std::fprintf(stderr, "cannot load %s and %s\n", argv[3], argv[4]);
            return 2;
        }
        // Trust as a release has it, the system's roots, with the stand-in's CA in their place:
        // Qt's default configuration, which the launcher takes as it is when its build names no
        // extra CA.
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.setCaCertificates(QSslCertificate::fromPath(QString::fromLocal8Bit(argv[2])));
        QSslConfiguration::setDefaultConfiguration(trust);
        onConnection = [context](int connection) {
            return serveHandshakeAndRequest(context, connection);
        };
    }
    if (!startWebsiteStandIn(wait ? StandInMode::HoldConnection : StandInMode::LeaveOnConnection,
                             onConnection))
        return 2;
    int launcherArgc = 1; // the launcher's own command line, without this program's arguments
    return runLauncher(launcherArgc, argv);
}
