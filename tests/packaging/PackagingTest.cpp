// What the package installs beside the programs, kept true to them: the manual pages (groff has
// nothing to warn of, and each names exactly the options that the program's --help names), the
// bash completion of tunesmith-cli, and the version, which both programs, the changelog and the
// AppStream releases give alike. Also the window program's --help and --version, which must
// answer without a display and without starting anything.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"
#include "support/TestSupport.h"
#include "tunesmith/Version.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The options that a help text lists: the "-h, --help" at the start of its option lines.
std::set<std::string> helpOptions(const std::string& help) {
    static const std::regex line(R"(^  (-[-a-zA-Z0-9]+)(?:, (-[-a-zA-Z0-9]+))?)",
                                 std::regex::multiline);
    std::set<std::string> out;
    for (std::sregex_iterator it(help.begin(), help.end(), line), end; it != end; ++it)
        for (std::size_t i = 1; i < it->size(); ++i)
            if ((*it)[i].matched) out.insert((*it)[i].str());
    return out;
}

// The options that a piece of a manual page names: "\-\-dry\-run" and "\-h" (an escaped hyphen,
// as the pages write every option), not "tunesmith\-cli" nor "\-platform". Font changes are
// ignored. Given as typed: "--dry-run".
std::set<std::string> pageOptions(std::string roff) {
    roff = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
    static const std::regex option(
        R"((^|[^\\a-zA-Z0-9])(\\-\\-[a-zA-Z0-9](?:[a-zA-Z0-9]|\\-)*|\\-[a-zA-Z0-9])(?![a-zA-Z0-9]))");
    std::set<std::string> out;
    for (std::sregex_iterator it(roff.begin(), roff.end(), option), end; it != end; ++it)
        out.insert(std::regex_replace((*it)[2].str(), std::regex(R"(\\-)"), "-"));
    return out;
}

// The lines of a manual page from ".SS NAME" to the next section or subsection.
std::string subsection(const std::string& roff, const std::string& name) {
    const std::size_t start = roff.find("\n.SS " + name + "\n");
    if (start == std::string::npos) return {};
    std::size_t end = roff.find("\n.S", start + 1);
    return roff.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Runs a program of the build with the arguments in an empty environment of its own, as the
// user's shell would start it without a display.
struct ProgramRun {
    int status = -1;
    std::string output;
};
ProgramRun runProgram(const TempDir& dir, const std::string& program, const std::string& arguments,
                      const std::string& environment = "") {
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "runtime");
    ::chmod((dir / "runtime").c_str(), 0700);
    ProgramRun run;
    run.status =
        runCommand("env -i HOME=" + shellQuote((dir / "home").string()) +
                       " XDG_RUNTIME_DIR=" + shellQuote((dir / "runtime").string()) +
                       " PATH=/usr/bin:/bin LANG=C.UTF-8 " + environment + " " +
                       shellQuote(fs::absolute(buildPath(program)).string()) + " " + arguments,
                   &run.output);
    return run;
}

bool haveGui() {
#ifdef TSM_HAVE_GUI
    return true;
#else
    return false;
#endif
}

TEST(ManPages, RenderWithoutAWarning) {
    if (!haveCommand("man")) GTEST_SKIP() << "needs man (man-db)";
    std::vector<std::string> pages = {"tunesmith-cli"};
    if (haveGui()) pages.push_back("tunesmith");
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        const fs::path file = buildPath("packaging/man/" + page + ".1.gz");
        ASSERT_TRUE(fs::exists(file)) << file;
        // As lintian reads a page, with every warning of groff on; the warnings are what stays
        // of the output.
        std::string output;
        EXPECT_EQ(runCommand("{ LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings=w -E UTF-8 "
                             "-l -Tutf8 -Z " +
                                 shellQuote(file.string()) + " >/dev/null; }",
                             &output),
                  0);
        EXPECT_EQ(output, "");
        // The version of the footer is the programs' own.
        EXPECT_NE(textOf(buildPath("packaging/man/" + page + ".1"))
                      .find("\"Tunesmith " + std::string(kVersion) + "\""),
                  std::string::npos);
    }
}

