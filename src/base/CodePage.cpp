#include "CodePage.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Unicode.h"

namespace tsm {

namespace {

// Bytes 0x80 to 0xFF. 0x98 of Windows-1251 and 0x81, 0x8D, 0x8F, 0x90, 0x9D of Windows-1252
// are undefined and map to the C1 control of the same number.
constexpr std::array<char16_t, 128> kWindows1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

constexpr std::array<char16_t, 32> kWindows1252Low = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

CodePage g_codePage{CodePageId::Automatic};
bool g_legacyText = false;

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The three fixed pages, byte by byte. Automatic picks one of them for each text first.

char32_t charOf(CodePageId page, std::uint8_t byte) {
    if (byte < 0x80) return byte;
    switch (page) {
        case CodePageId::Windows1251:
            return kWindows1251[byte - 0x80];
        case CodePageId::Windows1252:
            return byte < 0xA0 ? kWindows1252Low[byte - 0x80] : byte;
        case CodePageId::Iso8859_1:
        case CodePageId::Automatic:
            return byte;
    }
    return byte;
}

std::optional<std::uint8_t> byteOf(CodePageId page, char32_t cp) {
    if (cp < 0x80) return static_cast<std::uint8_t>(cp);
    if (page == CodePageId::Iso8859_1) {
        if (cp <= 0xFF) return static_cast<std::uint8_t>(cp);
        return std::nullopt;
    }
    // The upper half of Windows-1251 and of Windows-1252, sorted by character, for a binary
    // search.
    using Reverse = std::array<std::pair<char32_t, std::uint8_t>, 128>;
    static const auto tables = [] {
        std::array<Reverse, 2> out{};
        for (CodePageId id : {CodePageId::Windows1251, CodePageId::Windows1252}) {
            Reverse& r = out[id == CodePageId::Windows1251 ? 0 : 1];
            for (int b = 0x80; b <= 0xFF; ++b)
                r[static_cast<std::size_t>(b - 0x80)] = {charOf(id, static_cast<std::uint8_t>(b)),
                                                         static_cast<std::uint8_t>(b)};
            std::sort(r.begin(), r.end());
        }
        return out;
    }();
    const Reverse& r = tables[page == CodePageId::Windows1251 ? 0 : 1];
    const auto it = std::lower_bound(r.begin(), r.end(), std::pair<char32_t, std::uint8_t>{cp, 0});
    if (it != r.end() && it->first == cp) return it->second;
    return std::nullopt;
}

std::string decodeIn(CodePageId page, ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b < 0x80)
            out.push_back(static_cast<char>(b));
        else
            unicode::appendUtf8(out, charOf(page, b));
    }
    return out;
}

bool holds(CodePageId page, std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [page](char32_t cp) { return byteOf(page, cp); });
}

Bytes encodeIn(CodePageId page, std::u32string_view text) {
    Bytes out;
    out.reserve(text.size());
    for (char32_t cp : text) out.push_back(byteOf(page, cp).value_or('?'));
    return out;
}

// The fixed page in which automatic reads these bytes.
CodePageId pageFor(CodePageId id, ByteView bytes) {
    if (id != CodePageId::Automatic) return id;
    return readsAsCyrillic(bytes) ? CodePageId::Windows1251 : CodePageId::Windows1252;
}

// Words for readsAsCyrillic.

// Core: А to я, 0xC0 up. Extra: the Cyrillic letters below 0xC0 (Ё Є Ї І Ў Ґ Ђ Љ Њ Ј ...),
// whose bytes are signs or rare letters in Windows-1252.
enum class Letter { None, Ascii, Core, Extra };

Letter letterOf(std::uint8_t b) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return Letter::Ascii;
    if (b >= 0xC0) return Letter::Core;
    if (b >= 0x80 && kWindows1251[b - 0x80] >= 0x0400 && kWindows1251[b - 0x80] <= 0x04FF)
        return Letter::Extra;
    return Letter::None;
}

// Bytes of the one-letter words of Russian, Ukrainian, Belarusian and Serbian that are no
// one-letter word in a Latin-1 language: в к о с я з і ў and their capitals. "а", "и", "у" and
// "й" are left out: their bytes are "à", "è", "ó" and "é".
bool isOwnOneLetterWord(std::uint8_t b) {
    // Each letter's two cases on one line.
    // clang-format off
    switch (b) {
        case 0xE2: case 0xC2:  // в В (â Â)
        case 0xEA: case 0xCA:  // к К (ê Ê)
        case 0xEE: case 0xCE:  // о О (î Î)
        case 0xF1: case 0xD1:  // с С (ñ Ñ)
        case 0xFF: case 0xDF:  // я Я (ÿ ß)
        case 0xE7: case 0xC7:  // з З (ç Ç)
        case 0xB3: case 0xB2:  // і І (³ ²)
        case 0xA2: case 0xA1:  // ў Ў (¢ ¡)
            return true;
        default: return false;
    }
    // clang-format on
}

}  // namespace

