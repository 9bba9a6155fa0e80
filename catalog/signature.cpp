/*
 * Checks a base64 RSA signature in two layers. The Qt-facing verifySignature turns away empty or
 * oversized input, then hands raw bytes to verifyRsaSignature, which decodes the signature,
 * extracts and imports the key and verifies, stopping at the first failure. The failing step is
 * told only in the log; the caller of verifySignature gets one general text.
 */
#include "catalog/signature.h"

#include "catalog/subjectpublickeyinfo.h"
#include "platform/base64.h"
#include "support/installlog.h"

#include <QStringDecoder>

#include <vector>

namespace {

bool isValidUtf8(const std::string &text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts lazily, when its result becomes a QString, so hasError() is meaningful
    // only after this line. Stateless makes a sequence cut off at the end an error.
    const QString decoded = decoder(QByteArrayView(text.data(), qsizetype(text.size())));
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

} // namespace

bool verifySignature(const QByteArray &document, const QString &signatureBase64, QString &error,
                     std::string_view publicKeyPem)
{
    error.clear();
    if (document.isEmpty()) {
        error = QStringLiteral("document is empty");
        return false;
    }
    if (signatureBase64.isEmpty()) {
        error = QStringLiteral("signature is empty");
        return false;
    }
    // The length is narrowed to 32 bits below: 4294967295 bytes still pass, while 4294967296 would
    // wrap to 0 and be taken for empty data.
    if (quint64(document.size()) > quint64(UINT32_MAX)) {
        error = QStringLiteral("document is %1 bytes, too large to verify").arg(document.size());
        return false;
    }
    if (!verifyRsaSignature(reinterpret_cast<const unsigned char *>(document.constData()),
                            std::uint32_t(document.size()), signatureBase64.toStdString(),
                            publicKeyPem)) {
        error = QStringLiteral("signature does not verify");
        return false;
    }
    return true;
}

bool verifyRsaSignature(const unsigned char *data, std::uint32_t length,
                        const std::string &signatureBase64, std::string_view publicKeyPem)
{
    if (!data || length == 0 || signatureBase64.empty()) {
        LogLine() << "Data or signature is empty";
        return false;
    }
    if (!isValidUtf8(signatureBase64)) {
        LogLine() << "Signature is not valid UTF-8";
        return false;
    }
    std::vector<unsigned char> signature;
    // Text that decodes to no bytes is refused too, so the key check below gets at least one
    // signature byte.
    if (!platform::decodeBase64Strict(signatureBase64, signature) || signature.empty()) {
        LogLine() << "Failed to decode signature, " << signatureBase64;
        return false;
    }
    std::vector<unsigned char> rsaPublicKey;
    if (!rsaPublicKeyFromPem(publicKeyPem, rsaPublicKey)) {
        LogLine() << "Failed to read the compiled-in public key";
        return false;
    }
    std::optional<platform::SecurityError> securityError;
    const platform::RsaPublicKey key = platform::RsaPublicKey::fromPkcs1Der(
        rsaPublicKey.data(), rsaPublicKey.size(), securityError);
    if (key.isNull()) {
        LogLine() << "Failed to import a public key, " << describeSecurityError(securityError);
        return false;
    }
    if (!key.verifyPkcs1v15Sha256(data, length, signature.data(), signature.size(),
                                  securityError)) {
        LogLine() << "Signature is invalid, " << describeSecurityError(securityError);
        return false;
    }
    return true;
}

std::string describeSecurityError(const std::optional<platform::SecurityError> &error)
{
    // An error may be present yet carry no text; both cases get the fallback.
    if (!error || error->description.empty())
        return "no error detail";
    return error->description;
}
