// What earlier runs left in the download folder: the sweep removes what the launcher made
// (listed names, partial files beside a record in its format, half-written fresh files) and
// nothing else, never through a link; a partial file of the current download stays; images
// attached from the folder are detached, others are not.
#include "install/leftovers.h"

#include "faketools/faketools.h"
#include "install/diskimage.h"
#include "net/resumerecord.h"
#include "support/installlog.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every path below root, folders with a trailing "/", links as "name -> target".
QStringList tree(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString shown = path.mid(root.size() + 1);
        if (info.isSymLink())
            shown += " -> " + info.symLinkTarget().section('/', -1);
        else if (info.isDir())
            shown += "/";
        found << shown;
    }
    found.sort();
    return found;
}

} // namespace

class LeftoversTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initLogFile("Orlumo Depot Installer", "install_log.txt"); }

    // Each row sets up the folder with: "name" a file, "name/" a folder, "name@" a valid resume
    // record for the file name, "name!" a file of junk, "name>" a link to the outside folder;
    // made is the list the launcher wrote down.
    void sweep_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QStringList>("keep");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("partial of a version the catalogue has left")
            << QStringList{"Orlumo-Depot-2.1.0.zip", "Orlumo-Depot-2.1.0.zip.resume@", "notes.txt"}
            << QStringList{} << QStringList{} << QStringList{"notes.txt"};
        QTest::newRow("partial the current download may continue")
            << QStringList{"Orlumo-Depot-2.2.0.zip", "Orlumo-Depot-2.2.0.zip.resume@",
                           "Orlumo-Depot-2.1.0.zip", "Orlumo-Depot-2.1.0.zip.resume@"}
            << QStringList{"Orlumo-Depot-2.2.0.zip"} << QStringList{"Orlumo-Depot-2.2.0.zip"}
            << QStringList{".made", "Orlumo-Depot-2.2.0.zip", "Orlumo-Depot-2.2.0.zip.resume"};
        QTest::newRow("half-unpacked tree with its staging folder, and the finished archive")
            << QStringList{"Orlumo-Depot-2.1.0/",
                           "Orlumo-Depot-2.1.0/Orlumo Depot.pkg",
                           "Orlumo-Depot-2.1.0/.unzip-a1B2c3/",
                           "Orlumo-Depot-2.1.0/.unzip-a1B2c3/0",
                           "Orlumo-Depot-2.1.0.zip",
                           ".lock"}
            << QStringList{"Orlumo-Depot-2.1.0.zip", "Orlumo-Depot-2.1.0"} << QStringList{}
            << QStringList{".lock"};
        QTest::newRow("half-written fresh record and list")
            << QStringList{"Orlumo-Depot-2.1.0.zip.resume.Ab12Cd", ".made.Zz9y8X"} << QStringList{}
            << QStringList{} << QStringList{};
        QTest::newRow("a record not in our format marks nothing")
            << QStringList{"Other.zip", "Other.zip.resume!",
                           "Orlumo-Depot-2.1.0.zip.resume.toolong"}
            << QStringList{} << QStringList{}
            << QStringList{"Orlumo-Depot-2.1.0.zip.resume.toolong", "Other.zip",
                           "Other.zip.resume"};
        QTest::newRow("a listed name that is a link goes as a link")
            << QStringList{"Orlumo-Depot-2.1.0>"} << QStringList{"Orlumo-Depot-2.1.0"}
            << QStringList{} << QStringList{};
        QTest::newRow("a link inside a listed tree goes as a link")
            << QStringList{"Orlumo-Depot-2.1.0/", "Orlumo-Depot-2.1.0/inside>"}
            << QStringList{"Orlumo-Depot-2.1.0"} << QStringList{} << QStringList{};
    }

    void sweep()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, made);
        QFETCH(QStringList, keep);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/Orlumo/Depot";
        const QString outside = dir.path() + "/outside";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(TestUtil::writeFile(outside + "/precious", "the user's"));
        for (const QString &name : std::as_const(made)) {
            QString error;
            QVERIFY2(Leftovers::noteMade(folder, name, error), qPrintable(error));
        }
        for (QString entry : std::as_const(setup)) {
            const QChar kind = entry.back();
            const QString path = folder + "/" + entry.chopped(QString("/@!>").contains(kind));
            if (kind == '/') {
                QVERIFY(QDir().mkpath(path));
            } else if (kind == '@') {
                ResumeRecord record;
                record.url = "https://example.com/" + QFileInfo(path).completeBaseName();
                record.validator = "\"v1\"";
                record.length = 100;
                QString error;
                QVERIFY2(record.write(path, error), qPrintable(error));
            } else if (kind == '!') {
                QVERIFY(TestUtil::writeFile(path, "{not a record"));
            } else if (kind == '>') {
                QVERIFY(QFile::link(outside, path));
            } else {
                QVERIFY(TestUtil::writeFile(path, "bytes"));
            }
        }
        Leftovers::sweep(folder, keep);
        QCOMPARE(tree(folder), left);
        QCOMPARE(tree(outside), QStringList{"precious"});
        QCOMPARE(TestUtil::readFile(outside + "/precious"), QByteArray("the user's"));
    }

    // The list keeps only what is still there: a second sweep after the kept partial went
    // finds nothing more to remove and drops the list.
    void listShrinksToWhatIsLeft()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/Orlumo/Depot";
        QString error;
        QVERIFY(Leftovers::noteMade(folder, "Orlumo-Depot-2.2.0.zip", error));
        QVERIFY(Leftovers::noteMade(folder, "Orlumo-Depot-2.2.0", error));
        QVERIFY(TestUtil::writeFile(folder + "/Orlumo-Depot-2.2.0.zip", "part"));
        Leftovers::sweep(folder, {"Orlumo-Depot-2.2.0.zip"});
        QCOMPARE(TestUtil::readFile(folder + "/.made"), QByteArray("Orlumo-Depot-2.2.0.zip\n"));
        QVERIFY(QFile::remove(folder + "/Orlumo-Depot-2.2.0.zip"));
        Leftovers::sweep(folder);
        QCOMPARE(tree(folder), QStringList());
    }

    // Only an image whose file lies in the folder itself is detached; one attached from
    // elsewhere (root's staging folder), or whose path runs through a link in the folder to
    // elsewhere, is not.
    void detachesOnlyImagesFromTheFolder()
    {
        SystemEnvironment plain;
        if (diskutilImageSupported(plain))
            QSKIP("this process has already chosen diskutil");
        QTemporaryDir dir;
        const QString folder = dir.path() + "/Orlumo/Depot";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(dir.path() + "/elsewhere"));
        QVERIFY(QFile::link(dir.path() + "/elsewhere", folder + "/linked"));
        const auto image = [](const QString &path, const QString &mountPoint) {
            return QString("<dict><key>image-path</key><string>%1</string>"
                           "<key>system-entities</key><array><dict><key>dev-entry</key>"
                           "<string>/dev/disk9</string></dict><dict><key>mount-point</key>"
                           "<string>%2</string></dict></array></dict>")
                .arg(path, mountPoint);
        };
        const QByteArray plist =
            ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
             "<key>images</key><array>" +
             image(folder + "/Orlumo-Depot-2.1.0.dmg", folder + "/Orlumo Depot") +
             image("/tmp/OrlumoInstall.123.AbCdEf/package.dmg", "/tmp/OrlumoInstall.123.AbCdEf/m") +
             image(folder + "/linked/Other.dmg", "/Volumes/Other") + "</array></dict></plist>")
                .toUtf8();
        FakeTools tools;
        QVERIFY(tools.isValid());
        tools.answer("/usr/bin/hdiutil", {"info", "-plist"}, plist);
        tools.answerOtherwise("/usr/bin/hdiutil", FakeTools::Answer());
        Leftovers::detachImagesFrom(folder, tools.environment());
        QCOMPARE(tools.callsOf("/usr/bin/hdiutil"),
                 (QList<QStringList>{{"info", "-plist"}, {"detach", folder + "/Orlumo Depot"}}));
    }
};

ORLUMO_TEST_CLASS(LeftoversTest)
#include "tst_leftovers.moc"
