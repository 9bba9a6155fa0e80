// The macOS release preset configured here with the macOS Release check switched on: each
// setting still at its demo value (or missing) stops the configure with a message that names
// it, and a configure with every setting filled in gets past the check.
#include "testmain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Configure
{
    int exitCode = -1;
    QString output;
};

// Runs "cmake --preset macos-release" into build with the settings as the preset reads them
// (from the environment) and any extra -D arguments.
Configure configureRelease(const QString &build, const QMap<QString, QString> &environment,
                           const QStringList &extra)
{
    QProcess cmake;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"ORLUMO_WEBSITE_HOST", "ORLUMO_SUPPORT_REQUEST_URL", "ORLUMO_SUPPORT_EMAIL",
          "ORLUMO_CATALOG_PUBLIC_KEY_FILE", "ORLUMO_EXTRA_CA_FILE", "ORLUMO_CRASH_REPORT_DSN",
          "ORLUMO_CRASH_CLIENT_DIR", "ORLUMO_MIGRATION_EDITION", "ORLUMO_PACKAGE_SIGNER",
          "ORLUMO_ALLOW_UNSIGNED_PACKAGES"})
        env.remove(name);
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    cmake.setProcessEnvironment(env);
    cmake.setWorkingDirectory(ORLUMO_SOURCE_DIR);
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(ORLUMO_CMAKE_COMMAND, QStringList{"--preset", "macos-release", "-B", build,
                                                  "-DORLUMO_RELEASE_GUARD_EMULATE_APPLE=ON"}
                                          << extra);
    Configure result;
    if (!cmake.waitForFinished(180000))
        return result;
    result.exitCode = cmake.exitCode();
    result.output = QString::fromUtf8(cmake.readAll());
    return result;
}

} // namespace

class ReleaseSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A key of our own, as the maker's would be: any PEM that is not the demo depot's.
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start("openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt",
                                  "rsa_keygen_bits:2048", "-out", m_dir.filePath("private.pem")});
        QVERIFY(openssl.waitForFinished());
        openssl.start("openssl", {"pkey", "-in", m_dir.filePath("private.pem"), "-pubout", "-out",
                                  m_dir.filePath("public.pem")});
        QVERIFY(openssl.waitForFinished());
        QCOMPARE(openssl.exitCode(), 0);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");

        // Paths below "<build>" are filled in with the build folder of the row, whose demo
        // depot keys the configure makes first.
        QTest::newRow("demo web site host")
            << "ORLUMO_WEBSITE_HOST"
            << "127.0.0.1:18443"
            << "ORLUMO_WEBSITE_HOST is the demo depot's loopback address 127.0.0.1:18443";
        QTest::newRow("localhost support form")
            << "ORLUMO_SUPPORT_REQUEST_URL"
            << "https://localhost/support"
            << "ORLUMO_SUPPORT_REQUEST_URL points at the demo depot";
        QTest::newRow("placeholder e-mail") << "ORLUMO_SUPPORT_EMAIL"
                                            << "support@orlumo.invalid"
                                            << "ORLUMO_SUPPORT_EMAIL is the placeholder";
        QTest::newRow("demo catalogue key")
            << "ORLUMO_CATALOG_PUBLIC_KEY_FILE"
            << "<build>/demo-depot/catalog_public.pem"
            << "ORLUMO_CATALOG_PUBLIC_KEY_FILE is the demo depot's key";
        QTest::newRow("missing catalogue key") << "ORLUMO_CATALOG_PUBLIC_KEY_FILE"
                                               << ""
                                               << "ORLUMO_CATALOG_PUBLIC_KEY_FILE names no file";
        QTest::newRow("demo CA") << "ORLUMO_EXTRA_CA_FILE"
                                 << "<build>/demo-depot/ca.pem"
                                 << "ORLUMO_EXTRA_CA_FILE is the demo depot's CA";
        QTest::newRow("no package signer")
            << "ORLUMO_PACKAGE_SIGNER"
            << ""
            << "ORLUMO_PACKAGE_SIGNER is empty: give the Developer ID team";
        QTest::newRow("tool root") << "ORLUMO_TOOL_ROOT"
                                   << "/opt/macos-root"
                                   << "ORLUMO_TOOL_ROOT is /opt/macos-root";
        QTest::newRow("file root") << "ORLUMO_FILE_ROOT"
                                   << "~/.orlumo-demo-machine/root"
                                   << "ORLUMO_FILE_ROOT is ~/.orlumo-demo-machine/root";
    }

    // Good values everywhere but one, which must stop the configure by name.
    void refused()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, message);

        const QString build = m_dir.filePath(QTest::currentDataTag());
        value.replace("<build>", build);
        QMap<QString, QString> environment = releaseValues();
        QStringList extra;
        if (variable == "ORLUMO_TOOL_ROOT" || variable == "ORLUMO_FILE_ROOT")
            extra << "-D" + variable + "=" + value; // the preset fixes them empty
        else
            environment.insert(variable, value);

        const Configure result = configureRelease(build, environment, extra);
        QVERIFY2(result.exitCode != 0, qPrintable(result.output));
        QVERIFY2(result.output.contains("A macOS Release build must not ship the demo settings"),
                 qPrintable(result.output));
        QVERIFY2(result.output.simplified().contains(message), qPrintable(result.output));
        // Only the one wrong setting is named.
        const QString problems = result.output.mid(result.output.indexOf("Still to set:"));
        QCOMPARE(problems.count(" ORLUMO_"), 1);
    }

    // The preset with nothing filled in lists every setting a release needs at once.
    void nothingFilledIn()
    {
        const Configure result = configureRelease(m_dir.filePath("empty"), {}, {});
        QVERIFY2(result.exitCode != 0, qPrintable(result.output));
        for (const char *variable :
             {"ORLUMO_WEBSITE_HOST is empty", "ORLUMO_SUPPORT_REQUEST_URL is empty",
              "ORLUMO_SUPPORT_EMAIL is the placeholder", "ORLUMO_CATALOG_PUBLIC_KEY_FILE names",
              "ORLUMO_PACKAGE_SIGNER is empty"})
            QVERIFY2(result.output.contains(variable), qPrintable(result.output));
    }

    // A signer named, or unsigned packages allowed in so many words.
    void releaseValuesPass_data()
    {
        QTest::addColumn<QString>("signer");
        QTest::addColumn<QString>("allowUnsigned");
        QTest::newRow("signer named") << "A1B2C3D4E5"
                                      << "";
        QTest::newRow("unsigned allowed") << ""
                                          << "ON";
    }

    void releaseValuesPass()
    {
        QFETCH(QString, signer);
        QFETCH(QString, allowUnsigned);
        QMap<QString, QString> environment = releaseValues();
        environment.insert("ORLUMO_PACKAGE_SIGNER", signer);
        environment.insert("ORLUMO_ALLOW_UNSIGNED_PACKAGES", allowUnsigned);
        const Configure result = configureRelease(
            m_dir.filePath(QStringLiteral("release-") + QTest::currentDataTag()), environment, {});
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        QVERIFY(!result.output.contains("must not ship"));
    }

private:
    QMap<QString, QString> releaseValues() const
    {
        return {{"ORLUMO_WEBSITE_HOST", "www.orlumo.example"},
                {"ORLUMO_SUPPORT_REQUEST_URL", "https://www.orlumo.example/support/request"},
                {"ORLUMO_SUPPORT_EMAIL", "support@orlumo.example"},
                {"ORLUMO_CATALOG_PUBLIC_KEY_FILE", m_dir.filePath("public.pem")},
                {"ORLUMO_PACKAGE_SIGNER", "A1B2C3D4E5"}};
    }

    QTemporaryDir m_dir;
};

ORLUMO_TEST_CLASS(ReleaseSettingsTest)
#include "tst_releasesettings.moc"
