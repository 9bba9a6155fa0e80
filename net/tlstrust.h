// What the launcher trusts for HTTPS: the system's root certificates plus the PEM bundle of the
// build setting extraCaFile. Every request of the launcher uses this configuration; TLS errors
// are never ignored.
#pragma once

#include <QSslConfiguration>
#include <QString>

namespace TlsTrust {

// The TLS configuration of every launcher request (computed once per process, on the first
// call; a second thread calling meanwhile waits for the first). The start-up warm-up computes
// it on a thread of its own while the window is built.
QSslConfiguration launcherSslConfiguration();

// The configuration that trusts the system's roots and the certificates of extraFile. Without
// an extra file it is Qt's default configuration as it is, which reads only the system roots a
// handshake needs. With one it lists every system root beside the file's certificates: adding
// any CA switches Qt's on-demand loading of the roots off (Qt 6.4), so all of them are parsed
// up front. A file without a readable certificate is logged and adds nothing.
QSslConfiguration configurationWith(const QString &extraFile);

} // namespace TlsTrust
