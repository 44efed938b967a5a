#pragma once
// A temporary home for the start-up tests: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_DATA_DIRS,
// XDG_RUNTIME_DIR and PATH all point into one TempDir, so nothing of the real user is read and
// no real program (xdg-mime included) is found on PATH. The program folder is "program". LANG
// is Russian, the language the program is designed in; nothing else of the locale is set.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/Environment.h"
#include "support/TestSupport.h"

namespace tsm::test {

class TempHome {
public:
    TempHome() {
        for (const char* folder : {"home/.config", "data/applications", "sysdata1/applications",
                                   "sysdata2/applications", "bin", "runtime", "program"})
            std::filesystem::create_directories(m_dir / folder);
        std::filesystem::permissions(m_dir / "runtime", std::filesystem::perms::owner_all);
        env.set("HOME", home().string());
        env.set("XDG_CONFIG_HOME", (home() / ".config").string());
        env.set("XDG_DATA_HOME", (m_dir / "data").string());
        env.set("XDG_DATA_DIRS",
                (m_dir / "sysdata1").string() + ":" + (m_dir / "sysdata2").string());
        env.set("XDG_RUNTIME_DIR", (m_dir / "runtime").string());
        env.set("PATH", bin().string());
        env.set("LANG", "ru_RU.UTF-8");
    }

    std::filesystem::path root() const { return m_dir.path(); }
    std::filesystem::path home() const { return m_dir / "home"; }
    std::filesystem::path bin() const { return m_dir / "bin"; }
    std::filesystem::path programFolder() const { return m_dir / "program"; }
    std::filesystem::path settingsFile() const { return programFolder() / "tsm.ini"; }
    std::filesystem::path privateFolder() const { return m_dir.privateFolder(); }

    void writeUserDirs(const std::string& text) const {
        writeFile(home() / ".config" / "user-dirs.dirs", text);
    }

    // An executable file (a shell script when `script` starts with "#!").
    std::filesystem::path makeProgram(const std::filesystem::path& path,
                                      const std::string& script = "#!/bin/sh\nexit 0\n") const {
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, script);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // A desktop entry whose Exec line is `exec`.
    std::filesystem::path makeDesktopEntry(const std::filesystem::path& path,
                                           const std::string& exec) const {
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, "[Desktop Entry]\nType=Application\nName=Player\nExec=" + exec + "\n");
        return path;
    }

    settings::Environment env;

    // Points HOME and XDG_DATA_HOME of this process at the temporary home while it lives, for
    // what reads the process's own environment (Qt's trash, for one).
    class ProcessScope {
    public:
        explicit ProcessScope(const TempHome& home) {
            for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
                const char* value = std::getenv(name);
                m_saved.emplace_back(name,
                                     value ? std::optional<std::string>(value) : std::nullopt);
                tsm::test::setEnv(name, home.env.get(name).value_or("").c_str());
            }
        }
        ~ProcessScope() {
            for (const auto& [name, value] : m_saved)
                tsm::test::setEnv(name.c_str(), value ? value->c_str() : nullptr);
        }
        ProcessScope(const ProcessScope&) = delete;
        ProcessScope& operator=(const ProcessScope&) = delete;

    private:
        std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    };

private:
    TempDir m_dir;
};

}  // namespace tsm::test
