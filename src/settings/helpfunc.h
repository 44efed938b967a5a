#pragma once
// helpfunc: small helpers shared by the windows.

#include <filesystem>
#include <string>

namespace tsm::helpfunc {

// True when anything stands under the path: a file, a folder, a symbolic link (even one whose
// target is gone), a device. False for an empty path, a missing one and on any error, such as a
// folder on the way that may not be searched.
bool FileExists(const std::filesystem::path& path);

// The operating system's name and release, e.g. "Linux 6.1.0-18-amd64"; "" when the system does
// not say.
std::string GetOSName();

}  // namespace tsm::helpfunc
