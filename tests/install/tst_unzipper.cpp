#include "install/unzipper.h"

#include "install/fileremoval.h"
#include "support/sha256.h"

#include "testmain.h"
#include "testutil.h"
#include "zipfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <atomic>

using ZipFixture::Entry;

using TestUtil::isLink;
using TestUtil::permissionsAt;
using TestUtil::treeOf;

namespace {

QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char &byte : data)
        byte = char(generator.bounded(256));
    return data;
}

// count files in folders of a bundle, with a few modes: every fifth several chunks of
// incompressible data (for the workers), the others a few bytes (written by the walk itself).
QList<Entry> bundleFiles(int count)
{
    QList<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QString("Payload.pkg/g%1/file%2").arg(i % 4).arg(i).toUtf8();
        const QByteArray data = i % 5 == 0 ? randomBytes(int(3 * Unzipper::chunkSize) + i)
                                           : QByteArray("file ") + QByteArray::number(i);
        entries << ZipFixture::file(name, data, i % 3 == 0 ? 0755 : i % 3 == 1 ? 0644 : 0600);
    }
    return entries;
}

} // namespace

class UnzipperTest : public QObject
{
    Q_OBJECT

private:
    // The folders of one case: the archive, where it goes, and a folder beside it that
    // nothing may touch. The path names the product so folders may be deleted recursively.
    QTemporaryDir work{QDir::tempPath() + "/Orlumo-unzip-XXXXXX"};
    QString archivePath() const { return work.path() + "/archive.zip"; }
    QString target() const { return work.path() + "/target"; }
    QString outside() const { return work.path() + "/outside"; }

    struct Outcome
    {
        QString error;
        // Relative to the target folder, in the order reported.
        QStringList files;
        QStringList tree;
    };

    // Extracts the archive with that many workers, checks that nothing is on disk that the
    // files do not list (so the caller's cleanup leaves nothing), and cleans up as the caller.
    Outcome extractWith(int workers, const std::function<bool()> &cancelled = {})
    {
        Outcome outcome;
        Unzipper unzipper(Unzipper::Limits{100000, 0, workers});
        unzipper.setCancelCheck(cancelled);
        QStringList files;
        if (!unzipper.open(archivePath(), outcome.error) ||
            !unzipper.extractAll(target(), files, outcome.error))
            outcome.error =
                outcome.error.isEmpty() ? QString("failed without error") : outcome.error;
        QStringList listed;
        for (const QString &path : std::as_const(files)) {
            const QString relative = path.mid(target().size() + 1);
            listed << relative;
            outcome.files << relative;
        }
        outcome.tree = treeOf(target());
        for (const QString &line : std::as_const(outcome.tree)) {
            const QString path = line.section(' ', 0, 0);
            if (!listed.contains(path))
                outcome.error += " (unlisted on disk: " + path + ")";
        }
        FileRemoval::removeWritten(files, work.path());
        if (QFileInfo::exists(target()))
            outcome.error += " (left on disk)";
        return outcome;
    }

    bool extract(const QList<Entry> &entries, QStringList &files, QString &error)
    {
        if (!ZipFixture::write(archivePath(), entries))
            return false;
        Unzipper unzipper;
        if (!unzipper.open(archivePath(), error))
            return false;
        return unzipper.extractAll(target(), files, error);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(work.isValid());
        QDir(target()).removeRecursively();
        QDir(outside()).removeRecursively();
        QVERIFY(QDir().mkpath(outside()));
    }

    void cleanup() { QVERIFY(QDir(outside()).isEmpty()); }

