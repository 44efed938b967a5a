/*
 * Changes the letter case of a name, replaces characters in it and cuts it to a byte limit, and
 * reads the style for this from the settings. Both text passes walk UTF-8 through nextCharacter
 * and copy a byte that begins no whole character as it is. ReplacementTable keeps lookup arrays
 * derived from its entries, which index() must rebuild whenever an entry is added. The letter case
 * rules come from one CaseMap shared by all callers. nameLimit supplies a limit that fitName can
 * cut to.
 */
#include "NameStyle.h"

#include <unistd.h>

#include <locale.h>
#include <array>
#include <cwctype>

#include "base/Unicode.h"
#include "settings/SettingsKeys.h"

namespace tsm::rename {

namespace {

// The first row is also what nameCaseKeyword falls back to, and the row order is the one
// everyNameCase returns.
constexpr std::array<std::pair<NameCase, std::string_view>, 5> kCaseWords = {{
    {NameCase::AsTagged, "tags"},
    {NameCase::Title, "title"},
    {NameCase::Lower, "lower"},
    {NameCase::Upper, "upper"},
    {NameCase::Sentence, "sentence"},
}};

constexpr std::string_view kDefaultFrom = "/\\:*?<>|\"";

// One UTF-8 character at `at`, moving `at` past it; nullopt (and one byte on) for a byte that
// begins no whole character.
std::optional<char32_t> nextCharacter(std::string_view text, std::size_t& at) {
    // Bytes are taken as unsigned, since a plain char may be negative from 0x80 on, which would
    // upset the comparisons and shifts below. The caller must keep `at` inside the text.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The high bits of the first byte tell the length: 0xD0 >> 5 is 6, so two bytes. A
    // continuation byte (0x80 to 0xBF) matches no pattern and gives 0.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return std::nullopt;
    }
    // The mask keeps the payload bits of the first byte. For 0xD0 0x90 it is 0x7F >> 2 = 0x1F,
    // leaving 0x10; the loop then makes (0x10 << 6) | 0x10 = 0x410.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return std::nullopt;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return c;
}

// The whole text as one character, or nullopt.
std::optional<char32_t> oneCharacter(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t at = 0;
    const auto c = nextCharacter(text, at);
    // A letter followed by a separate combining accent is two code points and is turned down here.
    if (!c || at != text.size()) return std::nullopt;
    return c;
}

bool isControl(char32_t c) {
    return c < 0x20;
}

// Looking at single bytes is enough, as every byte of a longer UTF-8 character is 0x80 or more and
// cannot pass for "/" or a control character.
bool holdsControlOrSlash(std::string_view text) {
    for (char c : text)
        if (c == '/' || isControl(static_cast<unsigned char>(c))) return true;
    return false;
}

// Letter case by the Unicode tables of the C.UTF-8 locale, which glibc carries whole; where it
// is missing, ASCII, Latin-1 and Cyrillic by hand.
class CaseMap {
public:
    // newlocale gives a null handle when the locale is missing; every method tests for it and then
    // uses the hand-written ranges.
    CaseMap() : m_locale(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {}
    ~CaseMap() {
        if (m_locale) ::freelocale(m_locale);
    }
    // The destructor frees the handle, so a copy would free it twice.
    CaseMap(const CaseMap&) = delete;
    CaseMap& operator=(const CaseMap&) = delete;

    bool isLetter(char32_t c) const {
        if (m_locale) return ::iswalpha_l(static_cast<wint_t>(c), m_locale) != 0;
        // Without the locale a letter is whatever changes with case, so a letter outside the
        // ranges, such as U+00DF, does not count as one.
        return lowered(c) != c || raised(c) != c;
    }
    bool isWordCharacter(char32_t c) const {
        if (m_locale) return ::iswalnum_l(static_cast<wint_t>(c), m_locale) != 0;
        return isLetter(c) || (c >= '0' && c <= '9');
    }
    char32_t lower(char32_t c) const {
        if (m_locale) return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), m_locale));
        return lowered(c);
    }
    char32_t upper(char32_t c) const {
        if (m_locale) return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), m_locale));
        return raised(c);
    }

private:
    static char32_t lowered(char32_t c) {
        // U+00D7, the multiplication sign, lies among the capitals but has no small form; raised()
        // leaves out U+00F7, the division sign, for the same reason.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
        if (c >= 0x410 && c <= 0x42F) return c + 0x20;
        // This row of Cyrillic lies 0x50 from its small letters, not 0x20: U+0401 becomes U+0451.
        if (c >= 0x400 && c <= 0x40F) return c + 0x50;
        return c;
    }
    static char32_t raised(char32_t c) {
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
        if (c >= 0x430 && c <= 0x44F) return c - 0x20;
        if (c >= 0x450 && c <= 0x45F) return c - 0x50;
        return c;
    }

    locale_t m_locale;
};

