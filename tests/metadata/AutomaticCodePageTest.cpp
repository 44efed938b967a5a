// The automatic code page on real names and titles, each stored as the program that tags such
// files stores it: Cyrillic as Windows-1251 bytes (old Windows taggers), Latin text as ISO-8859-1
// bytes (every other tool), or Windows-1252 bytes where it needs 0x80 to 0x9F. Then the bytes
// that read both ways, what encoding gives for text that no bytes give back, and the repair of
// Cyrillic text that a converter took for Latin-1.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/CodePage.h"
#include "base/Unicode.h"
#include "support/TestSupport.h"

namespace tsm {
namespace {

using test::bytesEqual;
using test::bytesOf;

enum class Tagger { Windows1251, Latin1, Windows1252 };

struct Name {
    const char* text;
    Tagger tagger;
};

constexpr Tagger kCyr = Tagger::Windows1251;
constexpr Tagger kLat = Tagger::Latin1;
constexpr Tagger kWin = Tagger::Windows1252;

const Name kNames[] = {
    // Russian: long and short words, capitals, titles with Latin words or more Latin than
    // Cyrillic letters, and Latin "C" and "e" typed among Cyrillic letters.
    {"Ночной поезд", kCyr},
    {"Кино - Группа крови", kCyr},
    {"ДДТ - Что такое осень", kCyr},
    {"ЗЕМФИРА - ИСКАЛА", kCyr},
    {"Ария - Герой асфальта", kCyr},
    {"DJ Смаш", kCyr},
    {"DJ Смаш - Moscow Never Sleeps", kCyr},
    {"t.A.T.u. - Нас не догонят", kCyr},
    {"Ёлка - Прованс (Radio Edit)", kCyr},
    {"Мумий Тролль - Владивосток 2000", kCyr},
    {"Би-2 - Полковнику никто не пишет", kCyr},
    {"Агата Кристи - Как на войне", kCyr},
    {"В лесу родилась ёлочка", kCyr},
    {"С Новым годом", kCyr},
    {"Я и ты", kCyr},
    {"Я И ТЫ", kCyr},
    {"Ты", kCyr},
    {"я", kCyr},
    {"в", kCyr},
    {"Ceмён Слепаков - Песня", kCyr},
    // Ukrainian, with і ї є ґ and an apostrophe.
    {"Океан Ельзи - Обійми", kCyr},
    {"Воплі Відоплясова - Весна", kCyr},
    {"Ти і я", kCyr},
    {"П'ять хвилин", kCyr},
    {"ЄДИНА", kCyr},
    {"Ґорґани", kCyr},
    // Belarusian, with і and ў.
    {"Ляпіс Трубяцкі - Грай", kCyr},
    {"N.R.M. - Тры чарапахі", kCyr},
    {"Песняры - Белавежская пушча", kCyr},
    {"Прыйшоў час", kCyr},
    // Serbian, with ђ ћ ј љ џ below 0xC0.
    {"Ђорђе Балашевић - Девојка са чардаш ногама", kCyr},
    {"Рибља Чорба - Лутка са насловне стране", kCyr},
    {"Бајага и Инструктори", kCyr},
    {"Џез", kCyr},
    {"ЉУБАВ", kCyr},
    // Icelandic, with Æ Ð Þ that read as Ж Р Ю in Windows-1251.
    {"Björk Guðmundsdóttir", kLat},
    {"Sigur Rós - Ágætis byrjun", kLat},
    {"Þursaflokkurinn", kLat},
    {"Ásgeir - Dýrð í dauðaþögn", kLat},
    {"GUÐRÚN GUNNARSDÓTTIR", kLat},
    {"Ægir", kLat},
    // French, with short words alone or among Latin ones, and ÿ that reads as я.
    {"Café", kLat},
    {"À la carte", kLat},
    {"Ça va", kLat},
    {"Édith Piaf - Non, je ne regrette rien", kLat},
    {"Où est la fête ?", kLat},
    {"CÉLINE DION - POUR QUE TU M'AIMES ENCORE", kLat},
    {"L'Haÿ-les-Roses", kLat},
    {"à", kLat},
    {"é", kLat},
    // German.
    {"Mötley Crüe", kLat},
    {"Die Ärzte - Männer sind Schweine", kLat},
    {"Herbert Grönemeyer - Männer", kLat},
    {"Straßenbahn", kLat},
    // Spanish.
    {"¿Dónde estás?", kLat},
    {"Maná - Corazón espinado", kLat},
    {"Mañana", kLat},
    {"ó", kLat},
    // Portuguese.
    {"João Gilberto - Águas de março", kLat},
    {"A vida é bela", kLat},
    {"Amália Rodrigues - Ó gente da minha terra", kLat},
    // Scandinavian.
    {"Måns Zelmerlöw - Heroes", kLat},
    {"Kaizers Orchestra - Ompa til du dør", kLat},
    {"Åge Aleksandersen", kLat},
    {"Ærø", kLat},
    // Turkish, in the letters ISO-8859-1 has.
    {"Müslüm Gürses", kLat},
    {"Sezen Aksu - Gülümse", kLat},
    {"ÇOK GÜZEL", kLat},
    // Windows-1252 punctuation and letters from 0x80 to 0x9F.
    {"Don’t Stop Me Now", kWin},
    {"Œuvre complète – 5 €", kWin},
};

CodePageId pageOf(Tagger tagger) {
    switch (tagger) {
        case Tagger::Windows1251:
            return CodePageId::Windows1251;
        case Tagger::Latin1:
            return CodePageId::Iso8859_1;
        case Tagger::Windows1252:
            return CodePageId::Windows1252;
    }
    return CodePageId::Iso8859_1;
}

// The bytes the name's tagger stores.
Bytes taggerBytes(const Name& n) {
    const CodePage page(pageOf(n.tagger));
    EXPECT_TRUE(page.canEncode(n.text)) << "not in " << page.name();
    return page.encode(n.text);
}

const CodePage kAutomatic(CodePageId::Automatic);

TEST(AutomaticCodePage, ReadsEveryNameAsItsTaggerStoredIt) {
    for (const Name& n : kNames) {
        SCOPED_TRACE(n.text);
        const Bytes bytes = taggerBytes(n);
        EXPECT_EQ(readsAsCyrillic(bytes), n.tagger == Tagger::Windows1251);
        EXPECT_EQ(kAutomatic.decode(bytes), n.text);
    }
}

TEST(AutomaticCodePage, WritesEveryNameAsItsTaggerWouldAndReadsItBack) {
    for (const Name& n : kNames) {
        SCOPED_TRACE(n.text);
        const Bytes bytes = kAutomatic.encode(n.text);
        EXPECT_TRUE(bytesEqual(taggerBytes(n), bytes));
        EXPECT_EQ(kAutomatic.decode(bytes), n.text);
        EXPECT_TRUE(kAutomatic.canEncode(n.text));
        // What an ISO-8859-1 reader sees right: the Latin-1 names only.
        EXPECT_EQ(kAutomatic.readsSameAsLatin1(bytes), n.tagger == Tagger::Latin1);
    }
}

TEST(AutomaticCodePage, BytesThatReadBothWaysGetTheReadingTheRuleGives) {
    struct Row {
        const char* name;
        Bytes bytes;
        std::string read;
    };
    const Row rows[] = {
        // One letter alone that is a word in both scripts: the Latin-1 word.
        {"à, not а", bytesOf("\xE0"), "à"},
        {"ó, not у", bytesOf("\xF3"), "ó"},
        {"è, not и", bytesOf("\xE8"), "è"},
        {"É, not Й", bytesOf("\xC9"), "É"},
        // One letter alone that is a word in Cyrillic only, and one that is a word in neither.
        {"я, not ÿ", bytesOf("\xFF"), "я"},
        {"С, not Ñ", bytesOf("\xD1"), "С"},
        {"Æ, not Ж", bytesOf("\xC6"), "Æ"},
        {"Þ, not Ю", bytesOf("\xDE"), "Þ"},
        // A Cyrillic one-letter word among Latin ones is taken for a Latin-1 letter.
        {"ß, not Я, beside Latin words", bytesOf("\xDF feat. DJ Smash"), "ß feat. DJ Smash"},
        // Words of two letters or more from 0xC0 up are Cyrillic, even where Latin-1 has them.
        {"Юъ, not Þú", bytesOf("\xDE\xFA"), "Юъ"},
        {"ЖШЕ, not ÆØÅ", bytesOf("\xC6\xD8\xC5"), "ЖШЕ"},
        // Letters below 0xC0 alone are Windows-1252 signs.
        {"5 €, not 5 Ђ", bytesOf("5 \x80"), "5 €"},
        {"²³, not Іі", bytesOf("\xB2\xB3"), "²³"},
        {"2×4, not 2Ч4",
         bytesOf("2\xD7"
                 "4"),
         "2×4"},
        // A word with a Latin letter in it is Latin-1 text unless Cyrillic words outnumber it.
        {"a Cyrillic word with a Latin a",
         bytesOf("\xCC"
                 "aria"),
         "Ìaria"},
        {"Þú beside a Latin-1 word", bytesOf("\xDE\xFA ert m\xEDn"), "Þú ert mín"},
        {"the same, Cyrillic words ahead",
         CodePage(CodePageId::Windows1251).encode("Мaria Иванова - Песня"),
         "Мaria Иванова - Песня"},
        // ASCII, and nothing at all.
        {"ASCII", bytesOf("Plain text"), "Plain text"},
        {"empty", Bytes{}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(kAutomatic.decode(r.bytes), r.read);
    }
}

TEST(AutomaticCodePage, WritesTextThatNoBytesGiveBackAsCloseAsItCan) {
    struct Row {
        const char* name;
        std::string text;
        Bytes bytes;
        std::string readBack;
    };
    const Row rows[] = {
        {"both scripts: each letter in its page", "Björk и Ёлка",
         bytesOf("Bj\xF6rk \xE8 \xA8\xEB\xEA\xE0"), "Björk è ¨ëêà"},
        {"in neither page", "日本", bytesOf("??"), "??"},
        {"Latin-1 letters that read as Cyrillic", "Ïåñíÿ", bytesOf("\xCF\xE5\xF1\xED\xFF"),
         "Песня"},
        {"a Cyrillic letter that reads as Latin-1", "й", bytesOf("\xE9"), "é"},
        {"malformed UTF-8", "a\xC0", bytesOf("a?"), "a?"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(bytesEqual(r.bytes, kAutomatic.encode(r.text)));
        EXPECT_EQ(kAutomatic.decode(r.bytes), r.readBack);
        EXPECT_FALSE(kAutomatic.canEncode(r.text));
    }
    // Where Windows-1251 holds the whole text, its signs go with it: € is 0x88 there.
    EXPECT_TRUE(bytesEqual(bytesOf("\xA8\xEB\xEA\xE0 \x88"
                                   "5"),
                           kAutomatic.encode("Ёлка €5")));
    EXPECT_TRUE(kAutomatic.canEncode("Ёлка €5"));
}

TEST(AutomaticCodePage, EveryByteStringOfOneOrTwoBytesSurvivesDecodeAndEncode) {
    Bytes bytes;
    for (int first = 0; first < 256; ++first) {
        bytes = {static_cast<std::uint8_t>(first)};
        ASSERT_TRUE(bytesEqual(bytes, kAutomatic.encode(kAutomatic.decode(bytes))));
        for (int second = 0; second < 256; ++second) {
            bytes = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
            ASSERT_TRUE(bytesEqual(bytes, kAutomatic.encode(kAutomatic.decode(bytes))));
        }
    }
}

TEST(Mojibake, CyrillicTitlesTakenForLatin1AreRepaired) {
    for (const Name& n : kNames) {
        if (n.tagger != Tagger::Windows1251) continue;
        SCOPED_TRACE(n.text);
        const Bytes bytes = taggerBytes(n);
        // Converters read the bytes as ISO-8859-1 or as Windows-1252.
        for (CodePageId reading : {CodePageId::Iso8859_1, CodePageId::Windows1252}) {
            const std::string mojibake = CodePage(reading).decode(bytes);
            SCOPED_TRACE(mojibake);
            // A lone letter ("ÿ" of "я") is no evidence that Unicode text is not what it says.
            const bool lone = unicode::decodeUtf8(n.text).size() == 1;
            EXPECT_EQ(repairMojibake(mojibake), lone ? std::nullopt : std::optional(n.text));
        }
    }
    EXPECT_EQ(repairMojibake("Ïåñíÿ"), "Песня");
}

TEST(Mojibake, OtherTextIsLeftAlone) {
    for (const Name& n : kNames) {
        if (n.tagger == Tagger::Windows1251) continue;
        SCOPED_TRACE(n.text);
        EXPECT_EQ(repairMojibake(n.text), std::nullopt);
    }
    for (const char* text : {"", "Plain ASCII", "Песня", "Ïåñíÿ Песня", "Ïåñíÿ 日本", "Ïåñíÿ \xC0",
                             "Ivan Kupala - Kostroma"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(repairMojibake(text), std::nullopt);
    }
}

}  // namespace
}  // namespace tsm
