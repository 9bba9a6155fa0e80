// The macOS bundle's Info.plist of both editions, rendered by CMake from the same template and
// settings as on macOS: plistutil (libplist's converter) must accept it, and what it holds is
// read back from the converted binary form with the launcher's own property-list reader.
#include "testmain.h"

#include "app/legacymigration.h"
#include "app/translations.h"
#include "platform/propertylist.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class InfoPlistTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void edition_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("migration");

        QTest::newRow("standard edition") << "Info.plist"
                                          << "Orlumo Depot Launcher"
                                          << "com.orlumo.DepotLauncher" << false;
        QTest::newRow("migration edition") << "MigrateWren-Info.plist"
                                           << "Orlumo Depot Launcher MigrateWren"
                                           << "com.orlumo.DepotLauncher.MigrateWren" << true;
    }

    void edition()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        QFETCH(bool, migration);

        if (QByteArray(ORLUMO_PLISTUTIL).isEmpty())
            QFAIL("plistutil not found: install Debian's libplist-utils");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString binary = dir.filePath("Info.bplist");
        QProcess plistutil;
        plistutil.setProcessChannelMode(QProcess::MergedChannels);
        plistutil.start(ORLUMO_PLISTUTIL,
                        {"-i", QString(ORLUMO_BUNDLE_CHECK_DIR "/") + file, "-o", binary});
        QVERIFY(plistutil.waitForFinished());
        QVERIFY2(plistutil.exitCode() == 0, plistutil.readAll().constData());

        QFile converted(binary);
        QVERIFY(converted.open(QIODevice::ReadOnly));
        const QByteArray data = converted.readAll();
        QVERIFY(data.startsWith("bplist00"));
        QVariant value;
        QString error;
        QVERIFY2(platform::parsePropertyList(data, value, error), qPrintable(error));
        QCOMPARE(value.typeId(), QMetaType::QVariantMap);
        const QVariantMap info = value.toMap();

        QCOMPARE(info.value("CFBundleIdentifier").toString(), identifier);
        // The menu bar's name, under 16 characters in both editions.
        QCOMPARE(info.value("CFBundleName").toString(), QString("Depot Launcher"));
        QCOMPARE(info.value("CFBundleDisplayName").toString(), name);
        QCOMPARE(info.value("CFBundleExecutable").toString(), name);
        QCOMPARE(info.value("CFBundlePackageType").toString(), QString("APPL"));
        QCOMPARE(info.value("CFBundleShortVersionString").toString(),
                 QString(ORLUMO_PROJECT_VERSION));
        QCOMPARE(info.value("CFBundleVersion").toString(), QString(ORLUMO_PROJECT_VERSION));
        QCOMPARE(info.value("LSMinimumSystemVersion").toString(), QString(ORLUMO_MACOS_MINIMUM));
        QCOMPARE(info.value("CFBundleIconFile").toString(), QString("OrlumoDepotLauncher"));
        // A string "true" would leave the launcher blurred on Retina screens.
        QCOMPARE(info.value("NSHighResolutionCapable").typeId(), QMetaType::Bool);
        QVERIFY(info.value("NSHighResolutionCapable").toBool());

        // macOS offers the launcher in the languages it has a translation for, and English,
        // in the system's per-app language choice; each in Apple's own tag for it.
        QStringList expected{"en"};
        for (QString language : launcherTranslations())
            expected << language.replace("pt_BR", "pt-BR").replace("zh_CN", "zh-Hans");
        QCOMPARE(info.value("CFBundleLocalizations").toStringList(), expected);

        // The bundle is named after its executable; the launcher tells its edition by that name.
        QCOMPARE(isMigrationEditionBundle("/Applications/" + name + ".app"), migration);
    }
};

ORLUMO_TEST_CLASS(InfoPlistTest)
#include "tst_infoplist.moc"
