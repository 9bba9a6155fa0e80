// Mounting and unmounting disk images with fake hdiutil and diskutil tools. The backend is
// chosen once per process, so each backend has a test class (and process) of its own.
#include "install/diskimage.h"
#include "install/zipdmgunpacker.h"

#include "faketools/faketools.h"
#include "support/installlog.h"
#include "support/supportlink.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// These are the paths a real system has. The fake tools are registered under them, but what runs
// is tools.root() followed by the path, as the log line in attachThatHangs shows.
const QString hdiutil = QStringLiteral("/usr/bin/hdiutil");
const QString diskutil = QStringLiteral("/usr/sbin/diskutil");

// Gathers the out-parameters of mountDiskImage, so that a test can check them after one call.
struct Mount
{
    bool ok = false;
    QString installerPath;
    QString mountFolder;
    QString error;
};

// The mount folder goes both ways: the caller passes the folder to mount under and gets back the
// mount point. With hdiutil, ".../Depot" goes in and ".../Depot/Orlumo Depot" comes out; an empty
// string goes in and a path below /Volumes/ comes out.
Mount mount(const QString &image, const QString &mountFolder, const SystemEnvironment &environment)
{
    Mount result;
    result.mountFolder = mountFolder;
    result.ok =
        mountDiskImage(image, result.installerPath, result.mountFolder, result.error, environment);
    return result;
}

// This location contains the application's names, so it is asked for in initTestCase after the log
// is set up, and not when the test object is built.
QString downloadFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/Depot";
}

// The fake tools on a system of the given version.
SystemEnvironment systemWith(const FakeTools &tools, const QVersionNumber &version)
{
    SystemEnvironment environment = tools.environment();
    environment.osVersion = version;
    return environment;
}

// An attach that makes the volume "<mount root>/Orlumo Depot" holding the given items (folders
// for names ending in "/") and prints the lines hdiutil prints.
FakeTools::Answer hdiutilAttach(const QStringList &items)
{
    // $7 is the seventh argument of the attach call, the folder after -mountroot, so this answer
    // only fits calls with a mount folder. Item names go into double quotes in a shell script as
    // they are and must not contain quotes or dollar signs.
    FakeTools::Answer answer;
    QString action = QStringLiteral("v=\"$7/Orlumo Depot\"; mkdir -p \"$v\"");
    for (const QString &item : items) {
        if (item.endsWith('/'))
            action += QStringLiteral("; mkdir \"$v/%1\"").arg(item.chopped(1));
        else
            action += QStringLiteral("; : > \"$v/%1\"").arg(item);
    }
    // Columns are separated by tabs, since the mount point itself contains a space. The first line
    // has an empty last column, so the mount point has to be taken from the second.
    action += QStringLiteral("; printf '/dev/disk4\\tGUID_partition_scheme\\t\\n"
                             "/dev/disk4s1\\tApple_HFS\\t%s\\n' \"$v\"");
    answer.action = action;
    return answer;
}

// The body goes in as raw XML, which lets a row put the wrong type at the top or leave out a key.
QByteArray plistWith(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body +
           "\n</plist>\n";
}

} // namespace

// initTestCase settles the backend for the process and init rebuilds the download folder before
// each row, so a volume "mounted" by one row cannot be found by the next. The fake tool makes real
// folders and files, which mountDiskImage then searches like a mounted volume.
class DiskImageHdiutilTest : public QObject
{
    Q_OBJECT

private:
    QString folder;
    QString image;
    const QVersionNumber version{14, 5};

    SystemEnvironment system(const FakeTools &tools) const { return systemWith(tools, version); }

private Q_SLOTS:
    void initTestCase()
    {
        // The first call of diskutilImageSupported makes the choice, and the log line checked
        // below confirms which tool it was. The version must therefore be set before that call.
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        SystemEnvironment environment;
        environment.osVersion = version;
        // A skip here skips the whole class; its expectations hold for hdiutil only.
        if (diskutilImageSupported(environment))
            QSKIP("this process has already chosen diskutil");
        QVERIFY(TestUtil::logMessages().contains("Disk images are mounted with hdiutil"));
        folder = downloadFolder();
        image = folder + "/Orlumo Depot.dmg";
    }

