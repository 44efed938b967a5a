/*
 * Builds MP3 files as bytes in memory, runs the command line inside the test process and checks
 * what it prints. File contents come from the builder functions, while runCli captures both output
 * streams and the status for infoOf and expectUsageErrors. Two parts touch state shared by the
 * whole process: a global test environment sets the data folder before the first test, and
 * EnglishEnvironment changes locale variables for as long as it lives.
 */
#include "CliFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Commands.h"
#include "base/Unicode.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm::test {

namespace {

// The user's data folder of every test of this program, and of the programs it runs, points
// into a temporary folder, so that the rename journal of no test reaches the user's.
class DataHome final : public ::testing::Environment {
public:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/tsm-cli-data-XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) {
            m_folder = made;
            tsm::test::setEnv("XDG_DATA_HOME", made);
        }
    }
    void TearDown() override {
        std::error_code ec;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
    }

private:
    // Stays empty when no folder could be made, and TearDown then removes nothing.
    std::filesystem::path m_folder;
};

// Registered during static initialization, ahead of RUN_ALL_TESTS. GoogleTest takes ownership, so
// the object must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kDataHome =
    ::testing::AddGlobalTestEnvironment(new DataHome);

}  // namespace

Bytes pngPicture() {
    Bytes p = toBytes("\x89PNG\r\n\x1a\n");
    // The explicit length keeps the embedded zero bytes, which would otherwise end the string at
    // once.
    append(p, std::string_view("\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 21));
    return p;
}

namespace {

// Lays out encoding byte, language, description, terminator and text. The terminator matches the
// encoding: two zero bytes for UTF-16, one otherwise.
Bytes described(std::uint8_t encoding, std::string_view description, std::string_view text) {
    Bytes p{encoding};
    append(p, "eng");
    if (encoding == 1) {
        append(p, unicode::encodeUtf16WithBom(description));
        p.insert(p.end(), {0, 0});
        append(p, unicode::encodeUtf16WithBom(text));
    } else {
        append(p, description);
        p.push_back(0);
        append(p, text);
    }
    return p;
}

std::vector<Bytes> richFrames() {
    Bytes url{0};
    append(url, std::string_view("\0http://example.org/", 20));
    Bytes apic{0};
    // The literal is split after \x03 because the c of "cover" is a hex digit and would join the
    // escape. The length 17 is 9 + 1 + 1 + 5 + 1.
    append(apic, std::string_view("image/png\0\x03"
                                  "cover\0",
                                  17));
    append(apic, pngPicture());
    Bytes txxx{0};
    append(txxx, std::string_view("MOOD\0calm", 9));
    return {
        frame3("TIT2", textUtf16("Песня о ветре")),
        frame3("TPE1", text0("\xC3\xF0\xF3\xEF\xEF\xE0")),
        frame3("TALB", text0("Album")),
        frame3("TYER", text0("2001")),
        frame3("TRCK", text0("3/12")),
        frame3("TCON", text0("(17)Live")),
        frame3("COMM", described(0, "", "Nice")),
        frame3("TCOM", text0("Composer")),
        frame3("TOPE", text0("Original")),
        frame3("TCOP", text0("(c) Someone")),
        frame3("TENC", text0("Encoder")),
        frame3("TPE2", textUtf16("Сборник")),
        frame3("TPOS", text0("1/2")),
        frame3("WXXX", url),
        frame3("USLT", described(1, "", "Строка 1\nСтрока 2")),
        frame3("APIC", apic),
        frame3("TXXX", txxx),
    };
}

// Used by both richTagSize and richFile, so the computed size follows the built tag.
constexpr std::size_t kRichPadding = 16;

}  // namespace

// Sums the frames and the padding; the tag's own header is not added.
std::uint32_t richTagSize() {
    std::size_t size = kRichPadding;
    for (const Bytes& f : richFrames()) size += f.size();
    return static_cast<std::uint32_t>(size);
}

// The two tags disagree on purpose-visible fields, such as year 2001 against 1999 and track 3
// against 7, which shows which tag a value came from.
Bytes richFile() {
    return Mp3Builder()
        .id3v2(3, richFrames(), kRichPadding)
        .mpegFrames(MpegSpec{}, 20)
        .id3v1(V1{.title = "\xCF\xE5\xF1\xED\xFF",
                  .artist = "Artist",
                  .album = "Album",
                  .year = "1999",
                  .comment = "Comment",
                  .track = 7,
                  .genre = 17})
        .build();
}

// The header declares 100000 bytes but the file ends at 600, so the tag runs past the end of the
// file.
Bytes damagedFile() {
    Bytes file = tagHeader(3, 100000);
    append(file, frame3("TIT2", text0("Damaged")));
    file.resize(600, 0);
    return file;
}

CliRun runCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CliRun run;
    run.status = cli::runCommandLine(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The expectations don't stop the test, so output that fails to parse yields an empty map.
std::map<std::string, std::string> infoOf(const std::filesystem::path& file) {
    const CliRun run = runCli({"info", "--json", "--picture-digest", file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string error;
    const auto json = parseJson(run.out, &error);
    EXPECT_TRUE(json) << error << "\n" << run.out;
    return json ? flattenJson(*json) : std::map<std::string, std::string>{};
}

// Goes through flattenJson so that an expected string has the same form as the values from infoOf.
std::string quoted(const std::string& s) {
    JsonValue v;
    v.kind = JsonValue::Kind::String;
    v.text = s;
    return flattenJson(v).at("");
}

void expectUsageErrors(const std::vector<std::vector<std::string>>& cases) {
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        SCOPED_TRACE(line);
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("tunesmith-cli"), std::string::npos) << run.err;
    }
}

EnglishEnvironment::EnglishEnvironment() {
    for (const char* name : kNames) {
        const char* value = std::getenv(name);
        // Copied, since changing the environment may invalidate getenv's pointer; nullopt keeps
        // unset apart from empty.
        m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        tsm::test::setEnv(name, nullptr);
    }
    // Comes after the loop so that clearing can't undo it.
    tsm::test::setEnv("LANG", "C");
}

EnglishEnvironment::~EnglishEnvironment() {
    // m_saved was filled in kNames order, so the index pairs each value with its name.
    for (std::size_t i = 0; i < m_saved.size(); ++i) {
        if (m_saved[i])
            tsm::test::setEnv(kNames[i], m_saved[i]->c_str());
        else
            tsm::test::setEnv(kNames[i], nullptr);
    }
}

}  // namespace tsm::test