TEST(ManPages, TheCliPageNamesTheOptionsOfEachCommandsHelp) {
    const std::string page = textOf(buildPath("packaging/man/tunesmith-cli.1"));
    struct Help {
        const char* command;  // "" for the help of tunesmith-cli itself
        std::string_view text;
    };
    const Help helps[] = {{"", cli::mainHelp()},
                          {"info", cli::infoHelp()},
                          {"tag", cli::tagHelp()},
                          {"rename", cli::renameHelp()}};
    const std::set<std::string> programOptions = helpOptions(std::string(cli::mainHelp()));
    std::set<std::string> all;
    for (const Help& help : helps) {
        SCOPED_TRACE(help.command);
        const std::set<std::string> options = helpOptions(std::string(help.text));
        EXPECT_TRUE(options.contains("--help"));
        all.insert(options.begin(), options.end());
        // A command's options in its own part of the page; the program's, which every command
        // takes as well (-h, --help), anywhere.
        const std::string part = *help.command ? subsection(page, help.command) : page;
        ASSERT_NE(part, "") << "no subsection for the command";
        const std::set<std::string> named = pageOptions(part);
        for (const std::string& option : options)
            EXPECT_TRUE(named.contains(option) ||
                        (programOptions.contains(option) && pageOptions(page).contains(option)))
                << option << " is missing from the page";
    }
    // And no option that the program does not take.
    for (const std::string& option : pageOptions(page))
        EXPECT_TRUE(all.contains(option)) << option << " is in the page but in no --help";
}

TEST(ManPages, TheWindowPageNamesTheOptionsOfItsHelp) {
    if (!haveGui()) GTEST_SKIP() << "built without the window program";
    TempDir dir;
    const ProgramRun help = runProgram(dir, "app/tunesmith", "--help");
    ASSERT_EQ(help.status, 0) << help.output;
    const std::set<std::string> options = helpOptions(help.output);
    EXPECT_EQ(options, (std::set<std::string>{"-h", "--help", "--version", "--quit-when-shown"}));
    EXPECT_EQ(pageOptions(textOf(buildPath("packaging/man/tunesmith.1"))), options);
}

