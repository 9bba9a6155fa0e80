#include "net/tlstrust.h"

#include <orlumo/buildconfig.h>

#include <QDebug>
#include <QFile>
#include <QSslCertificate>

namespace TlsTrust {

namespace {

QSslConfiguration makeConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Setting the list switches off the on-demand loading of the system's roots, so they are
    // put into it explicitly.
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    const QString extraFile = QString::fromUtf8(BuildConfig::extraCaFile);
    if (!extraFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(
            extraFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (extra.isEmpty())
            qDebug() << "No certificate could be read from" << extraFile;
        authorities += extra;
    }
    configuration.setCaCertificates(authorities);
    return configuration;
}

} // namespace

QSslConfiguration launcherSslConfiguration()
{
    static const QSslConfiguration configuration = makeConfiguration();
    return configuration;
}

} // namespace TlsTrust
