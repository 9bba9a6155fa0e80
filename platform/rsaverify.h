// RSA public keys and PKCS#1 v1.5 SHA-256 signature checks of the system's security service.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// What the security service reports about a failure; the description may be empty.
struct SecurityError
{
    std::string description;
};

// An imported RSA public key. Move-only; a default-constructed key is null.
class RsaPublicKey
{
public:
    RsaPublicKey();
    RsaPublicKey(RsaPublicKey &&other) noexcept;
    RsaPublicKey &operator=(RsaPublicKey &&other) noexcept;
    ~RsaPublicKey();

    // Imports a PKCS#1 RSAPublicKey in DER form. A failure gives a null key and, when the
    // service explains it, an error.
    [[nodiscard]] static RsaPublicKey fromPkcs1Der(const unsigned char *der, std::size_t size,
                                                   std::optional<SecurityError> &error);

    bool isNull() const { return !m_key; }

    // True when signature is an RSA PKCS#1 v1.5 signature over the SHA-256 of data. A false
    // result may come with an error.
    [[nodiscard]] bool verifyPkcs1v15Sha256(const unsigned char *data, std::size_t size,
                                            const unsigned char *signature,
                                            std::size_t signatureSize,
                                            std::optional<SecurityError> &error) const;

private:
    struct Key;
    struct KeyDeleter
    {
        void operator()(Key *key) const;
    };
    std::unique_ptr<Key, KeyDeleter> m_key;
};

} // namespace platform
