// What the launcher takes from the machine and the build around it: where the system's
// command-line tools are, how long each kind of tool may run, the maker's web site, and the
// operating-system version that picks the disk-image tool, and where the Mac's own files are.
// A default-constructed value holds what production uses (the build settings and the running
// system); tests hand their own value to the object that needs it: a fake tool root, short
// limits, a local web site, another system version, a file root of their own.
#pragma once

#include "support/processrunner.h"

#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <chrono>
#include <string>

struct SystemEnvironment
{
    // Put in front of every tool's macOS path: empty on macOS, the simulated tools elsewhere.
    QString toolRoot;
    // Put in front of the macOS path of a file of the Mac (an installed app) to reach it here:
    // empty on macOS, the simulated Mac's file system elsewhere.
    QString fileRoot;
    // Host and optional ":port" of the maker's web site.
    QString websiteHost;
    // "NAME=value" entries the administrator command hands to the system tools beside PATH,
    // which is all it keeps of any environment: none on macOS; with simulated tools, where their
    // machine is (ORLUMO_DEMO_MACHINE, as they look for it in the launcher's own environment).
    QStringList toolVariables;
    // The system version that picks the disk-image tool; null: the running system's.
    QVersionNumber osVersion;
    // How long the installed-product detection tools (pkgutil, mdfind, mdls) may run. They
    // answer within a second or two; a hung one must not hold the catalogue thread or the
    // window for ever.
    ToolLimits detectionTools{defaultToolTimeLimit};
    // How long attaching and detaching a disk image may take.
    ToolLimits diskImageAttach{std::chrono::seconds(180)};
    ToolLimits diskImageDetach{std::chrono::seconds(60)};

    SystemEnvironment();

    // The path to run for the tool known by its macOS path, such as "/usr/sbin/pkgutil".
    std::string toolPath(const std::string &macPath) const;
    QString toolPath(const QString &macPath) const;
    // Where the file known by its macOS path is here; an empty path stays empty.
    QString filePath(const QString &macPath) const;
    // osVersion, or the running system's version when it is null.
    QVersionNumber systemVersion() const;
};
