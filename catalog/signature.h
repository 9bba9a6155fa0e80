// RSA signature checks against the catalogue signing key compiled into the launcher.
// Signatures are RSA PKCS#1 v1.5 over the SHA-256 of the document, in base64.
//
// The key is given as the PEM text of an X.509 SubjectPublicKeyInfo; it is read and imported
// again on every call. Callers other than tests leave it at the compiled-in key.
#pragma once

#include "platform/rsaverify.h"

#include <orlumo/buildconfig.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view compiledInCatalogKey = BuildConfig::catalogPublicKey;

// True when signatureBase64 is a valid signature of document. A failure puts a short
// lower-case text into error; a failed check itself is "signature does not verify".
[[nodiscard]] bool verifySignature(const QByteArray &document, const QString &signatureBase64,
                                   QString &error,
                                   std::string_view publicKeyPem = compiledInCatalogKey);

// The check itself, on raw bytes and a UTF-8 signature. Each failure writes one log line.
[[nodiscard]] bool verifyRsaSignature(const unsigned char *data, std::uint32_t length,
                                      const std::string &signatureBase64,
                                      std::string_view publicKeyPem = compiledInCatalogKey);

// The description of a security service error, or "no error detail".
std::string describeSecurityError(const std::optional<platform::SecurityError> &error);