    // The tool is picked by the major number, whatever the number of parts.
    void toolChoiceByMajorNumber_data()
    {
        // 26.9.9 and 27 are the two sides of the limit. The row "27" matters because
        // QVersionNumber orders 27 before 27.0, so comparing whole versions with 27.0 would put it
        // on the hdiutil side.
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("diskutil");
        QTest::newRow("14.5") << "14.5" << false;
        QTest::newRow("26.9.9") << "26.9.9" << false;
        QTest::newRow("27") << "27" << true;
        QTest::newRow("27.0") << "27.0" << true;
        QTest::newRow("27.0.0") << "27.0.0" << true;
        QTest::newRow("28.1") << "28.1" << true;
    }
    void toolChoiceByMajorNumber()
    {
        QFETCH(QString, version);
        QFETCH(bool, diskutil);
        // This function judges the version it is given and ignores the choice of the process: it
        // must say true for 27 although this process mounts with hdiutil. The local diskutil is
        // the expected result and hides the tool path of the same name.
        QCOMPARE(diskutilImageSupportedOn(QVersionNumber::fromString(version)), diskutil);
    }

    void init()
    {
        // Removing the folder also removes the image, so it is written again each time. A folder
        // that does not exist yet is no error here.
        QDir(folder).removeRecursively();
        QVERIFY(TestUtil::writeFile(image, "koly"));
    }

    void mountsAndFindsThePackage()
    {
        FakeTools tools;
        tools.answerOtherwise(hdiutil, hdiutilAttach({"Orlumo Depot.pkg/", "README"}));
        const Mount result = mount(image, folder, system(tools));
        // The error is compared before ok, so that a failed mount shows its text in the test
        // output.
        QCOMPARE(result.error, QString());
        QVERIFY(result.ok);
        QCOMPARE(result.mountFolder, folder + "/Orlumo Depot");
        QCOMPARE(result.installerPath, folder + "/Orlumo Depot/Orlumo Depot.pkg");
        // The order of the arguments is part of the check, as the fake attach finds the mount root
        // by its position.
        QCOMPARE(tools.callsOf(hdiutil),
                 QList<QStringList>({{"attach", image, "-nobrowse", "-noverify", "-noautoopen",
                                      "-mountroot", folder}}));
        const QStringList log = TestUtil::logMessages();
        QVERIFY(log.contains("Mounting " + image));
        QVERIFY(log.contains("Mounted to " + folder + "/Orlumo Depot"));
    }

    // Without a mount folder the tool picks /Volumes/ and the mount point is found there.
    void withoutMountFolder()
    {
        FakeTools tools;
        FakeTools::Answer attach;
        attach.output = "/dev/disk4s1\tApple_HFS\t/Volumes/Orlumo Depot 2\n";
        // This answer fits only the exact argument list without -mountroot; any other call, such
        // as the detach, gets the plain answer set below.
        tools.answer(hdiutil, {"attach", image, "-nobrowse", "-noverify", "-noautoopen"}, attach);
        tools.answerOtherwise(hdiutil, FakeTools::Answer());
        const Mount result = mount(image, QString(), system(tools));
        QVERIFY(!result.ok);
        // The mount point is handed back even though the mount failed, and it is the one that gets
        // detached.
        QCOMPARE(result.mountFolder, QString("/Volumes/Orlumo Depot 2"));
        QCOMPARE(result.error, "The installer file has unsupported format " + image);
        // An image that holds nothing to install is detached at once.
        QCOMPARE(tools.callsOf(hdiutil).last(), QStringList({"detach", "/Volumes/Orlumo Depot 2"}));
    }

