/*
 * Mounts a disk image with a command-line tool, picks the item to install from the top of its
 * volume, and detaches the image again. mountDiskImage converts between Qt's strings and UTF-8 and
 * leaves the work to mountImage, which attaches with diskutil or hdiutil and then searches the
 * volume. The folder string travels through these calls in both directions: it goes in as the root
 * to mount under and comes out as the actual mount point, which is what unmountDiskImage needs
 * later. Listing the attached images is separate from this path and keeps no state.
 */
#include "install/diskimage.h"

#include "install/diskimageoutput.h"
#include "support/installlog.h"
#include "support/processrunner.h"
#include "support/supportlink.h"
#include "support/usertext.h"

#include <QVariantList>
#include <QVariantMap>
#include <QVersionNumber>

#include <cerrno>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Full paths as on the system; each call passes them through environment.toolPath, which puts them
// under that environment's tool root.
const std::string hdiutilPath = "/usr/bin/hdiutil";
const std::string diskutilPath = "/usr/sbin/diskutil";

// Looks only at what follows the last dot, and case counts: "Setup.1.pkg" gives "pkg" and matches,
// while "Setup.PKG" and a name without a dot do not.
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
    // A volume that cannot be opened gives the same empty string as one with nothing to install,
    // so mountImage reports both as an unsupported format.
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
            // Leaves the loop instead of returning, so that closedir below also runs when an item
            // was found.
            break;
        }
    }
    closedir(dir);
    return found;
}

// rmdir refuses a folder that has content or is still a mount point, so a volume that failed to
// detach loses nothing here. An empty string means that no folder was made.
void removeIfEmpty(const std::string &folder)
{
    if (!folder.empty())
        rmdir(folder.c_str());
}

// A box's text about the image, made in English with its source noted so that the box can show
// it translated (the error out-parameters of this file are the UTF-8 strings the log takes).
std::string imageText(const char *source, const std::string &imagePath)
{
    return userText(source, {QString::fromStdString(imagePath)}).toStdString();
}

// Success is judged by whether the printed text names a mount point. mountFolder is overwritten
// only then; after a failure it still holds the root the caller asked for.
bool attachWithHdiutil(const std::string &imagePath, std::string &mountFolder, std::string &error,
                       const SystemEnvironment &environment)
{
    std::vector<std::string> arguments = {"attach", imagePath, "-nobrowse", "-noverify",
                                          "-noautoopen"};
    // -mountroot names a parent folder, and hdiutil makes the mount point below it by itself. That
    // is why no folder is created here, unlike in attachWithDiskutil.
    if (!mountFolder.empty()) {
        arguments.push_back("-mountroot");
        arguments.push_back(mountFolder);
    }
    const ToolResult result = runToolWithTimeout(environment.toolPath(hdiutilPath), arguments,
                                                 environment.diskImageAttach);
    if (!result.launched) {
        error = unexpectedErrorText().toStdString();
        return false;
    }
    if (result.timedOut) {
        error = imageText(QT_TRANSLATE_NOOP("Messages", "Unexpected error, timed out mounting %1"),
                          imagePath);
        return false;
    }
    // Standard output comes first in the joined text, so a mount point named there is found before
    // one in the error text.
    const std::string output = result.standardOutputText() + result.standardErrorText();
    if (output.empty()) {
        error = imageText(QT_TRANSLATE_NOOP("Messages", "Unexpected error, couldn't mount %1"),
                          imagePath);
        return false;
    }
    // The root doubles as the text to search for. Without one, a line ending in "/Volumes/Setup"
    // gives "/Volumes/Setup"; with the root "/tmp/m", a line ending in "/tmp/m/Setup" gives
    // "/tmp/m/Setup".
    const std::string mountPoint =
        hdiutilMountPoint(QByteArray::fromStdString(output),
                          QString::fromStdString(mountFolder.empty() ? "/Volumes/" : mountFolder))
            .toStdString();
    if (mountPoint.empty()) {
        LogLine() << output;
        error = imageText(QT_TRANSLATE_NOOP("Messages", "The installer file is corrupted %1"),
                          imagePath);
        return false;
    }
    mountFolder = mountPoint;
    return true;
}

// -mountPoint names the exact folder to mount on, so a fresh one is made under the requested root
// first. With an empty root no folder is made and diskutil picks the place.
bool attachWithDiskutil(const std::string &imagePath, std::string &mountFolder, std::string &error,
                        const SystemEnvironment &environment)
{
    std::string created;
    if (!mountFolder.empty()) {
        std::string pattern = mountFolder + "/mount.XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name
        // afterwards. It does not make parent folders: the requested root must exist already.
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
    const ToolResult result = runToolWithTimeout(environment.toolPath(diskutilPath), arguments,
                                                 environment.diskImageAttach);
    // The order matters: the exit status tells something only about a tool that started and ran to
    // its end.
    if (!result.launched) {
        error = unexpectedErrorText().toStdString();
    } else if (result.timedOut) {
        error = imageText(QT_TRANSLATE_NOOP("Messages", "Unexpected error, timed out mounting %1"),
                          imagePath);
    } else if (result.exitStatus != 0) {
        LogLine() << "diskutil image attach exited " << result.exitStatus << ": "
                  << result.standardErrorText();
        error = imageText(QT_TRANSLATE_NOOP("Messages", "The installer file is corrupted %1"),
                          imagePath);
    } else {
        const std::string mountPoint =
            diskutilMountPoint(QByteArray::fromStdString(result.standardOutput)).toStdString();
        if (!mountPoint.empty()) {
            // When the volume was mounted somewhere else than asked, the folder made above is of
            // no use and is removed. When none was made, created is empty and the call does
            // nothing.
            if (mountPoint != created)
                removeIfEmpty(created);
            mountFolder = mountPoint;
            return true;
        }
        LogLine() << "diskutil image attach reported no mount point: "
                  << result.standardOutputText();
        error = imageText(QT_TRANSLATE_NOOP("Messages", "The installer file is corrupted %1"),
                          imagePath);
    }
    // All failures after mkdtemp come through here, so the folder made for the mount does not stay
    // behind. A new early return above would have to remove it itself.
    removeIfEmpty(created);
    return false;
}

} // namespace

