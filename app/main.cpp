/*
 * Runs the launcher with its default settings and returns its status.
 */
#include "app/launcherentry.h"

int main(int argc, char *argv[])
{
    return runLauncher(argc, argv);
}
