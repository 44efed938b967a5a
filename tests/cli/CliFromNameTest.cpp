// tunesmith-cli tag --from-name: the plan printed first, the dry run against the write, the tags
// given or named by the settings file, names that do not split, and the usage errors; the values
// read back by info.

#include <gtest/gtest.h>

#include <csignal>

#include "CliFixtures.h"
#include "settings/SettingsKeys.h"
#include "support/ChildProcess.h"
#include "support/ForwardingFileSystem.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;

// Runs the tag command in process over MP3 files built in a temporary folder and checks that
// artist, track, title and other fields taken from file names end up in the ID3v2 and ID3v1 tags.
// The fixture stores a three-field mask in a settings file; song() builds an input, fromName()
// runs the command with that settings file, and infoOf() reads the saved tags back through a
// second command. Checks cover the exit status, both output streams and the bytes on disk. The
// SIGTERM case runs in a child process, since the signal is raised in the process that does the
// writing.
class CliFromNameTest : public ::testing::Test {
protected:
    CliFromNameTest() {
        // The mask Track, Artist, Title of the settings file, " - " between them.
        namespace keys = settings::keys;
        settings::write(m_settings, keys::MaskPart[0], "6");
        settings::write(m_settings, keys::MaskPart[1], "1");
        settings::write(m_settings, keys::MaskPart[2], "3");
    }
    // The name is the real input here, since the command splits it into fields. With no frames the
    // file gets no ID3v2 tag at all, which lets a test tell a newly created tag from an updated
    // one.
    fs::path song(const std::string& name, const std::vector<Bytes>& frames) {
        const fs::path path = m_dir / name;
        Mp3Builder b;
        if (!frames.empty()) b.id3v2(3, frames, 64);
        writeFile(path, b.mpegFrames(MpegSpec{}, 10).build());
        return path;
    }
    CliRun fromName(std::vector<std::string> args) {
        // The fixed options go in front, so a test's own options and paths follow them: {f}
        // becomes tag --from-name --settings tsm.ini f.
        args.insert(args.begin(), {"tag", "--from-name", "--settings", m_settings.string()});
        return runCli(args);
    }

    // Order matters: m_settings is computed from m_dir and so must be declared after it, and the
    // constructor body writes to that path once both exist.
    EnglishEnvironment m_english;
    TempDir m_dir;
    const fs::path m_settings = m_dir / "tsm.ini";
};

// Three names meet the mask track, artist, title. The first has three parts and fills it; the
// second has two, so the leading track is left out and artist and title are still set; the third
// has one part and is refused. That refusal alone makes the status 1, while the other two files
// are written.
TEST_F(CliFromNameTest, ThePlanComesFirstAndTheDryRunWritesNothing) {
    const fs::path a = song("03 - Кино - Звезда.mp3", {frame3("TRCK", text0("3/12"))});
    const fs::path b = song("Агата Кристи - Как на войне.mp3", {});
    const fs::path c = song("Без разделителя.mp3", {});
    const Bytes before = readFile(a);

    const CliRun dry = fromName({"--dry-run", a.string(), b.string(), c.string()});
    EXPECT_EQ(dry.status, 1);  // a name did not split
    EXPECT_EQ(dry.out, a.string() + ": track=3, artist=Кино, title=Звезда\n" + b.string() +
                           ": artist=Агата Кристи, title=Как на войне\n2 to write, 1 not split\n");
    EXPECT_EQ(dry.err, "tunesmith-cli: " + c.string() +
                           ": too few parts in the name (1 parts of the name, 3 fields of the "
                           "mask)\n");
    EXPECT_EQ(readFile(a), before);

    const CliRun run = fromName({a.string(), b.string(), c.string()});
    EXPECT_EQ(run.status, 1);
    // The plan printed is that of the dry run.
    const std::string plan = dry.out.substr(0, dry.out.rfind("2 to write"));
    EXPECT_EQ(run.out, plan + "2 written, 1 not split, 0 failed\n");
    EXPECT_EQ(run.err, dry.err);
    auto info = infoOf(a);
    EXPECT_EQ(info["id3v2.artist"], quoted("Кино"));
    EXPECT_EQ(info["id3v2.title"], quoted("Звезда"));
    // The name says 03 and the frame 3/12. Both mean track 3, so the total of 12 must survive;
    // ID3v1 shows the bare 3.
    EXPECT_EQ(info["id3v2.track"], quoted("3/12"));  // the same number: kept as it was
    EXPECT_EQ(info["id3v1.artist"], quoted("Кино"));
    EXPECT_EQ(info["id3v1.track"], quoted("3"));
    info = infoOf(b);
    EXPECT_EQ(info["id3v2.artist"], quoted("Агата Кристи"));
    EXPECT_EQ(info["id3v1.title"], quoted("Как на войне"));
    // A name that did not split must leave its file without a new tag, even though the same run
    // wrote the others.
    EXPECT_EQ(infoOf(c)["id3v2.present"], "false");
}