    // The first installer item in the order the file system lists the volume wins.
    void listingOrderOnTheVolume()
    {
        FakeTools tools;
        tools.answerOtherwise(hdiutil,
                              hdiutilAttach({"a.txt", "Orlumo Depot.app/", "Orlumo Depot.pkg/",
                                             "Effects.aex", "X.plugin/", "Y.PKG"}));
        const Mount result = mount(image, folder, system(tools));
        QVERIFY(result.ok);
        // The order in which items were created need not be the order in which the file system
        // lists them, so the expected item is worked out from an unsorted listing of the same
        // folder and not fixed in the test.
        QString expected;
        for (const QString &name :
             QDir(result.mountFolder)
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDir::Unsorted)) {
            const QString suffix = QFileInfo(name).suffix();
            // The comparison is case-sensitive: Y.PKG is passed over even when it is listed first,
            // and so is a.txt.
            if (suffix == "pkg" || suffix == "app" || suffix == "aex" || suffix == "plugin") {
                expected = result.mountFolder + "/" + name;
                break;
            }
        }
        QCOMPARE(result.installerPath, expected);
    }

    void attachFailures_data()
    {
        // The error column keeps %1 for the image path, which is known only once initTestCase has
        // run. An output of "-" is a marker for a successful attach of a volume with nothing to
        // install.
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logLine");
        const QString corrupted = QStringLiteral("The installer file is corrupted %1");
        QTest::newRow("no output")
            << QByteArray() << QByteArray() << "Unexpected error, couldn't mount %1" << QString();
        // The length is given because the data has a zero byte in third place, where a plain C
        // string would end: 3 bytes and the 7 of "garbage" make 10.
        QTest::newRow("binary output") << QByteArray("\xff\xfe\x00garbage", 10) << QByteArray()
                                       << "Unexpected error, couldn't mount %1" << QString();
        QTest::newRow("error text")
            << QByteArray() << QByteArray("hdiutil: attach failed - image not recognized\n")
            << corrupted << "hdiutil: attach failed - image not recognized";
        // A line whose last column is empty names a device but no mount point. This counts as a
        // corrupted image, unlike no output at all, and the output is kept in the log.
        QTest::newRow("no mount point")
            << QByteArray("/dev/disk4\tGUID_partition_scheme\t\n") << QByteArray() << corrupted
            << "/dev/disk4\tGUID_partition_scheme\t";
        // 20 MiB without a tab or line break must end in an ordinary error too.
        QTest::newRow("enormous output")
            << QByteArray(20 * 1024 * 1024, 'x') << QByteArray() << corrupted << QString();
        QTest::newRow("volume without installer")
            << QByteArray("-") << QByteArray() << "The installer file has unsupported format %1"
            << QString();
    }

    void attachFailures()
    {
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, errorOutput);
        QFETCH(QString, error);
        QFETCH(QString, logLine);
        FakeTools tools;
        // For the marker the fake really makes a volume with readme.txt in it, so the failure
        // comes from the search for an installer and not from reading the output.
        FakeTools::Answer attach =
            output == "-" ? hdiutilAttach({"readme.txt"}) : FakeTools::Answer();
        if (output != "-")
            attach.output = output;
        attach.errorOutput = errorOutput;
        // Only the row with error text exits with 1. In the others the tool reports success, so
        // the failure has to be recognised from the output or the volume.
        attach.exitStatus = errorOutput.isEmpty() ? 0 : 1;
        tools.answerOtherwise(hdiutil, attach);
        const Mount result = mount(image, folder, system(tools));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, error.arg(image));
        if (!logLine.isEmpty())
            QVERIFY(TestUtil::logMessages().join('\n').contains(logLine));
    }

    void toolMissing()
    {
        // No answer is set for any tool. The error must be the general one with the support link,
        // which does not blame the image as "corrupted" would.
        FakeTools tools;
        const Mount result = mount(image, folder, system(tools));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, "Unexpected error.<br>" + supportLink());
    }

    // A hanging attach is stopped at the time limit; the caller sees the time-out.
    void attachThatHangs()
    {
        FakeTools tools;
        FakeTools::Answer hang;
        // Output that arrived before the hang must not be taken for a result: the error has to be
        // the time-out and not a corrupted image.
        hang.output = "attaching...\n";
        hang.hang = true;
        tools.answerOtherwise(hdiutil, hang);
        SystemEnvironment environment = system(tools);
        // Shortens the limit for this call only, so the test waits 300 ms and not the usual time.
        environment.diskImageAttach.timeLimit = std::chrono::milliseconds(300);
        const Mount result = mount(image, folder, environment);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, "Unexpected error, timed out mounting " + image);
        QVERIFY(TestUtil::logMessages().contains("Timed out running " + tools.root() + hdiutil +
                                                 ", sending SIGTERM"));
    }

    void unmount_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("detached") << 0 << QString();
        // A failed detach shows up only in the log; the test has no result to look at.
        QTest::newRow("busy") << 16
                              << "Unmounting failed, hdiutil: couldn't unmount \"disk4\" - "
                                 "Resource busy";
    }

    void unmount()
    {
        QFETCH(int, status);
        QFETCH(QString, logLine);
        FakeTools tools;
        FakeTools::Answer detach;
        detach.exitStatus = status;
        // The tool's text ends in a line break but the expected log line does not. The check below
        // compares whole lines, so the break has to be trimmed before logging.
        if (status)
            detach.errorOutput = "hdiutil: couldn't unmount \"disk4\" - Resource busy\n";
        tools.answerOtherwise(hdiutil, detach);
        // Nothing is mounted or created at this path. The detach has to be tried all the same,
        // without a look at the folder first.
        const QString mountPoint = folder + "/Orlumo Depot";
        unmountDiskImage(mountPoint, system(tools));
        QCOMPARE(tools.callsOf(hdiutil), QList<QStringList>({{"detach", mountPoint}}));
        const QStringList log = TestUtil::logMessages();
        QVERIFY(log.contains("Unmounting " + mountPoint));
        if (!logLine.isEmpty())
            QVERIFY(log.contains(logLine));
    }

    // The unpacker mounts a disk image (any letter case of ".dmg") and keeps it mounted until
    // on_finalize.
    void unpackerMountsUntilFinalize()
    {
        FakeTools tools;
        // The attach is answered only for the exact name Depot.DMG, so a path whose letter case
        // was changed on the way would not mount.
        tools.answer(hdiutil,
                     {"attach", folder + "/Depot.DMG", "-nobrowse", "-noverify", "-noautoopen",
                      "-mountroot", folder},
                     hdiutilAttach({"Orlumo Depot.pkg/"}));
        tools.answerOtherwise(hdiutil, FakeTools::Answer());
        QVERIFY(TestUtil::writeFile(folder + "/Depot.DMG", "koly"));
        ZipDMGUnpacker unpacker;
        unpacker.setSystemEnvironment(system(tools));
        QSignalSpy finished(&unpacker, &ZipDMGUnpacker::unpackingFinished);
        VerifiedPackage download;
        download.file = folder + "/Depot.DMG";
        unpacker.on_unpackFiles(download, folder);
        // No event loop runs between the call and this check, so the signal must be sent before
        // on_unpackFiles returns.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(finished.first().at(2).toString(), folder + "/Orlumo Depot/Orlumo Depot.pkg");
        // The item is named relative to the volume, without the mount point, whereas the path in
        // the signal is the full one.
        QCOMPARE(finished.first().at(3).value<VerifiedPackage>().itemInImage,
                 QString("Orlumo Depot.pkg"));
        // One call means attach alone: the image is still mounted after the signal, so the package
        // can be read from it.
        QCOMPARE(tools.callsOf(hdiutil).size(), 1);
        unpacker.on_finalize();
        // The second call must do nothing, which leaves two tool calls in all: one attach and one
        // detach.
        unpacker.on_finalize();
        QCOMPARE(tools.callsOf(hdiutil).last(), QStringList({"detach", folder + "/Orlumo Depot"}));
        QCOMPARE(tools.callsOf(hdiutil).size(), 2);
    }
};

