// SHA-256 through OpenSSL, incrementally or over a whole device.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;
struct evp_md_ctx_st;

class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(const char *data, qint64 size);
    void addData(const QByteArray &data) { addData(data.constData(), data.size()); }
    // The digest as lower-case hexadecimal text; the hash starts over afterwards.
    QByteArray hexResult();

    static QByteArray hexHash(const QByteArray &data);
    // Reads device from its current position to its end. False, with error set, on a read
    // failure.
    [[nodiscard]] static bool hexHashOfDevice(QIODevice &device, QByteArray &hex, QString &error);

private:
    void reset();

    struct ContextDeleter
    {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context;
};
