// Replacing a file whole: what was there stays untouched until the new bytes are safely in
// place, a link in the way is replaced rather than written through, and a write that fails
// (a full disk) leaves the old file as it was and no fresh file beside it.
#include "support/durablefile.h"

#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class DurableFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void linkInTheWayIsReplaced()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("elsewhere");
        QVERIFY(TestUtil::writeFile(target, "not ours"));
        const QString path = dir.filePath("record");
        QVERIFY(QFile::link(target, path));
        QString error;
        QVERIFY2(DurableFile::replace(path, "new", error), qPrintable(error));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(TestUtil::readFile(path), QByteArray("new"));
        QCOMPARE(TestUtil::readFile(target), QByteArray("not ours"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    }

    void fullDiskKeepsTheOldFile()
    {
        QTemporaryDir dir;
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir.path()}) != 0)
            QSKIP("mounting a small volume is not permitted here");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {dir.path()}); });
        const QString path = dir.filePath("record");
        QVERIFY(TestUtil::writeFile(path, "old"));
        QString error;
        QVERIFY(!DurableFile::replace(path, QByteArray(256 * 1024, 'x'), error));
        QCOMPARE(error, QStringLiteral("Failed to write %1 (No space left on device).").arg(path));
        QCOMPARE(TestUtil::readFile(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({"record"}));
    }
};

ORLUMO_TEST_CLASS(DurableFileTest)
#include "tst_durablefile.moc"
