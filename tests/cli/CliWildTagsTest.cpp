// `tunesmith-cli tag` on files tagged by other programs (metadata/WildTags.h) gives byte for byte
// the file that the editor's save of the same change gives.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "CliFixtures.h"
#include "metadata/WildTags.h"
#include "support/TestSupport.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;
using peers::EditorChange;
using peers::TagValues;
using peers::V1Values;

// A Cyrillic title does not fit Latin-1, so the rows that use it also compare which text encoding
// the two programs choose.
const std::string kTitle = "Новое название";

// Each row states one edit twice: args for the command line and change for the editor's save. Keep
// the two in step, or the bytes differ for a reason that has nothing to do with the writers.
struct CliWildRow {
    const char* name;
    const char* fixture;
    std::vector<std::string> args;
    EditorChange change;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of a dump
// of its bytes.
void PrintTo(const CliWildRow& row, std::ostream* os) {
    *os << row.name;
}

EditorChange v2Title() {
    return {[](TagValues& v, V1Values&) { v.title = kTitle; }};
}

// These rows read kTitle while they are built, so kTitle must stay defined above them.
// ApeWithoutV1 edits no value and therefore passes a null function with flags alone.
const CliWildRow kRows[] = {
    {"MutagenV24Title", "MutagenV24Utf8", {"--v2", "title=" + kTitle}, v2Title()},
    {"MutagenV23BothTitles",
     "MutagenV23Utf16",
     {"--v2", "title=" + kTitle, "--v1", "title=New title"},
     {[](TagValues& v, V1Values& w) {
         v.title = kTitle;
         w.title = "New title";
     }}},
    {"EyeD3V24Title", "EyeD3V24", {"--v2", "title=" + kTitle}, v2Title()},
    {"Id3libV23Title", "Id3libV23", {"--v2", "title=" + kTitle}, v2Title()},
    {"TwoTagsTitle", "TwoTags", {"--v2", "title=" + kTitle}, v2Title()},
    {"ApeWithoutV1", "ApeBeforeV1", {"--remove-v1"}, {nullptr, false, true}},
    {"V1Windows1251Title",
     "V1Windows1251",
     {"--v1", "title=New title"},
     {[](TagValues&, V1Values& w) { w.title = "New title"; }}},
};

class CliWildTags : public ::testing::TestWithParam<CliWildRow> {};

TEST_P(CliWildTags, SameBytesAsTheEditorsSave) {
    const CliWildRow& row = GetParam();
    TempDir dir;
    const fs::path bySave = dir / "editor.mp3", byCli = dir / "cli.mp3";
    ASSERT_TRUE(peers::makeWildFixture(row.fixture, bySave));
    // The fixture is made once and copied, so that both programs start from identical bytes.
    fs::copy_file(bySave, byCli);

    ASSERT_TRUE(peers::saveWithChange(bySave, row.change));
    std::vector<std::string> args = {"tag"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    // The path goes last, after the options, as in: tag --v1 "title=New title" cli.mp3.
    args.push_back(byCli.string());
    const CliRun run = runCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // A run that succeeds but prints a warning fails here.
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(bytesEqual(readFile(bySave), readFile(byCli)));
}

INSTANTIATE_TEST_SUITE_P(Peers, CliWildTags, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tsm::test
