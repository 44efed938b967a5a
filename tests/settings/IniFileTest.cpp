// ReadIni and WriteIni on real files: defaults, trimmed and cut values, names in any letter case,
// lines that a write must keep, CR LF files, Windows-1251 files, and writes that fail at any step
// or are refused, which must leave the old file whole and no temporary file behind.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/INIFuncs.h"
#include "support/FaultyFileSystem.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;
using INIFuncs::ReadIni;
using INIFuncs::WriteIni;

// Gives the raw bytes as text, so line ends, blanks at the end of a line and quotes all take part
// in a comparison; ReadIni would trim or drop them.
std::string textOf(const fs::path& file) {
    const Bytes bytes = readFile(file);
    return std::string(bytes.begin(), bytes.end());
}

// Takes a piece rather than one char because a Cyrillic letter is two bytes in UTF-8: 300 times
// "Я" makes 600 bytes, which the count and char constructor of std::string cannot build.
std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

TEST(ReadIni, AMissingFileSectionOrKeyGivesTheDefaultExactlyAsPassed) {
    struct Row {
        const char* name;
        std::optional<std::string> file;  // nullopt: no file
        const char* section;
        const char* key;
        const char* defaultValue;
    };
    // The default must come back untouched: "  padded  " keeps the blanks that a stored value
    // without quotes would lose. The last two rows hold the key's name on lines that set nothing,
    // in comments and without "=".
    const Row rows[] = {
        {"no file", std::nullopt, "Mask", "Part5", " - "},
        {"no file, empty default", std::nullopt, "Start", "Folder", ""},
        {"empty file", "", "Mask", "Part5", " - "},
        {"no such section", "[Start]\nPart5=x\n", "Mask", "Part5", "  padded  "},
        {"key of another section", "[Start]\nPart5=x\n[Mask]\nPart1=2\n", "Mask", "Part5", " - "},
        {"key only in comments", "[Mask]\n;Part5=x\n# Part5=y\n", "Mask", "Part5", " - "},
        {"key name without =", "[Mask]\nPart5\n", "Mask", "Part5", " - "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A folder of its own for each row, so that "no file" cannot be answered by a file that
        // another row wrote.
        TempDir dir;
        const fs::path file = dir / "tsm.ini";
        // An empty string still creates a file of zero bytes, so "empty file" and "no file" are
        // two different cases.
        if (row.file) writeFile(file, *row.file);
        EXPECT_EQ(ReadIni(file, row.section, row.key, row.defaultValue), row.defaultValue);
    }
}

TEST(ReadIni, StoredValuesAreTrimmedAndNamesMatchInAnyLetterCase) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    // Folder, Language and [Start] each appear twice with different values, so a reader that took
    // the last match would give "/second" or "Russian". The Cyrillic section shows that letter
    // case is ignored outside ASCII as well.
    writeFile(file,
              "; comment\n"
              "[Start]\n"
              "Folder = /music/Кино \n"
              "Language=English\n"
              "Folder=/second\n"
              "Equation=a=b=c\n"
              "[Mask]\n"
              "Part5= - \n"
              "Part4= \n"
              "Part3=  two  inner  blanks  \n"
              "[Start]\n"
              "Language=Russian\n"
              "[Папка]\n"
              "Ключ=значение\n");
    struct Row {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Blanks go from the ends of a value only: "  two  inner  blanks  " keeps its double blanks
    // inside, while " - " without quotes shrinks to "-". A value starts after the first "=", so
    // "a=b=c" stays in one piece.
    const Row rows[] = {
        {"Start", "Folder", "/music/Кино"},  // the first of two equal keys
        {"start", "FOLDER", "/music/Кино"},
        {"START", "language", "English"},  // the first of two equal sections
        {"Start", "Equation", "a=b=c"},
        {"Mask", "Part5", "-"},
        {"mask", "part4", ""},
        {"Mask", "Part3", "two  inner  blanks"},
        {"ПАПКА", "ключ", "значение"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        // The word "default" tells a key stored empty from a key not found: Part4 must give "",
        // not the default.
        EXPECT_EQ(ReadIni(file, row.section, row.key, "default"), row.expected);
    }
}

TEST(ReadIni, AValueIsCutToItsFirst254Characters) {
    struct Row {
        const char* name;
        std::string stored;
        std::string expected;
    };
    const std::string a254 = std::string(254, 'a');
    // The limit counts characters, not bytes: 254 times "Я" is 508 bytes and stays whole. In the
    // mixed row 253 letters and three "Ж" make 256, so one "Ж" is kept. In the last row the blanks
    // go before the cut; cutting first would spend three places on them and leave 251 letters.
    const Row rows[] = {
        {"254 letters stay", a254, a254},
        {"300 letters", std::string(300, 'a'), a254},
        {"Cyrillic letters count one each", repeated("Я", 300), repeated("Я", 254)},
        {"mixed", std::string(253, 'a') + "ЖЖЖ", std::string(253, 'a') + "Ж"},
        {"blanks at the ends do not count", "   " + std::string(300, 'b') + "  ",
         std::string(254, 'b')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path file = dir / "tsm.ini";
        // The line is put together here and not by WriteIni, so the test depends on reading alone.
        writeFile(file, "[Start]\nFolder=" + row.stored + "\n");
        EXPECT_EQ(ReadIni(file, "Start", "Folder", ""), row.expected);
    }
}

// The starting file of most write tests. It mixes what a write has to carry over: comments, one of
// them indented, empty lines, a line that is no key, and blanks around "=". Its Language=Russian
// is what the later tests look for as the sign that a write of English did not get through.
const char* const kHandWritten =
    "; Tunesmith settings\n"
    "# kept by hand\n"
    "\n"
    "[Start]\n"
    "Folder=/music\n"
    "  ; an indented comment\n"
    "Language=Russian\n"
    "a line that is no key\n"
    "[Mask]\n"
    "Part1=1\n"
    "Part5= - \n"
    "\n"
    "[Other]\n"
    "Key = Value \n";

TEST(WriteIni, ChangesOnlyItsOwnLineAndKeepsEveryOtherLine) {
    struct Row {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
        // The whole file and not just the line written, so a change to any neighbouring line fails
        // the row.
        std::string expected;
    };
    // The new key Part2 lands after Part5 but before the empty line that parts [Mask] from
    // [Other]. The last row shows that a replaced line is written anew as a whole: "Key = Value "
    // becomes "Key=", without the blanks around the sign.
    const Row rows[] = {
        {"an existing key is replaced in place", "Start", "Language", "English",
         "; Tunesmith settings\n# kept by hand\n\n[Start]\nFolder=/music\n  ; an indented "
         "comment\nLanguage=English\na line that is no key\n[Mask]\nPart1=1\nPart5= - \n\n"
         "[Other]\nKey = Value \n"},
        {"a new key goes at the end of its section", "Mask", "Part2", "3",
         "; Tunesmith settings\n# kept by hand\n\n[Start]\nFolder=/music\n  ; an indented "
         "comment\nLanguage=Russian\na line that is no key\n[Mask]\nPart1=1\nPart5= - \n"
         "Part2=3\n\n[Other]\nKey = Value \n"},
        {"a new section goes at the end of the file", "Rename", "SubDir", "1",
         std::string(kHandWritten) + "[Rename]\nSubDir=1\n"},
        {"an empty value", "Other", "Key", "",
         "; Tunesmith settings\n# kept by hand\n\n[Start]\nFolder=/music\n  ; an indented "
         "comment\nLanguage=Russian\na line that is no key\n[Mask]\nPart1=1\nPart5= - \n\n"
         "[Other]\nKey=\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path file = dir / "tsm.ini";
        writeFile(file, kHandWritten);
        WriteIni(file, row.section, row.key, row.value);
        EXPECT_EQ(textOf(file), row.expected);
        // For the empty value this also proves that the key is there: a lost key would read as
        // "default".
        EXPECT_EQ(ReadIni(file, row.section, row.key, "default"), row.value);
    }
}

TEST(WriteIni, NamesMatchInAnyLetterCaseSoNoSecondLineAppears) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    writeFile(file, kHandWritten);
    // Both names differ in case from those in the file. If either lookup missed, a second [mask]
    // or [START] heading would be added and the count of "[" below would rise above three.
    WriteIni(file, "mask", "PART1", "4");
    WriteIni(file, "START", "folder", "/другая");
    const std::string text = textOf(file);
    EXPECT_EQ(ReadIni(file, "Mask", "Part1", ""), "4");
    EXPECT_EQ(ReadIni(file, "Start", "Folder", ""), "/другая");
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 3) << text;
    EXPECT_EQ(text.find("Part1=1"), std::string::npos) << text;
    EXPECT_EQ(text.find("/music"), std::string::npos) << text;

    // Of two equal keys the first is the one replaced.
    writeFile(file, "[Start]\nFolder=/a\nFolder=/b\n[START]\nFolder=/c\n");
    WriteIni(file, "start", "Folder", "/new");
    // The heading keeps the spelling it had, [Start], although the write asked for "start", and
    // the equal key and section further down are not touched.
    EXPECT_EQ(textOf(file), "[Start]\nFolder=/new\nFolder=/b\n[START]\nFolder=/c\n");
}

TEST(WriteIni, CarriageReturnsAndLineFeedsInAValueBecomeBlanks) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    // Each character is replaced by itself, so CR LF gives two blanks and a lone CR or LF gives
    // one. A line feed left in the value would end its line in the file, and the rest would be
    // read as a line of its own.
    WriteIni(file, "Start", "Folder", "a\r\nb\nc\rd");
    EXPECT_EQ(textOf(file), "[Start]\nFolder=a  b c d\n");
    EXPECT_EQ(ReadIni(file, "Start", "Folder", ""), "a  b c d");
}

// A value with blanks at its ends goes into double quotes and reads back as it was, as does one
// that quotes enclose already; every other value is stored as it is. Quotes put around a value
// by hand are dropped on reading, one pair, as the Windows profile functions drop them.
TEST(WriteIni, AValueReadsBackAsItWasWrittenAndOnlyThoseThatNeedQuotesGetThem) {
    struct Row {
        const char* name;
        std::string value;
        std::string line;   // as the file holds it
        // Differs from the value written in one row only, the line break: it has become a blank by
        // the time it is stored.
        std::string reads;  // as it reads back
    };
    // The line break row shows the order of steps: "\nx" first turns into " x", and the blank now
    // at its start then calls for quotes. A value already in quotes gets a second pair because
    // reading drops one. A lone quote, or a double quote closed by a single one, is no pair, so it
    // is stored bare and nothing is dropped on reading.
    const Row rows[] = {
        {"separator with blanks", " - ", "Part5=\" - \"", " - "},
        {"underscore", " _ ", "Part5=\" _ \"", " _ "},
        {"plus", " + ", "Part5=\" + \"", " + "},
        {"one blank", " ", "Part5=\" \"", " "},
        {"a tab at the end", "x\t", "Part5=\"x\t\"", "x\t"},
        {"a line break at the start", "\nx", "Part5=\" x\"", " x"},
        {"quoted already", "\"x\"", "Part5=\"\"x\"\"", "\"x\""},
        {"single quotes", "'x'", "Part5=\"'x'\"", "'x'"},
        {"empty", "", "Part5=", ""},
        {"plain", ";;", "Part5=;;", ";;"},
        {"inner blanks and quotes", "a \"b\" c", "Part5=a \"b\" c", "a \"b\" c"},
        {"one quote", "\"", "Part5=\"", "\""},
        {"quotes of two kinds", "\"x'", "Part5=\"x'", "\"x'"},
        {"Cyrillic word", "Пробел", "Part5=Пробел", "Пробел"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path file = dir / "tsm.ini";
        WriteIni(file, "Mask", "Part5", row.value);
        EXPECT_EQ(textOf(file), "[Mask]\n" + row.line + "\n");
        EXPECT_EQ(ReadIni(file, "Mask", "Part5", "default"), row.reads);
    }

    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    // Written by hand to try quotes that WriteIni did not put there. The blanks around the Folder
    // value go first, or its quotes would not stand at the ends. Inner does not begin with a quote
    // and so keeps both of its own, and Twice loses one pair of two.
    writeFile(file,
              "[Start]\nFolder = \"/music/Кино\" \nSingle='a b'\nInner=a\"b\"\nTwice=\"\"x\"\"\n");
    EXPECT_EQ(ReadIni(file, "Start", "Folder", ""), "/music/Кино");
    EXPECT_EQ(ReadIni(file, "Start", "Single", ""), "a b");
    EXPECT_EQ(ReadIni(file, "Start", "Inner", ""), "a\"b\"");
    EXPECT_EQ(ReadIni(file, "Start", "Twice", ""), "\"x\"");
}

TEST(WriteIni, AFileWithCrLfLineEndsKeepsThem) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    writeFile(file, "; settings\r\n[Start]\r\nFolder=/music\r\n\r\n[Mask]\r\nPart1=1\r\n");
    // The three writes take the three ways a line gets into the file: replaced in place, added to
    // a section, and added with a new section. The added lines must end in CR LF too, or the file
    // would mix both kinds.
    WriteIni(file, "Start", "Folder", "/songs");
    WriteIni(file, "Mask", "Part2", "3");
    WriteIni(file, "Rename", "SubDir", "1");
    EXPECT_EQ(textOf(file),
              "; settings\r\n[Start]\r\nFolder=/songs\r\n\r\n[Mask]\r\nPart1=1\r\nPart2=3\r\n"
              "[Rename]\r\nSubDir=1\r\n");
}

TEST(WriteIni, CreatesTheFileAndLeavesNoTemporaryFileBehind) {
    TempDir dir;
    // A folder with nothing else in it, so that the listing at the end shows a leftover file
    // whatever its name.
    const fs::path folder = dir / "config";
    fs::create_directory(folder);
    const fs::path file = folder / "tsm.ini";
    WriteIni(file, "Start", "Folder", "/music");
    WriteIni(file, "Start", "Language", "English");
    WriteIni(file, "Mask", "Part1", "1");
    WriteIni(file, "Start", "Folder", "/songs");
    // The last write replaces Folder where it stands, although [Mask] was added in between, and
    // Language has joined the first section instead of opening a second one.
    EXPECT_EQ(textOf(file), "[Start]\nFolder=/songs\nLanguage=English\n[Mask]\nPart1=1\n");
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"tsm.ini"});
}

