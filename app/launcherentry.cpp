#include "app/launcherentry.h"

#include "app/crashreporting.h"
#include "app/installerwindow.h"
#include "app/runlock.h"
#include "app/startupwarmup.h"
#include "app/translations.h"
#include "net/proxysettings.h"
#include "support/installlog.h"

#include <orlumo/buildconfig.h>

#include <QApplication>
#include <QDebug>

#include <csignal>
#include <cstring>
#include <memory>

namespace {

// A genuine memory-access fault, so that the crash handler sees what a real crash looks like.
// Kept out of the undefined-behaviour checks, which would otherwise stop it as a bad store.
[[noreturn]] __attribute__((no_sanitize("undefined"))) void forceCrash()
{
    volatile int *nowhere = nullptr;
    *nowhere = 0;
    std::raise(SIGSEGV); // in case the write was somehow survived
    std::abort();
}

// Whether the command line holds the argument, read before the application object takes it.
bool hasArgument(int argc, char *argv[], const char *argument)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], argument) == 0)
            return true;
    return false;
}

} // namespace

int runLauncher(int argc, char *argv[], const LauncherSettings &settings)
{
    // The font configuration takes longest of all that the first paint needs, about as long as
    // the application object and the window together: it is read beside both, and the bundled
    // fonts are registered once the application object exists.
    auto fonts = std::make_unique<StartupWarmUp>(StartupWarmUp::Part::Fonts);
    // The names make the download folder's path, which the run lock needs before the
    // application object exists.
    QCoreApplication::setApplicationName("Orlumo Depot Launcher");
    QCoreApplication::setOrganizationName("Orlumo");
    QCoreApplication::setOrganizationDomain("com.orlumo");
    // One run at a time: a second launcher (a double click while one runs) leaves the folder
    // and the installation to the first. The lock is taken beside the application object and
    // the window's construction; its outcome is read before the window exists. The
    // crash-reporting test runs touch neither and take none.
    std::unique_ptr<RunLock> runLock;
    if (!hasArgument(argc, argv, "--sentry-test") &&
        !hasArgument(argc, argv, "--sentry-test-crash"))
        runLock = std::make_unique<RunLock>(InstallerWindow::installerDownloadFolder());
    auto *application = new QApplication(argc, argv);
    fonts->applicationCreated();
    // Qt's default in this build, made a promise: requests take the system's proxy.
    ProxySettings::useSystemSettings();
    // In builds with an extra CA the trust list parses every system root, which takes longer
    // than the window: it is built beside the window, so that the first catalogue request
    // (sent after the first paint) finds it ready. Without one, the worker's own on-demand
    // set-up is short and is better kept away from the window's path.
    std::unique_ptr<StartupWarmUp> tlsTrust;
    if (*BuildConfig::extraCaFile != '\0')
        tlsTrust = std::make_unique<StartupWarmUp>(StartupWarmUp::Part::TlsTrust);

    initLogFile("Orlumo Depot Installer", "install_log.txt");
    // Before the window exists, so that everything it shows is in the user's language.
    installLauncherTranslator();
    initCrashReporting(settings.crashReportDsn);
    // The image plugins wait for the crash client's library search, which they would hold up.
    auto imagePlugins = std::make_unique<StartupWarmUp>(StartupWarmUp::Part::ImagePlugins);

    // The end of a run that shows no window.
    const auto endEarly = [&](int status) {
        closeCrashReporting();
        imagePlugins.reset();
        fonts.reset();
        tlsTrust.reset();
        delete application;
        return status;
    };
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QLatin1String("--sentry-test"))) {
        const bool delivered = sendCrashReportTestEvent();
        qDebug() << "Sentry test event delivered:" << (delivered ? "true" : "false");
        return endEarly(delivered ? 0 : 1);
    }
    if (arguments.contains(QLatin1String("--sentry-test-crash"))) {
        qDebug() << "Sentry: forcing a null-pointer write to test crash capture";
        forceCrash();
    }

    // A lock whose launcher has died has been taken over.
    if (!runLock)
        runLock = std::make_unique<RunLock>(InstallerWindow::installerDownloadFolder());
    switch (runLock->wait()) {
    case RunLock::Outcome::Taken:
        break;
    case RunLock::Outcome::HeldByAnother:
        qDebug() << "Another Orlumo Depot Launcher is running (pid" << runLock->holderPid()
                 << "), leaving the installation to it";
        return endEarly(0);
    case RunLock::Outcome::Unavailable:
        // A lock that cannot be made (the folder not writable, the disk full) keeps no run
        // out: the run itself reports what it cannot write.
        qDebug() << "No run lock in" << InstallerWindow::installerDownloadFolder() << ", error"
                 << int(runLock->error());
        break;
    }

    int status = 0;
    {
        InstallerWindow window;
        // The widgets look their fonts up from the first paint on, and a look-up before the
        // bundled fonts are registered would keep the fallback. Building the window and
        // matching its style sheets, which looks no font up, let the font list load beside them.
        window.ensurePolished();
        QString fontError;
        if (!fonts->finish(fontError))
            qDebug() << "Fonts:" << fontError;
        window.show();
        if (settings.afterShow)
            settings.afterShow(window);
        status = QApplication::exec();
        if (status == 0)
            status = window.exitStatus();
        qDebug() << "The run ended with exit status" << status;
        closeCrashReporting();
    }
    imagePlugins.reset();
    fonts.reset();
    tlsTrust.reset();
    delete application;
    return status;
}