bool diskutilImageSupportedOn(const QVersionNumber &systemVersion)
{
    // QVersionNumber orders "27.0" below "27.0.0"; the major number alone decides.
    return systemVersion.majorVersion() >= 27;
}

bool diskutilImageSupported(const SystemEnvironment &environment)
{
    static std::once_flag once;
    static bool supported = false;
    // Threads that arrive together wait here until one of them has decided, so none reads
    // supported too early. Keeping one answer for the whole process also means that an image is
    // detached with the same tool that attached it.
    std::call_once(once, [&environment] {
        supported = diskutilImageSupportedOn(environment.systemVersion());
        LogLine() << "Disk images are mounted with " << (supported ? "diskutil image" : "hdiutil");
    });
    return supported;
}

namespace {

void unmountImage(const std::string &mountPoint, const SystemEnvironment &environment)
{
    LogLine() << "Unmounting " << mountPoint;
    const bool diskutil = diskutilImageSupported(environment);
    const std::vector<std::string> arguments = diskutil
                                                   ? std::vector<std::string>{"eject", mountPoint}
                                                   : std::vector<std::string>{"detach", mountPoint};
    const ToolResult result =
        runToolWithTimeout(environment.toolPath(diskutil ? diskutilPath : hdiutilPath), arguments,
                           environment.diskImageDetach);
    // A tool that had to be stopped is already logged by the run itself, so only a completed run
    // that failed is reported here.
    if (result.launched && !result.timedOut && result.exitStatus != 0)
        LogLine() << "Unmounting failed, " << result.standardErrorText();
    // The folder was made for this mount by mountDiskImage.
    if (diskutil)
        removeIfEmpty(mountPoint);
}

// The tools' calls and log lines work on UTF-8 paths; the callers' paths are Qt's.
bool mountImage(const std::string &imagePath, std::string &installerPath, std::string &mountFolder,
                std::string &error, const SystemEnvironment &environment)
{
    LogLine() << "Mounting " << imagePath;
    const bool attached = diskutilImageSupported(environment)
                              ? attachWithDiskutil(imagePath, mountFolder, error, environment)
                              : attachWithHdiutil(imagePath, mountFolder, error, environment);
    if (!attached)
        return false;
    LogLine() << "Mounted to " << mountFolder;

    // mountFolder is the actual mount point by now, so this searches the volume itself and not the
    // root that was asked for.
    installerPath = findInstallerItem(mountFolder);
    if (!installerPath.empty())
        return true;
    error = imageText(QT_TRANSLATE_NOOP("Messages", "The installer file has unsupported format %1"),
                      imagePath);
    // Nobody else would detach an image that holds nothing to install.
    unmountImage(mountFolder, environment);
    // installerPath is empty here, but mountFolder still names the mount point just detached, so a
    // caller has to go by the return value.
    return false;
}

} // namespace

// All three outputs are written whatever the result: error is empty after a success, and
// installerPath is empty after a failure.
bool mountDiskImage(const QString &imagePath, QString &installerPath, QString &mountFolder,
                    QString &error, const SystemEnvironment &environment)
{
    std::string installer;
    std::string folder = mountFolder.toStdString();
    std::string failure;
    const bool mounted =
        mountImage(imagePath.toStdString(), installer, folder, failure, environment);
    installerPath = QString::fromStdString(installer);
    mountFolder = QString::fromStdString(folder);
    error = QString::fromStdString(failure);
    return mounted;
}

void unmountDiskImage(const QString &mountPoint, const SystemEnvironment &environment)
{
    unmountImage(mountPoint.toStdString(), environment);
}

std::vector<AttachedImage> attachedDiskImages(const SystemEnvironment &environment)
{
    return attachedDiskImages(listAttachedImages(environment));
}

ToolResult listAttachedImages(const SystemEnvironment &environment)
{
    // The listing has no time limit of its own and uses the one for detaching.
    return runToolWithTimeout(environment.toolPath(hdiutilPath), {"info", "-plist"},
                              environment.diskImageDetach);
}

std::vector<AttachedImage> attachedDiskImages(const ToolResult &listing)
{
    // An empty answer can therefore mean a failed listing as well as no attached image, and does
    // not prove that nothing is mounted.
    if (!listing.launched || listing.timedOut || listing.exitStatus != 0) {
        LogLine() << "Listing the attached disk images failed, " << listing.standardErrorText();
        return {};
    }
    return hdiutilAttachedImages(QByteArray::fromStdString(listing.standardOutput));
}