TEST(WriteIni, KeepsThePermissionBits) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    // A write puts a new file in the place of the old, and that file would have bits of its own
    // unless they were carried over: 0600 must not open up to others, and 0664 must not lose the
    // group's write bit. Each mode lets the owner read and write, which the next round needs to
    // fill the file again.
    for (mode_t mode : {0644u, 0640u, 0604u, 0600u, 0664u}) {
        // The number is printed in decimal, so 0644 appears as "mode 420".
        SCOPED_TRACE("mode " + std::to_string(mode));
        // Puts Russian back, so that each round makes a real change and not a write of the value
        // already there.
        writeFile(file, kHandWritten);
        // Set by chmod because the umask, which cuts the mode of a newly created file, does not
        // apply to it.
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        WriteIni(file, "Start", "Language", "English");
        EXPECT_EQ(ReadIni(file, "Start", "Language", ""), "English");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask drops the file type, which st_mode holds as well, and keeps the permission bits
        // with setuid, setgid and sticky.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST(WriteIni, AWriteIntoAMissingFolderIsLostWithoutTrace) {
    TempDir dir;
    RecordingSink sink;
    const fs::path file = dir / "missing" / "tsm.ini";
    // The folder is neither created nor its absence reported: the sink stays empty, and a later
    // read gives the default as for any file that does not exist.
    WriteIni(file, "Start", "Folder", "/music");
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(ReadIni(file, "Start", "Folder", "default"), "default");
}