// Unlike hdiutil, which is given a parent folder and makes the volume below it, diskutil is given
// the mount point itself. The code makes that folder before the call and has to remove it again
// after a failure or an eject, so these tests look at the folder as well as at the calls. The
// mount point is read from a property list and not from columns.
class DiskImageDiskutilTest : public QObject
{
    Q_OBJECT

private:
    QString folder;
    QString image;
    const QVersionNumber version{27, 0, 0};

    SystemEnvironment system(const FakeTools &tools) const { return systemWith(tools, version); }

    // An attach that fills the mount point it was given and reports it in its property list.
    static FakeTools::Answer diskutilAttach(const QString &item)
    {
        // Here $7 is the folder after -mountPoint. The mkdir has no -p, so it fails unless that
        // folder was made before the tool was called. The list first holds an entry without a
        // mount point and then a stray string, both of which the reader has to step over to find
        // the third element.
        FakeTools::Answer answer;
        answer.action =
            QStringLiteral("mkdir \"$7/%1\"; printf '%s' '<?xml version=\"1.0\"?><plist "
                           "version=\"1.0\"><dict><key>system-entities</key><array><dict>"
                           "<key>dev-entry</key><string>/dev/disk4</string></dict>"
                           "<string>stray</string><dict><key>mount-point</key><string>'; "
                           "printf '%s' \"$7\"; printf '%s' '</string></dict></array></dict>"
                           "</plist>'")
                .arg(item);
        return answer;
    }

private Q_SLOTS:
    void initTestCase()
    {
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        SystemEnvironment environment;
        environment.osVersion = version;
        // The counterpart of the check in the hdiutil class: whichever backend the process chose
        // first stays, and the other class is skipped.
        if (!diskutilImageSupported(environment))
            QSKIP("this process has already chosen hdiutil");
        QVERIFY(TestUtil::logMessages().contains("Disk images are mounted with diskutil image"));
        folder = downloadFolder();
        image = folder + "/Orlumo Depot.dmg";
    }

