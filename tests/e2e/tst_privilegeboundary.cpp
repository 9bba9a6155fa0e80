#include "e2efixture.h"
#include "testmain.h"
#include "zipfixture.h"

#include <cstdio>
#include <optional>

// Whole runs in which another program of the user's own works against the installation:
// it renames its own archive over the package while it downloads, or sets variables that make
// the tools the administrator command runs start its code. Root installs only the verified
// bytes, or nothing.
class E2ePrivilegeBoundary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(!x.display().isEmpty()); }

    // The archive is renamed over the partial file after its first 200 KB, with and without
    // a checksum in the catalogue: the download goes on into the file it opened and is
    // verified as it arrived, and root's copy of what is on disk then differs from it.
    void archiveRenamedOverThePartialDownload_data()
    {
        QTest::addColumn<bool>("checksum");
        QTest::newRow("with a checksum") << true;
        QTest::newRow("without a checksum") << false;
    }

    void archiveRenamedOverThePartialDownload()
    {
        QFETCH(bool, checksum);
        E2e::FreshHome home;
        QStringList options{"--rate", "1m", "--package-padding", "4000000"};
        if (!checksum)
            options << "--no-checksum";
        E2e::DemoDepot depot(options);
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        E2e::Launcher launcher(x, {"-silent"});
        const QString partial = home.downloadFolder() + "/Orlumo-Depot-2.1.0.zip";
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(partial).size() > 200000; }, 30000));
        // As long as the package, so that only its digest tells them apart.
        const qint64 size =
            QFileInfo(depot.runDir() + "/site/downloads/Orlumo-Depot-2.1.0.zip").size();
        QVERIFY(size > 0);
        QList<ZipFixture::Entry> evil{ZipFixture::file("Orlumo Depot.pkg", "the attacker's"),
                                      ZipFixture::file("padding", {})};
        evil[1].deflate = false;
        evil[1].data.fill('p', size - ZipFixture::build(evil).size());
        QVERIFY(ZipFixture::write(partial + ".evil", evil));
        QCOMPARE(QFileInfo(partial + ".evil").size(), size);
        QCOMPARE(std::rename(QFile::encodeName(partial + ".evil").constData(),
                             QFile::encodeName(partial).constData()),
                 0);
        QVERIFY(launcher.answerBox(1, "Return", 90000));
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 1);

        const QStringList boxes = E2e::Launcher::log().filter("Message displayed");
        QCOMPARE(boxes, QStringList{"Message displayed, title:  \"Orlumo Depot Launcher\" , text:  "
                                    "\"The installer package changed on disk after it was "
                                    "verified, so nothing was installed.\""});
        QVERIFY(machine.calls("installer").isEmpty());
        QVERIFY(!machine.hasReceipt("com.orlumo.pkg.depot"));
        QCOMPARE(home.downloadedFiles(), QStringList());
    }

    // Variables that would run the user's code in bash (the simulated ditto runs under it),
    // in Perl and through the dynamic loader, set for the launcher: the install succeeds and
    // nothing started inside the administrator command carries the mark.
    void environmentNeverReachesRoot_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::newRow("BASH_ENV") << QStringList{"BASH_ENV=<dir>/attack.sh"};
        QTest::newRow("PERL5OPT and PERL5LIB")
            << QStringList{"PERL5LIB=<dir>", "PERL5OPT=-MOrlumoAttack"};
        QTest::newRow("LD_PRELOAD") << QStringList{"LD_PRELOAD=" ORLUMO_PRELOAD_MARKER_LIBRARY,
                                                   "ORLUMO_PRELOAD_MARKER=<marker>"};
    }

    void environmentNeverReachesRoot()
    {
        QFETCH(QStringList, variables);
        E2e::FreshHome home;
        E2e::DemoDepot depot;
        QVERIFY(depot.isStarted());
        E2e::Machine machine;
        QTemporaryDir attacker;
        const QString marker = attacker.filePath("marker");
        QVERIFY(TestUtil::writeAttackerPayloads(attacker.path(), marker));
        std::optional<E2e::Launcher> started;
        {
            const TestUtil::AttackerEnvironment environment(variables, attacker.path(), marker);
            started.emplace(x, QStringList{"-silent"});
        }
        E2e::Launcher &launcher = *started;
        QVERIFY(launcher.waitForExit());
        QCOMPARE(launcher.exitCode(), 0);
        QCOMPARE(machine.calls("ditto").size(), 1);
        QCOMPARE(machine.calls("installer").size(), 1);
        QVERIFY(machine.receipt("com.orlumo.pkg.depot").contains("\"version\": \"2.1.0\""));
        const QStringList inside = TestUtil::marksInsideTheAdministratorCommand(marker);
        QVERIFY2(inside.isEmpty(), qPrintable(inside.join('\n')));
        QVERIFY(machine.waitForDepotApp());
    }

private:
    E2e::XServer x;
};

ORLUMO_TEST_CLASS_WITH_LOCK(E2ePrivilegeBoundary, "demo-depot")
#include "tst_privilegeboundary.moc"