const CaseMap& caseMap() {
    // Built at the first call, and only once even when several threads arrive together; afterwards
    // it is only read.
    static const CaseMap map;
    return map;
}

bool isApostrophe(char32_t c) {
    return c == '\'' || c == 0x2019;
}

}  // namespace

std::string_view nameCaseKeyword(NameCase nameCase) {
    for (const auto& [value, word] : kCaseWords)
        if (value == nameCase) return word;
    return kCaseWords[0].second;
}

std::optional<NameCase> nameCaseFromKeyword(std::string_view keyword) {
    for (const auto& [value, word] : kCaseWords)
        if (word == keyword) return value;
    return std::nullopt;
}

std::vector<NameCase> everyNameCase() {
    std::vector<NameCase> out;
    for (const auto& entry : kCaseWords) out.push_back(entry.first);
    return out;
}

void applyCase(std::vector<std::string>& pieces, NameCase nameCase) {
    if (nameCase == NameCase::AsTagged) return;
    const CaseMap& map = caseMap();
    // What came before, across the pieces: for Title Case whether a word goes on, for the first
    // letter whether one was seen.
    char32_t previous = 0, beforePrevious = 0;
    bool letterSeen = false;
    for (std::string& piece : pieces) {
        std::string out;
        out.reserve(piece.size());
        std::size_t at = 0;
        while (at < piece.size()) {
            const std::size_t start = at;
            const auto read = nextCharacter(piece, at);
            if (!read) {
                // The broken byte stays, and clearing the history makes a letter right after it
                // start a new word in Title Case.
                out += piece[start];
                previous = beforePrevious = 0;
                continue;
            }
            char32_t c = *read;
            // Other characters pass unchanged and do not use up the capital of Sentence: "01 -
            // intro" becomes "01 - Intro".
            if (map.isLetter(c)) {
                bool capital = false;
                switch (nameCase) {
                    case NameCase::Upper:
                        capital = true;
                        break;
                    case NameCase::Lower:
                        capital = false;
                        break;
                    case NameCase::Sentence:
                        capital = !letterSeen;
                        break;
                    case NameCase::Title: {
                        // In "don't" the t follows an apostrophe that itself follows a letter, so
                        // it stays small; in "'til" no letter stands before the apostrophe, so the
                        // t becomes capital. A digit also continues a word: "3rd" stays "3rd".
                        const bool inWord =
                            map.isWordCharacter(previous) ||
                            (isApostrophe(previous) && map.isLetter(beforePrevious));
                        capital = !inWord;
                        break;
                    }
                    case NameCase::AsTagged:
                        break;
                }
                letterSeen = true;
                c = capital ? map.upper(c) : map.lower(c);
            }
            unicode::appendUtf8(out, c);
            beforePrevious = previous;
            previous = *read;
        }
        piece = std::move(out);
    }
}

// ---- ReplacementTable --------------------------------------------------------------------------

ReplacementTable::ReplacementTable() {
    // kDefaultFrom holds no character twice, so the entries can skip the search in set() and be
    // indexed once at the end.
    for (char c : kDefaultFrom) m_entries.push_back({static_cast<char32_t>(c), "-"});
    index();
}

ReplacementTable::ReplacementTable(std::vector<Replacement> entries) {
    // Must come before the first set(): it fills m_ascii with -1 and marks "/" and the control
    // characters, which would otherwise not happen for an empty list of entries.
    index();
    for (Replacement& e : entries) set(e.from, std::move(e.to));
}

void ReplacementTable::set(char32_t from, std::string to) {
    for (Replacement& e : m_entries)
        if (e.from == from) {
            // The entry keeps its place and character, so the index stays right without a rebuild.
            e.to = std::move(to);
            return;
        }
    m_entries.push_back({from, std::move(to)});
    index();
}

void ReplacementTable::index() {
    m_ascii.fill(-1);
    m_wide = false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].from < 128)
            m_ascii[m_entries[i].from] = static_cast<std::int16_t>(i);
        else
            m_wide = true;
    }
    // For bytes from 128 on the mark is coarse: one entry beyond ASCII marks them all. A mark may
    // thus send a text to apply() that comes back unchanged, but no byte in need of replacement
    // goes unmarked.
    for (std::size_t b = 0; b < m_looked.size(); ++b)
        m_looked[b] = b < 0x20 || b == '/' || (b < 128 ? m_ascii[b] >= 0 : m_wide);
}

// A text without a marked byte is left alone and costs no allocation; the first marked byte has
// the whole text rebuilt, so the scan ends there.
void ReplacementTable::applyTo(std::string& text) const {
    for (const char c : text)
        if (m_looked[static_cast<unsigned char>(c)]) {
            text = apply(text);
            return;
        }
}

