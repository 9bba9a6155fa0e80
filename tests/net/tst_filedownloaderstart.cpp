// Start operations that fail at once: nothing is sent and no signal follows.
#include "net/filedownloader.h"
#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class FileDownloaderStartTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyUrlIsRefused_data();
    void emptyUrlIsRefused();
    void urlNamingNoFileIsRefused_data();
    void urlNamingNoFileIsRefused();
};

void FileDownloaderStartTest::emptyUrlIsRefused_data()
{
    QTest::addColumn<bool>("toFile");
    QTest::newRow("file mode") << true;
    QTest::newRow("memory mode") << false;
}

void FileDownloaderStartTest::emptyUrlIsRefused()
{
    QFETCH(bool, toFile);
    FileDownloader downloader;
    QSignalSpy errors(&downloader, &FileDownloader::errorOccurred);
    QByteArray target;
    QString error;
    const bool started = toFile ? downloader.downloadToFile(QString(), QDir::tempPath(), error)
                                : downloader.downloadToMemory(QString(), &target, error);
    QVERIFY(!started);
    QCOMPARE(error, QStringLiteral("Unexpected error. The URL is empty"));
    QTest::qWait(10);
    QCOMPARE(errors.count(), 0);
}

void FileDownloaderStartTest::urlNamingNoFileIsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("path ending in /") << QStringLiteral("/packages/") << QString();
    // An encoded "/" never reaches the file name, and ".." only names the folder's parent,
    // which cannot be opened as a file (nor deleted by cancel).
    QTest::newRow("encoded dot-dot") << QStringLiteral("/packages/%2E%2E") << QStringLiteral("..");
    QTest::newRow("encoded slashes") << QStringLiteral("/a/..%2F..%2F..") << QStringLiteral("..");
}

void FileDownloaderStartTest::urlNamingNoFileIsRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QTemporaryDir folder;
    const QString target = folder.path() + "/" + fileName;
    FileDownloader downloader;
    QSignalSpy errors(&downloader, &FileDownloader::errorOccurred);
    QString error;
    QVERIFY(!downloader.downloadToFile("http://127.0.0.1:1" + path, folder.path(), error));
    QCOMPARE(downloader.targetFilePath(), target);
    QCOMPARE(error, QStringLiteral("Failed to create %1 (Is a directory).").arg(target));
    downloader.cancel();
    QVERIFY(QFileInfo(folder.path()).isDir());
    QTest::qWait(10);
    QCOMPARE(errors.count(), 0);
}

ORLUMO_TEST_CLASS(FileDownloaderStartTest)

#include "tst_filedownloaderstart.moc"