// Every file operation of a write, failed in turn: the file afterwards is the old one or the new
// one, whole, and no temporary file is left.
TEST(WriteIni, AFailureAtAnyStepLeavesTheOldFileOrTheNewOneWhole) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    writeFile(file, kHandWritten);
    WriteIni(file, "Start", "Language", "English");
    // The result of a write without faults, one of the two texts allowed after each failure below.
    const std::string written = textOf(file);

    // Calls counted for each kind of operation. They set the rounds of the loop below: a kind
    // called three times gets three rounds, which fail its first, second and third call.
    std::array<int, static_cast<int>(Op::Count)> calls{};
    {
        // No failure is set here, this run only counts. It starts from the same text and writes
        // the same value as the rounds below, so the counts fit them.
        FaultyFileSystem counting;
        writeFile(file, kHandWritten);
        WriteIni(file, "Start", "Language", "English");
        for (int op = 0; op < static_cast<int>(Op::Count); ++op)
            calls[static_cast<std::size_t>(op)] = counting.count(static_cast<Op>(op));
    }
    // Without this the test could pass with nothing tried: if the calls of a write were not seen,
    // all counts would be zero and the loop below would not run.
    ASSERT_GT(calls[static_cast<int>(Op::Rename)], 0);
    for (int op = 0; op < static_cast<int>(Op::Count); ++op) {
        for (int nth = 1; nth <= calls[static_cast<std::size_t>(op)]; ++nth) {
            SCOPED_TRACE(std::string(opName(static_cast<Op>(op))) + " #" + std::to_string(nth));
            // Each round starts from the old text, since the round before may have ended with the
            // new one.
            writeFile(file, kHandWritten);
            RecordingSink sink;
            {
                // The inner scope ends the faults before the file is read and the folder listed,
                // so that the checks themselves cannot fail on them.
                FaultyFileSystem faulty;
                faulty.failAt(static_cast<Op>(op), nth, EIO);
                WriteIni(file, "Start", "Language", "English");
            }
            EXPECT_TRUE(sink.messages.empty());
            const std::string after = textOf(file);
            // Either text is right, depending on whether the failed call came before or after the
            // new file took its place. A cut, empty or mixed file matches neither.
            EXPECT_TRUE(after == kHandWritten || after == written) << after;
            std::vector<std::string> names = listFolder(dir.path());
            EXPECT_EQ(names, std::vector<std::string>{"tsm.ini"});
        }
    }
}