namespace {

// The words of single-byte text, counted by what they say of its script.
struct Words {
    int forCyrillic = 0;  // Cyrillic words of two letters or more
    int against = 0;      // words that mix ASCII and high letters, as Latin-1 text does
    int oneLetter = 0;    // one-letter words that are words of their own only in Cyrillic
    int latin = 0;        // words of ASCII letters
};

Words wordsOf(ByteView bytes) {
    Words w;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (letterOf(bytes[i]) == Letter::None) {
            ++i;
            continue;
        }
        int ascii = 0, core = 0, extra = 0;
        const std::uint8_t first = bytes[i];
        for (; i < bytes.size(); ++i) {
            const Letter l = letterOf(bytes[i]);
            if (l == Letter::None) break;
            ascii += l == Letter::Ascii;
            core += l == Letter::Core;
            extra += l == Letter::Extra;
        }
        const int cyrillic = core + extra;
        if (ascii > 0 && cyrillic > 0)
            ++w.against;
        else if (ascii > 0)
            ++w.latin;
        else if (cyrillic >= 2 && core > 0)
            ++w.forCyrillic;
        else if (cyrillic == 1 && isOwnOneLetterWord(first))
            ++w.oneLetter;
    }
    return w;
}

}  // namespace

bool readsAsCyrillic(ByteView bytes) {
    const Words w = wordsOf(bytes);
    if (w.forCyrillic > w.against) return true;
    return w.against == 0 && w.latin == 0 && w.oneLetter > 0;
}

std::optional<std::string> repairMojibake(std::string_view utf8) {
    if (unicode::isAscii(utf8)) return std::nullopt;
    // A first look, without decoding: a UTF-8 sequence that begins with any other byte than
    // these holds a character neither ISO-8859-1 nor Windows-1252 has (a Cyrillic letter, a
    // CJK one): U+0080 to U+00FF begin with C2 or C3, Windows-1252's other characters with C5,
    // C6, CB or E2.
    // And Windows-1251 letters of the Cyrillic alphabet proper, which a Cyrillic word needs, are
    // the bytes from C0 up: U+00C0 to U+00FF, which begin with C3.
    bool letters = false;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xC0 && b != 0xC2 && b != 0xC3 && b != 0xC5 && b != 0xC6 && b != 0xCB && b != 0xE2)
            return std::nullopt;
        letters = letters || b == 0xC3;
    }
    // Malformed UTF-8 decodes to U+FFFD, which no code page holds: no need to check it first.
    if (!letters) return std::nullopt;
    Bytes bytes;
    bytes.reserve(utf8.size());
    for (char32_t cp : unicode::decodeUtf8(utf8)) {
        if (cp <= 0xFF) {
            bytes.push_back(static_cast<std::uint8_t>(cp));
        } else if (auto b = byteOf(CodePageId::Windows1252, cp)) {
            bytes.push_back(*b);
        } else {
            return std::nullopt;
        }
    }
    // Unicode text was written as its writer meant it, unless it plainly says otherwise: a
    // lone letter ("ÿ", "Ñ") that would be a Cyrillic word alone is no evidence of mojibake.
    const Words w = wordsOf(bytes);
    if (w.forCyrillic <= w.against) return std::nullopt;
    return decodeIn(CodePageId::Windows1251, bytes);
}

CodePage::CodePage(CodePageId id) : m_id(id) {}

std::string_view CodePage::name() const {
    switch (m_id) {
        case CodePageId::Windows1251:
            return "windows-1251";
        case CodePageId::Windows1252:
            return "windows-1252";
        case CodePageId::Iso8859_1:
            return "iso-8859-1";
        case CodePageId::Automatic:
            return "automatic";
    }
    return "automatic";
}

std::optional<CodePageId> CodePage::fromName(std::string_view name) {
    const std::string n = lowerAscii(name);
    if (n == "windows-1251" || n == "cp1251" || n == "1251" || n == "windows1251")
        return CodePageId::Windows1251;
    if (n == "windows-1252" || n == "cp1252" || n == "1252" || n == "windows1252")
        return CodePageId::Windows1252;
    if (n == "iso-8859-1" || n == "iso8859-1" || n == "latin1" || n == "latin-1" || n == "iso88591")
        return CodePageId::Iso8859_1;
    if (n == "automatic" || n == "auto") return CodePageId::Automatic;
    return std::nullopt;
}

std::string CodePage::decode(ByteView bytes) const {
    return decodeIn(pageFor(m_id, bytes), bytes);
}

Bytes CodePage::encode(std::string_view utf8) const {
    if (unicode::isAscii(utf8)) return Bytes(utf8.begin(), utf8.end());
    const std::u32string text = unicode::decodeUtf8(utf8);
    if (m_id != CodePageId::Automatic) return encodeIn(m_id, text);
    for (CodePageId page : {CodePageId::Windows1252, CodePageId::Windows1251})
        if (holds(page, text)) return encodeIn(page, text);
    Bytes out;
    out.reserve(text.size());
    for (char32_t cp : text)
        out.push_back(byteOf(CodePageId::Windows1252, cp)
                          .value_or(byteOf(CodePageId::Windows1251, cp).value_or('?')));
    return out;
}

bool CodePage::canEncode(std::string_view utf8) const {
    if (unicode::isAscii(utf8)) return true;
    if (!unicode::isValidUtf8(utf8)) return false;
    if (m_id == CodePageId::Automatic) return decode(encode(utf8)) == utf8;
    return holds(m_id, unicode::decodeUtf8(utf8));
}

bool CodePage::readsSameAsLatin1(ByteView bytes) const {
    const CodePageId page = pageFor(m_id, bytes);
    return std::all_of(bytes.begin(), bytes.end(),
                       [page](std::uint8_t b) { return charOf(page, b) == b; });
}

const CodePage& tagCodePage() {
    return g_codePage;
}
void setTagCodePage(CodePageId id) {
    g_codePage = CodePage(id);
}

bool writeLegacyCodePageText() {
    return g_legacyText;
}
void setWriteLegacyCodePageText(bool legacy) {
    g_legacyText = legacy;
}

}  // namespace tsm