    void infoZipArchiveRoundTrip()
    {
        // A package bundle with a big incompressible file (several chunks), a small text
        // file, an executable and a relative link, zipped with links stored as links.
        const QString source = work.path() + "/source";
        const QString bundle = source + "/Depot.pkg";
        const QByteArray big = randomBytes(int(3 * Unzipper::chunkSize + 12345));
        QVERIFY(TestUtil::writeFile(bundle + "/Contents/Archive.bin", big));
        QVERIFY(TestUtil::writeFile(bundle + "/Contents/Info.txt", "version 2.1.0\n"));
        QVERIFY(TestUtil::writeFile(bundle + "/Contents/run.sh", "#!/bin/sh\n"));
        QVERIFY(QFile::setPermissions(bundle + "/Contents/run.sh",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup));
        QVERIFY(QFile::link("Contents/Info.txt", bundle + "/Current"));
        QVERIFY(ZipFixture::runInfoZip(source, {"-r", "-y", archivePath(), "Depot.pkg"}));

        Unzipper unzipper;
        QString error;
        QVERIFY(unzipper.open(archivePath(), error));
        QStringList files;
        QVERIFY(unzipper.extractAll(target(), files, error));
        QCOMPARE(error, QString());

        const QString out = target() + "/Depot.pkg";
        QCOMPARE(TestUtil::readFile(out + "/Contents/Archive.bin"), big);
        QCOMPARE(TestUtil::readFile(out + "/Contents/Info.txt"), QByteArray("version 2.1.0\n"));
        QCOMPARE(permissionsAt(out + "/Contents/run.sh"), mode_t(0750));
        QCOMPARE(QFileInfo(out + "/Current").symLinkTarget(), out + "/Contents/Info.txt");
        QCOMPARE(QFile::symLinkTarget(out + "/Current").isEmpty(), false);
        QVERIFY(files.contains(out + "/"));
        QVERIFY(files.contains(out + "/Contents/"));
        QVERIFY(files.contains(out + "/Contents/Archive.bin"));
        QVERIFY(files.contains(out + "/Current"));
        QCOMPARE(files.first(), target() + "/");
        QCOMPARE(files.size(), 7);
    }