// Null means not listed, while a pointer to an empty string means the character is dropped. The
// pointer leads into m_entries and holds only until the table changes.
const std::string* ReplacementTable::find(char32_t c) const {
    if (c < 128)
        return m_ascii[c] < 0 ? nullptr : &m_entries[static_cast<std::size_t>(m_ascii[c])].to;
    if (!m_wide) return nullptr;
    for (const Replacement& e : m_entries)
        if (e.from == c) return &e.to;
    return nullptr;
}

std::string ReplacementTable::apply(std::string_view text) const {
    static const std::string dash = "-";
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        // Most characters are ASCII ones that stay.
        if (const auto b = static_cast<unsigned char>(text[at]);
            b < 128 && b >= 0x20 && b != '/' && m_ascii[b] < 0) {
            out += text[at++];
            continue;
        }
        const auto c = nextCharacter(text, at);
        if (!c) {
            out += text[start];
            continue;
        }
        // Control characters get the dash before the table is asked, so no entry can override it.
        // For "/" the table comes first, and the dash is used only when it lists nothing.
        const std::string* to = isControl(*c) ? &dash : find(*c);
        if (!to && *c == '/') to = &dash;
        if (to)
            out += *to;
        else
            out.append(text.substr(start, at - start));
    }
    return out;
}

std::string ReplacementTable::stored() const {
    std::string out;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (i > 0) out += '/';
        unicode::appendUtf8(out, m_entries[i].from);
        out += m_entries[i].to;
    }
    return out;
}

std::optional<ReplacementTable> ReplacementTable::fromStored(std::string_view stored) {
    std::vector<Replacement> entries;
    std::size_t at = 0;
    while (at < stored.size()) {
        // The character is read before the next "/" is searched for, so "/" can itself be an
        // entry: in "/-/\-" the first "/" is the character, "-" its text, and the second "/" the
        // border.
        const auto from = nextCharacter(stored, at);
        if (!from || isControl(*from)) return std::nullopt;
        const std::size_t end = std::min(stored.find('/', at), stored.size());
        const std::string_view to = stored.substr(at, end - at);
        if (holdsControlOrSlash(to) || !unicode::isValidUtf8(to)) return std::nullopt;
        entries.push_back({*from, std::string(to)});
        // Stepping over the border ends the loop when nothing follows, so a last "/" adds no
        // entry. A text that is empty from the start gives a table without entries, not nullopt.
        at = end == stored.size() ? end : end + 1;
    }
    return ReplacementTable(std::move(entries));
}

// Applies the same tests as fromStored, so a pair accepted here can be stored and read back. The
// character is tested first, and its message wins when both are wrong.
std::string replacementProblem(std::string_view from, std::string_view to, bool russian) {
    const auto c = oneCharacter(from);
    if (!c)
        return russian ? "заменяется один символ, а не «" + std::string(from) + "»"
                       : "one character is replaced, not \"" + std::string(from) + "\"";
    if (isControl(*c))
        return russian ? "управляющие символы всегда заменяются на «-»"
                       : "control characters always become \"-\"";
    if (holdsControlOrSlash(to) || !unicode::isValidUtf8(to))
        return russian
                   ? "замена «" + std::string(to) + "» не может содержать «/» и управляющие символы"
                   : "the replacement \"" + std::string(to) +
                         "\" cannot hold \"/\" or control characters";
    return {};
}

NameStyle NameStyle::fromSettings(const std::filesystem::path& settingsFile) {
    NameStyle style;
    // The two settings fall back separately: an unknown case word does not disturb the table, nor
    // a bad table the case.
    style.nameCase = nameCaseFromKeyword(settings::read(settingsFile, settings::keys::NameCase))
                         .value_or(NameCase::AsTagged);
    if (auto table =
            ReplacementTable::fromStored(settings::read(settingsFile, settings::keys::Replace)))
        style.replacements = std::move(*table);
    return style;
}

// ---- Length ------------------------------------------------------------------------------------

std::size_t nameLimit(const std::filesystem::path& folder) {
    // A bare file name has an empty folder part, and "." then asks about the current directory.
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both on failure and for no fixed limit; either way 255 is used.
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

std::string fitName(std::string_view stem, std::string_view extension, std::size_t limit) {
    if (stem.size() + extension.size() <= limit) return std::string(stem) + std::string(extension);
    // The test keeps the unsigned subtraction from wrapping. As the whole is longer than the limit
    // here, a nonzero cut always lies inside the stem.
    std::size_t cut = limit > extension.size() ? limit - extension.size() : 0;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    // The loop above has stepped back to the start of a character. "abcЖ" with ".mp3" and a limit
    // of 8 gives a cut of 4, inside the two-byte Ж, which moves to 3 and yields "abc.mp3".
    std::string_view kept = stem.substr(0, cut);
    while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
    return std::string(kept) + std::string(extension);
}

}  // namespace tsm::rename