// A settings file that cannot be read (a passing fault, or a file left to root by a run under
// sudo) is not replaced by one holding only the key written.
TEST(WriteIni, AFileThatCannotBeReadIsNotReplaced) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    // WriteIni needs the old text to keep its other lines. If a failed open or read counted as an
    // empty file, the result would be only "[Start]" and "Language=English". A missing file is a
    // different case, and that one is created.
    for (Op op : {Op::Open, Op::Read}) {
        SCOPED_TRACE(opName(op));
        writeFile(file, kHandWritten);
        {
            FaultyFileSystem faulty;
            faulty.failAt(op, 1, EIO);
            WriteIni(file, "Start", "Language", "English");
        }
        EXPECT_EQ(textOf(file), kHandWritten);
    }
}

// As nobody, in a folder that user may not write: the write cannot make its temporary file.
TEST(WriteIni, AWriteInAReadOnlyFolderIsLostAndLeavesTheFileAsItWas) {
    TempDir dir;
    openToOthers(dir.path());
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    const fs::path file = folder / "tsm.ini";
    writeFile(file, kHandWritten);
    // The file belongs to the user who will write, so that only the folder stands in the way.
    ASSERT_TRUE(giveToNobody(file));
    const fs::path fresh = folder / "new.ini";
    // Made after the file, which could not be put into the folder once it is closed to writing.
    const ReadOnlyFolder readOnly(folder);

    std::string why;
    const auto report = runUnprivileged(
        [&] {
            // One write to a file that exists and one to a file that does not; the listing at the
            // end shows that the second left nothing.
            WriteIni(file, "Start", "Language", "English");
            WriteIni(fresh, "Start", "Language", "English");
            return ReadIni(file, "Start", "Language", "default");
        },
        why);
    // Where the code cannot be run as another user the test is skipped with the reason, because a
    // run as root would pass the permission checks and prove nothing.
    if (!report) GTEST_SKIP() << why;
    EXPECT_EQ(*report, "Russian");
    EXPECT_EQ(textOf(file), kHandWritten);
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"tsm.ini"});
}

