// Start operations that fail at once: nothing is sent and no signal follows.
#include "net/filedownloader.h"
#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Each test makes a call that must return false at once with its reason in error, then runs the
// event loop for a moment to see that errorOccurred doesn't report the same failure again. No
// server is started, as the refusal has to come before any request.
class FileDownloaderStartTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyUrlIsRefused_data();
    void emptyUrlIsRefused();
    void urlNamingNoFileIsRefused_data();
    void urlNamingNoFileIsRefused();
    void onlyWebAddressesAreFetched_data();
    void onlyWebAddressesAreFetched();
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
    // Both modes must refuse with the same text, so one check below serves the two rows.
    const bool started = toFile ? downloader.downloadToFile(QString(), QDir::tempPath(), error)
                                : downloader.downloadToMemory(QString(), &target, error);
    QVERIFY(!started);
    QCOMPARE(error, QStringLiteral("Unexpected error. The URL is empty"));
    // A signal sent through the event loop would arrive only now; without the wait the count below
    // would be 0 either way.
    QTest::qWait(10);
    QCOMPARE(errors.count(), 0);
}

// fileName is what the downloader is expected to make of the path: the part after the last slash
// once it is decoded. "/a/..%2F..%2F.." becomes "/a/../../..", which leaves "..".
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
    // With an empty fileName this is the folder with a slash at its end, with ".." its parent.
    // Both are directories, hence the same error for all rows.
    const QString target = folder.path() + "/" + fileName;
    FileDownloader downloader;
    QSignalSpy errors(&downloader, &FileDownloader::errorOccurred);
    QString error;
    QVERIFY(!downloader.downloadToFile("https://127.0.0.1:1" + path, folder.path(), error));
    QCOMPARE(downloader.targetFilePath(), target);
    QCOMPARE(error, QStringLiteral("Failed to create %1 (Is a directory).").arg(target));
    // After the failed start targetFilePath() still names a directory, and cancel() must not take
    // it for a partial file to remove.
    downloader.cancel();
    QVERIFY(QFileInfo(folder.path()).isDir());
    QTest::qWait(10);
    QCOMPARE(errors.count(), 0);
}

// A digest of the right form has 64 hexadecimal digits. The rows with 63 digits or with "g" show
// that a malformed one counts as none for plain HTTP, and the file and ftp rows that a good one
// doesn't open up other schemes.
void FileDownloaderStartTest::onlyWebAddressesAreFetched_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<bool>("toFile");
    const QString digest(64, 'a');
    QTest::newRow("file package") << "file:///tmp/Orlumo%20Depot.pkg" << QString() << true;
    QTest::newRow("file package with a digest")
        << "file:///tmp/Orlumo%20Depot.pkg" << digest << true;
    QTest::newRow("ftp package") << "ftp://127.0.0.1/Orlumo%20Depot.pkg" << digest << true;
    QTest::newRow("no scheme") << "127.0.0.1/Orlumo%20Depot.pkg" << digest << true;
    QTest::newRow("http package without a digest")
        << "http://127.0.0.1:1/Orlumo%20Depot.pkg" << QString() << true;
    QTest::newRow("http package with a short digest")
        << "http://127.0.0.1:1/Orlumo%20Depot.pkg" << QString(63, 'a') << true;
    QTest::newRow("http package with a digest that is not hexadecimal")
        << "http://127.0.0.1:1/Orlumo%20Depot.pkg" << QString(64, 'g') << true;
    // These rows use memory mode, which is called without a digest, so their sha256 column goes
    // unused.
    QTest::newRow("file image") << "file:///etc/passwd" << QString() << false;
    QTest::newRow("data image") << "data:image/png;base64,AAAA" << QString() << false;
}

// Nothing but HTTPS, and plain HTTP where a digest will prove the file, is ever fetched.
void FileDownloaderStartTest::onlyWebAddressesAreFetched()
{
    QFETCH(QString, url);
    QFETCH(QString, sha256);
    QFETCH(bool, toFile);
    QTemporaryDir folder;
    FileDownloader downloader;
    QSignalSpy errors(&downloader, &FileDownloader::errorOccurred);
    QByteArray target;
    QString error;
    QVERIFY(!(toFile ? downloader.downloadToFile(url, folder.path(), error, sha256)
                     : downloader.downloadToMemory(url, &target, error)));
    // The URL is quoted exactly as it was passed in. Its "%20" survives because arg() is called
    // once and doesn't look for placeholders in the text it inserts.
    QCOMPARE(error, QStringLiteral("Unexpected error. %1 is neither HTTPS nor plain HTTP with a "
                                   "SHA-256 checksum.")
                        .arg(url));
    // The refusal has to come before the target file is created, so not even an empty one may be
    // left in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QTest::qWait(10);
    QCOMPARE(errors.count(), 0);
}

ORLUMO_TEST_CLASS(FileDownloaderStartTest)

#include "tst_filedownloaderstart.moc"
