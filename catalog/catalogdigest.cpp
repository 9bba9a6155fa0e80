/*
 * Turns a small JSON digest into checked fields, then uses them to decide whether a catalogue's
 * bytes are accepted. Parsing comes first, because the size, hash and signature checks all take
 * their expected values from the parsed digest. Each check stops at the first failure and leaves
 * its reason in the caller's error string, and results are handed out only after the last check
 * has passed.
 */
#include "catalog/catalogdigest.h"

#include "support/sha256.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

bool parseDigest(const QByteArray &document, CatalogDigest &out, QString &error)
{
    // The fields are filled only at the very end, so a failed parse leaves an empty digest with a
    // byte count of 0.
    out = CatalogDigest();
    error.clear();
    if (document.isEmpty()) {
        error = QStringLiteral("the digest document is empty");
        return false;
    }
    if (document.size() > CatalogLimits::maxDigestDocumentSize) {
        error = QStringLiteral("the digest document is %1 bytes, above the %2 allowed")
                    .arg(document.size())
                    .arg(CatalogLimits::maxDigestDocumentSize);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    if (!json.isObject()) {
        error = QStringLiteral("the digest document is not a JSON object, %1")
                    .arg(parseError.errorString());
        return false;
    }
    const QJsonObject object = json.object();

    // \A and \z match the whole string, where $ would also accept a trailing newline. Upper case
    // is refused because verifyCatalog compares the digits as plain, case-sensitive text.
    static const QRegularExpression sha256Pattern(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    const QString sha256 = object.value(QLatin1String("sha256")).toString();
    if (!sha256Pattern.match(sha256).hasMatch()) {
        error = QStringLiteral("its sha256 is not 64 lowercase hex characters");
        return false;
    }
    const QString signature = object.value(QLatin1String("signature")).toString();
    if (signature.isEmpty()) {
        error = QStringLiteral("it carries no signature");
        return false;
    }
    if (signature.size() > CatalogLimits::maxSignatureLength) {
        error = QStringLiteral("its signature is %1 characters, above the %2 allowed")
                    .arg(signature.size())
                    .arg(CatalogLimits::maxSignatureLength);
        return false;
    }
    // The fraction is dropped, so the count must be at least 1 before it is: 0.5 would be 0.
    const double bytes = object.value(QLatin1String("bytes")).toDouble(-1);
    // A missing or non-numeric count arrives as -1 and fails here; 1.5 passes and is stored as 1.
    if (!(bytes >= 1 && bytes <= double(CatalogLimits::maxCatalogueSize))) {
        error = QStringLiteral("its byte count is %1").arg(bytes);
        return false;
    }
    out.sha256 = sha256;
    out.signature = signature;
    out.bytes = qint64(bytes);
    return true;
}

bool checkCatalogSize(qint64 size, const CatalogDigest &digest, QString &error)
{
    // A match leaves error untouched, so clearing it is up to the caller.
    if (size == digest.bytes)
        return true;
    error = QStringLiteral("downloads.json is %1 bytes but its digest says %2")
                .arg(size)
                .arg(digest.bytes);
    return false;
}

bool verifyCatalog(const QByteArray &catalogue, const CatalogDigest &digest, QString &error,
                   std::string_view publicKeyPem, QJsonDocument *parsed)
{
    error.clear();
    if (!checkCatalogSize(catalogue.size(), digest, error))
        return false;
    const QString sha256 = QString::fromLatin1(Sha256::hexHash(catalogue));
    if (sha256 != digest.sha256) {
        error = QStringLiteral("downloads.json does not match its digest");
        return false;
    }
    QString signatureError;
    // The signature is checked over the catalogue's own bytes, so a matching SHA-256 alone is not
    // enough.
    if (!verifySignature(catalogue, digest.signature, signatureError, publicKeyPem)) {
        error = QStringLiteral("the signature is not valid - %1").arg(signatureError);
        return false;
    }
    // Parsing waits until the bytes have passed the signature check.
    const QJsonDocument json = QJsonDocument::fromJson(catalogue);
    if (!json.isArray() || json.array().isEmpty()) {
        error = QStringLiteral("downloads.json is not a product array");
        return false;
    }
    if (parsed)
        *parsed = json;
    return true;
}
