// scripts/macos-release run against stand-ins of the macOS tools that record their command
// lines: the steps come in the order signing and notarization need (nested code signed before
// the bundle, the bundle before the disk image, the image notarized before the ticket is
// stapled), and a failing step stops the script with that tool's own message.
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One stand-in for every tool, told apart by the name it is called by. FAKE_FAIL names a tool
// that fails; FAKE_NOTARY_STATUS is the notary service's verdict.
const char fakeTool[] = R"SCRIPT(#!/bin/bash
name="$(basename "$0")"
{ printf '%s' "$name"; printf ' [%s]' "$@"; echo; } >>"$FAKE_LOG"
if [ "${FAKE_FAIL:-}" = "$name" ]; then echo "$name: simulated failure" >&2; exit 1; fi
case "$name" in
uname) echo Darwin ;;
lipo) case "$2" in *"${FAKE_THIN:-none}") echo arm64 ;; *) echo "x86_64 arm64" ;; esac ;;
otool) case "$4" in */QtCore) minos=13.0 ;; *) minos=11.0 ;; esac
  printf '      cmd LC_BUILD_VERSION\n  cmdsize 32\n platform 1\n    minos %s\n' "$minos" ;;
ctest) echo "QINFO  : TlsTrustTest::initTestCase() TLS backend: securetransport"
  [ -z "${FAKE_TLS_SKIP:-}" ] || echo "SKIP   : TlsTrustTest::initTestCase() another CA" ;;
plutil)
  case "$2" in
  status) echo "$FAKE_NOTARY_STATUS" ;;
  id) echo fake-submission ;;
  LSMinimumSystemVersion) echo 12.0 ;;
  *) echo 1.1.65 ;;
  esac ;;
cmake)
  if [ "$1" = --install ]; then
    contents="$4/Orlumo Depot Launcher.app/Contents"
    framework="$contents/Frameworks/QtCore.framework/Versions/A"
    mkdir -p "$contents/MacOS" "$framework" "$contents/PlugIns/platforms" "$contents/PlugIns/tls"
    touch "$contents/Info.plist"
    # Mach-O files start with a magic number; the Info.plist does not.
    for code in "$contents/PlugIns/platforms/libqcocoa.dylib" "$framework/QtCore" \
      "$contents/PlugIns/tls/libqsecuretransportbackend.dylib" \
      "$contents/Frameworks/libsentry.dylib" "$contents/MacOS/Orlumo Depot Launcher" \
      "$contents/MacOS/crashpad_handler"; do
      printf '\xcf\xfa\xed\xfe' >"$code"
    done
    chmod +x "$contents/MacOS/Orlumo Depot Launcher" "$contents/MacOS/crashpad_handler"
  fi ;;
xcrun) [ "$1 $2" = "notarytool submit" ] && echo '{}' ;;
hdiutil) touch "${@: -1}" ;;
ditto) cp -R "$1" "$2" ;;
esac
exit 0
)SCRIPT";

// What a run of the script left behind. The exit code stays -1 when the fake tool could not be
// written or the script did not finish, so such a run never looks like a success.
struct Release
{
    int exitCode = -1;
    QString errors;
    QString output;
    QStringList calls;
};

// Runs the script with the stand-ins first on the path.
Release runRelease(const QString &root, const QMap<QString, QString> &settings)
{
    // Everything the run needs lies below root, so each test starts with an empty call log and
    // leaves nothing behind once its temporary folder is removed.
    const QString bin = root + "/bin";
    QDir().mkpath(bin);
    const QString tool = bin + "/fake-tool";
    QFile file(tool);
    if (!file.open(QIODevice::WriteOnly) || file.write(fakeTool) < 0)
        return {};
    // Closed before it is run: the text has to be on the disk, and Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    // Links to one file are enough, since the script inside takes its name from the path it was
    // called by.
    for (const char *name : {"uname", "cmake", "ctest", "lipo", "otool", "codesign", "plutil",
                             "ditto", "hdiutil", "xcrun", "spctl"})
        QFile::link(tool, bin + "/" + name);
    // Qt with its linguist tools.
    QDir().mkpath(root + "/qt/bin");
    // Placed below the Qt prefix and not on the path, so it is found only by way of
    // CMAKE_PREFIX_PATH.
    QFile::link(tool, root + "/qt/bin/lrelease");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The fake tools come first and hide the real ones of the same name; bash's helpers such as
    // basename, mkdir and cp still come from the system.
    env.insert("PATH", bin + ":/usr/bin:/bin");
    env.insert("FAKE_LOG", root + "/calls.txt");
    env.insert("ORLUMO_RELEASE_BUILD_DIR", root + "/build");
    env.insert("ORLUMO_SIGN_IDENTITY", "Developer ID Application: Test (TEAM123456)");
    env.insert("ORLUMO_NOTARY_PROFILE", "test-profile");
    env.insert("FAKE_NOTARY_STATUS", "Accepted");
    // A list with semicolons, as CMake takes it. Qt is second, so looking for the linguist tools
    // in the first entry alone would fail.
    env.insert("CMAKE_PREFIX_PATH", root + "/boost;" + root + "/qt");
    // Applied last, so that a test's settings win over the defaults above. A null value removes
    // the variable, while an empty string that is not null would set it to nothing.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (it.value().isNull())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    QProcess script;
    script.setProcessEnvironment(env);
    script.start("/bin/bash", {ORLUMO_SOURCE_DIR "/scripts/macos-release"});
    Release release;
    // False when bash could not be started or the script takes longer than a minute.
    if (!script.waitForFinished(60000))
        return release;
    release.exitCode = script.exitCode();
    release.errors = QString::fromUtf8(script.readAllStandardError());
    release.output = QString::fromUtf8(script.readAllStandardOutput());
    // One line for each call, in the order the tools were started, with every argument in
    // brackets, such as "cmake [--install] [dir]". A tool told to fail is logged too, as it writes
    // its line first.
    QFile calls(root + "/calls.txt");
    if (calls.open(QIODevice::ReadOnly))
        release.calls = QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts);
    return release;
}

