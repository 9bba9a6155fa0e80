// The launcher's own entry, until its window is on screen, with its catalogue request held
// open by a stand-in for the web site (websitestandin.h), as during a start with a network.
#include "app/launcherentry.h"

#include "exitwhenexposed.h"
#include "websitestandin.h"

#include <QMainWindow>

int main(int argc, char *argv[])
{
    if (!startWebsiteStandIn(StandInMode::HoldConnection))
        return 2;
    LauncherSettings settings;
    settings.afterShow = [](QMainWindow &window) { new ExitWhenExposed(&window); };
    return runLauncher(argc, argv, settings);
}
