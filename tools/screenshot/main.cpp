// Renders the launcher's window with the real widgets and saves it as a PNG, for the docs:
//   orlumo-screenshot window docs/installer-window.png
#include "app/installerwindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3 || arguments[1] != QLatin1String("window")) {
        std::fprintf(stderr, "usage: orlumo-screenshot window OUT.png\n");
        return 2;
    }
    InstallerWindow window;
    // What a user sees a moment into a download.
    window.findChild<QProgressBar *>("progressBar")->setValue(420);
    window.show();
    // Grabbed before the event loop runs, so the catalogue's answer cannot change the picture.
    return window.grab().save(arguments[2]) ? 0 : 1;
}
