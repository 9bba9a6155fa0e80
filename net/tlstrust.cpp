#include "net/tlstrust.h"

#include <orlumo/buildconfig.h>

#include <QDebug>
#include <QFile>
#include <QSslCertificate>

namespace TlsTrust {

QSslConfiguration configurationWith(const QString &extraFile)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (extraFile.isEmpty())
        return configuration;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(
        extraFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (extra.isEmpty()) {
        qDebug() << "No certificate could be read from" << extraFile;
        return configuration;
    }
    // Setting the list switches off the on-demand loading of the system's roots, so they are
    // put into it explicitly.
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    return configuration;
}

QSslConfiguration launcherSslConfiguration()
{
    static const QSslConfiguration configuration =
        configurationWith(QString::fromUtf8(BuildConfig::extraCaFile));
    return configuration;
}

} // namespace TlsTrust
