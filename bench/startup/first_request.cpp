// bench_first_request [wait]: the launcher's own entry, with a loopback listener standing in for
// the web site at the build's web site address (websitestandin.h). Without "wait" the process
// leaves as soon as the catalogue request's connection arrives: process start to the first
// catalogue request, trust list included. With "wait" it takes the connection and never
// answers, so that the window waits for the catalogue for as long as the caller lets it run
// (the idle figure).
#include "app/launcherentry.h"
#include "websitestandin.h"

#include <cstring>

int main(int argc, char *argv[])
{
    const bool wait = argc > 1 && std::strcmp(argv[1], "wait") == 0;
    if (!startWebsiteStandIn(wait ? StandInMode::HoldConnection : StandInMode::LeaveOnConnection))
        return 2;
    int launcherArgc = 1; // the launcher's own command line, without this program's argument
    return runLauncher(launcherArgc, argv);
}
