// Start-up on a temporary home: the state Main fixes without a settings file, the start folder and
// its fallbacks, the interface language, one running copy held by another process, and the small
// helpers FileExists and GetOSName.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/CodePage.h"
#include "settings/Global.h"
#include "settings/SettingsKeys.h"
#include "settings/WindowSettings.h"
#include "settings/helpfunc.h"
#include "support/TempHome.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using settings::InstanceLock;

TEST(GlobalMain, WithoutASettingsFileEverythingTakesItsDefault) {
    TempHome home;
    Global::State state;
    // ASSERT, because the fields checked below mean nothing unless Main has started.
    ASSERT_EQ(Global::Main(state, home.programFolder(), home.env), Global::StartResult::Started);

    EXPECT_EQ(state.settingsFile, home.settingsFile());
    EXPECT_EQ(state.winampPath, fs::path());
    EXPECT_EQ(state.temporaryFolder, home.privateFolder());
    EXPECT_EQ(state.DesktopPath, home.home());
    EXPECT_EQ(state.musicFolder, home.home());
    EXPECT_EQ(state.homeFolder, home.home());
    // No language is stored here, so the locale in home.env decides. An environment without any
    // locale would give English, as the locale table further down shows.
    EXPECT_EQ(state.language, "Russian");
    EXPECT_FALSE(state.FloppySelected);
    EXPECT_EQ(state.bannerKey, "SITE");
    // The counterpart of the refused start in OneRunningCopy, where this field stays 0 and SaveSet
    // returns false.
    EXPECT_EQ(state.saveGuard, 1);
    EXPECT_TRUE(state.instanceLock.held());
    EXPECT_EQ(state.instanceLock.folder(), home.root() / "runtime" / "tunesmith");
    EXPECT_EQ(Global::startFolder(state.settingsFile, home.env), home.home());

    const settings::StoredWindowSettings window = settings::readWindowSettings(state.settingsFile);
    EXPECT_EQ(window.top, 1000);
    EXPECT_EQ(window.left, 1000);
    EXPECT_EQ(window.width, 8000);
    EXPECT_EQ(window.height, 5000);
    EXPECT_EQ(window.splitter, 2500);
    // The defaults, not what the file holds: the window fits these to what it shows.
    EXPECT_FALSE(window.widthStored || window.heightStored || window.splitterStored);
    EXPECT_EQ(window.windowState, 0);
    EXPECT_EQ(window.view, 0);
    EXPECT_TRUE(window.banner && window.tree && window.editor && window.grid);
    EXPECT_TRUE(window.playerBarVisible);
    EXPECT_EQ(window.playerBarStatus, 16);

    // Stands last so that it covers the reads of the start folder and the window settings as well
    // as Main.
    EXPECT_FALSE(fs::exists(home.settingsFile())) << "start-up writes no settings";
}

TEST(GlobalMain, TakesTheUserFoldersAndTheStoredLanguage) {
    TempHome home;
    fs::create_directories(home.home() / "Рабочий стол");
    fs::create_directories(home.home() / "Музыка");
    // $HOME is written to the file as it stands; the expected paths hold only if it is replaced by
    // the home folder when the file is read.
    home.writeUserDirs("XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\nXDG_MUSIC_DIR=\"$HOME/Музыка\"\n");
    settings::write(home.settingsFile(), keys::Language, "English");
    Global::State state;
    ASSERT_EQ(Global::Main(state, home.programFolder(), home.env), Global::StartResult::Started);
    EXPECT_EQ(state.DesktopPath, home.home() / "Рабочий стол");
    EXPECT_EQ(state.musicFolder, home.home() / "Музыка");
    EXPECT_EQ(state.language, "English");
}

