#pragma once
// The single-byte code page through which tag bytes without an encoding of their own become
// text: every ID3v1 field, and ID3v2 text stored with encoding byte 0. One process-wide
// choice, Windows-1251 by default (the code page of the Cyrillic files our users have).

#include <optional>
#include <string>
#include <string_view>

#include "Bytes.h"

namespace tsm {

enum class CodePageId { Windows1251, Windows1252, Iso8859_1 };

class CodePage {
public:
    explicit CodePage(CodePageId id);

    CodePageId id() const { return m_id; }
    // "windows-1251", "windows-1252" or "iso-8859-1".
    std::string_view name() const;
    // Accepts the names above in any letter case, and "cp1251", "1251", "latin1" and the like.
    static std::optional<CodePageId> fromName(std::string_view name);

    // Bytes to UTF-8; every byte gives one character. Bytes the code page leaves undefined map to
    // the C1 control of the same number, as Windows maps them, so they survive a round trip.
    std::string decode(ByteView bytes) const;
    // UTF-8 to bytes, one byte per character; a character outside the code page becomes "?".
    Bytes encode(std::string_view utf8) const;
    // True when every character of the text has a byte in this code page.
    bool canEncode(std::string_view utf8) const;
    // True when the bytes read as the same characters in ISO-8859-1, the reading that the ID3v2
    // standard gives encoding byte 0.
    bool readsSameAsLatin1(ByteView bytes) const;

    char32_t toUnicode(std::uint8_t byte) const;
    std::optional<std::uint8_t> fromUnicode(char32_t cp) const;

private:
    CodePageId m_id;
};

// The process-wide code page for tag text.
const CodePage& tagCodePage();
void setTagCodePage(CodePageId id);

// When set, ID3v2 text is written with encoding byte 0 in the tag code page even where other
// programs will misread it, as earlier versions of the program wrote it; off by default.
bool writeLegacyCodePageText();
void setWriteLegacyCodePageText(bool legacy);

}  // namespace tsm
