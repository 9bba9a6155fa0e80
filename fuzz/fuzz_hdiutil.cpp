// The mount point read from "hdiutil attach" output. The first line of the input is the mount
// root to look for (empty: the default "/Volumes/"), the rest is the tool's output.
#include "install/diskimageoutput.h"

#include "fuzzsupport.h"

#include <string>

ORLUMO_FUZZ_QUIET_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t newline = input.find('\n');
    std::string anchor = input.substr(0, newline);
    const std::string output =
        newline == std::string::npos ? std::string() : input.substr(newline + 1);
    if (anchor.empty())
        anchor = "/Volumes/";
    const std::string mountPoint = hdiutilMountPoint(output, anchor);
    if (mountPoint.empty())
        return 0;
    // The mount point is one line of the output and starts with the anchor.
    if (mountPoint.compare(0, anchor.size(), anchor) != 0 ||
        mountPoint.find('\n') != std::string::npos || output.find(mountPoint) == std::string::npos)
        __builtin_trap();
    return 0;
}
