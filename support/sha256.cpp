#include "support/sha256.h"

#include <QIODevice>

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace {
// Large enough that the per-call cost vanishes, small enough to stay in the cache.
constexpr qint64 readBlockSize = 256 * 1024;
} // namespace

void Sha256::ContextDeleter::operator()(evp_md_ctx_st *context) const
{
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context(EVP_MD_CTX_new())
{
    reset();
}

Sha256::~Sha256() = default;

void Sha256::reset()
{
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
}

void Sha256::addData(const char *data, qint64 size)
{
    if (size > 0)
        EVP_DigestUpdate(context.get(), data, size_t(size));
}

QByteArray Sha256::hexResult()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    reset();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

QByteArray Sha256::hexHash(const QByteArray &data)
{
    Sha256 hash;
    hash.addData(data);
    return hash.hexResult();
}

bool Sha256::hexHashOfDevice(QIODevice &device, QByteArray &hex, QString &error)
{
    Sha256 hash;
    // On a 64-byte boundary, where OpenSSL's SHA-256 reads its input fastest; an allocation of
    // this size from the heap starts 16 bytes past one.
    const std::unique_ptr<char, decltype(&std::free)> block(
        static_cast<char *>(std::aligned_alloc(64, readBlockSize)), &std::free);
    if (!block) {
        error = QStringLiteral("out of memory");
        return false;
    }
    for (;;) {
        const qint64 count = device.read(block.get(), readBlockSize);
        if (count < 0) {
            error = device.errorString();
            return false;
        }
        if (count == 0)
            break;
        hash.addData(block.get(), count);
    }
    hex = hash.hexResult();
    return true;
}
