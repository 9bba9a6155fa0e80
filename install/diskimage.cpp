#include "install/diskimage.h"

#include "install/diskimageoutput.h"
#include "install/toolrunner.h"
#include "platform/systeminfo.h"
#include "platform/systemtools.h"
#include "support/installlog.h"
#include "support/supportlink.h"

#include <QVariantList>
#include <QVariantMap>
#include <QVersionNumber>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<double> g_attachTimeout{DiskImage::defaultAttachTimeout};
std::atomic<double> g_detachTimeout{DiskImage::defaultDetachTimeout};

const char hdiutilPath[] = "/usr/bin/hdiutil";
const char diskutilPath[] = "/usr/sbin/diskutil";

std::string toolPath(const char *macPath)
{
    return platform::systemToolPath(QString::fromUtf8(macPath)).toStdString();
}

bool isInstallerItem(const std::string &name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = name.substr(dot + 1);
    return extension == "pkg" || extension == "app" || extension == "aex" || extension == "plugin";
}

// The first installer item at the top of the volume, in the order the file system lists it.
std::string findInstallerItem(const std::string &mountPoint)
{
    DIR *dir = opendir(mountPoint.c_str());
    if (!dir)
        return std::string();
    std::string found;
    while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (isInstallerItem(name)) {
            found = mountPoint + "/" + name;
            break;
        }
    }
    closedir(dir);
    return found;
}

void removeIfEmpty(const std::string &folder)
{
    if (!folder.empty())
        rmdir(folder.c_str());
}

bool attachWithHdiutil(const std::string &imagePath, std::string &mountFolder, std::string &error)
{
    std::vector<std::string> arguments = {"attach", imagePath, "-nobrowse", "-noverify",
                                          "-noautoopen"};
    if (!mountFolder.empty()) {
        arguments.push_back("-mountroot");
        arguments.push_back(mountFolder);
    }
    const ToolResult result =
        runToolWithTimeout(toolPath(hdiutilPath), arguments, g_attachTimeout.load());
    if (!result.launched) {
        error = unexpectedErrorText().toStdString();
        return false;
    }
    if (result.timedOut) {
        error = "Unexpected error, timed out mounting " + imagePath;
        return false;
    }
    const std::string output = result.standardOutputText() + result.standardErrorText();
    if (output.empty()) {
        error = "Unexpected error, couldn't mount " + imagePath;
        return false;
    }
    const std::string mountPoint =
        hdiutilMountPoint(output, mountFolder.empty() ? std::string("/Volumes/") : mountFolder);
    if (mountPoint.empty()) {
        LogLine() << output;
        error = "The installer file is corrupted " + imagePath;
        return false;
    }
    mountFolder = mountPoint;
    return true;
}

bool attachWithDiskutil(const std::string &imagePath, std::string &mountFolder, std::string &error)
{
    std::string created;
    if (!mountFolder.empty()) {
        std::string pattern = mountFolder + "/mount.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            LogLine() << "Failed to create a mount point under " << mountFolder << ", errno "
                      << errno;
            error = unexpectedErrorText().toStdString();
            return false;
        }
        created = pattern;
    }
    std::vector<std::string> arguments = {"image", "-plist", "attach", "-nobrowse", "-readOnly"};
    if (!created.empty()) {
        arguments.push_back("-mountPoint");
        arguments.push_back(created);
    }
    arguments.push_back(imagePath);
    const ToolResult result =
        runToolWithTimeout(toolPath(diskutilPath), arguments, g_attachTimeout.load());
    if (!result.launched) {
        error = unexpectedErrorText().toStdString();
    } else if (result.timedOut) {
        error = "Unexpected error, timed out mounting " + imagePath;
    } else if (result.exitStatus != 0) {
        LogLine() << "diskutil image attach exited " << result.exitStatus << ": "
                  << result.standardErrorText();
        error = "The installer file is corrupted " + imagePath;
    } else {
        const std::string mountPoint = diskutilMountPoint(result.standardOutput);
        if (!mountPoint.empty()) {
            if (mountPoint != created)
                removeIfEmpty(created);
            mountFolder = mountPoint;
            return true;
        }
        LogLine() << "diskutil image attach reported no mount point: "
                  << result.standardOutputText();
        error = "The installer file is corrupted " + imagePath;
    }
    removeIfEmpty(created);
    return false;
}

} // namespace

void DiskImage::setTimeoutsForTesting(double attachSeconds, double detachSeconds)
{
    g_attachTimeout.store(attachSeconds > 0 ? attachSeconds : defaultAttachTimeout);
    g_detachTimeout.store(detachSeconds > 0 ? detachSeconds : defaultDetachTimeout);
}

bool diskutilImageSupported()
{
    static std::once_flag once;
    static bool supported = false;
    std::call_once(once, [] {
        supported = platform::osVersionNumber() >= QVersionNumber(27, 0, 0);
        LogLine() << "Disk images are mounted with " << (supported ? "diskutil image" : "hdiutil");
    });
    return supported;
}

bool mountDiskImage(const std::string &imagePath, std::string &installerPath,
                    std::string &mountFolder, std::string &error)
{
    LogLine() << "Mounting " << imagePath;
    const bool attached = diskutilImageSupported()
                              ? attachWithDiskutil(imagePath, mountFolder, error)
                              : attachWithHdiutil(imagePath, mountFolder, error);
    if (!attached)
        return false;
    LogLine() << "Mounted to " << mountFolder;

    installerPath = findInstallerItem(mountFolder);
    if (!installerPath.empty())
        return true;
    error = "The installer file has unsupported format " + imagePath;
    // Nobody else would detach an image that holds nothing to install.
    unmountDiskImage(mountFolder);
    return false;
}

void unmountDiskImage(const std::string &mountPoint)
{
    LogLine() << "Unmounting " << mountPoint;
    const bool diskutil = diskutilImageSupported();
    const std::vector<std::string> arguments = diskutil
                                                   ? std::vector<std::string>{"eject", mountPoint}
                                                   : std::vector<std::string>{"detach", mountPoint};
    const ToolResult result = runToolWithTimeout(toolPath(diskutil ? diskutilPath : hdiutilPath),
                                                 arguments, g_detachTimeout.load());
    if (result.launched && !result.timedOut && result.exitStatus != 0)
        LogLine() << "Unmounting failed, " << result.standardErrorText();
    // The folder was made for this mount by mountDiskImage.
    if (diskutil)
        removeIfEmpty(mountPoint);
}