TEST_F(CliFromNameTest, TheTagsGivenOrThoseOfTheSettingsFile) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* v1;  // [FromName] ID3v1 in the settings file
        bool v2, v1Tag;  // which tags the file has afterwards
    };
    // The first and third rows store the opposite ID3v1 choice to the one given, which proves that
    // --into wins over the settings file. The last two give no option, so the stored value
    // decides; ID3v2 is not stored and is on by default. Both spellings, --into v2 and --into=v1,
    // are covered.
    const Row rows[] = {
        {"--into v2", {"--into", "v2"}, "1", true, false},
        {"--into v1", {"--into=v1"}, "1", false, true},
        {"--into v2,v1", {"--into", "v2,v1"}, "0", true, true},
        {"the settings file: ID3v2 alone", {}, "0", true, false},
        {"the settings file: both", {}, "1", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        settings::write(m_settings, settings::keys::FromNameV1, r.v1);
        // The same untagged file is built again for each row; otherwise a tag written by an
        // earlier row would still be found by the checks below.
        const fs::path file = song("7 - Nightfall - Blue Road.mp3", {});
        std::vector<std::string> args = r.args;
        args.push_back(file.string());
        const CliRun run = fromName(args);
        EXPECT_EQ(run.status, 0) << run.err;
        const auto info = infoOf(file);
        EXPECT_EQ(info.at("id3v2.present"), r.v2 ? "true" : "false");
        EXPECT_EQ(info.at("id3v1.present"), r.v1Tag ? "true" : "false");
        if (r.v2) {
            EXPECT_EQ(info.at("id3v2.track"), quoted("7"));
        }
        if (r.v1Tag) {
            EXPECT_EQ(info.at("id3v1.artist"), quoted("Nightfall"));
        }
    }
}

TEST_F(CliFromNameTest, TheMaskAndSeparatorGivenTakeThePlaceOfTheSettingsFiles) {
    const fs::path file = song("Сборник_2_Цой.mp3", {frame3("TPE1", text0("Kino"))});
    const CliRun run = fromName({"--mask", "album-artist,disc,composer", "--separator", "_",
                                 "--into", "v2", file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, file.string() +
                           ": album-artist=Сборник, disc=2, composer=Цой\n"
                           "1 written, 0 not split, 0 failed\n");
    const auto info = infoOf(file);
    EXPECT_EQ(info.at("id3v2.album_artist"), quoted("Сборник"));
    EXPECT_EQ(info.at("id3v2.disc"), quoted("2"));
    EXPECT_EQ(info.at("id3v2.composer"), quoted("Цой"));
    // The artist is not in the mask given, so the frame that was there before stays as it was.
    EXPECT_EQ(info.at("id3v2.artist"), quoted("Kino"));
}

TEST_F(CliFromNameTest, UsageErrorsTouchNothing) {
    const fs::path file = song("1 - A - B.mp3", {});
    const Bytes before = readFile(file);
    const std::string f = file.string();
    // Three groups: edits that cannot be combined with --from-name, options that mean nothing
    // without it, and bad values or a missing file. The mask of five fields is one more than the
    // four a mask can hold.
    const std::vector<std::vector<std::string>> cases = {
        {"tag", "--from-name", "--v2", "title=x", f},
        {"tag", "--from-name", "--fix-encoding", f},
        {"tag", "--from-name", "--remove-v1", f},
        {"tag", "--mask", "artist,title", f},
        {"tag", "--dry-run", f},
        {"tag", "--into", "v2", f},
        {"tag", "--from-name", "--into", "v3", f},
        {"tag", "--from-name", "--mask", "artist,nothing", f},
        {"tag", "--from-name", "--mask", "artist,title,album,year,track", f},
        {"tag", "--from-name", "--settings", (m_dir / "missing.ini").string(), f},
        {"tag", "--from-name", "--settings", m_settings.string()},
    };
    expectUsageErrors(cases);
    // A settings file that chooses no tag: --into is needed.
    settings::write(m_settings, settings::keys::FromNameV2, "0");
    settings::write(m_settings, settings::keys::FromNameV1, "0");
    // With both stored choices off there is no tag to write to, and the command must ask for
    // --into instead of reporting success for a run that changes nothing.
    const CliRun none = fromName({f});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("--into"), std::string::npos) << none.err;
    EXPECT_TRUE(bytesEqual(before, readFile(file)));
}

