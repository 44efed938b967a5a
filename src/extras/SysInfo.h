#pragma once
// StartSysInfo's choice of the system information viewer, the about box's cmdSysInfo.
//
// In turn:
//  1. the program named by "PATH" of HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Shared Tools\MSINFO";
//  2. "MSINFO32.EXE" in the folder named by "MSINFO" of HKEY_LOCAL_MACHINE
//     "SOFTWARE\Microsoft\Shared Tools Location", when that file exists;
//  3. the first of SysInfoPrograms found on PATH.
// Linux has no registry, so there the first two steps read nothing and the third decides. When
// nothing is found, or the program does not start, the box shows SysInfoUnavailableText with an
// OK button, the same in both languages.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/Environment.h"

namespace tsm::extras {

inline constexpr std::string_view SysInfoUnavailableText =
    "System Information Is Unavailable At This Time";

inline constexpr std::string_view LocalMachineRoot = "HKEY_LOCAL_MACHINE";

// System information viewers of the Linux desktops, in the order they are looked for.
inline constexpr std::array<std::string_view, 10> SysInfoPrograms = {
    // Reports of the hardware and the system.
    "hardinfo2", "hardinfo", "kinfocenter",
    // The desktops' system monitors.
    "gnome-system-monitor", "plasma-systemmonitor", "ksysguard", "mate-system-monitor",
    "xfce4-taskmanager", "lxtask", "qps"};

// Reads the text value `valueName` of the key `keyPath` below `root`: true with the text in
// `value`, else false with `value` empty. Text values only; on Linux always false.
bool GetKeyValue(std::string_view root, std::string_view keyPath, std::string_view valueName,
                 std::string& value);

// What StartSysInfo asks of the system; tests replace each part.
struct SysInfoHost {
    std::function<bool(std::string_view root, std::string_view keyPath, std::string_view valueName,
                       std::string& value)>
        getKeyValue;
    std::function<bool(const std::filesystem::path&)> fileExists;
    // A program name resolved on PATH to an executable file.
    std::function<std::optional<std::filesystem::path>(std::string_view)> findProgram;
    // Starts the program in a window of its own, not waiting for it; false when it cannot.
    std::function<bool(const std::filesystem::path&)> start;
};

// The registry above, the file system, PATH of `env` and a detached process.
SysInfoHost systemSysInfoHost(const settings::Environment& env);

// The viewer that StartSysInfo starts, by the steps above; nullopt when there is none.
std::optional<std::filesystem::path> sysInfoProgram(const SysInfoHost& host);

}  // namespace tsm::extras
