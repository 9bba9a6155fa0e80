// Start operations that fail at once: nothing is sent and no signal follows.
#include "install/filedownloader.h"
#include "testmain.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class FileDownloaderStartTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyUrlIsRefused_data();
    void emptyUrlIsRefused();
    void urlEndingInSlashNamesNoFile();
};

void FileDownloaderStartTest::emptyUrlIsRefused_data()
{
    // The flag picks which of the two start methods runs, so both are held to the same refusal.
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
    // The event loop turns for 10 ms, so an error signal queued by the refused start would be
    // delivered and counted before the check for 0.
    QTest::qWait(10);
    QCOMPARE(errors.count(), 0);
}

void FileDownloaderStartTest::urlEndingInSlashNamesNoFile()
{
    QTemporaryDir folder;
    FileDownloader downloader;
    QString error;
    QVERIFY(!downloader.downloadToFile(QStringLiteral("http://127.0.0.1:1/packages/"),
                                       folder.path(), error));
    // Nothing follows the last slash, so the target is the folder plus an empty name, a directory
    // that cannot be opened for writing.
    QCOMPARE(downloader.targetFilePath(), folder.path() + "/");
    // The reason in the parentheses comes from the system and may vary, so just the text around it
    // is compared.
    QVERIFY2(error.startsWith(QStringLiteral("Failed to create %1/ (").arg(folder.path())),
             qPrintable(error));
    QVERIFY(error.endsWith(QStringLiteral(").")));
}

ORLUMO_TEST_CLASS(FileDownloaderStartTest)

#include "tst_filedownloaderstart.moc"
