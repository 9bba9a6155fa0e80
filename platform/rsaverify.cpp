/*
 * Imports RSA public keys and checks signatures with them through OpenSSL's EVP interface. Import
 * and verification both empty the thread's error queue before they call OpenSSL, so the error they
 * report comes from their own call. An import failure leaves a null key, and verification with
 * such a key fails without an error.
 */
#include "platform/rsaverify.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>

namespace platform {

struct RsaPublicKey::Key
{
    EVP_PKEY *pkey = nullptr;
};

// Releases the OpenSSL key before the wrapper that holds its pointer.
void RsaPublicKey::KeyDeleter::operator()(Key *key) const
{
    if (key)
        EVP_PKEY_free(key->pkey);
    delete key;
}

namespace {

// The reason of the oldest error OpenSSL queued on this thread; the queue is emptied so a
// later call never reports a stale failure.
std::optional<SecurityError> takeOpenSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return std::nullopt;
    // OpenSSL may know no text for a code; a null pointer must not reach std::string.
    const char *reason = ERR_reason_error_string(code);
    return SecurityError{reason ? reason : ""};
}

struct DigestContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

RsaPublicKey::RsaPublicKey() = default;
// Moving empties the source, which is then a null key.
RsaPublicKey::RsaPublicKey(RsaPublicKey &&other) noexcept = default;
RsaPublicKey &RsaPublicKey::operator=(RsaPublicKey &&other) noexcept = default;
RsaPublicKey::~RsaPublicKey() = default;

RsaPublicKey RsaPublicKey::fromPkcs1Der(const unsigned char *der, std::size_t size,
                                        std::optional<SecurityError> &error)
{
    error.reset();
    ERR_clear_error();
    RsaPublicKey key;
    // The upper bound keeps the cast to long below from overflowing. Input refused here sets no
    // error.
    if (!der || size == 0 || size > std::size_t(LONG_MAX))
        return key;
    // d2i_PublicKey advances the pointer it is given, so it gets a copy.
    const unsigned char *cursor = der;
    EVP_PKEY *pkey = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cursor, long(size));
    if (!pkey) {
        error = takeOpenSslError();
        return key;
    }
    key.m_key.reset(new Key{pkey});
    return key;
}

bool RsaPublicKey::verifyPkcs1v15Sha256(const unsigned char *data, std::size_t size,
                                        const unsigned char *signature, std::size_t signatureSize,
                                        std::optional<SecurityError> &error) const
{
    error.reset();
    ERR_clear_error();
    if (!m_key)
        return false;
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    // Set by EVP_DigestVerifyInit and owned by the digest context, so it is not freed separately.
    // The padding can be chosen only after that call.
    EVP_PKEY_CTX *keyContext = nullptr;
    if (!context ||
        EVP_DigestVerifyInit(context.get(), &keyContext, EVP_sha256(), nullptr, m_key->pkey) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) != 1) {
        error = takeOpenSslError();
        return false;
    }
    const int result = EVP_DigestVerify(context.get(), signature, signatureSize, data, size);
    // Only 1 means a valid signature. A mismatch gives 0 and other failures may be negative, so a
    // plain nonzero test would accept an error as success.
    if (result != 1) {
        error = takeOpenSslError();
        return false;
    }
    return true;
}

} // namespace platform