TEST(GlobalMain, TakesTheStoredCodePageOfTagText) {
    // tagCodePage() and writeLegacyCodePageText() take no State: what Main sets there carries over
    // from one start to the next, and the steps below build on that.
    const test::ScopedTagCodePage codePage(CodePageId::Automatic);
    TempHome home;
    settings::write(home.settingsFile(), keys::TagCodePage, "windows-1252");
    settings::write(home.settingsFile(), keys::LegacyTagText, "1");
    Global::State state;
    ASSERT_EQ(Global::Main(state, home.programFolder(), home.env), Global::StartResult::Started);
    EXPECT_EQ(tagCodePage().id(), CodePageId::Windows1252);
    EXPECT_TRUE(writeLegacyCodePageText());
    // An unknown name keeps the code page of the moment; the default gives automatic back.
    settings::write(home.settingsFile(), keys::TagCodePage, "klingon");
    // The two keys are taken separately: the unknown code page name changes nothing, yet the 0
    // stored beside it still turns legacy text off.
    settings::write(home.settingsFile(), keys::LegacyTagText, "0");
    Global::State again;
    // The lock moves along with each new State. If state kept it, the start with again would find
    // the lock taken and return AnotherCopyRunning.
    again.instanceLock = std::move(state.instanceLock);
    ASSERT_EQ(Global::Main(again, home.programFolder(), home.env), Global::StartResult::Started);
    EXPECT_EQ(tagCodePage().id(), CodePageId::Windows1252);
    EXPECT_FALSE(writeLegacyCodePageText());
    // Without the file the key reads its default, which does set the code page, here from
    // Windows1252 back to Automatic. That differs from the unknown name above, which left the page
    // as it was.
    fs::remove(home.settingsFile());
    Global::State fresh;
    fresh.instanceLock = std::move(again.instanceLock);
    ASSERT_EQ(Global::Main(fresh, home.programFolder(), home.env), Global::StartResult::Started);
    EXPECT_EQ(tagCodePage().id(), CodePageId::Automatic);
    // A settings file of an earlier version, with Windows-1251 stored, keeps it.
    settings::write(home.settingsFile(), keys::TagCodePage, "windows-1251");
    Global::State earlier;
    earlier.instanceLock = std::move(fresh.instanceLock);
    ASSERT_EQ(Global::Main(earlier, home.programFolder(), home.env), Global::StartResult::Started);
    EXPECT_EQ(tagCodePage().id(), CodePageId::Windows1251);
}

TEST(GlobalMain, TheLanguageIsRussianUnlessTheFileSaysEnglish) {
    // nullopt means that no file is written, while "" stores an empty value. English is recognised
    // in any letter case; a language that is not known, such as German, ends in Russian.
    const std::pair<std::optional<std::string>, std::string> rows[] = {
        {std::nullopt, "Russian"}, {"Russian", "Russian"}, {"English", "English"},
        {"english", "English"},    {"German", "Russian"},  {"", "Russian"},
    };
    // The locale is fixed as Russian, so the English rows can pass only through the stored value.
    settings::Environment russianDesktop;
    russianDesktop.set("LANG", "ru_RU.UTF-8");
    for (const auto& [stored, expected] : rows) {
        SCOPED_TRACE(stored.value_or("(none)"));
        TempDir dir;
        if (stored) settings::write(dir / "tsm.ini", keys::Language, *stored);
        EXPECT_EQ(Global::interfaceLanguage(dir / "tsm.ini", russianDesktop), expected);
    }
}

// Without a stored language the first start speaks the desktop's; a stored one wins over it.
TEST(GlobalMain, WithoutAStoredLanguageTheDesktopsLocaleChoosesIt) {
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, const char*>> variables;
        const char* expected;
    };
    // LC_ALL goes before LC_MESSAGES and that before LANG, and an empty variable counts as not
    // set. The first entry of LANGUAGE then outranks the locale, unless the locale is C. The
    // language code is compared as a whole: "ru_UA@latin" is ru, but "rue_UA" is rue and so gives
    // English.
    const Row rows[] = {
        {"no locale at all", {}, "English"},
        {"Russian LANG", {{"LANG", "ru_RU.UTF-8"}}, "Russian"},
        {"plain ru", {{"LANG", "ru"}}, "Russian"},
        {"Russian with a modifier", {{"LANG", "ru_UA@latin"}}, "Russian"},
        {"English LANG", {{"LANG", "en_US.UTF-8"}}, "English"},
        {"German LANG", {{"LANG", "de_DE.UTF-8"}}, "English"},
        {"a name that only starts like ru", {{"LANG", "rue_UA"}}, "English"},
        {"C locale", {{"LANG", "C.UTF-8"}}, "English"},
        {"LC_ALL before LANG", {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "ru_RU.UTF-8"}}, "Russian"},
        {"LC_MESSAGES before LANG", {{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "en_GB"}}, "English"},
        {"an empty LC_ALL is not set", {{"LC_ALL", ""}, {"LANG", "ru_RU.UTF-8"}}, "Russian"},
        {"LANGUAGE's first entry", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ru:en"}}, "Russian"},
        {"LANGUAGE under the C locale", {{"LANG", "C"}, {"LANGUAGE", "ru"}}, "English"},
        {"LANGUAGE before a Russian LANG",
         {{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "en_US:ru"}},
         "English"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings::Environment env;
        // The variables go into an Environment object of the row, so the locale of the machine
        // that runs the test has no say.
        for (const auto& [name, value] : row.variables) env.set(name, value);
        TempDir dir;
        EXPECT_EQ(Global::desktopLanguage(env), row.expected);
        // Has to come before the writes below: while the folder holds no settings file, both
        // functions must give the same answer. After that the stored language wins, whichever the
        // locale is.
        EXPECT_EQ(Global::interfaceLanguage(dir / "tsm.ini", env), row.expected);
        settings::write(dir / "tsm.ini", keys::Language, "Russian");
        EXPECT_EQ(Global::interfaceLanguage(dir / "tsm.ini", env), "Russian");
        settings::write(dir / "tsm.ini", keys::Language, "English");
        EXPECT_EQ(Global::interfaceLanguage(dir / "tsm.ini", env), "English");
    }

    // Main takes it from the environment it is given.
    TempHome home;
    // This replaces the locale that led to Russian in the first test, so the English below can
    // come only from the environment passed to Main.
    home.env.set("LANG", "en_US.UTF-8");
    Global::State state;
    ASSERT_EQ(Global::Main(state, home.programFolder(), home.env), Global::StartResult::Started);
    EXPECT_EQ(state.language, "English");
    EXPECT_FALSE(fs::exists(home.settingsFile()));
}

