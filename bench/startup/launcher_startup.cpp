// The launcher's own entry, until its window is on screen.
#include "app/launcherentry.h"

#include "exitwhenexposed.h"

#include <QMainWindow>

int main(int argc, char *argv[])
{
    return runLauncher(argc, argv, [](QMainWindow &window) { new ExitWhenExposed(&window); });
}
