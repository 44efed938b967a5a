/*
 * Chooses the system information viewer by asking a SysInfoHost, so the choice itself touches
 * neither registry nor file system directly. systemSysInfoHost fills the host with the real
 * functions; sysInfoProgram queries it in a fixed order and returns the first hit, leaving the
 * start to the caller.
 */
#include "SysInfo.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <string>
#include <system_error>

#include "platform/Registry.h"
#include "settings/PlayerPath.h"

namespace tsm::extras {

bool GetKeyValue(std::string_view root, std::string_view keyPath, std::string_view valueName,
                 std::string& value) {
    value = platform::RegGetString(std::string(root) + "\\" + std::string(keyPath), valueName);
    // A value read with its closing NUL counted loses it.
    if (!value.empty() && value.back() == '\0') value.pop_back();
    // An empty value, or one holding only the NUL, counts as not found, so sysInfoProgram goes on
    // to its next step.
    return !value.empty();
}

SysInfoHost systemSysInfoHost(const settings::Environment& env) {
    SysInfoHost host;
    host.getKeyValue = GetKeyValue;
    host.fileExists = [](const std::filesystem::path& path) {
        std::error_code ec;
        return std::filesystem::exists(path, ec);
    };
    host.findProgram = [env](std::string_view name) { return settings::findProgram(name, env); };
    host.start = [](const std::filesystem::path& program) {
        // Program and argument list go separately, so a path with spaces is not split.
        return QProcess::startDetached(
            QFile::decodeName(QByteArray::fromStdString(program.native())), {});
    };
    return host;
}

std::optional<std::filesystem::path> sysInfoProgram(const SysInfoHost& host) {
    std::string value;
    if (host.getKeyValue(LocalMachineRoot, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH",
                         value))
        return std::filesystem::path(value);
    if (host.getKeyValue(LocalMachineRoot, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO",
                         value)) {
        const std::filesystem::path viewer = value + "\\MSINFO32.EXE";
        if (host.fileExists(viewer)) return viewer;
    }
    // The array's order is the preference: with hardinfo and qps both on PATH, hardinfo is chosen.
    for (std::string_view name : SysInfoPrograms)
        if (auto found = host.findProgram(name)) return found;
    return std::nullopt;
}

}  // namespace tsm::extras
