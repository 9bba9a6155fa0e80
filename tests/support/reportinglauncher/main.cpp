// The launcher as a build with a crash-reporting project would be: the same entry, with a
// project address for the crash-reporting stand-in. The launcher built by default has none
// and so never starts a client.
#include "app/launcherentry.h"

#include "crashstandindsn.h"

int main(int argc, char *argv[])
{
    LauncherSettings settings;
    settings.crashReportDsn = crashStandInDsn;
    return runLauncher(argc, argv, settings);
}