// As nobody, a settings file that user may not write is left as it is, though the folder would
// let a new one be renamed over it.
TEST(WriteIni, AReadOnlyFileIsNotRewritten) {
    TempDir dir;
    openToOthers(dir.path());
    const fs::path folder = dir / "mine";
    fs::create_directory(folder);
    // The reverse of the test before: here the folder is open to the user and only the file is
    // closed. Renaming needs write permission on the folder and not on the file replaced, so the
    // system would not stop it, and WriteIni has to respect the file's own bits.
    ASSERT_TRUE(giveToNobody(folder));
    const fs::path file = folder / "tsm.ini";
    writeFile(file, kHandWritten);
    ASSERT_TRUE(giveToNobody(file));
    // Comes last because the file has to be filled and handed over first. The mode is 0444, which
    // still allows the read inside the run.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    std::string why;
    const auto report = runUnprivileged(
        [&] {
            WriteIni(file, "Start", "Language", "English");
            return ReadIni(file, "Start", "Language", "default");
        },
        why);
    if (!report) GTEST_SKIP() << why;
    EXPECT_EQ(*report, "Russian");
    EXPECT_EQ(textOf(file), kHandWritten);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"tsm.ini"});
}

// cp1251 bytes of "; Настройки" and "Пробел"; "Я" is DF.
const char* const kComment1251 = "; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8";
// Written as escapes because the literals of this file are UTF-8, and "Пробел" typed out would
// give other bytes.
const char* const kSpace1251 = "\xCF\xF0\xEE\xE1\xE5\xEB";

