// Unpacking downloaded files that are zip archives or installers themselves.
#include "install/zipdmgunpacker.h"

#include "support/installlog.h"
#include "testmain.h"
#include "testutil.h"
#include "zipfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using ZipFixture::Entry;

// Runs ZipDMGUnpacker on small archives written for each case and compares what it reports with
// the expected installer item, path and error text. The tests go through one helper, which sends a
// request and turns the single answering signal into a plain struct. The table-driven tests take
// their rows from the matching _data functions. The tests share one folder on disk, which is
// emptied before each test function and each row, so listing it afterwards shows what the unpacker
// itself has written.
class ZipUnpackingTest : public QObject
{
    Q_OBJECT

private:
    // Set once in initTestCase. It holds the archives and is also passed as the target path, so
    // anything extracted would show up beside the archive.
    QString folder;

    // The fields follow the order of the signal's arguments, and unpack() fills them by position.
    // Reordering them means changing both return statements there.
    struct Outcome
    {
        bool res = false;
        QString error;
        QString installerPath;
        VerifiedPackage package;
    };

    // The digest and size handed in with the request, which a package reported comes back with.
    static constexpr char requestSha256[] =
        "bd0868c3f61897dcbe72f8d34ef256e3e77d7a067dc2926d22e346547f5eb1f5";
    // Deliberately unrelated to the tiny files the tests write: a four-byte package still comes
    // back with this size, which shows that the value is handed on and not measured again.
    static constexpr qint64 requestSize = 501074;

    // Sends one request and returns its answer. No event loop is run, so this relies on the signal
    // being emitted before on_unpackFiles returns.
    static Outcome unpack(ZipDMGUnpacker &unpacker, const QString &archive,
                          const QString &targetPath)
    {
        // The spy has to exist before the request, or the signal would be missed. A new one for
        // each call also starts the count at zero when a test reuses its unpacker.
        QSignalSpy finished(&unpacker, &ZipDMGUnpacker::unpackingFinished);
        VerifiedPackage download;
        download.file = archive;
        download.sha256 = requestSha256;
        download.size = requestSize;
        unpacker.on_unpackFiles(download, targetPath);
        // No signal and a repeated signal both count as failure. The text goes into the error
        // field, so even a test that expects res to be false fails on its error comparison.
        if (finished.size() != 1)
            return {false, "no single unpackingFinished", {}, {}};
        const QList<QVariant> arguments = finished.takeFirst();
        return {arguments[0].toBool(), arguments[1].toString(), arguments[2].toString(),
                arguments[3].value<VerifiedPackage>()};
    }

private Q_SLOTS:
    // Runs once before all tests. The log is set up here because zipArchives looks for the
    // unpacker's messages in it.
    void initTestCase()
    {
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        // writableLocation only names a path, which may not exist yet; init() creates it.
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/Depot";
    }

    // Qt Test calls this before each data row too, not just once per test function, so no row sees
    // an archive left by the one before.
    void init()
    {
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
    }

