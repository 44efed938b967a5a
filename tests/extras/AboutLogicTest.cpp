// The about box's logic: its texts by language, and which system information viewer
// StartSysInfo picks, with a scripted registry and PATH and with the real ones.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "extras/AboutTexts.h"
#include "extras/SysInfo.h"
#include "support/TempHome.h"

namespace tsm::extras {
namespace {

namespace fs = std::filesystem;

// The control name and the language together pick the text, and the box's caption is asked for
// under the form's own name.
TEST(AboutTexts, EachControlInEachLanguage) {
    struct Row {
        const char* control;
        const char* language;
        const char* text;
    };
    for (const Row& row : {
             Row{"frmAbout", "Russian", "О программе Tunesmith"},
             Row{"frmAbout", "English", "About Tunesmith"},
             Row{"cmdSysInfo", "Russian", "О системе..."},
             Row{"cmdSysInfo", "English", "System Info..."},
             Row{"lblVersion", "Russian", "Версия 1.0.18 от 10.11.03"},
             Row{"lblVersion", "English", "Version 1.0.18 (11.10.03)"},
             Row{"lblTitle", "English", "Tunesmith"},
             Row{"cmdOK", "Russian", "OK"},
             // Another language keeps the designed Russian texts, but the version is English
             // whenever the language is not Russian.
             Row{"frmAbout", "German", "О программе Tunesmith"},
             Row{"lblVersion", "German", "Version 1.0.18 (11.10.03)"},
             Row{"cmdAbsent", "English", ""},
         }) {
        // The trace names the control and the language, since many rows go through the same check.
        SCOPED_TRACE(std::string(row.control) + " " + row.language);
        EXPECT_EQ(aboutText(row.control, row.language).toStdString(), row.text);
    }
}

TEST(AboutTexts, TheNoticeIsOneLineAndTheDisclaimerSeveralInBothLanguages) {
    for (const char* language : {"Russian", "English"}) {
        SCOPED_TRACE(language);
        const QString notice = aboutText("lblDescription", language);
        // An empty text would pass the next check as well, so it is ruled out first.
        EXPECT_FALSE(notice.isEmpty());
        EXPECT_FALSE(notice.contains('\n'));
        const QString disclaimer = aboutText("lblDisclaimer", language);
        // One line break means at least two lines. The exact number is left open, so the wording
        // can be wrapped differently.
        EXPECT_GE(disclaimer.count('\n'), 1);
        // A line break, not a blank, follows a full stop inside the text.
        EXPECT_FALSE(disclaimer.contains(". \n"));
    }
    // Differing texts show that neither language falls back to the other's disclaimer.
    EXPECT_NE(aboutText("lblDisclaimer", "Russian"), aboutText("lblDisclaimer", "English"));
}

// ---- StartSysInfo's choice -----------------------------------------------------------------

struct ScriptedSystem {
    std::map<std::string, std::string> registry;  // "root\key|value" -> text
    // Full paths that exist, matched as exact text.
    std::set<std::string> files;
    std::map<std::string, std::string> path;  // program name -> full path