    void init()
    {
        QDir(folder).removeRecursively();
        QVERIFY(TestUtil::writeFile(image, "koly"));
    }

    void mountsIntoAPrivateFolderAndEjects()
    {
        FakeTools tools;
        tools.answerOtherwise(diskutil, diskutilAttach("Orlumo Depot.pkg"));
        const Mount result = mount(image, folder, system(tools));
        QCOMPARE(result.error, QString());
        QVERIFY(result.ok);
        // The folder name ends in six characters that differ from run to run, so it is matched by
        // a pattern. The path is escaped because it may contain characters with a meaning in
        // patterns.
        QVERIFY(QRegularExpression("^" + QRegularExpression::escape(folder) +
                                   "/mount\\.[A-Za-z0-9]{6}$")
                    .match(result.mountFolder)
                    .hasMatch());
        // In Qt's flags 0x0070 is the group and 0x0007 is everyone else, so this demands that
        // nobody but the owner may read, write or enter the mount folder.
        QCOMPARE(QFileInfo(result.mountFolder).permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(result.installerPath, result.mountFolder + "/Orlumo Depot.pkg");
        QCOMPARE(tools.callsOf(diskutil),
                 QList<QStringList>({{"image", "-plist", "attach", "-nobrowse", "-readOnly",
                                      "-mountPoint", result.mountFolder, image}}));
        QVERIFY(TestUtil::logMessages().contains("Mounted to " + result.mountFolder));

        // Drops the attach from the record, so that the list compared below holds the eject alone.
        tools.clearCalls();
        FakeTools::Answer eject;
        // $2 is the mount folder. The fake empties it, as an eject would, but leaves the folder
        // itself, so the last check proves that unmountDiskImage removes it.
        eject.action = "rm -rf \"$2\"/*";
        tools.answer(diskutil, {"eject", result.mountFolder}, eject);
        unmountDiskImage(result.mountFolder, system(tools));
        QCOMPARE(tools.callsOf(diskutil), QList<QStringList>({{"eject", result.mountFolder}}));
        QVERIFY(!QFileInfo::exists(result.mountFolder));
    }

    void withoutMountFolder()
    {
        FakeTools tools;
        FakeTools::Answer attach;
        attach.output = plistWith("<dict><key>system-entities</key><array><dict><key>mount-point"
                                  "</key><string>/Volumes/Orlumo Depot</string></dict></array>"
                                  "</dict>");
        tools.answerOtherwise(diskutil, attach);
        // The result is ignored, since it depends on what /Volumes/ holds on the test machine.
        // Only the arguments of the first call count: no -mountPoint, and the image last.
        mount(image, QString(), system(tools));
        QCOMPARE(tools.callsOf(diskutil).first(),
                 QStringList({"image", "-plist", "attach", "-nobrowse", "-readOnly", image}));
    }

    void attachFailures_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("exit status")
            << QByteArray() << 1 << "diskutil image attach exited 1: could not attach";
        QTest::newRow("not a property list")
            << QByteArray("mounted somewhere") << 0
            << "diskutil image attach reported no mount point: mounted somewhere";
        // The path is there but not inside a dictionary, so it must not be picked up. The row
        // after this has the right key, but outside system-entities.
        QTest::newRow("array at the top")
            << plistWith("<array><string>/Volumes/X</string></array>") << 0
            << "diskutil image attach reported no mount point: <?xml";
        QTest::newRow("no system-entities")
            << plistWith("<dict><key>mount-point</key><string>/Volumes/X</string></dict>") << 0
            << "diskutil image attach reported no mount point: <?xml";
        // The number 7 must be refused and not turned into the path "7".
        QTest::newRow("mount point not a string")
            << plistWith("<dict><key>system-entities</key><array><dict><key>mount-point</key>"
                         "<integer>7</integer></dict></array></dict>")
            << 0 << "diskutil image attach reported no mount point: <?xml";
        // The data starts like a binary property list and breaks off: 8 characters and 3 bytes
        // make the length of 11. The expected line stops before the data, whose form in the log is
        // left open.
        QTest::newRow("binary garbage") << QByteArray("bplist00\xff\xff\xff", 11) << 0
                                        << "diskutil image attach reported no mount point: ";
    }