// SIGTERM while the third file is written is taken as Cancel, as for the plain tag command: that
// file is finished, the saves held are committed, the rest are left as they were, nothing stays
// beside them, and the command says so and fails.
TEST_F(CliFromNameTest, SigtermStopsTheWriteAfterTheFileAtHand) {
    std::vector<fs::path> files;
    std::vector<std::string> args;
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i + 1);
        files.push_back(
            song("0" + n + " - Кино - Песня " + n + ".mp3", {frame3("TIT2", text0("Old"))}));
        args.push_back(files.back().string());
    }
    // Counts the files opened for writing and raises the signal just before the third open, so the
    // stop arrives at a known point and the test needs no timing.
    class Terminating final : public ForwardingFileSystem {
    public:
        Result<Handle> openReadWrite(const Path& p) override {
            if (++m_opens == 3) ::raise(SIGTERM);
            return ForwardingFileSystem::openReadWrite(p);
        }

    private:
        int m_opens = 0;
    };
    // The child's own exit code is 0 whenever the lambda returns, so the command's status travels
    // as a reported string. If SIGTERM were not handled, the child would die and the check of
    // exitCode would print the signal.
    const ChildResult child = runChild([&](const Report& report) {
        Terminating filesystem;
        const CliRun run = fromName(args);
        report.send(std::to_string(run.status));
        report.send(run.err);
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal;
    ASSERT_EQ(child.values.size(), 2u);
    EXPECT_EQ(child.values[0], "1");
    EXPECT_NE(child.values[1].find("interrupted: 3 of 6 files"), std::string::npos)
        << child.values[1];
    // Files 0 to 2 carry the title from their names, the third included, although the signal came
    // before it was opened; files 3 to 5 keep Old.
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(infoOf(files[i])["id3v2.title"],
                  quoted(i < 3 ? "Песня " + std::to_string(i + 1) : std::string("Old")))
            << i;
    // The folder must hold exactly the settings file and the six songs, so a temporary file left
    // behind by a save held back would show up as an extra name.
    std::vector<std::string> names = {m_settings.filename().string()};
    for (const auto& f : files) names.push_back(f.filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listFolder(m_dir.path()), names);
}

// Each name splits well, so what fails is the file itself. The text file is reported on standard
// error but is not counted as failed in the summary; the damaged one is. Neither keeps the good
// file after them from being written.
TEST_F(CliFromNameTest, AFileThatIsNoMp3FileOrCannotBeWrittenFails) {
    const fs::path text = m_dir / "1 - A - B.txt";
    writeFile(text, std::string_view("text"));
    const fs::path damaged = m_dir / "2 - A - B.mp3";
    writeFile(damaged, damagedFile());
    const fs::path good = song("3 - A - B.mp3", {});
    const CliRun run = fromName({text.string(), damaged.string(), good.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(text.string() + ": not an MP3 file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(damaged.string() + ": "), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.ends_with("1 written, 0 not split, 1 failed\n")) << run.out;
    EXPECT_EQ(infoOf(good).at("id3v2.artist"), quoted("A"));
    EXPECT_EQ(readFile(damaged), damagedFile());
}

}  // namespace
}  // namespace tsm::test
