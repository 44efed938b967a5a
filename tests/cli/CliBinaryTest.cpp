// The tunesmith-cli executable itself: exit statuses, what goes to stdout and to stderr, its
// private folder for picture files, and files it saves as read by mutagen.

#include <gtest/gtest.h>

#include "CliFixtures.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm::test {
namespace {

// Runs the built program through the shell as a process of its own, inside a temporary folder, and
// hands back its exit status with stdout and stderr kept apart. The tests can so check what a user
// or a script would see, including files left in the working folder or in the program's temporary
// folder.
class CliBinaryTest : public ::testing::Test {
protected:
    struct Run {
        int status = -1;
        std::string out, err;
    };

    // Runs the program with the arguments (already quoted for the shell) in the test's folder,
    // with an English environment unless `environment` says otherwise.
    Run run(const std::string& arguments, const std::string& environment = "LANG=C") {
        // Made absolute because the command changes folder before it starts the program.
        const auto program = std::filesystem::absolute(buildPath("tools/cli/tunesmith-cli"));
        // In a subshell, so that runCommand's own redirection of stderr does not apply.
        const std::string command = "(cd " + shellQuote(m_dir.path().string()) +
                                    " && env -u LC_ALL -u LC_MESSAGES -u LANG " + environment +
                                    " TMPDIR=" + shellQuote(tmp().string()) + " " +
                                    shellQuote(program.string()) + " " + arguments + " >" +
                                    shellQuote((m_dir / ".out").string()) + " 2>" +
                                    shellQuote((m_dir / ".err").string()) + ")";
        Run r;
        r.status = runCommand(command);
        const Bytes out = readFile(m_dir / ".out"), err = readFile(m_dir / ".err");
        r.out.assign(out.begin(), out.end());
        r.err.assign(err.begin(), err.end());
        // The captured output is deleted after reading, so that a listing of the folder shows just
        // what the test and the program put there.
        std::filesystem::remove(m_dir / ".out");
        std::filesystem::remove(m_dir / ".err");
        return r;
    }
    std::filesystem::path tmp() const { return m_dir / "tmp"; }

    void SetUp() override { std::filesystem::create_directory(tmp()); }

    TempDir m_dir;
};

// Help that was asked for goes to stdout with status 0. A wrong command line gives status 2, keeps
// stdout empty and writes to stderr.
TEST_F(CliBinaryTest, HelpAndUsageGoWhereTheyBelong) {
    Run r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("Usage: tunesmith-cli COMMAND")) << r.out;
    EXPECT_EQ(r.err, "");

    r = run("tag --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("Usage: tunesmith-cli tag")) << r.out;

    r = run("");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Usage: tunesmith-cli")) << r.err;

    // The file x.mp3 does not exist, but the bad option is reported first and no file is
    // mentioned.
    r = run("info --colour x.mp3");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "tunesmith-cli: unknown option '--colour'\n"
              "Run 'tunesmith-cli info --help' for help.\n");
}

TEST_F(CliBinaryTest, FailuresAreToldOnStderrWithStatusOne) {
    writeFile(m_dir / "good.mp3", richFile());
    writeFile(m_dir / "damaged.mp3", damagedFile());

    // The missing file sets the status to 1, while the good file after it is still printed.
    Run r = run("info --json missing.mp3 good.mp3");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tunesmith-cli: missing.mp3: No such file or directory\n");
    EXPECT_NE(r.out.find("\"path\": \"good.mp3\""), std::string::npos) << r.out;

    // Under a Russian locale the "Tunesmith:" message is Russian, while the program's own
    // "tunesmith-cli:" line stays English.
    r = run("tag --v2 title=x damaged.mp3 good.mp3", "LANG=ru_RU.UTF-8");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Tunesmith: Тег ID3v2 файла damaged.mp3 повреждён")) << r.err;
    EXPECT_NE(r.err.find("tunesmith-cli: damaged.mp3: saving failed\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(bytesEqual(damagedFile(), readFile(m_dir / "damaged.mp3")));
}

TEST_F(CliBinaryTest, PictureFilesOfARunAreRemovedWithIt) {
    writeFile(m_dir / "good.mp3", richFile());
    EXPECT_EQ(run("info good.mp3").status, 0);
    EXPECT_EQ(run("tag --v1 title=x good.mp3").status, 0);
    // This also counts hidden files and subfolders, so nothing at all may remain after a read and
    // a save.
    EXPECT_TRUE(std::filesystem::is_empty(tmp()));
    EXPECT_EQ(listFolder(m_dir.path()), std::vector<std::string>{"good.mp3"});
}

TEST_F(CliBinaryTest, LameFileTaggedReadsRightInMutagenAndJsonIsValidForPython) {
    if (!haveCommand("lame") || runCommand("/usr/bin/python3 -c 'import mutagen'") != 0)
        GTEST_SKIP() << "needs lame and python3-mutagen";
    const auto raw = m_dir / "tone.raw";
    // 44100 samples of two bytes, one second of mono silence at the rate given to lame.
    writeFile(raw, Bytes(44100 * 2, 0));
    ASSERT_EQ(
        runCommand("lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m m "
                   "-b 128 " +
                   shellQuote(raw.string()) + " " + shellQuote((m_dir / "tone.mp3").string())),
        0);
    std::filesystem::remove(raw);

    // The single quotes are for the shell and protect the double quotes and spaces. The tab is a
    // real character by the time the shell sees it.
    Run r =
        run("tag --v2 'title=Песня \"в кавычках\"' --v2 artist=Группа --v2 genre=Rock "
            "--v2 'comment=Tab\there' --v1 title=Песня --v1 genre=10 tone.mp3");
    ASSERT_EQ(r.status, 0) << r.err;

    std::string out;
    ASSERT_EQ(runCommand("/usr/bin/python3 -c " +
                             shellQuote("import sys, mutagen.id3 as m\n"
                                        "t = m.ID3(sys.argv[1])\n"
                                        "print(t.version, t['TIT2'], t['TPE1'], t['TCON'].text[0],"
                                        " t.getall('COMM')[0].text[0], sep='|')") +
                             " " + shellQuote((m_dir / "tone.mp3").string()),
                         &out),
              0)
        << out;
    // The tuple is mutagen's form of ID3v2.3. The comment is fetched with getall because its key
    // also holds a language and a description.
    EXPECT_EQ(out, "(2, 3, 0)|Песня \"в кавычках\"|Группа|Rock|Tab\there\n");

    // The same file twice gives an array of two equal entries, not one merged entry.
    r = run("info --json tone.mp3 tone.mp3");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = m_dir / "info.json";
    writeFile(json, r.out);
    ASSERT_EQ(runCommand("/usr/bin/python3 -c " +
                             shellQuote("import json, sys\n"
                                        "a = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                        "print(len(a), a[0]['id3v2']['title'], "
                                        "a[0]['id3v1']['genre_name'], a[0]['mpeg']['found'])") +
                             " " + shellQuote(json.string()),
                         &out),
              0)
        << out;
    // Genre 10 reads back as Metal, which ID3v1 numbers 9: the program counts genres from 1 and
    // keeps 0 for none.
    EXPECT_EQ(out, "2 Песня \"в кавычках\" Metal True\n");
}

}  // namespace
}  // namespace tsm::test
