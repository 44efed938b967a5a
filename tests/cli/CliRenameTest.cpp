// tunesmith-cli rename: its scopes (a folder, with its subfolders, files given), the dry run
// against the real run, collisions, skipped files, usage errors, the mask from the settings file
// against one given, and the same names as the engine gives; run in process and as a program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>

#include "CliFixtures.h"
#include "rename/RenameFiles.h"
#include "settings/INIFuncs.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;

// Checks the rename command from tags to file names, mostly in process and, in a second fixture,
// by starting the built program through a shell. Song values become MP3 bytes through songFile(),
// put() lays them out in a temporary folder, and tree() lists what is there after a run.
// CliRenameTest also points XDG_DATA_HOME into that folder, because a rename leaves a journal that
// later --undo runs read. Expected output is compared in full where possible, so the order in
// which files are handled counts as much as the names.
struct Song {
    std::string artist, title, track, composer;
    int frames = 10;  // the size decides the prefix of a taken name
};

// An empty value writes no frame at all, so a test can leave a field out by giving "". Artist,
// title and composer go in as UTF-16 and so do not depend on a code page; the code page test
// builds its own files for that reason.
Bytes songFile(const Song& s) {
    std::vector<Bytes> frames;
    if (!s.artist.empty()) frames.push_back(frame3("TPE1", textUtf16(s.artist)));
    if (!s.title.empty()) frames.push_back(frame3("TIT2", textUtf16(s.title)));
    if (!s.track.empty()) frames.push_back(frame3("TRCK", text0(s.track)));
    if (!s.composer.empty()) frames.push_back(frame3("TCOM", textUtf16(s.composer)));
    // Padding, so that the frame search, which starts a little before the tag's end, starts in
    // it and not in the text of the last frame.
    return Mp3Builder().id3v2(3, frames, 64).mpegFrames(MpegSpec{}, s.frames).build();
}

// A valid MP3 file without a tag, which the command counts as unchanged and not as skipped, so it
// does not turn the status into 1.
Bytes untaggedFile() {
    return Mp3Builder().mpegFrames(MpegSpec{}, 10).build();
}

// Creates the parent folders first, so a test can name a nested path without preparing it.
void put(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    writeFile(path, bytes);
}

// Every file under the folder, by its path relative to it.
std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory()) out.push_back(e.path().lexically_relative(folder).string());
    // Directory iteration has no defined order. Sorting by bytes puts capitals before small
    // letters and Cyrillic after both, which is why expected lists run B, O, a and end with the
    // Russian names.
    std::sort(out.begin(), out.end());
    return out;
}

// The user's data folder, where the rename journal lies, set to a folder of the test for its
// lifetime.
class ScopedDataHome {
public:
    explicit ScopedDataHome(const fs::path& folder) {
        // The value is copied before the variable is changed, since the pointer from getenv may no
        // longer be valid after that. An unset variable leaves m_saved empty.
        if (const char* value = std::getenv("XDG_DATA_HOME")) m_saved = value;
        tsm::test::setEnv("XDG_DATA_HOME", folder.c_str());
    }
    // A variable that was unset before is handed back as nullptr and not as an empty string,
    // because the two are different states for the programs that read it.
    ~ScopedDataHome() {
        if (m_saved)
            tsm::test::setEnv("XDG_DATA_HOME", m_saved->c_str());
        else
            tsm::test::setEnv("XDG_DATA_HOME", nullptr);
    }
    // A copy would restore the variable a second time, at the end of its own life.
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

private:
    std::optional<std::string> m_saved;
};

class CliRenameTest : public ::testing::Test {
protected:
    CliRenameTest() {
        // An empty settings file: the default mask, and no window settings of the user's.
        writeFile(m_settings, std::string_view("[Start]\n"));
    }

    // rename --settings S ARGS...
    CliRun rename(std::vector<std::string> args) {
        // The settings file comes first, so a --settings among the test's arguments comes later on
        // the line and overrides it.
        args.insert(args.begin(), {"rename", "--settings", m_settings.string()});
        return runCli(args);
    }
    CliRun renameByArtistTitle(std::vector<std::string> args) {
        // The mask goes in front of the test's arguments, and rename() then puts its own in front
        // of that: rename --settings S --mask artist,title --separator " - " ARGS.
        args.insert(args.begin(), {"--mask", "artist,title", "--separator", " - "});
        return rename(std::move(args));
    }
    // Builds the text the command prints for a renamed file, so that expected output can be put
    // together line by line.
    std::string line(const fs::path& from, const fs::path& to) {
        return from.string() + " -> " + to.string() + "\n";
    }

    EnglishEnvironment m_english;
    TempDir m_dir;
    // Declared after m_dir because it needs the folder's path, and so destroyed before it: the
    // variable is restored while the folder still exists. The data folder lies beside music and
    // not in it, so the journal never appears in tree(m_music).
    ScopedDataHome m_data{m_dir / "data"};
    const fs::path m_music = m_dir / "music";
    const fs::path m_settings = m_dir / "settings.ini";
};