// --help and --version answer before anything starts: no display is needed, and nothing is
// written to the home or the runtime folder (no settings, no lock of the running copy).
TEST(Version, BothProgramsTellItAndTheWindowAnswersWithoutADisplay) {
    struct Case {
        const char* program;
        const char* arguments;
        std::string expected;  // the whole output, or its start when it ends in "..."
    };
    std::vector<Case> cases = {
        {"tools/cli/tunesmith-cli", "--version", "tunesmith-cli " + std::string(kVersion) + "\n"},
    };
    if (haveGui()) {
        cases.push_back(
            {"app/tunesmith", "--version", "tunesmith " + std::string(kVersion) + "\n"});
        cases.push_back(
            {"app/tunesmith", "--help", "Usage: tunesmith [OPTION]... [FOLDER | FILE...]\n..."});
        cases.push_back(
            {"app/tunesmith", "-h", "Usage: tunesmith [OPTION]... [FOLDER | FILE...]\n..."});
        // Before anything else, whatever stands beside it.
        cases.push_back({"app/tunesmith", "--quit-when-shown --version",
                         "tunesmith " + std::string(kVersion) + "\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        TempDir dir;
        const ProgramRun run = runProgram(dir, c.program, c.arguments);
        EXPECT_EQ(run.status, 0);
        if (c.expected.ends_with("..."))
            EXPECT_TRUE(run.output.starts_with(c.expected.substr(0, c.expected.size() - 3)))
                << run.output;
        else
            EXPECT_EQ(run.output, c.expected);
        EXPECT_TRUE(fs::is_empty(dir / "home"));
        EXPECT_TRUE(fs::is_empty(dir / "runtime"));
    }
}

// The window as "Open with" starts it, offscreen until it is shown: a folder comes up without a
// word; what names neither a folder nor a file is named on the standard error, with no message
// box to wait for (a file URL by its path).
TEST(WindowProgram, StartsWithTheFolderOfItsCommandLineAndNamesWhatIsNeither) {
    if (!haveGui()) GTEST_SKIP() << "built without the window program";
    TempDir dir;
    // Linked into the test's folder: the settings that it writes beside itself when it closes
    // go there, not into the build.
    const fs::path program = dir / "bin" / "tunesmith";
    fs::create_directories(program.parent_path());
    std::error_code error;
    fs::create_hard_link(buildPath("app/tunesmith"), program, error);
    if (error) fs::copy_file(buildPath("app/tunesmith"), program);
    fs::create_directories(dir / "Альбом");
    const std::string folder = shellQuote((dir / "Альбом").string());
    const std::string neither = (dir / "no where.mp3").string();
    const ProgramRun shown = runProgram(dir, program.string(), "--quit-when-shown " + folder,
                                        "QT_QPA_PLATFORM=offscreen");
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_EQ(shown.output.find("tunesmith:"), std::string::npos) << shown.output;
    const ProgramRun named =
        runProgram(dir, program.string(),
                   "--quit-when-shown " + folder + " " +
                       shellQuote("file://" + (dir / "no%20where.mp3").string()),
                   "QT_QPA_PLATFORM=offscreen");
    EXPECT_EQ(named.status, 0) << named.output;
    EXPECT_NE(named.output.find("tunesmith: neither a folder nor a file: " + neither + "\n"),
              std::string::npos)
        << named.output;
}

TEST(Version, TheChangelogAndTheAppStreamReleasesBeginWithIt) {
    const std::string changelog = textOf(sourcePath("packaging/changelog"));
    std::smatch entry;
    ASSERT_TRUE(std::regex_search(changelog, entry,
                                  std::regex(R"(^tunesmith \(([^)]+)\) [a-z]+; urgency=[a-z]+\n)")))
        << changelog.substr(0, 80);
    EXPECT_EQ(entry[1].str(), kVersion);
    // The trailer of that first entry.
    const std::size_t trailer = changelog.find("\n -- ");
    ASSERT_NE(trailer, std::string::npos);
    const std::string signedOff =
        changelog.substr(trailer, changelog.find('\n', trailer + 1) - trailer);

    const std::string metainfo =
        textOf(sourcePath("packaging/invalid.tunesmith.Tunesmith.metainfo.xml"));
    std::smatch release;
    ASSERT_TRUE(std::regex_search(
        metainfo, release,
        std::regex(R"re(<release version="([^"]+)" date="(\d{4})-(\d{2})-(\d{2})")re")));
    EXPECT_EQ(release[1].str(), kVersion);
    // The same day in both: 2026-12-20 is "Sun, 20 Dec 2026 12:00:00 +0000" in the changelog.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int month = std::stoi(release[3].str());
    ASSERT_TRUE(month >= 1 && month <= 12);
    const std::string day = std::to_string(std::stoi(release[4].str())) + " " + kMonths[month - 1] +
                            " " + release[2].str();
    EXPECT_NE(signedOff.find(", " + day + " "), std::string::npos) << signedOff << " / " << day;
}

// The screenshot's address points into the repository (its host is a placeholder); the picture
// there has the size the metadata gives, and stays small.
TEST(AppStream, TheScreenshotIsInTheRepositoryAtTheSizeGiven) {
    const std::string metainfo =
        textOf(sourcePath("packaging/invalid.tunesmith.Tunesmith.metainfo.xml"));
    std::smatch image;
    ASSERT_TRUE(std::regex_search(
        metainfo, image,
        std::regex(
            R"re(<image type="source" width="(\d+)" height="(\d+)">https://[^/<]+/repository/([^<]+)</image>)re")));
    const fs::path file = sourcePath(image[3].str());
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_LT(fs::file_size(file), 200u * 1024u);
    // A PNG file's first chunk, IHDR, holds the width and the height, big-endian.
    const Bytes png = readFile(file);
    ASSERT_GE(png.size(), 24u);
    ASSERT_TRUE(bytesEqual(bytesOf("\x89PNG\r\n\x1a\n"), ByteView(png.data(), 8)));
    auto number = [&png](std::size_t at) {
        std::uint32_t n = 0;
        for (std::size_t i = 0; i < 4; ++i) n = n << 8 | png[at + i];
        return std::to_string(n);
    };
    EXPECT_EQ(number(16), image[1].str());
    EXPECT_EQ(number(20), image[2].str());
}

// The completion in bash as bash runs it on a Tab: COMP_WORDS and COMP_CWORD set, the function
// called, COMPREPLY read; in a folder with MP3 files, another file and a subfolder.
TEST(BashCompletion, CompletesCommandsOptionsValuesAndFiles) {
    if (!haveCommand("bash")) GTEST_SKIP() << "needs bash";
    TempDir temp;
    const fs::path dir = temp / "files";
    fs::create_directories(dir / "album");
    for (const char* name : {"a b.mp3", "LOUD.MP3", "cover.jpg"}) writeFile(dir / name, "x");
    struct Case {
        std::string words;     // the words up to the one completed (last; '' when empty)
        std::string expected;  // COMPREPLY sorted, one space between
    };
    const Case cases[] = {
        {"tunesmith-cli ''", "--help --version help info rename tag"},
        {"tunesmith-cli re", "rename"},
        {"tunesmith-cli tag --re", "--remove-picture --remove-v1 --remove-v2"},
        {"tunesmith-cli rename --d", "--dry-run"},
        {"tunesmith-cli help ''", "info rename tag"},
        {"tunesmith-cli info --codepage ''", "iso-8859-1 windows-1251 windows-1252"},
        {"tunesmith-cli rename --codepage = w", "windows-1251 windows-1252"},
        {"tunesmith-cli tag --v1 com", "comment="},
        {"tunesmith-cli tag --v2 com", "comment= composer="},
        {"tunesmith-cli tag --v2 title = ''", ""},
        {"tunesmith-cli rename --mask artist,t", "artist,title artist,track"},
        {"tunesmith-cli rename --mask al", "album album-artist"},
        {"tunesmith-cli tag --from-name --mask track,d", "track,disc track,duration"},
        {"tunesmith-cli tag --into ''", "v1 v1,v2 v2"},
        {"tunesmith-cli tag --fr", "--from-name"},
        {"tunesmith-cli tag --v2 di", "disc="},
        {"tunesmith-cli rename --ca", "--case"},
        {"tunesmith-cli rename --case t", "tags title"},
        {"tunesmith-cli rename --u", "--undo"},
        {"tunesmith-cli rename --undo = 1", "1 10 11 12 13 14 15 16 17 18 19"},
        {"tunesmith-cli rename --undo ''", "LOUD.MP3 a b.mp3 album"},
        {"tunesmith-cli rename --replace ''", ""},
        // Folders and MP3 files for the commands, every file for --picture.
        {"tunesmith-cli info ''", "LOUD.MP3 a b.mp3 album"},
        {"tunesmith-cli tag --v1 title = x ''", "LOUD.MP3 a b.mp3 album"},
        {"tunesmith-cli tag --picture ''", "LOUD.MP3 a b.mp3 album cover.jpg"},
        {"tunesmith-cli info -- --", ""},
        {"tunesmith-cli info c", "cover.jpg"},
    };
    const std::string script = sourcePath("packaging/bash-completion/tunesmith-cli").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        std::string output;
        ASSERT_EQ(
            runCommand("cd " + shellQuote(dir.string()) + " && bash --norc -c " +
                           shellQuote(". " + shellQuote(script) + " && COMP_WORDS=(" + c.words +
                                      ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && "
                                      "_tunesmith_cli && printf '%s\\n' \"${COMPREPLY[@]}\" "
                                      "| LC_ALL=C sort | paste -sd ' '"),
                       &output),
            0)
            << output;
        EXPECT_EQ(output, c.expected + "\n");
    }
}

}  // namespace
}  // namespace tsm::test
