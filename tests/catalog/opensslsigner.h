// A catalogue signer for tests: a fresh RSA key pair made by the openssl tool, and signatures
// made by it too, so the launcher's verifier is checked against an independent implementation.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "testutil.h"

class OpenSslSigner
{
public:
    // Makes the key pair; isValid() tells whether openssl did.
    explicit OpenSslSigner(int bits = 2048)
    {
        m_valid = m_dir.isValid() &&
                  run({"genpkey", "-algorithm", "RSA", "-pkeyopt",
                       QStringLiteral("rsa_keygen_bits:%1").arg(bits), "-out", privateKeyPath()}) &&
                  run({"pkey", "-in", privateKeyPath(), "-pubout", "-out", publicKeyPath()});
        if (m_valid)
            m_publicKeyPem = TestUtil::readFile(publicKeyPath());
    }

    bool isValid() const { return m_valid; }
    QString privateKeyPath() const { return m_dir.filePath("private.pem"); }
    QString publicKeyPath() const { return m_dir.filePath("public.pem"); }
    // The SubjectPublicKeyInfo in PEM form, as the build setting holds the maker's key.
    QByteArray publicKeyPem() const { return m_publicKeyPem; }
    std::string publicKeyPemString() const { return m_publicKeyPem.toStdString(); }

    // The bare PKCS#1 RSAPublicKey in DER form.
    QByteArray rsaPublicKeyDer() const
    {
        QByteArray der;
        run({"rsa", "-pubin", "-in", publicKeyPath(), "-RSAPublicKey_out", "-outform", "DER"}, {},
            &der);
        return der;
    }

    // RSA PKCS#1 v1.5 over the SHA-256 of data, raw bytes.
    QByteArray signRaw(const QByteArray &data) const
    {
        QByteArray signature;
        run({"dgst", "-sha256", "-sign", privateKeyPath()}, data, &signature);
        return signature;
    }

    // The same in base64 on one line, as a digest document carries it.
    QByteArray sign(const QByteArray &data) const { return base64(signRaw(data), true); }

    // openssl's base64 of bytes: one line, or wrapped at 64 characters as the tool does.
    static QByteArray base64(const QByteArray &bytes, bool oneLine)
    {
        QByteArray text;
        QStringList arguments{"base64"};
        if (oneLine)
            arguments << "-A";
        run(arguments, bytes, &text);
        return text.trimmed();
    }

    // A digest document for data: its size, SHA-256 and signature.
    QByteArray digestFor(const QByteArray &data) const
    {
        QByteArray sha;
        run({"dgst", "-sha256", "-r"}, data, &sha);
        return "{\"sha256\": \"" + sha.left(64) + "\", \"signature\": \"" + sign(data) +
               "\", \"bytes\": " + QByteArray::number(data.size()) + "}";
    }

    static bool run(const QStringList &arguments, const QByteArray &input = {},
                    QByteArray *output = nullptr)
    {
        QProcess openssl;
        openssl.start("openssl", arguments);
        if (!openssl.waitForStarted())
            return false;
        openssl.write(input);
        openssl.closeWriteChannel();
        if (!openssl.waitForFinished(60000))
            return false;
        if (output)
            *output = openssl.readAllStandardOutput();
        return openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    QByteArray m_publicKeyPem;
};