// "{dir}" in a row stands for an existing folder of the test, "{music}" and "{home}" for the
// user's folders.
std::string expand(std::string text, const TempHome& home) {
    // A name is replaced only at the very start of the text: "{dir}/gone" becomes the folder's
    // path followed by "/gone". Text without a name, such as "c:\" or "program", comes back
    // unchanged.
    const std::pair<std::string, fs::path> names[] = {{"{dir}", home.root() / "mp3 альбомы"},
                                                      {"{music}", home.home() / "Music"},
                                                      {"{home}", home.home()}};
    for (const auto& [name, path] : names)
        if (text.starts_with(name)) text = path.string() + text.substr(name.size());
    return text;
}

TEST(StartFolder, AStoredFolderThatIsGoneFallsBackToMusicThenHome) {
    // Configured: named in the user folders file and present on disk. ConfiguredButGone: named
    // there but not created. None: not named at all.
    enum class Music { Configured, ConfiguredButGone, None };
    struct Row {
        const char* name;
        std::optional<std::string> stored;
        Music music;
        std::string expected;
    };
    // The stored folder is used if it is an existing folder given by a full path; otherwise the
    // music folder, if it is there, and last the home folder. The closing slash stays in the
    // expected text because fs::path treats "x/" and "x" as different paths.
    const Row rows[] = {
        {"no setting: the default c:\\", std::nullopt, Music::Configured, "{music}"},
        {"c:\\ stored", "c:\\", Music::Configured, "{music}"},
        {"empty", "", Music::Configured, "{music}"},
        {"an existing folder", "{dir}", Music::Configured, "{dir}"},
        {"an existing folder with a closing slash", "{dir}/", Music::None, "{dir}/"},
        {"a deleted folder", "{dir}/gone", Music::Configured, "{music}"},
        {"a deleted folder, no music folder", "{dir}/gone", Music::None, "{home}"},
        {"a deleted folder, music folder gone", "{dir}/gone", Music::ConfiguredButGone, "{home}"},
        {"a file, not a folder", "{dir}/file", Music::Configured, "{music}"},
        {"a relative path", "program", Music::Configured, "{music}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        // The folder and the file in it are made for all rows, so the outcome depends on the
        // stored text and the music folder alone.
        fs::create_directories(expand("{dir}", home));
        writeFile(expand("{dir}/file", home), std::string_view("x"));
        if (row.music != Music::None) home.writeUserDirs("XDG_MUSIC_DIR=\"$HOME/Music\"\n");
        if (row.music == Music::Configured) fs::create_directories(expand("{music}", home));
        // Without a stored value nothing is written, and the key gives its default.
        if (row.stored)
            settings::write(home.settingsFile(), keys::StartFolder, expand(*row.stored, home));
        EXPECT_EQ(Global::startFolder(home.settingsFile(), home.env),
                  fs::path(expand(row.expected, home)));
    }
}

// The command line read as folders and files: which folder shows, which files are selected, and
// which arguments name neither; relative ones from the working folder, links resolved to the
// folders the tree knows.
TEST(OpenRequest, TheFirstFolderOrFileDecidesTheFolderAndItsFilesAreSelected) {
    TempDir dir;
    // Links are resolved in the answers, so the expected paths must start from a resolved root
    // too. With a temporary folder reached through a link they would not match otherwise.
    const fs::path root = fs::canonical(dir.path());
    const fs::path albums = root / "Альбомы";
    const fs::path other = root / "other";
    fs::create_directories(albums / "Live");
    fs::create_directories(other);
    for (const fs::path& file : {albums / "a.mp3", albums / "b.mp3", other / "c.mp3"})
        writeFile(file, std::string_view("x"));
    // One link leads to a folder and one to a file, since they are treated differently: the folder
    // link is replaced by its target, while link.mp3 stays in albums although its target lies in
    // other.
    fs::create_directory_symlink(albums, root / "to-albums");
    fs::create_symlink(other / "c.mp3", albums / "link.mp3");
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        fs::path folder;
        std::vector<fs::path> files;
        std::vector<std::string> unusable;
    };
    const std::string a = (albums / "a.mp3").string();
    // The first argument that names a folder or file fixes the folder; later files count only if
    // they lie in it. With albums, other/c.mp3 and a.mp3, the folder is albums and a.mp3 alone is
    // selected, while c.mp3 is passed over without being reported as unusable. Files keep the
    // order of the arguments, so b.mp3 comes before a.mp3 in the relative row. /dev/null exists
    // but is neither a folder nor a regular file.
    const Row rows[] = {
        {"nothing", {}, {}, {}, {}},
        {"a folder", {albums.string()}, albums, {}, {}},
        {"a folder with a final slash", {albums.string() + "/"}, albums, {}, {}},
        {"a file: its folder, the file selected", {a}, albums, {albums / "a.mp3"}, {}},
        {"relative to the working folder",
         {"Альбомы/b.mp3", "./Альбомы/../Альбомы/a.mp3"},
         albums,
         {albums / "b.mp3", albums / "a.mp3"},
         {}},
        {"the first folder, its files given later",
         {albums.string(), (other / "c.mp3").string(), a},
         albums,
         {albums / "a.mp3"},
         {}},
        {"the first file's folder, another folder after it",
         {(other / "c.mp3").string(), albums.string()},
         other,
         {other / "c.mp3"},
         {}},
        {"a file given twice is selected once", {a, a}, albums, {albums / "a.mp3"}, {}},
        {"a link to a folder: the folder itself",
         {(root / "to-albums" / "Live").string()},
         albums / "Live",
         {},
         {}},
        {"a link to a file keeps its own name and folder",
         {(albums / "link.mp3").string()},
         albums,
         {albums / "link.mp3"},
         {}},
        {"names of nothing, an empty one, a device, a file as a folder",
         {"missing.mp3", "", "/dev/null", a + "/"},
         {},
         {},
         {"missing.mp3", "", "/dev/null", a + "/"}},
        {"what is missing is named, the rest shown",
         {"gone", a},
         albums,
         {albums / "a.mp3"},
         {"gone"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The working folder is passed in, so relative arguments are tested without changing the
        // directory of the test process.
        const Global::OpenRequest request = Global::openRequest(row.arguments, root);
        EXPECT_EQ(request.folder, row.folder);
        EXPECT_EQ(request.files, row.files);
        EXPECT_EQ(request.unusable, row.unusable);
        // A request with nothing but unusable names is not empty, so the caller can still report
        // them.
        EXPECT_EQ(request.empty(), row.folder.empty() && row.unusable.empty());
    }
}

// A child process that holds the instance lock until the test lets it go.
class LockHolder {
public:
    // Two pipes join the processes. On ready the child sends one byte, 'y' or 'n', to say whether
    // it got the lock. On release nothing is ever written: closing the parent's end is the signal
    // to stop. If a pipe cannot be made, held() stays false and there is no child to wait for.
    explicit LockHolder(const fs::path& folder) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        // Should fork fail, the parent's path below still ends well: with no writer left on ready,
        // the read returns 0 and held() is false.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // The lock is a local of the child and stays alive through the wait below. The child
            // leaves by _exit, so it never returns into the test runner it was copied from, and no
            // destructors or exit handlers run a second time.
            InstanceLock lock = InstanceLock::acquire(folder);
            const char held = lock.held() ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            // The read blocks until the last write end of release is closed. That is why the child
            // closed its own copy of that end first; with it open, the end of the pipe would never
            // come.
            char c;
            while (::read(release[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char held = 0;
        // Waits until the child has tried for the lock, so the test cannot run ahead of it. The
        // parent has closed its own write end of ready, so a child that dies early gives 0 bytes
        // instead of a read that hangs.
        m_held = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    // Also covers a test that stops at a failed ASSERT, so that no child is left waiting.
    ~LockHolder() { end(); }

    bool held() const { return m_held; }
    // Closing comes before waiting, since the child exits only after the pipe closes; the other
    // way round both would wait for ever. After waitpid the process is gone and its lock with it.
    // Both members are set back to -1, so a second call, such as the destructor's after an
    // explicit end(), does nothing.
    void end() {
        if (m_release >= 0) ::close(m_release);
        m_release = -1;
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
};

TEST(OneRunningCopy, ASecondStartFindsTheLockTakenUntilTheFirstCopyEnds) {
    TempHome home;
    // Taken from the same environment that Main gets below, so that the child locks the folder in
    // which Main looks.
    const auto folder = settings::instanceFolder(home.env);
    ASSERT_TRUE(folder.ok());
    LockHolder first(*folder);
    ASSERT_TRUE(first.held());

    Global::State second;
    EXPECT_EQ(Global::Main(second, home.programFolder(), home.env),
              Global::StartResult::AnotherCopyRunning);
    EXPECT_EQ(second.saveGuard, 0) << "a refused start saves nothing at close";
    // With saveGuard at 0 SaveSet declines, and the next line confirms that it left no file
    // behind.
    EXPECT_FALSE(settings::SaveSet(second, {}));
    EXPECT_FALSE(fs::exists(home.settingsFile()));
    EXPECT_EQ(Global::kAlreadyRunningText, "Tunesmith уже запущен !");
    EXPECT_EQ(InstanceLock::acquire(*folder).status(), InstanceLock::Status::Taken);

    // Returns only when the child has ended, so the start that follows needs no delay or retry.
    first.end();
    Global::State next;
    EXPECT_EQ(Global::Main(next, home.programFolder(), home.env), Global::StartResult::Started);
    EXPECT_TRUE(next.instanceLock.held());
    // Within one process too, a second lock on the file is refused while the first is held.
    EXPECT_EQ(InstanceLock::acquire(*folder).status(), InstanceLock::Status::Taken);
    // Released explicitly because next lives until the end of the test and would keep the lock.
    // The acquire below can then succeed within the same process.
    next.instanceLock.release();
    EXPECT_TRUE(InstanceLock::acquire(*folder).held());
}

TEST(OneRunningCopy, TheLockAndSocketLiveInTheRuntimeFolderElseThePrivateFolder) {
    TempHome home;
    auto runtime = settings::instanceFolder(home.env);
    ASSERT_TRUE(runtime.ok());
    EXPECT_EQ(*runtime, home.root() / "runtime" / "tunesmith");
    // An exact comparison: the owner has all rights, and a single bit for group or others would
    // fail it.
    EXPECT_EQ(fs::status(*runtime).permissions(), fs::perms::owner_all);
    EXPECT_EQ(settings::instanceSocketPath(*runtime), *runtime / "tunesmith.socket");

    home.env.unset("XDG_RUNTIME_DIR");
    auto fallback = settings::instanceFolder(home.env);
    ASSERT_TRUE(fallback.ok());
    EXPECT_EQ(*fallback, home.privateFolder());

    // A local socket address on Linux has room for 108 bytes, and this folder name alone takes
    // 120. The answer is an empty path and not a shortened one, which would name a different
    // socket. The folder need not exist, as only the length matters.
    const fs::path deep = home.root() / std::string(120, 'x');
    EXPECT_EQ(settings::instanceSocketPath(deep), fs::path()) << "too long for a local socket";
}

TEST(Helpfunc, FileExistsForAnythingThatStandsUnderThePath) {
    TempDir dir;
    writeFile(dir / "file.mp3", std::string_view("x"));
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "gone", dir / "dangling");
    // The link itself counts, so dangling is found although its target is missing. A path that
    // goes on below a plain file is simply not there, and "*" is an ordinary name here, not a
    // pattern that matches the other entries.
    const std::pair<fs::path, bool> rows[] = {
        {dir / "file.mp3", true},        {dir / "folder", true},   {dir / "folder/", true},
        {dir / "dangling", true},        {dir / "missing", false}, {fs::path(), false},
        {dir / "file.mp3" / "x", false}, {dir / "*", false},
    };
    for (const auto& [path, expected] : rows) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(helpfunc::FileExists(path), expected);
    }
}

TEST(Helpfunc, GetOSNameNamesLinuxAndItsRelease) {
    const std::string name = helpfunc::GetOSName();
    EXPECT_TRUE(name.starts_with("Linux ")) << name;
    // "Linux " is 6 characters long, so a greater size means that some text follows it.
    EXPECT_GT(name.size(), 6u);
    EXPECT_LT(name.size(), 80u);
}

}  // namespace
}  // namespace tsm::test
