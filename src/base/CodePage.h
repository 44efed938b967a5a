#pragma once
// The single-byte code page through which tag bytes without an encoding of their own become
// text: every ID3v1 field, and ID3v2 text stored with encoding byte 0. One process-wide
// choice, "automatic" by default: each text is read as Windows-1251 when it reads as Cyrillic
// there (the Cyrillic files of old Windows taggers) and as Windows-1252 otherwise (ISO-8859-1,
// as every other tagger writes it, from 0xA0 up). Windows-1251, Windows-1252 and ISO-8859-1 can
// be chosen instead.

#include <optional>
#include <string>
#include <string_view>

#include "Bytes.h"

namespace tsm {

enum class CodePageId { Windows1251, Windows1252, Iso8859_1, Automatic };

class CodePage {
public:
    explicit CodePage(CodePageId id);

    CodePageId id() const { return m_id; }
    // "windows-1251", "windows-1252", "iso-8859-1" or "automatic".
    std::string_view name() const;
    // Accepts the names above in any letter case, and "cp1251", "1251", "latin1", "auto" and the
    // like.
    static std::optional<CodePageId> fromName(std::string_view name);

    // Bytes to UTF-8; every byte gives one character. Bytes the code page leaves undefined map to
    // the C1 control of the same number, as Windows maps them, so they survive a round trip.
    // Automatic takes the bytes as one text (one ID3v1 field, one ID3v2 string) and reads all of
    // it as Windows-1251 when readsAsCyrillic(bytes), else as Windows-1252.
    std::string decode(ByteView bytes) const;
    // UTF-8 to bytes, one byte per character; a character outside the code page becomes "?".
    // Automatic gives Windows-1252 bytes for text that Windows-1252 holds, else Windows-1251
    // bytes for text that Windows-1251 holds, else each character in the page that holds it. The
    // bytes of every text decode back to the text except where no bytes do (see canEncode).
    Bytes encode(std::string_view utf8) const;
    // True when the text survives encode and decode unchanged: every character has a byte in this
    // code page. Under Automatic the bytes must also read in the page they were written in:
    // Latin-1 letters that read as Cyrillic ("Ïåñíÿ") or Cyrillic that reads as Latin-1 (a lone
    // "й") do not.
    bool canEncode(std::string_view utf8) const;
    // True when the bytes read as the same characters in ISO-8859-1, the reading that the ID3v2
    // standard gives encoding byte 0.
    bool readsSameAsLatin1(ByteView bytes) const;

private:
    CodePageId m_id;
};

// Whether single-byte text reads as Cyrillic in Windows-1251 rather than as Latin-1 text.
// The bytes are cut into words, runs of letters: ASCII letters and the bytes that are letters in
// Windows-1251. A word is Latin (ASCII letters only), Cyrillic (no ASCII letter) or mixed (both:
// a Latin word with accented letters, "Björk", which Cyrillic text hardly ever has).
// - A Cyrillic word of two letters or more, one of them from 0xC0 up, counts for Cyrillic; a
//   mixed word counts against it. (Latin-1 words of accented letters only are one letter long.)
// - A one-letter word counts for Cyrillic only when it is a word of its own in Cyrillic and its
//   byte is none in Latin-1: "в" and "я" do ("â", "ÿ"), "а" and "у" do not ("à", "ó").
// The text reads as Cyrillic when more words count for it than against it, or, with no Latin
// and no mixed word at all, when one of its one-letter words counts for it. So "DJ Смаш",
// "t.A.T.u. - Нас не догонят" and "Я и ты" read as Cyrillic; "Café", "À la carte" and a lone
// "é" as Latin-1; a sign below 0xC0 alone ("5 €", "²") as Windows-1252.
bool readsAsCyrillic(ByteView bytes);

// The Cyrillic text that `utf8` was before a converter took its Windows-1251 bytes for Latin-1
// ("Ïåñíÿ" gives "Песня"): the text when every character of it is ASCII or has a byte in
// ISO-8859-1 or Windows-1252, at least one byte is 0x80 or above, and the bytes read as Cyrillic
// by readsAsCyrillic, with a Cyrillic word of two letters or more among them (a lone "ÿ" is no
// evidence). Nothing for any other text, real Latin-1 text ("Björk", "Café") and text
// that holds Cyrillic already among it. Whatever the tag code page; callers decide when to ask.
std::optional<std::string> repairMojibake(std::string_view utf8);

// The process-wide code page for tag text.
const CodePage& tagCodePage();
void setTagCodePage(CodePageId id);

// When set, ID3v2 text is written with encoding byte 0 in the tag code page even where other
// programs will misread it, as earlier versions of the program wrote it; off by default.
bool writeLegacyCodePageText();
void setWriteLegacyCodePageText(bool legacy);

}  // namespace tsm