    // The callbacks read this object through a pointer, so it must live as long as the host. The
    // rows of the choice test do, being held in an array for the whole loop.
    SysInfoHost host() const {
        SysInfoHost h;
        h.getKeyValue = [this](std::string_view root, std::string_view key, std::string_view name,
                               std::string& value) {
            // The lookup text is put together in the same form as kFirstKey and kSecondKey. A
            // change to the separators here must be made there too, or entries would silently go
            // unfound.
            auto it = registry.find(std::string(root) + "\\" + std::string(key) + "|" +
                                    std::string(name));
            // A missing entry empties the value as well as returning false, as GetKeyValue itself
            // is expected to do below.
            value = it == registry.end() ? "" : it->second;
            return it != registry.end();
        };
        // Paths are compared as text. On Linux a backslash is no separator, so the folder and the
        // program name must be joined with a backslash to match.
        h.fileExists = [this](const fs::path& p) { return files.contains(p.string()); };
        h.findProgram = [this](std::string_view name) -> std::optional<fs::path> {
            auto it = path.find(std::string(name));
            if (it == path.end()) return std::nullopt;
            return fs::path(it->second);
        };
        // Choosing a program does not involve starting it, so this answer has no effect on the
        // results.
        h.start = [](const fs::path&) { return true; };
        return h;
    }
};

// This value holds the full path of the program itself.
constexpr const char* kFirstKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO|PATH";
// This value holds only a folder, to which the program's file name has to be added.
constexpr const char* kSecondKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location|MSINFO";
constexpr const char* kMsinfoFolder = "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo";

TEST(SysInfoChoice, RegistryFirstThenTheViewersOnPathInTheirOrder) {
    const std::string inFolder = std::string(kMsinfoFolder) + "\\MSINFO32.EXE";
    struct Row {
        const char* name;
        ScriptedSystem system;
        std::optional<std::string> chosen;
    };
    // Each system lists registry, files and PATH in that order. In the first row C:\msinfo.exe is
    // not among the files, so the first key is accepted without an existence check, while the
    // second key's folder counts only if the viewer is in it. In the row with two programs the map
    // sorts gnome-system-monitor before hardinfo, so the expected answer depends on the order in
    // which names are asked for.
    const Row rows[] = {
        {"the first key names the viewer",
         {{{kFirstKey, "C:\\msinfo.exe"}, {kSecondKey, kMsinfoFolder}},
          {inFolder},
          {{"hardinfo", "/usr/bin/hardinfo"}}},
         "C:\\msinfo.exe"},
        {"only the second key, and its folder holds the viewer",
         {{{kSecondKey, kMsinfoFolder}}, {inFolder}, {{"hardinfo", "/usr/bin/hardinfo"}}},
         inFolder},
        {"the second key's folder without the viewer: PATH decides",
         {{{kSecondKey, kMsinfoFolder}}, {}, {{"hardinfo", "/usr/bin/hardinfo"}}},
         "/usr/bin/hardinfo"},
        {"an information viewer before a system monitor",
         {{},
          {},
          {{"gnome-system-monitor", "/usr/bin/gnome-system-monitor"},
           {"hardinfo", "/usr/local/bin/hardinfo"}}},
         "/usr/local/bin/hardinfo"},
        {"a system monitor alone",
         {{}, {}, {{"xfce4-taskmanager", "/usr/bin/xfce4-taskmanager"}}},
         "/usr/bin/xfce4-taskmanager"},
        {"nothing at all", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto chosen = sysInfoProgram(row.system.host());
        // The path is turned into an optional string, so a found program and the absence of one
        // can be compared in the same way.
        EXPECT_EQ(chosen ? std::optional(chosen->string()) : std::nullopt, row.chosen);
    }
}

TEST(SysInfoChoice, OnLinuxTheRegistryReadsNothingAndPathDecides) {
    // The value starts out filled to show that a failed read clears it instead of leaving old text
    // for the caller.
    std::string value = "left over";
    EXPECT_FALSE(
        GetKeyValue(LocalMachineRoot, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", value));
    EXPECT_EQ(value, "");

    test::TempHome home;
    // The new home has no viewer yet, so this also shows that the search keeps to the PATH of the
    // given environment and not that of the machine running the tests.
    EXPECT_FALSE(sysInfoProgram(systemSysInfoHost(home.env)).has_value());
    const fs::path monitor = home.makeProgram(home.bin() / "gnome-system-monitor");
    EXPECT_EQ(sysInfoProgram(systemSysInfoHost(home.env)), monitor);
    // A file of the name that cannot be run is not a viewer.
    test::writeFile(home.bin() / "hardinfo", std::string_view("not a program"));
    // hardinfo ranks before gnome-system-monitor, so accepting the plain file would change this
    // answer.
    EXPECT_EQ(sysInfoProgram(systemSysInfoHost(home.env)), monitor);
}

}  // namespace
}  // namespace tsm::extras
