// The digest document that vouches for a catalogue copy: its size, SHA-256 and signature.
//
// A digest document is a UTF-8 JSON object of at most 64 KiB with the keys "sha256" (64
// lower-case hex digits), "signature" (base64, at most 1,024 characters) and "bytes" (the
// catalogue's size, 1 to 128 MiB). Other keys are ignored.
#pragma once

#include "catalog/signature.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <string_view>

struct CatalogDigest
{
    QString sha256;
    QString signature;
    qint64 bytes = 0;
};

namespace CatalogLimits {
inline constexpr qint64 maxDigestDocumentSize = 65536;
inline constexpr int maxSignatureLength = 1024;
inline constexpr qint64 maxCatalogueSize = 134217728;
} // namespace CatalogLimits

// Reads a digest document into out (which is reset first). On failure error holds a short
// lower-case text; on success it is empty.
[[nodiscard]] bool parseDigest(const QByteArray &document, CatalogDigest &out, QString &error);

// The size check of verifyCatalog on its own, for a caller that knows the size before it reads.
[[nodiscard]] bool checkCatalogSize(qint64 size, const CatalogDigest &digest, QString &error);

// Checks a catalogue against its digest: the size first (so a wrong-sized file is never
// hashed), then the SHA-256, the signature and last that it is a non-empty JSON array. On
// success, a non-null parsed receives that array's document (a caller then need not parse the
// catalogue again).
[[nodiscard]] bool verifyCatalog(const QByteArray &catalogue, const CatalogDigest &digest,
                                 QString &error,
                                 std::string_view publicKeyPem = compiledInCatalogKey,
                                 QJsonDocument *parsed = nullptr);
