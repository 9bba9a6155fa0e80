// Files in a folder that another program may write to: what each call does with a link, a
// dangling link, a folder, a named pipe or a file already at the path, and that the target of
// a link is never touched.
#include "support/regularfile.h"
#include "support/safefile.h"

#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// What a link's target holds. The tests read it back after a call, so a write, truncation or
// removal that went through the link shows up as a difference.
const QByteArray outside = "bytes elsewhere";

// Puts planted at folder/name: "nothing", "file" (holding "old"), "link" (to folder/target,
// holding outside), "dangling" link (to folder/missing), "folder" or "fifo".
bool plant(const QTemporaryDir &folder, const QString &name, const QString &planted)
{
    // Everything planted lives in the test's own temporary folder, and the target is made only for
    // "link", beside the path under test.
    const QString path = folder.filePath(name);
    const QString target = folder.filePath("target");
    if (planted == "nothing")
        return true;
    if (planted == "file")
        return TestUtil::writeFile(path, "old");
    if (planted == "link")
        return TestUtil::writeFile(target, outside) && QFile::link(target, path);
    // Making a symbolic link does not check its target, so this succeeds although nothing exists
    // at folder/missing.
    if (planted == "dangling")
        return QFile::link(folder.filePath("missing"), path);
    if (planted == "folder")
        return QDir().mkpath(path);
    if (planted == "fifo")
        return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    // An unknown word fails the caller's QVERIFY, so a misspelt data row cannot pass as if nothing
    // had been planted.
    return false;
}

// Follows links, as QFile does. The marker keeps a file that cannot be opened apart from one that
// is empty, and shows in the failed comparison.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Lets these enums travel as columns of QTest's data tables. The macro has to stand outside any
// namespace and ahead of the first addColumn or QFETCH with the type.
Q_DECLARE_METATYPE(SafeFile::WriteMode)
Q_DECLARE_METATYPE(SafeFile::Kind)
Q_DECLARE_METATYPE(RegularFile::Failure)

class SafeFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty result can stand for failure because every successful row ends up holding at least
    // "new".
    void openForWriting_data()
    {
        using Mode = SafeFile::WriteMode;
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("planted");
        // Empty: the open fails. Otherwise what the file holds after "new" is written.
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("truncate, nothing there")
            << Mode::Truncate << "nothing" << QByteArray("new");
        QTest::newRow("truncate a file") << Mode::Truncate << "file" << QByteArray("new");
        // Continue keeps the three bytes of "old" and the test writes after them, giving "oldnew";
        // Truncate on the same file leaves only "new".
        QTest::newRow("continue a file") << Mode::Continue << "file" << QByteArray("oldnew");
        QTest::newRow("continue, nothing there")
            << Mode::Continue << "nothing" << QByteArray("new");
        QTest::newRow("exclusive, nothing there")
            << Mode::Exclusive << "nothing" << QByteArray("new");
        QTest::newRow("exclusive, a file there") << Mode::Exclusive << "file" << QByteArray();
        QTest::newRow("truncate through a link") << Mode::Truncate << "link" << QByteArray();
        QTest::newRow("continue through a link") << Mode::Continue << "link" << QByteArray();
        QTest::newRow("exclusive on a link") << Mode::Exclusive << "link" << QByteArray();
        // Following this link would create folder/missing, which the last check of the test looks
        // for.
        QTest::newRow("a dangling link") << Mode::Truncate << "dangling" << QByteArray();
        QTest::newRow("a folder") << Mode::Truncate << "folder" << QByteArray();
        QTest::newRow("a named pipe, truncate") << Mode::Truncate << "fifo" << QByteArray();
        QTest::newRow("a named pipe, continue") << Mode::Continue << "fifo" << QByteArray();
    }

    void openForWriting()
    {
        QFETCH(SafeFile::WriteMode, mode);
        QFETCH(QString, planted);
        QFETCH(QByteArray, result);
        QTemporaryDir folder;
        const QString path = folder.filePath("Orlumo Depot.zip");
        QVERIFY(plant(folder, "Orlumo Depot.zip", planted));

        // Nobody reads the named pipe: an open that waited for a reader would hang here.
        QFile file;
        QString error;
        // The outcome is only compared here; the two branches below then check what each outcome
        // promises about the file and the error text.
        const bool opened = SafeFile::openForWriting(path, mode, file, error);
        QCOMPARE(opened, !result.isEmpty());
        if (opened) {
            // Puts the write at the end whatever position the open left: 0 after Truncate, 3 after
            // Continue on "old". The expected "oldnew" thus does not depend on where Continue
            // starts.
            QVERIFY(file.seek(file.size()));
            QCOMPARE(file.write("new"), qint64(3));
            // Closing flushes QFile's buffer; contents() reads through a second handle and could
            // otherwise miss the new bytes.
            file.close();
            QCOMPARE(contents(path), result);
        } else {
            // A refused open must leave the caller's QFile closed and give a reason.
            QVERIFY(!file.isOpen());
            QVERIFY(!error.isEmpty());
        }
        // Nothing reached or was made at the far end of a link.
        if (planted == "link")
            QCOMPARE(contents(folder.filePath("target")), outside);
        QVERIFY(!QFileInfo::exists(folder.filePath("missing")));
    }

    // The stays column tells whether something is still at the path afterwards: links go, while a
    // real file or folder is left in place.
    void removeLink_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("stays");
        QTest::newRow("link") << "link"
                              << "" << false;
        QTest::newRow("dangling link") << "dangling"
                                       << "" << false;
        // With a trailing slash the system resolves the link to the folder behind it, so this row
        // fails unless the link itself is what gets removed.
        QTest::newRow("link to a folder, named with a trailing slash") << "folderlink"
                                                                       << "/" << false;
        QTest::newRow("file") << "file"
                              << "" << true;
        QTest::newRow("folder") << "folder"
                                << "/" << true;
        QTest::newRow("nothing") << "nothing"
                                 << "" << false;
    }

    void removeLink()
    {
        QFETCH(QString, planted);
        QFETCH(QString, suffix);
        QFETCH(bool, stays);
        QTemporaryDir folder;
        const QString path = folder.filePath("item");
        const QString targetFolder = folder.filePath("target folder");
        // plant() has no word for a link to a folder. The file inside the target shows afterwards
        // whether the removal reached through the link.
        if (planted == "folderlink") {
            QVERIFY(QDir().mkpath(targetFolder));
            QVERIFY(TestUtil::writeFile(targetFolder + "/inside", outside));
            QVERIFY(QFile::link(targetFolder, path));
        } else {
            QVERIFY(plant(folder, "item", planted));
        }

        // True is expected in every row, also where a file or folder stays or nothing was there,
        // so the result does not tell whether a link was removed.
        QVERIFY(SafeFile::removeLink(path + suffix));
        // Asks statusAt about the path without its suffix. QFileInfo::exists would not do here: it
        // follows links and would report a dangling link left behind as gone.
        QCOMPARE(SafeFile::statusAt(path).kind != SafeFile::Kind::Missing, stays);
        if (planted == "link")
            QCOMPARE(contents(folder.filePath("target")), outside);
        if (planted == "folderlink")
            QCOMPARE(contents(targetFolder + "/inside"), outside);
    }

    // Only a regular file has a size, here 3 for "old"; every other kind gives -1. A call that
    // followed the link would report Regular and the 15 bytes of the target instead.
    void statusAt_data()
    {
        using Kind = SafeFile::Kind;
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<qint64>("size");
        QTest::newRow("file") << "file"
                              << "" << Kind::Regular << qint64(3);
        QTest::newRow("link to a file") << "link"
                                        << "" << Kind::Link << qint64(-1);
        QTest::newRow("link, named with a trailing slash") << "link"
                                                           << "/" << Kind::Link << qint64(-1);
        QTest::newRow("dangling link") << "dangling"
                                       << "" << Kind::Link << qint64(-1);
        QTest::newRow("folder") << "folder"
                                << "" << Kind::Folder << qint64(-1);
        QTest::newRow("named pipe") << "fifo"
                                    << "" << Kind::Other << qint64(-1);
        QTest::newRow("nothing") << "nothing"
                                 << "" << Kind::Missing << qint64(-1);
    }

    void statusAt()
    {
        QFETCH(QString, planted);
        QFETCH(QString, suffix);
        QFETCH(SafeFile::Kind, kind);
        QFETCH(qint64, size);
        QTemporaryDir folder;
        QVERIFY(plant(folder, "item", planted));
        const QString path = folder.filePath("item") + suffix;
        const SafeFile::Status status = SafeFile::statusAt(path);
        QCOMPARE(status.kind, kind);
        QCOMPARE(status.size, size);
        // The shortcut has to agree with the full status in every row, including -1 for whatever
        // is not a regular file.
        QCOMPARE(SafeFile::regularFileSize(path), size);
        // Whatever was just planted has a modification time above zero, links, folders and pipes
        // included; for a missing path the value must not be positive.
        QCOMPARE(status.modifiedSecs > 0, kind != SafeFile::Kind::Missing);
    }

    void regularFileTellsWhyItFailed_data()
    {
        using Failure = RegularFile::Failure;
        QTest::addColumn<QString>("planted");
        QTest::addColumn<Failure>("failure");
        QTest::newRow("file") << "file" << Failure::None;
        QTest::newRow("nothing") << "nothing" << Failure::Missing;
        QTest::newRow("link") << "link" << Failure::Link;
        // Link rather than Missing: the link itself is reported, whether or not its target exists.
        QTest::newRow("dangling link") << "dangling" << Failure::Link;
        QTest::newRow("folder") << "folder" << Failure::NotRegular;
        QTest::newRow("named pipe") << "fifo" << Failure::NotRegular;
    }

    void regularFileTellsWhyItFailed()
    {
        QFETCH(QString, planted);
        QFETCH(RegularFile::Failure, failure);
        QTemporaryDir folder;
        QVERIFY(plant(folder, "item", planted));
        RegularFile file;
        QString error;
        // The return value, failure() and the error text must tell the same story: None goes with
        // true and an empty error, every other failure with false and a message. In the named pipe
        // row nobody writes to the pipe, so an open that waited for a writer would hang here.
        QCOMPARE(file.open(folder.filePath("item"), error), failure == RegularFile::Failure::None);
        QCOMPARE(file.failure(), failure);
        QCOMPARE(error.isEmpty(), failure == RegularFile::Failure::None);
    }
};

ORLUMO_TEST_CLASS(SafeFileTest)
#include "tst_safefile.moc"
