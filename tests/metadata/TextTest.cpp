/*
 * Checks the conversions between stored bytes and UTF-8 text: single-byte code pages, UTF-16,
 * malformed input, and numbers typed as text. Most checks put a literal in and compare the result
 * with a literal worked out by hand, so a failure points at one conversion. Conversions that must
 * lose nothing are also run in both directions. Expected bytes are written as hex escapes, which
 * keeps them independent of the code under test. One check reads the process-wide tag code page,
 * so it needs a process in which nothing has changed that setting yet.
 */
#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "base/Numeric.h"
#include "base/Unicode.h"
#include "support/TestSupport.h"

namespace tsm {
namespace {

// Bytes that a code page leaves undefined must still decode to distinct, valid characters. If two
// of the 256 shared one, encode could not give both back.
TEST(CodePage, RoundTripsEveryByteOfEveryCodePage) {
    for (CodePageId id : {CodePageId::Windows1251, CodePageId::Windows1252, CodePageId::Iso8859_1,
                          CodePageId::Automatic}) {
        const CodePage cp(id);
        SCOPED_TRACE(std::string(cp.name()));
        Bytes all(256);
        for (int i = 0; i < 256; ++i)
            all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        const std::string text = cp.decode(all);
        EXPECT_TRUE(unicode::isValidUtf8(text));
        EXPECT_TRUE(test::bytesEqual(cp.encode(text), all));
        EXPECT_TRUE(cp.canEncode(text));
    }
}

TEST(CodePage, KnownCharacters) {
    const CodePage cp1251(CodePageId::Windows1251);
    EXPECT_EQ(cp1251.decode(asBytes("\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8")), "Привет Ёё");
    EXPECT_EQ(cp1251.decode(asBytes("\xB9\x88")), "№€");
    // The first ? is real text, the second replaces 日. A character outside the code page costs one
    // ?, not one for each of its three UTF-8 bytes.
    EXPECT_TRUE(test::bytesEqual(cp1251.encode("Ж?日"), asBytes("\xC6??")));
    EXPECT_FALSE(cp1251.canEncode("日"));
    const CodePage cp1252(CodePageId::Windows1252);
    EXPECT_EQ(cp1252.decode(asBytes("\x80\xE9\x9C")), "€éœ");
    // ISO-8859-1 has the control character U+0080 at 0x80, hence C2 80 in UTF-8, where
    // Windows-1252 has €.
    EXPECT_EQ(CodePage(CodePageId::Iso8859_1).decode(asBytes("\x80\xE9")), "\xC2\x80é");
}

TEST(CodePage, ReadsSameAsLatin1) {
    const CodePage cp1251(CodePageId::Windows1251);
    EXPECT_TRUE(cp1251.readsSameAsLatin1(asBytes("plain ASCII")));
    EXPECT_TRUE(cp1251.readsSameAsLatin1(asBytes("\xA9\xAB\xBB")));  // © « » are the same
    // 0xE9 is й in Windows-1251 but é in Latin-1.
    EXPECT_FALSE(cp1251.readsSameAsLatin1(asBytes("\xE9")));
    EXPECT_TRUE(CodePage(CodePageId::Windows1252).readsSameAsLatin1(asBytes("\xE9\xFF")));
    EXPECT_FALSE(CodePage(CodePageId::Windows1252).readsSameAsLatin1(asBytes("\x80")));
}

TEST(CodePage, Names) {
    for (auto [name, id] : {std::pair{"windows-1251", CodePageId::Windows1251},
                            {"CP1251", CodePageId::Windows1251},
                            {"1252", CodePageId::Windows1252},
                            {"Latin1", CodePageId::Iso8859_1},
                            {"ISO-8859-1", CodePageId::Iso8859_1},
                            {"automatic", CodePageId::Automatic},
                            {"Auto", CodePageId::Automatic},
                            {"AUTOMATIC", CodePageId::Automatic}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CodePage::fromName(name), id);
        EXPECT_EQ(CodePage::fromName(CodePage(id).name()), id);
    }
    EXPECT_EQ(CodePage::fromName("koi8-r"), std::nullopt);
    // A name must match whole; a known name as its prefix is not enough.
    EXPECT_EQ(CodePage::fromName("automatically"), std::nullopt);
    EXPECT_EQ(CodePage(CodePageId::Automatic).name(), "automatic");
    // The process starts with the automatic choice.
    EXPECT_EQ(tagCodePage().id(), CodePageId::Automatic);
}

TEST(Unicode, Utf16AndMalformedInput) {
    // 😀 is U+1F600. Less 0x10000 that is 0xF600, split into the surrogates D83D and DE00, stored
    // low byte first as 3D D8 00 DE.
    const Bytes utf16 = unicode::encodeUtf16WithBom("Aё😀");
    EXPECT_TRUE(
        test::bytesEqual(utf16, Bytes{0xFF, 0xFE, 'A', 0, 0x51, 0x04, 0x3D, 0xD8, 0x00, 0xDE}));
    // The byte order mark in the data wins over the order passed in; the next check has no mark,
    // so the argument decides.
    EXPECT_EQ(unicode::decodeUtf16(utf16, unicode::Utf16Order::BigEndian), "Aё😀");
    EXPECT_EQ(unicode::decodeUtf16(Bytes{0x04, 0x51}, unicode::Utf16Order::BigEndian), "ё");
    // The high surrogate without its partner becomes one U+FFFD and the A after it survives. The
    // odd last byte is dropped.
    EXPECT_EQ(
        unicode::decodeUtf16(Bytes{0x3D, 0xD8, 'A', 0, 'B'}, unicode::Utf16Order::LittleEndian),
        "\xEF\xBF\xBD"
        "A");
    // C0 80 is an overlong zero and ED A0 80 a surrogate. Each of the five bytes gives its own
    // U+FFFD.
    EXPECT_EQ(unicode::encodeUtf8(unicode::decodeUtf8("a\xC0\x80\xED\xA0\x80z")),
              "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
    // These bytes would be U+110000, one past the last code point.
    EXPECT_FALSE(unicode::isValidUtf8("\xF4\x90\x80\x80"));
    EXPECT_TRUE(unicode::isValidUtf8("Ж😀"));
}

TEST(Numeric, ReadsDecimalNumbersOnly) {
    struct Row {
        const char* text;
        std::optional<double> value;
    };
    // Spaces around the number and a decimal comma are accepted. 1e999 is well formed but beyond a
    // double, so it gives no value instead of infinity.
    for (const Row& r : {Row{"12", 12},
                         {" -12 ", -12},
                         {"+3", 3},
                         {"1.5", 1.5},
                         {"1,5", 1.5},
                         {".5", 0.5},
                         {"5.", 5},
                         {"1e3", 1000},
                         {"2E-1", 0.2},
                         {"", std::nullopt},
                         {" ", std::nullopt},
                         {"abc", std::nullopt},
                         {"1 2", std::nullopt},
                         {"1e", std::nullopt},
                         {"-", std::nullopt},
                         {"0x10", std::nullopt},
                         {"1e999", std::nullopt},
                         {"12a", std::nullopt}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(parseNumeric(r.text), r.value);
    }
    // Ties go to the even neighbour, so 2.5 goes down and 3.5 up; 2.6 is no tie.
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-0.5), 0);
    EXPECT_EQ(roundHalfEven(2.6), 3);
}

}  // namespace
}  // namespace tsm
