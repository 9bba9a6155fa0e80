// What the launcher trusts for HTTPS: the system's root certificates plus the PEM bundle of the
// build setting extraCaFile. Every request of the launcher uses this configuration; TLS errors
// are never ignored.
#pragma once

#include <QSslConfiguration>

namespace TlsTrust {

// The TLS configuration of every launcher request (computed once per process).
QSslConfiguration launcherSslConfiguration();

} // namespace TlsTrust
