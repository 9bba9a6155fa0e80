// The launcher's start-up, step for step as its entry runs it, until the window is exposed.
#include "app/crashreporting.h"
#include "app/installerwindow.h"
#include "support/installlog.h"

#include "exitwhenexposed.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName("Orlumo Depot Launcher");
    QCoreApplication::setOrganizationName("Orlumo");
    QCoreApplication::setOrganizationDomain("com.orlumo");
    initLogFile("Orlumo Depot Installer", "install_log.txt");
    initCrashReporting();
    int status = 0;
    {
        InstallerWindow window;
        new ExitWhenExposed(&window);
        window.show();
        status = QApplication::exec();
        closeCrashReporting();
    }
    return status;
}
