/*
 * Converts text between UTF-8, code points and UTF-16, and folds case for comparisons. UTF-8
 * reading goes through nextCodePoint, which moves forward by at least one byte per call, so the
 * loops over it end on malformed input too. UTF-8 writing goes through appendUtf8, which swaps
 * values that cannot be encoded for the replacement character.
 */
#include "Unicode.h"

namespace tsm::unicode {

namespace {

// Decodes one UTF-8 sequence at s[i]; advances i past it (or past one byte when malformed).
char32_t nextCodePoint(std::string_view s, std::size_t& i, bool& valid) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    valid = true;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. It rejects overlong forms: C0 80 would
    // decode to 0, below the minimum of 0x80.
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        ++i;
        valid = false;
        return kReplacement;
    }
    if (i + static_cast<std::size_t>(length) > s.size()) {
        ++i;
        valid = false;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is skipped, since the offending byte may start a character of its
            // own: E2 41 42 gives U+FFFD, then A and B.
            ++i;
            valid = false;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        valid = false;
        return kReplacement;
    }
    i += static_cast<std::size_t>(length);
    return cp;
}

}  // namespace

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    // A sequence takes at least one byte, so there are never more code points than bytes.
    out.reserve(utf8.size());
    bool valid = true;
    for (std::size_t i = 0; i < utf8.size();) out.push_back(nextCodePoint(utf8, i, valid));
    return out;
}

bool isValidUtf8(std::string_view utf8) {
    bool valid = true;
    // Stops at the first malformed sequence; an empty text is valid.
    for (std::size_t i = 0; i < utf8.size() && valid;) nextCodePoint(utf8, i, valid);
    return valid;
}

void appendUtf8(std::string& to, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        to.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        to.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        to.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        to.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        to.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        to.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        to.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        to.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        to.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        to.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encodeUtf8(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t cp : cps) appendUtf8(out, cp);
    return out;
}

std::u32string foldCase(std::string_view utf8) {
    std::u32string out = decodeUtf8(utf8);
    for (char32_t& c : out) {
        // Capitals lie 0x20 below their small letters, except U+0400 to U+040F, which lie 0x50
        // below: U+0401 becomes U+0451. 0xD7 is the multiplication sign and would turn into the
        // division sign. One code point stays one, so the length is kept.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
            (c >= 0x410 && c <= 0x42F))
            c += 0x20;
        else if (c >= 0x400 && c <= 0x40F)
            c += 0x50;
    }
    return out;
}

std::string decodeUtf16(ByteView bytes, Utf16Order order) {
    std::size_t i = 0;
    if (bytes.size() >= 2) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
            order = Utf16Order::LittleEndian, i = 2;
        } else if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
            order = Utf16Order::BigEndian, i = 2;
        }
    }
    auto unit = [&](std::size_t at) -> char16_t {
        return order == Utf16Order::LittleEndian
                   ? static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8))
                   : static_cast<char16_t>((bytes[at] << 8) | bytes[at + 1]);
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    while (i + 1 < bytes.size()) {
        const char16_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < bytes.size()) {
                const char16_t low = unit(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    appendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            // A high surrogate without its partner. The unit after it was not consumed, so the
            // next pass decodes it by itself.
            appendUtf8(out, kReplacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

Bytes encodeUtf16WithBom(std::string_view utf8) {
    Bytes out{0xFF, 0xFE};
    auto put = [&](char32_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (char32_t cp : decodeUtf8(utf8)) {
        if (cp >= 0x10000) {
            // The reverse of the pairing in decodeUtf16: 0x1F600 leaves 0xF600, whose top bits
            // give D83D and low ten bits DE00.
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

}  // namespace tsm::unicode