    // Large files go around minizip's reads; what lands on disk is still byte for byte the
    // entry, with its mode, at the block boundaries and through the writer's ring.
    void largeFilesRoundTrip_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("deflate");
        const qint64 block = Unzipper::blockSize;
        QTest::newRow("stored, just read directly") << 2 * block << false;
        QTest::newRow("deflated, just read directly") << 2 * block + 1 << true;
        QTest::newRow("stored, written beside") << 9 * block + 12345 << false;
        QTest::newRow("deflated, written beside") << 8 * block << true;
    }

    void largeFilesRoundTrip()
    {
        QFETCH(qint64, size);
        QFETCH(bool, deflate);
        // Half of it compresses, so inflating makes more than one output block per input block.
        QByteArray data = randomBytes(int(size));
        for (qint64 at = 0; at + 4096 <= size; at += 8192)
            std::fill(data.begin() + at, data.begin() + at + 4096, 'z');
        Entry entry = ZipFixture::file("Orlumo Depot.pkg", data, 0750);
        entry.deflate = deflate;
        QStringList files;
        QString error;
        QVERIFY2(extract({ZipFixture::file("a", "1"), entry}, files, error), qPrintable(error));
        QCOMPARE(TestUtil::readFile(target() + "/Orlumo Depot.pkg"), data);
        QCOMPARE(permissionsAt(target() + "/Orlumo Depot.pkg"), mode_t(0750));
    }

    void reportsPathsInArchiveOrder()
    {
        QStringList files;
        QString error;
        QVERIFY(extract({ZipFixture::folder("App.app/"), ZipFixture::file("App.app/a", "1"),
                         ZipFixture::link("App.app/l", "a"), ZipFixture::file("b", "2")},
                        files, error));
        const QString t = target();
        QCOMPARE(files, QStringList({t + "/", t + "/App.app/", t + "/App.app/a", t + "/App.app/l",
                                     t + "/b"}));
    }

    // Files whose folders the archive does not list are written all the same; the folders
    // made for them are reported so cleanup removes them.
    void filesWithoutFolderEntries()
    {
        QStringList files;
        QString error;
        QVERIFY(extract({ZipFixture::file("a/b/c.txt", "c")}, files, error));
        const QString t = target();
        QCOMPARE(files, QStringList({t + "/", t + "/a/", t + "/a/b/", t + "/a/b/c.txt"}));
        QCOMPARE(TestUtil::readFile(t + "/a/b/c.txt"), QByteArray("c"));
    }

    void permissions_data()
    {
        QTest::addColumn<quint32>("mode");
        QTest::addColumn<int>("expected");
        QTest::newRow("rw-r--r--") << quint32(0100644) << 0644;
        QTest::newRow("rwxr-x---") << quint32(0100750) << 0750;
        QTest::newRow("world-writable") << quint32(0100777) << 0775;
        QTest::newRow("setuid") << quint32(0104755) << 0755;
        const mode_t mask = umask(0);
        umask(mask);
        QTest::newRow("no unix mode") << quint32(0) << int(0666 & ~mask);
    }

    void permissions()
    {
        QFETCH(quint32, mode);
        QFETCH(int, expected);
        Entry entry = ZipFixture::file("f", "x");
        entry.unixMode = mode;
        QStringList files;
        QString error;
        QVERIFY(extract({entry}, files, error));
        QCOMPARE(int(permissionsAt(target() + "/f")), expected);
    }

    // A read-only folder of the archive still receives its files; its mode is set last.
    void readOnlyFolderGetsItsFiles()
    {
        QStringList files;
        QString error;
        QVERIFY(extract({ZipFixture::folder("ro/", 0555), ZipFixture::file("ro/f", "x")}, files,
                        error));
        QCOMPARE(TestUtil::readFile(target() + "/ro/f"), QByteArray("x"));
        QCOMPARE(permissionsAt(target() + "/ro"), mode_t(0555));
        QFile::setPermissions(target() + "/ro",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void extractsOverEarlierExtraction()
    {
        QStringList files;
        QString error;
        QVERIFY(
            extract({ZipFixture::folder("Depot.pkg/"), ZipFixture::file("Depot.pkg/stale", "old"),
                     ZipFixture::file("Depot.pkg/data", "a much longer old content")},
                    files, error));
        files.clear();
        QVERIFY(
            extract({ZipFixture::folder("Depot.pkg/"), ZipFixture::file("Depot.pkg/data", "new")},
                    files, error));
        QVERIFY(!QFileInfo::exists(target() + "/Depot.pkg/stale"));
        QCOMPARE(TestUtil::readFile(target() + "/Depot.pkg/data"), QByteArray("new"));
    }

    // A link in the archive that names a folder outside, followed by entries below it: the
    // link comes last, so the entries land in a real folder and the link is never made.
    void archiveLinkIsCreatedLast()
    {
        QStringList files;
        QString error;
        QVERIFY(extract({ZipFixture::link("dir", outside().toUtf8()),
                         ZipFixture::file("dir/f", "inside"), ZipFixture::link("ok", "dir/f")},
                        files, error));
        QVERIFY(!isLink(target() + "/dir"));
        QCOMPARE(TestUtil::readFile(target() + "/dir/f"), QByteArray("inside"));
        QCOMPARE(QFile::symLinkTarget(target() + "/ok"), target() + "/dir/f");
    }

    // What an earlier extraction left: a link x that points outside. Entries below x must
    // neither delete nor write anything there.
    void earlierLinkIsNotFollowed_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::newRow("folder x/y/") << QList<Entry>{ZipFixture::folder("x/y/")};
        QTest::newRow("file x/f") << QList<Entry>{ZipFixture::file("x/f", "new")};
        QTest::newRow("folder x/") << QList<Entry>{ZipFixture::folder("x/")};
        QTest::newRow("file x") << QList<Entry>{ZipFixture::file("x", "new")};
        QTest::newRow("link x/l") << QList<Entry>{ZipFixture::link("x/l", "anything")};
    }

    void earlierLinkIsNotFollowed()
    {
        QFETCH(QList<Entry>, entries);
        QStringList files;
        QString error;
        QVERIFY(extract({ZipFixture::link("x", outside().toUtf8())}, files, error) ||
                error.isEmpty());
        QVERIFY(isLink(target() + "/x"));
        QVERIFY(TestUtil::writeFile(outside() + "/y/keep", "keep"));
        QVERIFY(TestUtil::writeFile(outside() + "/f", "keep"));

        files.clear();
        extract(entries, files, error);
        QVERIFY(!isLink(target() + "/x"));
        QCOMPARE(TestUtil::readFile(outside() + "/y/keep"), QByteArray("keep"));
        QCOMPARE(TestUtil::readFile(outside() + "/f"), QByteArray("keep"));
        QCOMPARE(QDir(outside()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"f", "y"}));
        QFile::remove(outside() + "/y/keep");
        QFile::remove(outside() + "/f");
        QDir(outside()).rmdir("y");
    }

    // Names that climb out, or start at the root, stay inside or are skipped.
    void namesStayInside_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("expectedInside");
        QTest::newRow("../escape") << QByteArray("../outside/escape") << QString();
        QTest::newRow("a/../../escape") << QByteArray("a/../../outside/escape") << QString();
        QTest::newRow("..") << QByteArray("..") << QString();
        QTest::newRow("absolute") << QByteArray("/outside/abs") << QString("outside/abs");
        QTest::newRow("dot parts") << QByteArray("./a/./b") << QString("a/b");
    }

    void namesStayInside()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, expectedInside);
        QStringList files;
        QString error;
        QVERIFY(
            extract({ZipFixture::file(name, "x"), ZipFixture::file("last", "y")}, files, error));
        if (expectedInside.isEmpty())
            QCOMPARE(files, QStringList({target() + "/", target() + "/last"}));
        else
            QCOMPARE(TestUtil::readFile(target() + "/" + expectedInside), QByteArray("x"));
    }

    // The first entry that fails ends the walk as failed, whatever follows it; what was
    // written before stays listed for the caller to remove. Folders and links alone succeed.
    void anyFailedEntryFailsTheWalk_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("listed");
        Entry bad = ZipFixture::file("bad", "damaged data");
        bad.badCrc = true;
        QTest::newRow("folders only")
            << QList<Entry>{ZipFixture::folder("a/"), ZipFixture::folder("a/b/")} << true
            << QString() << QStringList({"", "a/", "a/b/"});
        QTest::newRow("links only") << QList<Entry>{ZipFixture::link("l", "t")} << true << QString()
                                    << QStringList({"", "l"});
        QTest::newRow("damaged then good") << QList<Entry>{bad, ZipFixture::file("good", "g")}
                                           << false << "Error code 6." << QStringList({""});
        QTest::newRow("good then damaged") << QList<Entry>{ZipFixture::file("good", "g"), bad}
                                           << false << "Error code 6." << QStringList({"", "good"});
        QTest::newRow("good, damaged, link")
            << QList<Entry>{ZipFixture::file("good", "g"), bad, ZipFixture::link("l", "good")}
            << false << "Error code 6." << QStringList({"", "good"});
    }

    void anyFailedEntryFailsTheWalk()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(bool, result);
        QFETCH(QString, error);
        QFETCH(QStringList, listed);
        QStringList files;
        QString actual;
        QCOMPARE(extract(entries, files, actual), result);
        QCOMPARE(actual, error);
        QStringList expected;
        for (const QString &name : listed)
            expected << target() + "/" + name;
        QCOMPARE(files, expected);
        QVERIFY(!QFileInfo::exists(target() + "/bad"));
        QVERIFY(!QFileInfo::exists(target() + "/good") || result || listed.contains("good"));
        QVERIFY(result || !isLink(target() + "/l"));
    }

    // The directory is measured before anything is written: an archive that would not fit
    // on the target volume (its margin kept) or that has too many entries is refused with
    // nothing on disk. Sizes are those the directory declares, which bound what is written.
    void refusedBeforeWriting_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<qint64>("maxEntries");
        QTest::addColumn<qint64>("reservedBytes");
        // What the volume has free; -1: ask the system.
        QTest::addColumn<qint64>("available");
        QTest::addColumn<QString>("errorStart");
        QList<Entry> huge;
        for (int i = 0; i < 40; ++i) {
            // 40 entries declaring nearly 4 GiB each: 160 GiB, more than the disk has.
            Entry entry = ZipFixture::file("big" + QByteArray::number(i), "x");
            entry.declaredSize = 0xFFFFFFFEll;
            huge << entry;
        }
        QTest::newRow("larger than the free space")
            << huge << qint64(100000) << qint64(0) << qint64(-1)
            << "There is not enough free space on * to install Orlumo Depot: it needs 171.8 GB";
        // The margin kept is part of what the user reads as needed.
        QTest::newRow("fits, but not with the margin, in the user's words")
            << QList<Entry>{ZipFixture::file("f", "0123456789")} << qint64(100000)
            << qint64(2099999990) << qint64(800000000)
            << "There is not enough free space on Macintosh HD to install Orlumo Depot: it needs "
               "2.1 GB and 800.0 MB is free. Free some space, then run the Orlumo Depot Launcher "
               "again.";
        QList<Entry> many;
        for (int i = 0; i < 11; ++i)
            many << ZipFixture::file("f" + QByteArray::number(i), "x");
        QTest::newRow("more entries than the cap") << many << qint64(10) << qint64(0) << qint64(-1)
                                                   << "The archive has more than 10 entries.";
    }

    void refusedBeforeWriting()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(qint64, maxEntries);
        QFETCH(qint64, reservedBytes);
        QFETCH(qint64, available);
        QFETCH(QString, errorStart);
        QVERIFY(ZipFixture::write(archivePath(), entries));
        Unzipper unzipper(Unzipper::Limits{maxEntries, reservedBytes});
        if (available >= 0) {
            unzipper.setVolumeSpaceProbe([available](const QString &) {
                return platform::VolumeSpace{true, "Macintosh HD", "disk1s1", available};
            });
        }
        QString error;
        QVERIFY(unzipper.open(archivePath(), error));
        QStringList files;
        QVERIFY(!unzipper.extractAll(target(), files, error));
        const QRegularExpression start("^" +
                                       QRegularExpression::escape(errorStart).replace("\\*", ".*"));
        QVERIFY2(start.match(error).hasMatch(), qPrintable(error));
        QCOMPARE(files, QStringList());
        QVERIFY(!QFileInfo::exists(target()));
        // A listing of the directory, which is all the launcher reads of a download, refuses
        // the same archives with the same words.
        QString listingError;
        QVERIFY(!unzipper.listAll(target(), files, listingError));
        QCOMPARE(listingError, error);
        QCOMPARE(files, QStringList());
    }

    void entryCapIsInclusive()
    {
        QVERIFY(ZipFixture::write(archivePath(),
                                  {ZipFixture::file("a", "1"), ZipFixture::file("b", "2")}));
        Unzipper unzipper(Unzipper::Limits{2, 0});
        QString error;
        QVERIFY(unzipper.open(archivePath(), error));
        QStringList files;
        QVERIFY2(unzipper.extractAll(target(), files, error), qPrintable(error));
    }

    // Cancel is asked between entries and between the chunks of one file, so a big file does
    // not hold it up: the walk stops where it is, and the file being written is deleted.
    void cancelStopsWithinAChunk_data()
    {
        QTest::addColumn<int>("allowedChecks");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<qint64>("bigSize");
        QTest::addColumn<bool>("deflate");
        // Checks: before entry a, before its chunk, before entry big, before each of big's
        // 4 chunks (or blocks, for a file large enough to be read from the archive directly
        // and written by a thread of its own), ...
        const qint64 chunks = 4 * Unzipper::chunkSize;
        const qint64 blocks = 10 * Unzipper::blockSize;
        QTest::newRow("before the first entry") << 0 << QStringList({""}) << chunks << true;
        QTest::newRow("before the second entry") << 2 << QStringList({"", "a"}) << chunks << true;
        QTest::newRow("inside the big file") << 4 << QStringList({"", "a"}) << chunks << true;
        QTest::newRow("inside a large stored file")
            << 4 << QStringList({"", "a"}) << blocks << false;
        QTest::newRow("inside a large deflated file, near its end")
            << 11 << QStringList({"", "a"}) << blocks << true;
    }

    void cancelStopsWithinAChunk()
    {
        QFETCH(int, allowedChecks);
        QFETCH(QStringList, listed);
        QFETCH(qint64, bigSize);
        QFETCH(bool, deflate);
        ZipFixture::Entry big = ZipFixture::file("big", randomBytes(int(bigSize)));
        big.deflate = deflate;
        QVERIFY(ZipFixture::write(archivePath(),
                                  {ZipFixture::file("a", "1"), big, ZipFixture::file("c", "3")}));
        Unzipper unzipper;
        int checks = 0;
        unzipper.setCancelCheck([&] { return checks++ >= allowedChecks; });
        QString error;
        QVERIFY(unzipper.open(archivePath(), error));
        QStringList files;
        QVERIFY(!unzipper.extractAll(target(), files, error));
        QCOMPARE(error, QString("The extraction was cancelled."));
        QCOMPARE(checks, allowedChecks + 1);
        QStringList expected;
        for (const QString &name : listed)
            expected << target() + "/" + name;
        QCOMPARE(files, expected);
        QVERIFY(!QFileInfo::exists(target() + "/big"));
        QVERIFY(!QFileInfo::exists(target() + "/c"));
    }

    // Several workers give what one gives: the same files with the same contents, modes and
    // digests, the same links, the same paths in the same order, the same first failure in
    // archive order with its text, and after a failure nothing on disk beyond what is listed
    // (files inflated ahead of a failed entry are gone).
    void workersGiveTheSameResult_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("workers");
        const QString t = work.path() + "/target";
        QList<Entry> tree = bundleFiles(24);
        tree.prepend(ZipFixture::folder("Payload.pkg/"));
        tree << ZipFixture::link("Payload.pkg/Current", "g0/file0")
             << ZipFixture::file("Payload.pkg/g1/file1", "a second file1, last wins");
        QList<Entry> damaged = bundleFiles(24);
        damaged[10].badCrc = true;
        // The later damaged file is the smaller: with several workers it fails first.
        QList<Entry> twoDamaged = bundleFiles(24);
        twoDamaged[5].data = randomBytes(int(8 * Unzipper::chunkSize));
        twoDamaged[5].declaredSize = twoDamaged[5].data.size() + 700000;
        twoDamaged[15].badCrc = true;
        QList<Entry> nameFirst = bundleFiles(16);
        nameFirst.insert(3, ZipFixture::file("x", "x"));
        nameFirst.insert(4, ZipFixture::file("x/y", randomBytes(int(2 * Unzipper::chunkSize))));
        nameFirst[12].badCrc = true;
        QList<Entry> damageFirst = bundleFiles(16);
        damageFirst[3].badCrc = true;
        damageFirst.insert(12, ZipFixture::file("x", "x"));
        damageFirst.insert(13, ZipFixture::file("x/y", "y"));
        for (int workers : {1, 2, 4}) {
            const auto row = [&](const char *name) {
                return &QTest::newRow(qPrintable(QString("%1, %2 workers").arg(name).arg(workers)));
            };
            *row("bundle with folders, links and a duplicate") << tree << QString() << workers;
            *row("damaged file in the middle") << damaged << "Error code 6." << workers;
            *row("two damaged files, the first reported")
                << twoDamaged << "Error code 7 (700000)" << workers;
            *row("unwritable name before a damaged file")
                << nameFirst << QString("Failed to create %1/x/y (Not a directory).").arg(t)
                << workers;
            *row("damaged file before an unwritable name")
                << damageFirst << "Error code 6." << workers;
        }
    }

    void workersGiveTheSameResult()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(QString, error);
        QFETCH(int, workers);
        QVERIFY(ZipFixture::write(archivePath(), entries));
        const Outcome one = extractWith(1);
        QCOMPARE(one.error, error);
        const Outcome many = extractWith(workers);
        QCOMPARE(many.error, error);
        QCOMPARE(many.files, one.files);
        QCOMPARE(many.tree, one.tree);
        if (error.isEmpty()) {
            QCOMPARE(many.tree.size(), 1 + 4 + 24 + 1);
            QVERIFY(
                many.tree.contains("Payload.pkg/Current -> " + target() + "/Payload.pkg/g0/file0"));
            QVERIFY(many.tree.contains(
                QString("Payload.pkg/g1/file1 644 %1")
                    .arg(QString::fromLatin1(Sha256::hexHash("a second file1, last wins")))));
        }
    }

    // Cancel stops every worker within a chunk: after the check that first says so, each
    // worker asks at most once more, and nothing stays on disk beyond the paths listed, which
    // follow the archive's order.
    void cancelStopsEveryWorker_data()
    {
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("allowedChecks");
        for (int workers : {1, 2, 4}) {
            QTest::addRow("before the first entry, %d workers", workers) << workers << 0;
            QTest::addRow("among the files, %d workers", workers) << workers << 9;
        }
    }

    void cancelStopsEveryWorker()
    {
        QFETCH(int, workers);
        QFETCH(int, allowedChecks);
        QList<Entry> entries;
        QStringList order;
        for (int i = 0; i < 12; ++i) {
            const QByteArray name = "f" + QByteArray::number(i);
            entries << ZipFixture::file(name, randomBytes(int(4 * Unzipper::chunkSize) + i));
            order << name;
        }
        QVERIFY(ZipFixture::write(archivePath(), entries));
        std::atomic<int> checks{0};
        const Outcome outcome = extractWith(workers, [&] { return checks++ >= allowedChecks; });
        QCOMPARE(outcome.error, QString("The extraction was cancelled."));
        QVERIFY2(checks <= allowedChecks + 1 + (workers > 1 ? workers : 0),
                 qPrintable(QString::number(checks)));
        QCOMPARE(outcome.files.value(0), QString());
        for (int i = 1; i < outcome.files.size(); ++i)
            QCOMPARE(outcome.files[i], order[i - 1]);
    }

    // A link planted where the target folder is to be is replaced by a real folder; nothing
    // is written where it pointed.
    void linkAtTheTargetFolder()
    {
        QVERIFY(QFile::link(outside(), target()));
        QStringList files;
        QString error;
        QVERIFY2(extract({ZipFixture::file("f", "x")}, files, error), qPrintable(error));
        QVERIFY(!isLink(target()));
        QCOMPARE(files, QStringList({target() + "/", target() + "/f"}));
        QCOMPARE(TestUtil::readFile(target() + "/f"), QByteArray("x"));
    }

    // Damaged entries: the file is deleted and the message names the fault.
    void damagedEntries_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("error");
        const QByteArray data = randomBytes(100000);
        Entry crc = ZipFixture::file("f", data);
        crc.badCrc = true;
        QTest::newRow("bad crc") << crc << "Error code 6.";
        Entry storedCrc = crc;
        storedCrc.deflate = false;
        QTest::newRow("bad crc, stored") << storedCrc << "Error code 6.";
        Entry longer = ZipFixture::file("f", data);
        longer.declaredSize = 100000 + 700000;
        QTest::newRow("size claims more, several chunks") << longer << "Error code 7 (700000)";
        Entry slightlyLonger = ZipFixture::file("f", data);
        slightlyLonger.declaredSize = 100000 + 10;
        QTest::newRow("size claims more, last chunk") << slightlyLonger << "Error code 7 (10)";
        Entry shorter = ZipFixture::file("f", data);
        shorter.declaredSize = 99990;
        QTest::newRow("size claims less") << shorter << "Error code 6.";
        // Files large enough to be read straight from the archive, inflated and checked by
        // the extraction itself, stored and deflated, and written by a thread of their own.
        const QByteArray large = randomBytes(int(9 * Unzipper::blockSize + 12345));
        Entry largeCrc = ZipFixture::file("f", large);
        largeCrc.badCrc = true;
        QTest::newRow("large, bad crc") << largeCrc << "Error code 6.";
        Entry largeStoredCrc = largeCrc;
        largeStoredCrc.deflate = false;
        QTest::newRow("large, bad crc, stored") << largeStoredCrc << "Error code 6.";
        Entry largeLonger = ZipFixture::file("f", large);
        largeLonger.declaredSize = large.size() + 700000;
        QTest::newRow("large, size claims more") << largeLonger << "Error code 7 (700000)";
        Entry largeShorter = ZipFixture::file("f", large);
        largeShorter.declaredSize = large.size() - 10;
        QTest::newRow("large, size claims less") << largeShorter << "Error code 6.";
        // Stored with two sizes: minizip reads it, and its data ends where the archive says.
        Entry largeStoredLonger = largeLonger;
        largeStoredLonger.deflate = false;
        QTest::newRow("large, size claims more, stored")
            << largeStoredLonger << "Error code 7 (700000)";
    }

    void damagedEntries()
    {
        QFETCH(Entry, entry);
        QFETCH(QString, error);
        QStringList files;
        QString actual;
        QVERIFY(!extract({entry}, files, actual));
        QCOMPARE(actual, error);
        QCOMPARE(files, QStringList({target() + "/"}));
        QVERIFY(!QFileInfo::exists(target() + "/f"));
    }

    void duplicateNamesLastWins()
    {
        QStringList files;
        QString error;
        QVERIFY(extract({ZipFixture::file("f", "first, longer"), ZipFixture::file("f", "second")},
                        files, error));
        QCOMPARE(TestUtil::readFile(target() + "/f"), QByteArray("second"));
    }

    void entriesThatCannotBeWritten_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QString>("error");
        const QString t = work.path() + "/target";
        const QByteArray longName(300, 'n');
        QTest::newRow("name too long")
            << QList<Entry>{ZipFixture::file(longName, "x")}
            << QString("Failed to create %1/%2 (File name too long).").arg(t, longName);
        QTest::newRow("folder name too long")
            << QList<Entry>{ZipFixture::folder(longName + "/")}
            << QString("The directory %1/%2/ is not accessible.").arg(t, longName);
        QTest::newRow("file, then folder of that name")
            << QList<Entry>{ZipFixture::file("a", "x"), ZipFixture::folder("a/")}
            << QString("The directory %1/a/ is not accessible.").arg(t);
        QTest::newRow("folder, then file of that name")
            << QList<Entry>{ZipFixture::folder("a/"), ZipFixture::file("a", "x")}
            << QString("Failed to create %1/a (Is a directory).").arg(t);
        QTest::newRow("file below a file")
            << QList<Entry>{ZipFixture::file("a", "x"), ZipFixture::file("a/b", "y")}
            << QString("Failed to create %1/a/b (Not a directory).").arg(t);
    }

    void entriesThatCannotBeWritten()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(QString, error);
        QStringList files;
        QString actual;
        QVERIFY(!extract(entries, files, actual));
        QCOMPARE(actual, error);
    }

    // A link may point anywhere, also at an absolute path; making it writes nothing there.
    void linkToAbsolutePath()
    {
        QStringList files;
        QString error;
        QVERIFY(extract({ZipFixture::file("f", "x"), ZipFixture::link("abs", "/etc/passwd")}, files,
                        error));
        QCOMPARE(QFile::symLinkTarget(target() + "/abs"), QString("/etc/passwd"));
    }

    void openFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray whole = ZipFixture::build({ZipFixture::file("f", randomBytes(5000))});
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("not a zip") << QByteArray("plain text, no archive");
        QTest::newRow("truncated") << whole.left(whole.size() - 30);
        QTest::newRow("missing") << QByteArray("-");
    }

    void openFailures()
    {
        QFETCH(QByteArray, content);
        if (content != "-")
            QVERIFY(TestUtil::writeFile(archivePath(), content));
        else
            QFile::remove(archivePath());
        Unzipper unzipper;
        QString error;
        QVERIFY(!unzipper.open(archivePath(), error));
        QCOMPARE(error, QString("Error code 1."));
        QStringList files;
        QVERIFY(!unzipper.extractAll(target(), files, error));
        QCOMPARE(error, QString("Error code 2."));
        QVERIFY(!QFileInfo::exists(target()));
    }

    void targetFolderNotAccessible()
    {
        QVERIFY(ZipFixture::write(archivePath(), {ZipFixture::file("f", "x")}));
        QVERIFY(TestUtil::writeFile(target(), "a file where the folder should be"));
        Unzipper unzipper;
        QString error;
        QVERIFY(unzipper.open(archivePath(), error));
        QStringList files;
        QVERIFY(!unzipper.extractAll(target() + "/sub", files, error));
        QCOMPARE(error, QString("The directory %1/sub is not accessible.").arg(target()));
        QFile::remove(target());
    }
};

ORLUMO_TEST_CLASS(UnzipperTest)
#include "tst_unzipper.moc"