TEST(IniEncoding, AWindows1251FileIsReadAndTheNextWriteStoresItAsUtf8) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    // Nothing in the file names its encoding; only the bytes tell. They are not valid UTF-8: CD
    // opens a sequence of two bytes, and the E0 after it cannot continue one.
    writeFile(file, std::string(kComment1251) + "\r\n[Mask]\r\nPart5=" + kSpace1251 +
                        "\r\n[Start]\r\nFolder=/\xCC\xF3\xE7\xFB\xEA\xE0\r\n");
    EXPECT_EQ(ReadIni(file, "Mask", "Part5", ""), "Пробел");
    EXPECT_EQ(ReadIni(file, "Start", "Folder", ""), "/Музыка");

    WriteIni(file, "Mask", "Part1", "3");
    // Only Part1 was written, yet the comment, Part5 and Folder have changed their bytes too: a
    // file half in one encoding and half in the other could not be read as either. The CR LF ends
    // stay.
    EXPECT_EQ(textOf(file),
              "; Настройки\r\n[Mask]\r\nPart5=Пробел\r\nPart1=3\r\n[Start]\r\nFolder=/Музыка\r\n");
    EXPECT_EQ(ReadIni(file, "Mask", "Part5", ""), "Пробел");
}

TEST(IniEncoding, AWindows1251ValueIsCutTo254Letters) {
    TempDir dir;
    const fs::path file = dir / "tsm.ini";
    // DF is one byte for each letter, so 300 bytes are 300 letters, and the 254 kept become 508
    // bytes of UTF-8. A cut at 254 bytes after the conversion would leave only 127.
    writeFile(file, "[Start]\nFolder=" + std::string(300, '\xDF') + "\n");
    EXPECT_EQ(ReadIni(file, "Start", "Folder", ""), repeated("Я", 254));
}

}  // namespace
}  // namespace tsm::test