    // The installer column is the item's path inside the archive, and isFolder tells a bundle from
    // a single file.
    void zipArchives_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QString>("installer");
        QTest::addColumn<bool>("isFolder");
        QTest::newRow("app folder entry")
            << QList<Entry>{ZipFixture::folder("Depot.app/"),
                            ZipFixture::file("Depot.app/Contents/Info.plist", "<plist/>")}
            << "Depot.app" << true;
        // There is no entry for Depot.pkg itself, so the item has to be found from the parent part
        // of "Depot.pkg/Contents/PackageInfo" and still be reported as a folder.
        QTest::newRow("package folder named only by the entries in it")
            << QList<Entry>{ZipFixture::file("Depot.pkg/Contents/PackageInfo", "id")} << "Depot.pkg"
            << true;
        // The order of entries decides, not the alphabet or the kind of item: B.plugin comes
        // before A.pkg in the archive, and readme.txt matches nothing.
        QTest::newRow("first match wins")
            << QList<Entry>{ZipFixture::file("readme.txt", "r"), ZipFixture::folder("B.plugin/"),
                            ZipFixture::file("A.pkg", "p")}
            << "B.plugin" << true;
        QTest::newRow("aex file") << QList<Entry>{ZipFixture::file("Effect.aex", "a")}
                                  << "Effect.aex" << false;
        // Where a link leads is in its data, which is not read: no link is taken for the item.
        QTest::newRow("dangling link passed over")
            << QList<Entry>{ZipFixture::link("Gone.pkg", "nowhere"),
                            ZipFixture::file("Depot.pkg", "p")}
            << "Depot.pkg" << false;
        QTest::newRow("link to the package passed over")
            << QList<Entry>{ZipFixture::link("Linked.pkg", "Depot.pkg"),
                            ZipFixture::file("Depot.pkg", "p")}
            << "Depot.pkg" << false;
        // "a/../../Evil.pkg" goes down one folder and up two, so it ends outside just as
        // "../Evil.pkg" does. "./Depot.pkg" stays inside and is reported without its "./".
        QTest::newRow("names leaving the archive's folder passed over, \".\" dropped")
            << QList<Entry>{ZipFixture::file("../Evil.pkg", "e"),
                            ZipFixture::file("a/../../Evil.pkg", "e"),
                            ZipFixture::file("./Depot.pkg", "p")}
            << "Depot.pkg" << false;
        // Root's extraction of its own copy checks the data; here it is not even read.
        Entry damaged = ZipFixture::file("Depot.pkg", "broken");
        damaged.badCrc = true;
        QTest::newRow("damaged data not read") << QList<Entry>{damaged} << "Depot.pkg" << false;
    }

    void zipArchives()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(QString, installer);
        QFETCH(bool, isFolder);
        const QString archive = folder + "/Orlumo Depot.zip";
        QVERIFY(ZipFixture::write(archive, entries));
        ZipDMGUnpacker unpacker;
        const Outcome outcome = unpack(unpacker, archive, folder);
        // Compared before res, so that a failing row prints the unpacker's message and not merely
        // that res was false.
        QCOMPARE(outcome.error, QString());
        QVERIFY(outcome.res);
        // This path is only composed, from the target and the archive's name without ".zip". The
        // listing below shows that no such folder is created.
        const QString destination = folder + "/Orlumo Depot";
        QCOMPARE(outcome.installerPath, destination + "/" + installer);
        QCOMPARE(outcome.package.itemInArchive, installer);
        QCOMPARE(outcome.package.itemIsFolder, isFolder);
        QCOMPARE(outcome.package.sha256, QByteArray(requestSha256));
        QCOMPARE(outcome.package.size, requestSize);
        // Only the directory is read: nothing is extracted, and the archive is kept for the
        // administrator command, which extracts its own copy of it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"Orlumo Depot.zip"}));

        // contains() on a list compares whole messages, so the doubled spaces around "to" are part
        // of what is expected.
        const QStringList log = TestUtil::logMessages();
        QVERIFY(log.contains(QString("Need to unpack \"%1\"  to  \"%2\"").arg(archive, folder)));
        QVERIFY(log.contains(QString("Unzipping \"%1\"").arg(archive)));
    }

    // The archive's name is free ("X.pkg.zip" is what Finder's Compress makes of "X.pkg"): the
    // folder named after it is never the item, and Finder's AppleDouble files named like the
    // item are passed over wherever they come in the archive. The item's path inside the
    // archive is handed on for the administrator command's own extraction.
    void installerItemChosen_data()
    {
        // An empty item column marks a row in which the unpacker must find no installer and fail.
        QTest::addColumn<QString>("archiveName");
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QString>("item");
        const Entry package = ZipFixture::file("Orlumo Depot.pkg", "xar!");
        const Entry appleDouble = ZipFixture::file("__MACOSX/._Orlumo Depot.pkg", "ad");
        QTest::newRow("X.zip, item at the top")
            << "Orlumo-Depot-2.1.0.zip" << QList<Entry>{package} << "Orlumo Depot.pkg";
        // Without ".zip" the name is "Orlumo-Depot-2.1.0.pkg", which itself ends like a package.
        // Searching the full destination path would match that folder and not the file in it.
        QTest::newRow("X.pkg.zip, item at the top")
            << "Orlumo-Depot-2.1.0.pkg.zip" << QList<Entry>{package} << "Orlumo Depot.pkg";
        QTest::newRow("X.app.zip, app bundle at the top")
            << "Orlumo Depot.app.zip"
            << QList<Entry>{ZipFixture::folder("Orlumo Depot.app/"),
                            ZipFixture::file("Orlumo Depot.app/Contents/Info.plist", "<plist/>")}
            << "Orlumo Depot.app";
        // The archive's own extension is matched in any case, while the item's path keeps the
        // spelling of its entry.
        QTest::newRow("X.PKG.ZIP, item in one folder")
            << "ORLUMO-DEPOT-2.1.0.PKG.ZIP"
            << QList<Entry>{ZipFixture::folder("Orlumo-Depot-2.1.0/"),
                            ZipFixture::file("Orlumo-Depot-2.1.0/Orlumo Depot.pkg", "xar!")}
            << "Orlumo-Depot-2.1.0/Orlumo Depot.pkg";
        QTest::newRow("X.pkg.zip, item in a folder without its own entry")
            << "Orlumo-Depot-2.1.0.pkg.zip"
            << QList<Entry>{ZipFixture::file("Release/Orlumo Depot.pkg", "xar!")}
            << "Release/Orlumo Depot.pkg";
        QTest::newRow("X.pkg.zip, item beside other files")
            << "Orlumo-Depot-2.1.0.pkg.zip"
            << QList<Entry>{ZipFixture::file("ReadMe.txt", "r"),
                            ZipFixture::file("background.png", "png"), package,
                            ZipFixture::file("Orlumo Depot.pkg.sha256", "00")}
            << "Orlumo Depot.pkg";
        // "__MACOSX/._Orlumo Depot.pkg" ends in ".pkg" and comes first, so taking the first match
        // by extension alone would pick it.
        QTest::newRow("X.pkg.zip, Finder's AppleDouble entries first")
            << "Orlumo-Depot-2.1.0.pkg.zip"
            << QList<Entry>{ZipFixture::folder("__MACOSX/"), appleDouble, package}
            << "Orlumo Depot.pkg";
        QTest::newRow("X.zip, Finder's folder with AppleDouble entries after")
            << "Orlumo-Depot-2.1.0.zip"
            << QList<Entry>{ZipFixture::folder("Orlumo-Depot-2.1.0/"),
                            ZipFixture::file("Orlumo-Depot-2.1.0/Orlumo Depot.pkg", "xar!"),
                            ZipFixture::folder("__MACOSX/"),
                            ZipFixture::folder("__MACOSX/Orlumo-Depot-2.1.0/"),
                            ZipFixture::file("__MACOSX/Orlumo-Depot-2.1.0/._Orlumo Depot.pkg",
                                             "ad")}
            << "Orlumo-Depot-2.1.0/Orlumo Depot.pkg";
        // Here no __MACOSX folder gives the file away; only the "._" at the start of its name
        // does.
        QTest::newRow("X.pkg.zip, AppleDouble file beside the item")
            << "Orlumo-Depot-2.1.0.pkg.zip"
            << QList<Entry>{ZipFixture::file("._Orlumo Depot.pkg", "ad"), package}
            << "Orlumo Depot.pkg";
        // Not an item: the folder named after the archive, a capitalised extension, AppleDouble.
        QTest::newRow("X.pkg.zip holding X.PKG")
            << "Orlumo-Depot-2.1.0.pkg.zip"
            << QList<Entry>{ZipFixture::file("Orlumo Depot.PKG", "xar!")} << QString();
        QTest::newRow("X.pkg.zip holding AppleDouble files only")
            << "Orlumo-Depot-2.1.0.pkg.zip"
            << QList<Entry>{ZipFixture::file("ReadMe.txt", "r"), appleDouble,
                            ZipFixture::file("._Orlumo Depot.pkg", "ad")}
            << QString();
    }

    void installerItemChosen()
    {
        QFETCH(QString, archiveName);
        QFETCH(QList<Entry>, entries);
        QFETCH(QString, item);
        const QString archive = folder + "/" + archiveName;
        QVERIFY(ZipFixture::write(archive, entries));
        ZipDMGUnpacker unpacker;
        const Outcome outcome = unpack(unpacker, archive, folder);
        if (item.isEmpty()) {
            QVERIFY(!outcome.res);
            QCOMPARE(outcome.error, QString("Failed to download the installer package.<br><br>"
                                            "Unrecognized contents."));
            // Ends this row only; Qt Test goes on with the next one.
            return;
        }
        QCOMPARE(outcome.error, QString());
        QVERIFY(outcome.res);
        // completeBaseName drops only the last suffix: "Orlumo-Depot-2.1.0.pkg.zip" gives
        // "Orlumo-Depot-2.1.0.pkg". baseName would cut at the first dot and give "Orlumo-Depot-2".
        const QString top = folder + "/" + QFileInfo(archiveName).completeBaseName();
        QCOMPARE(outcome.installerPath, top + "/" + item);
        QCOMPARE(outcome.package.itemInArchive, item);
        // The package still names the archive as its file; the item is found through
        // itemInArchive.
        QCOMPARE(outcome.package.file, archive);
    }

    // The column holds raw bytes and not entries, because the "not a zip" row cannot be written as
    // a list of entries.
    void zipFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::newRow("capital PKG")
            << ZipFixture::build({ZipFixture::file("Depot.PKG", "p")})
            << "Failed to download the installer package.<br><br>Unrecognized contents.";
        QTest::newRow("folders only")
            << ZipFixture::build({ZipFixture::folder("Docs/"), ZipFixture::folder("Docs/en/")})
            << "Failed to download the installer package.<br><br>Unrecognized contents.";
        QTest::newRow("not a zip") << QByteArray("<html>not found</html>")
                                   << "Failed to open the installer package.<br><br>Error code 1.";
        // Four entries against a cap of three. The first is a valid item, so this row shows that
        // the count refuses the archive even when an installer is in it.
        QTest::newRow("refused: more entries than the cap")
            << ZipFixture::build({ZipFixture::file("Depot.pkg", "p"), ZipFixture::file("a", "a"),
                                  ZipFixture::file("b", "b"), ZipFixture::file("c", "c")})
            << "Failed to unpack the installer package.<br><br>The archive has more than 3 "
               "entries.";
    }

    // A failed zip step keeps the archive for the installer to delete, reports no files and
    // writes nothing, no extraction folder either.
    void zipFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QString archive = folder + "/Orlumo Depot.zip";
        QVERIFY(TestUtil::writeFile(archive, content));
        // The first limit is the cap on entries. The other zip rows hold one or two entries, so
        // they stay below it and fail for their own reasons.
        ZipDMGUnpacker unpacker(Unzipper::Limits{3, 0});
        const Outcome outcome = unpack(unpacker, archive, folder);
        QVERIFY(!outcome.res);
        QCOMPARE(outcome.error, error);
        // A failure must leave path and package empty, so that the digest of the request cannot be
        // taken for that of a usable package.
        QCOMPARE(outcome.installerPath, QString());
        QCOMPARE(outcome.package.sha256, QByteArray());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"Orlumo Depot.zip"}));
    }

    // Cancelled: the zip step fails and writes nothing; a later request under a new run's
    // token works again.
    void cancelledExtraction()
    {
        const QString archive = folder + "/Orlumo Depot.zip";
        QVERIFY(ZipFixture::write(archive, {ZipFixture::file("Depot.pkg", "p")}));
        ZipDMGUnpacker unpacker;
        const CancelToken run;
        unpacker.setCancelToken(run);
        // Cancelled after it was handed over, so the unpacker's token must share its state with
        // this one. Doing it before the request keeps the result independent of timing.
        run.cancel();
        const Outcome outcome = unpack(unpacker, archive, folder);
        QVERIFY(!outcome.res);
        QCOMPARE(outcome.error, QString("Failed to unpack the installer package.<br><br>The "
                                        "extraction was cancelled."));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"Orlumo Depot.zip"}));
        // The cancelled token would go on failing requests, so it is replaced before the same
        // unpacker is given the same archive again.
        unpacker.setCancelToken(CancelToken());
        QVERIFY(unpack(unpacker, archive, folder).res);
    }

    // Uses an archive made by the Info-ZIP tool, so the reader is not tested only against archives
    // from the fixture's own writer.
    void upperCaseZipExtensionAndInfoZip()
    {
        const QString source = folder + "/source";
        QVERIFY(TestUtil::writeFile(source + "/Orlumo Depot.pkg/PackageInfo", "id=com.orlumo"));
        const QString archive = folder + "/Depot-2.1.0.ZIP";
        QVERIFY(ZipFixture::runInfoZip(source, {"-r", archive, "Orlumo Depot.pkg"}));
        ZipDMGUnpacker unpacker;
        const Outcome outcome = unpack(unpacker, archive, folder);
        QVERIFY(outcome.res);
        QCOMPARE(outcome.installerPath, folder + "/Depot-2.1.0/Orlumo Depot.pkg");
        QVERIFY(outcome.package.itemIsFolder);
        // The source folder also lies in the shared folder, so this test checks for the extraction
        // folder by name and not by a full listing.
        QVERIFY(!QFileInfo::exists(folder + "/Depot-2.1.0"));
    }

    // A plain package is the installer itself; nothing is unpacked.
    void otherFileIsTheInstaller()
    {
        const QString package = folder + "/Orlumo Depot.pkg";
        QVERIFY(TestUtil::writeFile(package, "xar!"));
        ZipDMGUnpacker unpacker;
        const Outcome outcome = unpack(unpacker, package, folder);
        QVERIFY(outcome.res);
        QCOMPARE(outcome.error, QString());
        // For a plain package the installer path and the package's file are the same, whereas for
        // an archive they differ.
        QCOMPARE(outcome.installerPath, package);
        QCOMPARE(outcome.package.file, package);
        QCOMPARE(outcome.package.sha256, QByteArray(requestSha256));
        QCOMPARE(outcome.package.size, requestSize);
        QVERIFY(QFileInfo::exists(package));
    }

    // The installer is looked for in what this archive holds: an earlier archive's package
    // is not taken for it.
    void eachArchiveHasItsOwnItem()
    {
        // One unpacker serves both requests, and a.zip is still in the folder during the second,
        // so neither kept state nor leftover files may affect the answer.
        ZipDMGUnpacker unpacker;
        QVERIFY(ZipFixture::write(folder + "/a.zip", {ZipFixture::file("A.pkg", "a")}));
        QVERIFY(unpack(unpacker, folder + "/a.zip", folder).res);
        QVERIFY(ZipFixture::write(folder + "/b.zip", {ZipFixture::file("B.pkg", "b")}));
        const Outcome second = unpack(unpacker, folder + "/b.zip", folder);
        QCOMPARE(second.installerPath, folder + "/b/B.pkg");
        QCOMPARE(second.package.itemInArchive, QString("B.pkg"));
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in this .cpp file;
// without it the meta-object code would be missing at link time.
ORLUMO_TEST_CLASS(ZipUnpackingTest)
#include "tst_zipdmgunpacker.moc"