// The position of the first call that starts with prefix and contains every part; -1 if none.
qsizetype indexOf(const QStringList &calls, const QString &prefix, const QStringList &parts = {})
{
    // Parts may stand anywhere in the line and in any order. Since arguments are in brackets, a
    // part like "QtCore]" matches only where an argument ends with that name. Without parts the
    // prefix alone decides.
    for (qsizetype i = 0; i < calls.size(); ++i) {
        if (!calls.at(i).startsWith(prefix))
            continue;
        bool all = true;
        for (const QString &part : parts)
            all = all && calls.at(i).contains(part);
        if (all)
            return i;
    }
    return -1;
}

} // namespace

class ReleaseScriptTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stepsInSigningOrder()
    {
        QTemporaryDir root;
        // No settings of its own: every tool succeeds and the notary service accepts.
        const Release release = runRelease(root.path(), {});
        QVERIFY2(release.exitCode == 0, qPrintable(release.errors));
        const QStringList &calls = release.calls;

        // Every signature with the hardened runtime, a timestamp and the given identity.
        const QStringList sign = {"[--timestamp]", "[--options] [runtime]",
                                  "[--sign] [Developer ID Application: Test (TEAM123456)]"};
        // These are positions in the call log, so the order of two steps is checked by comparing
        // two numbers.
        const qsizetype plugin = indexOf(calls, "codesign", sign + QStringList{"libqcocoa.dylib]"});
        const qsizetype client = indexOf(calls, "codesign", sign + QStringList{"libsentry.dylib]"});
        const qsizetype framework =
            indexOf(calls, "codesign", sign + QStringList{"QtCore.framework]"});
        const qsizetype helper =
            indexOf(calls, "codesign", sign + QStringList{"crashpad_handler]"});
        // The closing bracket matters here: code inside the bundle has ".app/" in its path, so
        // only the signature of the bundle itself matches.
        const qsizetype bundle =
            indexOf(calls, "codesign", sign + QStringList{"Orlumo Depot Launcher.app]"});
        const qsizetype image = indexOf(calls, "hdiutil [create]");
        const qsizetype imageSigned = indexOf(calls, "codesign", sign + QStringList{".dmg]"});
        // With --wait the call returns only when the service has given its verdict, which has to
        // be known before the ticket is stapled.
        const qsizetype submitted =
            indexOf(calls, "xcrun [notarytool] [submit]", {".dmg]", "[--wait]", "[test-profile]"});
        const qsizetype stapled = indexOf(calls, "xcrun [stapler] [staple]", {".dmg]"});
        const qsizetype assessed = indexOf(calls, "spctl [--assess]");

        // Every Mach-O file is looked at for both architectures, the Info.plist is not; the
        // bundle claims the highest minimum among them (QtCore's here), before it is sealed.
        QVERIFY(indexOf(calls, "lipo [-archs]", {"QtCore]"}) > 0);
        QVERIFY(indexOf(calls, "lipo [-archs]", {"crashpad_handler]"}) > 0);
        QVERIFY(indexOf(calls, "lipo", {"Info.plist"}) < 0);
        // Each architecture's part of a file has its own minimum, so otool is asked for one
        // architecture at a time.
        QVERIFY(indexOf(calls, "otool [-l] [-arch] [x86_64]", {"QtCore]"}) > 0);
        // The fake otool gives 13.0 for QtCore and 11.0 for the other files, and the fake plutil
        // gives 12.0 for the Info.plist. Only the highest of all, 13.0, is right, so neither
        // keeping the old value nor reading just one file passes.
        const qsizetype minimum =
            indexOf(calls, "plutil [-replace] [LSMinimumSystemVersion] [-string] [13.0]");
        QVERIFY2(minimum > 0 && minimum < bundle, qPrintable(calls.join('\n')));
        // The trust test ran against this Qt and named its backend.
        QVERIFY(indexOf(calls, "ctest", {"[^net\\.TlsTrustTest$]"}) > 0);
        // With the demo settings, which a Release configure refuses on macOS.
        QVERIFY(indexOf(calls, "cmake [-S]", {"[-DCMAKE_BUILD_TYPE=RelWithDebInfo]"}) > 0);
        // The line is printed by the fake ctest, so finding it here shows that the script passes
        // the test's output on.
        QVERIFY2(release.output.contains("TLS backend: securetransport"),
                 qPrintable(release.output));

        const qsizetype configured = indexOf(calls, "cmake [--preset] [macos-release]");
        const qsizetype installed = indexOf(calls, "cmake [--install]");
        // Needed on its own, because a missing call has position -1 and would pass the next
        // comparison.
        QVERIFY(configured >= 0);
        // From here on each comparison also proves that the later step took place: a missing one
        // is -1 and cannot come after a step that was found.
        QVERIFY(configured < installed);
        QVERIFY(installed < plugin);
        for (const qsizetype nested : {plugin, client, framework, helper})
            QVERIFY2(nested > 0 && nested < bundle, qPrintable(calls.join('\n')));
        // Signing with --deep would give the nested code the bundle's own options instead of
        // signing each piece by itself. A check of the signature with --deep is allowed, as it has
        // no --sign.
        QVERIFY(indexOf(calls, "codesign", {"--deep", "[--sign]"}) < 0);
        QVERIFY(bundle < image);
        QVERIFY(image < imageSigned);
        QVERIFY(imageSigned < submitted);
        QVERIFY(submitted < stapled);
        QVERIFY(stapled < assessed);
    }

    void stops_data()
    {
        // Each row sets one variable and names the error the script has to print and the start of
        // a call that must not appear in the log.
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("notRun");

        // The null value takes the variable out of the environment. The script has to notice
        // before any building starts.
        QTest::newRow("no signing identity")
            << "ORLUMO_SIGN_IDENTITY" << QString() << "ORLUMO_SIGN_IDENTITY is not set"
            << "cmake";
        QTest::newRow("build fails") << "FAKE_FAIL"
                                     << "cmake"
                                     << "cmake: simulated failure"
                                     << "codesign";
        QTest::newRow("no linguist tools")
            << "CMAKE_PREFIX_PATH" << QString() << "no Qt linguist tools"
            << "cmake";
        // The fake lipo reports only arm64 for the file whose path ends in this name and both
        // architectures for the rest, so a single thin plug-in has to stop the script.
        QTest::newRow("one-architecture plug-in")
            << "FAKE_THIN"
            << "libqcocoa.dylib"
            << "libqcocoa.dylib holds no x86_64 code (it holds: arm64 )"
            << "codesign";
        QTest::newRow("TLS trust test fails") << "FAKE_FAIL"
                                              << "ctest"
                                              << "the TLS trust test failed against this Qt"
                                              << "codesign";
        // The fake ctest still ends with exit code 0 here, so the script can only learn of the
        // skipped test from the output.
        QTest::newRow("TLS trust test skipped") << "FAKE_TLS_SKIP"
                                                << "1"
                                                << "the TLS trust test was skipped against this Qt"
                                                << "codesign";
        QTest::newRow("signing fails") << "FAKE_FAIL"
                                       << "codesign"
                                       << "codesign: simulated failure"
                                       << "hdiutil";
        QTest::newRow("disk image fails") << "FAKE_FAIL"
                                          << "hdiutil"
                                          << "hdiutil: simulated failure"
                                          << "xcrun";
        // The submission itself succeeds and only the status read from its answer is bad. As xcrun
        // has been called by then, the call that must not appear is the stapler's.
        QTest::newRow("notary service refuses")
            << "FAKE_NOTARY_STATUS"
            << "Invalid"
            << "notarization ended 'Invalid' (submission fake-submission)"
            << "xcrun [stapler]";
    }

    void stops()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QString, notRun);

        QTemporaryDir root;
        // One changed setting against a run that otherwise succeeds, so the stop can be put down
        // to it.
        const Release release = runRelease(root.path(), {{variable, value}});
        // A script that never finished has exit code -1 and passes this line, but its errors are
        // empty, so the check of the message below fails.
        QVERIFY(release.exitCode != 0);
        QVERIFY2(release.errors.contains(message), qPrintable(release.errors));
        // Compares the start of the logged line, so "cmake" stands for a call of cmake with any
        // arguments.
        QVERIFY2(indexOf(release.calls, notRun) < 0, qPrintable(release.calls.join('\n')));
        if (value == "Invalid") // the service's own log says why
            QVERIFY(indexOf(release.calls, "xcrun [notarytool] [log] [fake-submission]") >= 0);
    }
};

ORLUMO_TEST_CLASS(ReleaseScriptTest)
#include "tst_releasescript.moc"
