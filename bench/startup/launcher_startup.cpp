// The launcher's own entry, until its window is on screen.
#include "app/launcherentry.h"

#include "exitwhenexposed.h"

#include <QMainWindow>

int main(int argc, char *argv[])
{
    LauncherSettings settings;
    settings.afterShow = [](QMainWindow &window) { new ExitWhenExposed(&window); };
    return runLauncher(argc, argv, settings);
}
