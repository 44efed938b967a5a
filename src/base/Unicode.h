#pragma once
// UTF-8 and UTF-16 conversions for tag text. Text inside the program is UTF-8; malformed
// input never fails a conversion, it turns into U+FFFD.

#include <string>
#include <string_view>
#include <vector>

#include "Bytes.h"

namespace tsm::unicode {

constexpr char32_t kReplacement = 0xFFFD;

// Whether every byte is below 0x80: text that reads the same in UTF-8 and every code page here.
inline bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Code points of a UTF-8 text; each malformed sequence gives one U+FFFD.
std::u32string decodeUtf8(std::string_view utf8);
bool isValidUtf8(std::string_view utf8);
void appendUtf8(std::string& to, char32_t cp);
std::string encodeUtf8(std::u32string_view cps);

// The text with letter case folded, for comparisons that ignore it: ASCII, Latin-1 and Cyrillic
// capitals become small letters.
std::u32string foldCase(std::string_view utf8);

enum class Utf16Order { LittleEndian, BigEndian };
// UTF-16 bytes to UTF-8. A leading byte-order mark, when present, decides the order and is
// dropped; without one, `order` holds. A trailing odd byte is dropped.
std::string decodeUtf16(ByteView bytes, Utf16Order order);
// UTF-8 to UTF-16 little-endian, preceded by the byte-order mark FF FE.
Bytes encodeUtf16WithBom(std::string_view utf8);

}  // namespace tsm::unicode