TEST_F(CliRenameTest, AFolderRenamesItsOwnMp3FilesOnly) {
    put(m_music / "b.mp3", songFile({"Кино", "Звезда"}));
    put(m_music / "a.MP3", songFile({"Nora Lind", "Rain"}));
    // The endings .mp3 and .MP3 are taken and the mixed .Mp3 is not, so this file is passed over
    // without being counted.
    put(m_music / "c.Mp3", songFile({"Not", "Renamed"}));
    put(m_music / "notes.txt", songFile({"Not", "Renamed"}));
    // This file has nothing to build a name from and the next one already has its name; together
    // they are the 2 unchanged of the summary.
    put(m_music / "bare.mp3", untaggedFile());
    put(m_music / "Static - Same.mp3", songFile({"Static", "Same"}));
    put(m_music / "sub" / "d.mp3", songFile({"Not", "Renamed"}));
    // The window's own choices of files do not count: the command line's scope does.
    INIFuncs::WriteIni(m_settings, "Rename", "RenameAll", "False");
    INIFuncs::WriteIni(m_settings, "Rename", "SubDir", "1");

    const CliRun run = renameByArtistTitle({m_music.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // a.MP3 comes out with a lower-case ending. The lines follow the order of the old names, not
    // of the new ones.
    EXPECT_EQ(run.out, line(m_music / "a.MP3", m_music / "Nora Lind - Rain.mp3") +
                           line(m_music / "b.mp3", m_music / "Кино - Звезда.mp3") +
                           "2 renamed, 2 unchanged, 0 skipped\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tree(m_music),
              (std::vector<std::string>{"Nora Lind - Rain.mp3", "Static - Same.mp3", "bare.mp3",
                                        "c.Mp3", "notes.txt", "sub/d.mp3", "Кино - Звезда.mp3"}));
}

// The folder given has its own files renamed last, after its subfolders. Within a subfolder it is
// the other way round: a/one.mp3 comes before a/deep/three.mp3. Folder a precedes B, so the order
// ignores letter case, unlike that of tree().
TEST_F(CliRenameTest, RecursiveRenamesTheSubfoldersFirstInPathOrderWithoutHiddenOnes) {
    put(m_music / "own.mp3", songFile({"O", "Own"}));
    put(m_music / "B" / "two.mp3", songFile({"O", "Two"}));
    put(m_music / "a" / "one.mp3", songFile({"O", "One"}));
    put(m_music / "a" / "deep" / "three.mp3", songFile({"O", "Three"}));
    put(m_music / ".hidden" / "four.mp3", songFile({"O", "Four"}));

    const CliRun run = renameByArtistTitle({"--recursive", m_music.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, line(m_music / "a" / "one.mp3", m_music / "a" / "O - One.mp3") +
                           line(m_music / "a" / "deep" / "three.mp3",
                                m_music / "a" / "deep" / "O - Three.mp3") +
                           line(m_music / "B" / "two.mp3", m_music / "B" / "O - Two.mp3") +
                           line(m_music / "own.mp3", m_music / "O - Own.mp3") +
                           "4 renamed, 0 unchanged, 0 skipped\n");
    EXPECT_EQ(tree(m_music),
              (std::vector<std::string>{".hidden/four.mp3", "B/O - Two.mp3", "O - Own.mp3",
                                        "a/O - One.mp3", "a/deep/O - Three.mp3"}));

    // A folder inside another is handled once, with it; a hidden one given is handled alone.
    const CliRun again = rename({"--mask", "title", "--recursive", (m_music / "a").string(),
                                 m_music.string(), (m_music / ".hidden").string()});
    EXPECT_EQ(again.status, 0) << again.err;
    // The mask is now the title alone, so the four files renamed before change again, and with the
    // hidden one that makes 5. Had folder a been handled twice, its files would show up a second
    // time as unchanged.
    EXPECT_TRUE(again.out.ends_with(
        line(m_music / ".hidden" / "four.mp3", m_music / ".hidden" / "Four.mp3") +
        "5 renamed, 0 unchanged, 0 skipped\n"))
        << again.out;
}

TEST_F(CliRenameTest, FilesGivenAreRenamedAloneFolderByFolderAndOnlyOnce) {
    const fs::path other = m_dir / "other";
    put(m_music / "x.mp3", songFile({"M", "X"}));
    put(m_music / "y.mp3", songFile({"M", "Y"}));
    put(m_music / "z.mp3", songFile({"M", "Z"}));
    put(other / "w.mp3", songFile({"N", "W"}));

    // Each folder's files together, in the folder's order, the folders as first given.
    CliRun run = renameByArtistTitle(
        {(m_music / "z.mp3").string(), (other / "w.mp3").string(), (m_music / "x.mp3").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // z.mp3 was given before x.mp3 but is printed after it, because files of one folder are
    // grouped and sorted. The music folder still comes before the other, since one of its files
    // was given first.
    EXPECT_EQ(run.out, line(m_music / "x.mp3", m_music / "M - X.mp3") +
                           line(m_music / "z.mp3", m_music / "M - Z.mp3") +
                           line(other / "w.mp3", other / "N - W.mp3") +
                           "3 renamed, 0 unchanged, 0 skipped\n");
    EXPECT_EQ(tree(m_music), (std::vector<std::string>{"M - X.mp3", "M - Z.mp3", "y.mp3"}));

    // A file of a folder given, and the folder again by another spelling, are handled once.
    run = renameByArtistTitle({m_music.string(), (m_music / "y.mp3").string(),
                               (m_dir / "music" / ".." / "music").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Three files and no more: y is renamed and the two from the first run already fit. Handling
    // the folder or y.mp3 twice would raise the unchanged count above 2.
    EXPECT_EQ(run.out, line(m_music / "y.mp3", m_music / "M - Y.mp3") +
                           "1 renamed, 2 unchanged, 0 skipped\n");
}

// Names are settled in file order, each against what is on disk by then. The dry run moves
// nothing, so it has to remember the names already handed out and those given up to reach the same
// result.
TEST_F(CliRenameTest, DryRunRenamesNothingAndPredictsTheRealRunCollisionsIncluded) {
    // The first file takes A - T.mp3. The second has 12 frames and falls back to its size as a
    // prefix; the third has the same length and so the same prefix, which leaves it no free name.
    put(m_music / "1.mp3", songFile({"A", "T", "", "", 10}));
    put(m_music / "2.mp3", songFile({"A", "T", "", "", 12}));  // "A - T.mp3" taken: size prefix
    put(m_music / "3.mp3", songFile({"A", "T", "", "", 12}));  // both names taken: skipped
    put(m_music / "5.mp3", songFile({"B", "U"}));  // takes the prefix: "B - U.mp3" is still there
    put(m_music / "B - U.mp3", songFile({"C", "V"}));
    const std::vector<std::string> before = tree(m_music);
    // The sizes must be read before the real run, since 2.mp3 and 5.mp3 are gone under those names
    // afterwards.
    const std::string prefix = rename::listSizeText(fs::file_size(m_music / "2.mp3")) + " - ";
    const std::string prefix5 = rename::listSizeText(fs::file_size(m_music / "5.mp3")) + " - ";

    const CliRun dry = renameByArtistTitle({"--dry-run", m_music.string()});
    // Checked between the two runs; after the real one it could no longer show that the dry run
    // left the folder alone.
    EXPECT_EQ(tree(m_music), before);
    const CliRun real = renameByArtistTitle({m_music.string()});
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_EQ(real.out, line(m_music / "1.mp3", m_music / "A - T.mp3") +
                            line(m_music / "2.mp3", m_music / (prefix + "A - T.mp3")) +
                            line(m_music / "5.mp3", m_music / (prefix5 + "B - U.mp3")) +
                            line(m_music / "B - U.mp3", m_music / "C - V.mp3") +
                            "4 renamed, 0 unchanged, 1 skipped\n");
    EXPECT_EQ(real.err, "tunesmith-cli: " + (m_music / "3.mp3").string() +
                            ": the new name and the one with the file's size are both taken\n");
    // The skipped file keeps its old name. The prefixes depend on the file sizes, so the list is
    // sorted here instead of being written in a fixed order.
    std::vector<std::string> expected = {"3.mp3", "A - T.mp3", "C - V.mp3", prefix + "A - T.mp3",
                                         prefix5 + "B - U.mp3"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree(m_music), expected);
}

TEST_F(CliRenameTest, TagsReadInTheCodePageGivenElseInTheSettingsFilesElseAutomatically) {
    // Code-page text of both kinds: ISO-8859-1 "Björk - Café", Windows-1251 "Кино - Звезда".
    const auto file = [](std::string_view artist, std::string_view title) {
        // The bytes go into the frames as they are, with nothing to say which code page they are
        // in. That is the ambiguity the code page setting has to settle.
        return Mp3Builder()
            .id3v2(3, {frame3("TPE1", text0(artist)), frame3("TIT2", text0(title))}, 64)
            .mpegFrames(MpegSpec{}, 10)
            .build();
    };
    put(m_music / "latin.mp3", file("Bj\xF6rk", "Caf\xE9"));
    put(m_music / "cyrillic.mp3", file("\xCA\xE8\xED\xEE", "\xC7\xE2\xE5\xE7\xE4\xE0"));
    struct Row {
        const char* name;
        std::optional<std::string> stored;  // [Tags] CodePage
        std::vector<std::string> option;
        std::string latin, cyrillic;
    };
    // The automatic choice is made for each file, as one run reads both correctly. A fixed code
    // page bends one of them: byte F6 is ö in ISO-8859-1 but ц in Windows-1251, so Björk turns
    // into Bjцrk. The last two rows store another value than the one given, to show that the
    // option wins.
    const std::vector<Row> rows = {
        {"nothing stored", std::nullopt, {}, "Björk - Café", "Кино - Звезда"},
        {"automatic stored", "automatic", {}, "Björk - Café", "Кино - Звезда"},
        {"windows-1251 stored", "windows-1251", {}, "Bjцrk - Cafй", "Кино - Звезда"},
        {"iso-8859-1 stored", "iso-8859-1", {}, "Björk - Café", "Êèíî - Çâåçäà"},
        {"auto given", "windows-1251", {"--codepage", "auto"}, "Björk - Café", "Кино - Звезда"},
        {"windows-1251 given",
         "automatic",
         {"--codepage", "windows-1251"},
         "Bjцrk - Cafй",
         "Кино - Звезда"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Starting from a bare file in each round keeps the code page of one row from reaching the
        // next, which matters for the row that stores nothing.
        writeFile(m_settings, std::string_view("[Start]\n"));
        if (r.stored) INIFuncs::WriteIni(m_settings, "Tags", "CodePage", *r.stored);
        std::vector<std::string> args = r.option;
        // The dry run leaves both files under their old names, so the same pair serves all the
        // rows.
        args.insert(args.end(), {"--dry-run", m_music.string()});
        const CliRun run = renameByArtistTitle(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, line(m_music / "cyrillic.mp3", m_music / (r.cyrillic + ".mp3")) +
                               line(m_music / "latin.mp3", m_music / (r.latin + ".mp3")) +
                               "2 renamed, 0 unchanged, 0 skipped\n");
    }
}

TEST_F(CliRenameTest, UsageErrorsGiveTwoAndTouchNothing) {
    put(m_music / "a.mp3", songFile({"A", "T"}));
    put(m_music / "notes.txt", songFile({"A", "T"}));
    const std::string folder = m_music.string();
    // The message is a fragment to be found in the error text; the start and the end of that text
    // are checked in the loop, the same for all cases.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--mask", "artist,bogus", folder}, "unknown field 'bogus' (fields: artist, album, "},
        {{"--mask", "artist,title,album,year,track", folder}, "--mask takes at most four fields"},
        {{"--mask", "artist,", folder}, "unknown field ''"},
        {{"--mask"}, "--mask needs a list of fields"},
        {{"--mask", "title"}, "no PATH given"},
        {{folder, (m_music / "gone.mp3").string()}, "'" + folder + "/gone.mp3' does not exist"},
        {{(m_music / "notes.txt").string()}, "is not an MP3 file"},
        {{"--settings", (m_dir / "none.ini").string(), folder}, "none.ini' does not exist"},
        {{"--colour", folder}, "unknown option '--colour'"},
        {{"--case", "shout", folder}, "unknown letter case 'shout' (cases: tags, title, "},
        {{"--replace", "ab=c", folder}, "--replace ab=c: one character is replaced"},
        {{"--replace", ":=a/b", folder}, "cannot hold \"/\""},
        {{"--replace", "x", folder}, "--replace takes C=TEXT, not 'x'"},
        {{"--undo=0"}, "--undo=N takes a number from 1 to 20"},
        {{"--undo=x"}, "--undo=N takes a number from 1 to 20"},
        {{"--undo=3"}, "there is no rename 3 (--undo --list shows 0)"},
        {{"--undo", folder}, "--undo takes no PATH"},
        {{"--undo", "--mask", "title"}, "--undo goes with --list, --dry-run and --settings only"},
        {{"--undo", "--list", "--dry-run"}, "--undo --list goes with no number"},
        {{"--list", folder}, "--list goes with --undo"},
    };
    // Several cases pair a valid folder with a bad argument. The folder holds a file that could be
    // renamed, so the final tree check shows that arguments are checked before the first rename.
    // The case --undo=3 relies on the journal folder being new and empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Built without rename(), but in the same order, so the case with none.ini has two
        // --settings options and expects the second to count.
        std::vector<std::string> args = {"rename", "--settings", m_settings.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("tunesmith-cli: ")) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.ends_with("Run 'tunesmith-cli rename --help' for help.\n"));
    }
    EXPECT_EQ(tree(m_music), (std::vector<std::string>{"a.mp3", "notes.txt"}));

    EXPECT_NE(runCli({"--help"}).out.find("\n  rename  "), std::string::npos);
    const CliRun help = runCli({"help", "rename"});
    EXPECT_TRUE(help.out.starts_with("Usage: tunesmith-cli rename [--settings FILE]")) << help.out;
    // The request for help wins over the unknown option before it, which alone would be a usage
    // error.
    EXPECT_EQ(runCli({"rename", "--bogus", "--help"}).out, help.out);
}

TEST_F(CliRenameTest, TheLetterCaseAndTheReplacementsOfTheSettingsOrGiven) {
    put(m_music / "a.mp3", songFile({"nora LIND", "Rain: live?"}));
    struct Row {
        const char* name;
        std::string storedCase, storedTable;  // [Rename] NameCase and Replace; "" for none
        std::vector<std::string> given;
        std::string expected;
    };
    // In the stored table the entry ": -" turns a colon into a blank and a hyphen, and a bare "?"
    // drops the mark, so "Rain: live?" becomes "RAIN - LIVE" with the case upper. In the third row
    // --replace changes the question mark alone, and the colon still follows the stored table. By
    // default both characters become a hyphen.
    const std::vector<Row> rows = {
        {"the defaults", "", "", {}, "nora LIND - Rain- live-.mp3"},
        {"the settings'",
         "upper",
         "/-/\\-/: -/*-/?/<-/>-/|-/\"-",
         {},
         "NORA LIND - RAIN - LIVE.mp3"},
        {"given over the settings'",
         "upper",
         "/-/\\-/: -/*-/?/<-/>-/|-/\"-",
         {"--case", "title", "--replace", "?=!"},
         "Nora Lind - Rain - Live!.mp3"},
        {"a character kept", "", "", {"--replace", ":=:"}, "nora LIND - Rain: live-.mp3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row begins with an empty settings file; without this the case and the table of an
        // earlier row would still apply to the last one, which expects the defaults.
        writeFile(m_settings, std::string_view("[Start]\n"));
        if (!r.storedCase.empty())
            INIFuncs::WriteIni(m_settings, "Rename", "NameCase", r.storedCase);
        if (!r.storedTable.empty())
            INIFuncs::WriteIni(m_settings, "Rename", "Replace", r.storedTable);
        std::vector<std::string> args = r.given;
        args.insert(args.end(), {"--dry-run", m_music.string()});
        const CliRun run = renameByArtistTitle(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, line(m_music / "a.mp3", m_music / r.expected) +
                               "1 renamed, 0 unchanged, 0 skipped\n");
    }

    // A name longer than the file system allows is cut, in the dry run as in the real one.
    std::string title;
    // Each letter takes two bytes in UTF-8, so the title is 300 bytes long and exceeds the usual
    // limit of 255 bytes for a file name.
    for (int i = 0; i < 150; ++i) title += "я";
    fs::remove(m_music / "a.mp3");
    put(m_music / "b.mp3", songFile({"Кино", title}));
    // The start "Кино - " takes 11 bytes and the ending 4, which leaves 240 of 255 for the title.
    // That is 120 whole letters, so the cut does not split a character, and the ending is kept.
    const std::string cut = "Кино - " + title.substr(0, 240) + ".mp3";
    const CliRun dry = renameByArtistTitle({"--dry-run", m_music.string()});
    const CliRun real = renameByArtistTitle({m_music.string()});
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(real.out,
              line(m_music / "b.mp3", m_music / cut) + "1 renamed, 0 unchanged, 0 skipped\n");
    EXPECT_EQ(tree(m_music), std::vector<std::string>{cut});
}

TEST_F(CliRenameTest, UndoTakesTheLastRenameOrTheOneChosenBack) {
    put(m_music / "a.mp3", songFile({"Кино", "Звезда"}));
    put(m_music / "b.mp3", songFile({"Кино", "Кукушка"}));
    const fs::path other = m_dir / "other";
    put(other / "c.mp3", songFile({"Nora Lind", "Rain"}));
    // Two separate runs make two journal entries. They are asserted, because the numbers used with
    // --undo below mean nothing if one of them failed.
    ASSERT_EQ(renameByArtistTitle({m_music.string()}).status, 0);
    ASSERT_EQ(renameByArtistTitle({other.string()}).status, 0);

    const CliRun list = rename({"--undo", "--list"});
    EXPECT_EQ(list.status, 0) << list.err;
    // Number 1 is the latest rename, so the other folder, renamed second, is listed first. The
    // date and time vary and are matched by their form alone.
    const std::regex listed(R"( 1  \d{4}-\d\d-\d\d \d\d:\d\d  tunesmith-cli  1 renamed  done  )" +
                            other.string() + "\n" +
                            R"( 2  \d{4}-\d\d-\d\d \d\d:\d\d  tunesmith-cli  2 renamed  done  )" +
                            m_music.string() + "\n");
    EXPECT_TRUE(std::regex_match(list.out, listed)) << list.out;

    // The first one, by its number: its files in the reverse order, first without renaming.
    const std::string back = line(m_music / "Кино - Кукушка.mp3", m_music / "b.mp3") +
                             line(m_music / "Кино - Звезда.mp3", m_music / "a.mp3") +
                             "2 restored, 0 not restored\n";
    const CliRun dry = rename({"--undo=2", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    // The dry run must print the same text as the undo after it, summary included, and the check
    // of the tree that follows shows the files still under their new names.
    EXPECT_EQ(dry.out, back);
    EXPECT_EQ(tree(m_music), (std::vector<std::string>{"Кино - Звезда.mp3", "Кино - Кукушка.mp3"}));
    const CliRun first = rename({"--undo=2"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, back);
    EXPECT_EQ(tree(m_music), (std::vector<std::string>{"a.mp3", "b.mp3"}));
    // Taking back entry 2 must not touch the later rename in the other folder.
    EXPECT_EQ(tree(other), std::vector<std::string>{"Nora Lind - Rain.mp3"});

    // Then the last one not taken back yet, then none is left.
    const CliRun last = rename({"--undo"});
    EXPECT_EQ(last.status, 0) << last.err;
    // Without a number the latest entry not yet undone is chosen, here the one listed as 1.
    EXPECT_EQ(last.out, line(other / "Nora Lind - Rain.mp3", other / "c.mp3") +
                            "1 restored, 0 not restored\n");
    const CliRun none = rename({"--undo"});
    // Having nothing to undo is a failure with status 1, not a usage error with 2: the command
    // line was right. The message names the journal folder, which lies under the XDG_DATA_HOME set
    // by the fixture.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "tunesmith-cli: no rename to undo in " +
                            (m_dir / "data" / "tunesmith" / "renames").string() + "\n");
    // An undone rename stays in the list with its new state instead of disappearing.
    EXPECT_NE(rename({"--undo", "--list"}).out.find("1 renamed  undone  " + other.string()),
              std::string::npos);
}

TEST_F(CliRenameTest, UndoReplacesNothingAndTellsWhichFileItCouldNotGiveBackAndWhy) {
    put(m_music / "a.mp3", songFile({"Кино", "Звезда"}));
    put(m_music / "b.mp3", songFile({"Кино", "Кукушка"}));
    ASSERT_EQ(renameByArtistTitle({m_music.string()}).status, 0);
    // The old name a.mp3 is free after the rename, and a different file now takes it. Undo has to
    // notice this and must not overwrite that file.
    writeFile(m_music / "a.mp3", std::string_view("another file"));
    const CliRun undo = rename({"--undo"});
    EXPECT_EQ(undo.status, 1);
    // One file that cannot go back does not stop the others: b.mp3 is restored, and the status of
    // 1 tells that the undo was not complete.
    EXPECT_EQ(undo.out, line(m_music / "Кино - Кукушка.mp3", m_music / "b.mp3") +
                            "1 restored, 1 not restored\n");
    EXPECT_EQ(undo.err, "tunesmith-cli: " + (m_music / "Кино - Звезда.mp3").string() +
                            ": another file has the old name now\n");
    EXPECT_EQ(readFile(m_music / "a.mp3"), toBytes("another file"));
    // The file that could not be restored stays under its new name, so nothing is lost.
    EXPECT_EQ(tree(m_music), (std::vector<std::string>{"a.mp3", "b.mp3", "Кино - Звезда.mp3"}));
}

TEST_F(CliRenameTest, TheSettingsMaskAndTheSameMaskGivenGiveTheSameNames) {
    using Lines = std::vector<std::pair<std::string, std::string>>;  // [section] key=value
    // Each case holds a mask as the settings store it, the same mask as options, and the one name
    // both must lead to. The song has the track 3/12, which becomes 03 in a name, and the bitrate
    // comes from the audio, as no frame holds it.
    const struct {
        Lines settings;
        std::vector<std::string> given;
        std::string name;
    } cases[] = {
        // No separator stored: " - ".
        {{{"Mask", "Part1=6"}, {"Mask", "Part2=1"}, {"Mask", "Part3=3"}},
         {"--mask", "track,artist,title", "--separator", " - "},
         "03 - Кино - Звезда.mp3"},
        // An added field takes position 7; "Space" is one blank.
        {{{"AddField", "Composer=1"},
          {"Mask", "Part1=7"},
          {"Mask", "Part2=3"},
          {"Mask", "Part5=Space"}},
         {"--mask", "composer,title", "--separator", "Space"},
         "Цой Звезда.mp3"},
        // Without --separator the settings' separator serves.
        {{{"AddField", "Bitrate=1"}, {"Mask", "Part1=1"}, {"Mask", "Part4=7"}, {"Mask", "Part5=;"}},
         {"--mask", "artist,bitrate"},
         "Кино;128 kbps.mp3"},
        // A separator with blanks at its ends keeps them, as the window stores it.
        {{{"Mask", "Part1=1"}, {"Mask", "Part2=3"}, {"Mask", "Part5= _ "}},
         {"--mask", "artist,title", "--separator", " _ "},
         "Кино _ Звезда.mp3"},
        {{{"Mask", "Part1=3"}, {"Mask", "Part2=1"}, {"Mask", "Part5= + "}},
         {"--mask", "title,artist", "--separator", " + "},
         "Звезда + Кино.mp3"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // Each case has a settings file of its own, so an added field or a separator from one case
        // cannot reach the next.
        const fs::path settings = m_dir / ("mask" + std::to_string(i) + ".ini");
        for (const auto& [section, assignment] : c.settings) {
            // Splits at the first equals sign and trims nothing, so " _ " is passed on with both
            // its blanks.
            const std::size_t eq = assignment.find('=');
            INIFuncs::WriteIni(settings, section, assignment.substr(0, eq),
                               assignment.substr(eq + 1));
        }
        const fs::path stored = m_dir / ("stored" + std::to_string(i));
        const fs::path given = m_dir / ("given" + std::to_string(i));
        // Two folders with the same song, because the first run renames its file and the second
        // needs a fresh one.
        for (const fs::path& folder : {stored, given})
            put(folder / "song.mp3", songFile({"Кино", "Звезда", "3/12", "Цой"}));

        const CliRun fromSettings =
            runCli({"rename", "--settings", settings.string(), stored.string()});
        // The options run uses the same settings file. The bitrate case depends on this: it gives
        // no separator and must find the stored ";".
        std::vector<std::string> args = {"rename", "--settings", settings.string()};
        args.insert(args.end(), c.given.begin(), c.given.end());
        args.push_back(given.string());
        const CliRun fromArguments = runCli(args);
        EXPECT_EQ(fromSettings.status, 0) << fromSettings.err;
        EXPECT_EQ(fromArguments.status, 0) << fromArguments.err;
        EXPECT_EQ(tree(stored), std::vector<std::string>{c.name});
        EXPECT_EQ(tree(given), std::vector<std::string>{c.name});
    }
}

TEST_F(CliRenameTest, TheEngineAndTheCommandEndWithTheSameNames) {
    INIFuncs::WriteIni(m_settings, "Mask", "Part1", "1");
    INIFuncs::WriteIni(m_settings, "Mask", "Part2", "3");
    INIFuncs::WriteIni(m_settings, "Rename", "SubDir", "1");
    const fs::path engine = m_dir / "engine", command = m_dir / "command";
    // The same files go under both roots, sizes included, so a name with a size prefix comes out
    // alike on both sides. The second song of each album folder collides with the first, and "A/B"
    // with "C:D?" needs characters replaced.
    for (const fs::path& root : {engine, command}) {
        put(root / "1.mp3", songFile({"Ария", "Улица роз"}));
        put(root / "2.mp3", songFile({"Ария", "Улица роз", "", "", 12}));
        put(root / "untagged.mp3", untaggedFile());
        put(root / "Disc 2" / "1.mp3", songFile({"Ария", "Улица роз"}));
        put(root / "Disc 2" / "2.mp3", songFile({"Ария", "Улица роз", "", "", 14}));
        put(root / "Disc 2" / "3.mp3", songFile({"Ария", "Дух войны"}));
        put(root / "disc 1" / "deep" / "x.mp3", songFile({"A/B", "C:D?"}));
    }

    rename::RenameJob job;
    job.folder = engine;
    job.items = rename::folderItems(engine, false);
    // The engine takes its scope, subfolders included, from the settings, whereas the command
    // below needs --recursive: the stored SubDir does not count for it.
    job.scope = rename::RenameScope::fromSettings(m_settings);
    rename::RenameObserver quiet;
    const rename::RenameSummary summary = rename::RenameFiles(
        job, rename::MaskModel::fromBar(rename::FillMaskBar(m_settings, "English")),
        rename::SettingsMask(m_settings), quiet);
    const CliRun run = rename({"--recursive", command.string()});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with(std::to_string(summary.renamed) + " renamed, " +
                                  std::to_string(summary.unchanged) + " unchanged, 0 skipped\n"))
        << run.out;
    // Guards the comparison below, which would also hold if neither side had renamed anything. The
    // six are all the tagged files; the untagged one is unchanged.
    EXPECT_EQ(summary.renamed, 6);
    // tree() gives paths relative to each root, so the two lists can be compared directly.
    EXPECT_EQ(tree(command), tree(engine));
}

// The program itself: bare file names, the language of the reasons, the progress bar.
class CliRenameBinaryTest : public ::testing::Test {
protected:
    struct Run {
        int status = -1;
        std::string out, err;
    };
    // `rename --settings S ARGUMENTS` (quoted for the shell already) run in the test's folder.
    Run run(const std::string& arguments, const std::string& environment) {
        // Must be absolute, because the shell changes to the test's folder before it starts the
        // program.
        const auto program = fs::absolute(buildPath("tools/cli/tunesmith-cli"));
        // The language variables are removed first, so the language of the messages depends on
        // what the test passes in environment and not on the machine. That text is put in unquoted
        // and may hold several assignments.
        const std::string command = "cd " + shellQuote(m_dir.path().string()) +
                                    " && env -u LC_ALL -u LC_MESSAGES -u LANG " + environment +
                                    " TMPDIR=" + shellQuote(m_dir.privateFolder().string()) + " " +
                                    shellQuote(program.string()) + " rename --settings " +
                                    shellQuote(m_settings.string()) + " " + arguments;
        // The redirections belong to the program, which starts after the cd, so both files land in
        // the test's folder, where collect() looks for them.
        return collect("(" + command + " >.out 2>.err)");
    }
    // Expects the shell command to leave .out and .err in the test's folder. They are removed
    // after reading, so that they do not count as files of the test when its folder is listed.
    Run collect(const std::string& shellCommand) {
        Run r;
        r.status = runCommand(shellCommand);
        const Bytes out = readFile(m_dir / ".out"), err = readFile(m_dir / ".err");
        r.out.assign(out.begin(), out.end());
        r.err.assign(err.begin(), err.end());
        fs::remove(m_dir / ".out");
        fs::remove(m_dir / ".err");
        return r;
    }

    void SetUp() override { writeFile(m_settings, std::string_view("[Start]\n")); }

    TempDir m_dir;
    const fs::path m_settings = m_dir / "settings.ini";
};

TEST_F(CliRenameBinaryTest, SkippedFilesGiveStatusOneWithTheirReasonInTheUsersLanguage) {
    put(m_dir / "good.mp3", songFile({"A", "Song", "1"}));
    // A track that is not a number cannot be put in a name, so this file is skipped and makes the
    // status 1, while good.mp3 is still renamed.
    put(m_dir / "bad.mp3", songFile({"A", "Song", "x"}));

    Run r = run("--dry-run --mask track,title good.mp3 bad.mp3", "LANG=C");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "good.mp3 -> 01 - Song.mp3\n1 renamed, 0 unchanged, 1 skipped\n");
    EXPECT_EQ(r.err,
              "tunesmith-cli: bad.mp3: the name could not be composed: bad.mp3: track \"x\" is "
              "not a number\n");
    EXPECT_TRUE(fs::exists(m_dir / "good.mp3"));

    r = run("--mask track,title good.mp3 bad.mp3", "LANG=ru_RU.UTF-8");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "good.mp3 -> 01 - Song.mp3\n1 renamed, 0 unchanged, 1 skipped\n");
    // The reason is translated, but the detail after it, about the track, stays in English. The
    // summary on standard output is the same in both languages.
    EXPECT_EQ(r.err,
              "tunesmith-cli: bad.mp3: имя не составлено: bad.mp3: track \"x\" is not a number\n");
    EXPECT_EQ(listFolder(m_dir.path()),
              (std::vector<std::string>{"01 - Song.mp3", "bad.mp3", "settings.ini"}));

    // A mask of five fields is a usage error, so standard output stays empty and the folder named
    // by "." is not touched.
    r = run("--mask title,artist,album,year,comment .", "LANG=C");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
}

// A rename of one run of the program taken back by another.
TEST_F(CliRenameBinaryTest, ARenameIsTakenBackByTheNextRunOfTheProgram) {
    put(m_dir / "a.mp3", songFile({"A", "One"}));
    // The journal has to outlive each process, so all three runs are given the same data folder
    // inside the test's own.
    const std::string data = "XDG_DATA_HOME=" + shellQuote((m_dir / "data").string());
    Run r = run("--mask artist,title a.mp3", "LANG=C " + data);
    EXPECT_EQ(r.status, 0) << r.err;
    r = run("--undo", "LANG=C " + data);
    EXPECT_EQ(r.status, 0) << r.err;
    // The rename was given a bare file name, yet undo prints full paths: it works from the journal
    // and not from what was typed.
    EXPECT_EQ(r.out, (m_dir / "A - One.mp3").string() + " -> " + (m_dir / "a.mp3").string() +
                         "\n1 restored, 0 not restored\n");
    EXPECT_TRUE(fs::exists(m_dir / "a.mp3"));
    r = run("--undo --list", "LANG=ru_RU.UTF-8 " + data);
    EXPECT_NE(r.out.find("1 renamed  отменено"), std::string::npos) << r.out;
}

TEST_F(CliRenameBinaryTest, TheProgressBarGoesToATerminalOnlyAndLeavesTheOutputClean) {
    if (!haveCommand("script")) GTEST_SKIP() << "no script(1) to give the program a terminal";
    put(m_dir / "a.mp3", songFile({"A", "One"}));
    put(m_dir / "b.mp3", songFile({"A", "Two"}));
    const auto program = fs::absolute(buildPath("tools/cli/tunesmith-cli"));
    // Standard error on the terminal that script(1) gives, standard output to a file.
    const std::string inner = shellQuote(program.string()) + " rename --settings " +
                              shellQuote(m_settings.string()) + " --mask artist,title . >.out";
    // In script, -e passes on the program's exit status, -c names the command and -q drops the
    // start and end messages. What appears on the terminal is script's own standard output, so
    // .err receives the progress bar, while the inner redirection keeps the program's standard
    // output apart in .out.
    const Run r = collect("(cd " + shellQuote(m_dir.path().string()) +
                          " && LANG=C TMPDIR=" + shellQuote(m_dir.privateFolder().string()) +
                          " script -qec " + shellQuote(inner) + " /dev/null >.err)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "./a.mp3 -> ./A - One.mp3\n./b.mp3 -> ./A - Two.mp3\n"
              "2 renamed, 0 unchanged, 0 skipped\n");
    // The bar must have reached the last of the two files.
    EXPECT_NE(r.err.find("]  2/2"), std::string::npos) << r.err;
    // A carriage return followed by the sequence that erases to the end of the line: the bar is
    // wiped when the work is done, so nothing of it stays on the screen.
    EXPECT_TRUE(r.err.ends_with("\r\033[K")) << r.err;
}

}  // namespace
}  // namespace tsm::test