    // Every failure leaves no mount folder behind.
    void attachFailures()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(QString, logLine);
        FakeTools tools;
        FakeTools::Answer attach;
        attach.output = output;
        attach.exitStatus = status;
        if (status)
            attach.errorOutput = "could not attach";
        tools.answerOtherwise(diskutil, attach);
        const Mount result = mount(image, folder, system(tools));
        QVERIFY(!result.ok);
        // The user sees the same message in every row; the reason is told apart only by the log.
        QCOMPARE(result.error, "The installer file is corrupted " + image);
        const QStringList log = TestUtil::logMessages();
        // Earlier rows may have logged lines with the same start, so the newest match is the one
        // that counts. The test for an empty list comes first because last() needs at least one
        // line.
        QVERIFY2(!log.filter(logLine).isEmpty() && log.filter(logLine).last().startsWith(logLine),
                 qPrintable(log.last()));
        // Only folders are listed, so the image file does not show up and a mount folder left
        // behind would.
        QCOMPARE(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    void mountFolderCannotBeMade()
    {
        FakeTools tools;
        tools.answerOtherwise(diskutil, diskutilAttach("Orlumo Depot.pkg"));
        // The parent folder does not exist, so making the mount folder fails with errno 2, "no
        // such file or directory". The attach must then not be tried, which the empty call list
        // confirms.
        const QString missing = folder + "/missing";
        const Mount result = mount(image, missing, system(tools));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, "Unexpected error.<br>" + supportLink());
        QVERIFY(TestUtil::logMessages().contains("Failed to create a mount point under " + missing +
                                                 ", errno 2"));
        QCOMPARE(tools.calls().size(), 0);
    }

    void toolMissing()
    {
        FakeTools tools;
        const Mount result = mount(image, folder, system(tools));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, "Unexpected error.<br>" + supportLink());
        // The mount folder must be gone even when the tool could not be started at all, not just
        // when it ran and failed.
        QCOMPARE(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }
};

ORLUMO_TEST_CLASS(DiskImageHdiutilTest)
ORLUMO_TEST_CLASS(DiskImageDiskutilTest)
#include "tst_diskimage.moc"
