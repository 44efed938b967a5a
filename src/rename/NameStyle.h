#pragma once
// NameStyle: how a composed file name is tidied: the letter case of its text, the characters
// that are replaced in it, and the cut of a name longer than the file system allows.
//
// Letter case, applied to the whole name (the fields and the separators) before the
// replacements: as in the tags (nothing changes), Title Case (every word's first letter capital,
// its other letters small; a word begins at a letter that follows no letter, digit or apostrophe
// within a word), lower case, UPPER CASE, and first letter capital (the name's first letter
// capital, every other letter small). Letters of every script change case by Unicode's simple
// mappings, one code point for one.
//
// Replacements: a table that maps single characters to texts (maybe empty). Each character of
// the name that the table lists becomes its text, once: a text put in is not looked at again.
// The default table, and what earlier versions always did, turns each of "/", "\", ":", "*",
// "?", "<", ">", "|" and the double quote into "-". A character the table does not list stays,
// except "/" and the control characters (below U+0020), which a file name cannot hold: they
// become "-". A text in the table may hold neither "/" nor a control character.
//
// Stored under [Rename] Replace as the entries one after another, each its character followed
// by its text, separated by "/" (which no text holds): the default is /-/\-/:-/*-/?-/<-/>-/|-/"-
// and ":" -> " -", "?" -> "" read /-/\-/: -/*-/?/<-/>-/|-/"-. The letter case is stored under
// [Rename] NameCase as its keyword.
//
// Length: a name (with its extension) of more bytes than the file system allows in its folder
// (255 on most) loses characters from the end of the part before the extension, whole UTF-8
// characters, and then the blanks the cut left at its end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::rename {

enum class NameCase { AsTagged, Title, Lower, Upper, Sentence };

// "tags", "title", "lower", "upper", "sentence": the settings' and the command line's words.
std::string_view nameCaseKeyword(NameCase nameCase);
std::optional<NameCase> nameCaseFromKeyword(std::string_view keyword);
// Every letter case, in the order above.
std::vector<NameCase> everyNameCase();

// The text in the letter case. `pieces` are the parts of one name in order (fields and
// separators): words and the first letter are found across their borders, and each piece keeps
// its own place.
void applyCase(std::vector<std::string>& pieces, NameCase nameCase);

struct Replacement {
    char32_t from = 0;
    std::string to;
    bool operator==(const Replacement&) const = default;
};

class ReplacementTable {
public:
    // The default table.
    ReplacementTable();
    // A table of these entries alone, in their order (a later entry for a character wins).
    explicit ReplacementTable(std::vector<Replacement> entries);

    const std::vector<Replacement>& entries() const { return m_entries; }
    // Sets the text of `from`, in place of its entry or as a new last one.
    void set(char32_t from, std::string to);

    // The text with every character replaced as the table says.
    std::string apply(std::string_view text) const;
    void applyTo(std::string& text) const;

    // The stored form, and back; nullopt for a text that is no table (an entry whose character
    // is a control character, a text with one, a character that is not UTF-8).
    std::string stored() const;
    static std::optional<ReplacementTable> fromStored(std::string_view stored);

    bool operator==(const ReplacementTable& other) const { return m_entries == other.m_entries; }

private:
    const std::string* find(char32_t c) const;
    void index();

    std::vector<Replacement> m_entries;
    // For each ASCII character its entry, -1 for none; whether any entry is for another.
    std::array<std::int16_t, 128> m_ascii{};
    bool m_wide = false;
    // The bytes that may not stay as they are: those the table lists, "/", the control
    // characters, and with an entry beyond ASCII every byte of a character beyond it.
    std::array<bool, 256> m_looked{};
};

// Why a character or a text cannot be in the table: empty when it can. `from` must be one
// character, not a control character; `to` must hold no "/" and no control character.
std::string replacementProblem(std::string_view from, std::string_view to, bool russian);

struct NameStyle {
    NameCase nameCase = NameCase::AsTagged;
    ReplacementTable replacements;

    bool operator==(const NameStyle&) const = default;

    // [Rename] NameCase and Replace, read now; a value that does not read gives the default.
    static NameStyle fromSettings(const std::filesystem::path& settingsFile);
};

// The most bytes a name may have in the folder (the file system's limit), 255 where it does not
// tell.
std::size_t nameLimit(const std::filesystem::path& folder);

// `stem` followed by `extension`, cut as above to at most `limit` bytes.
std::string fitName(std::string_view stem, std::string_view extension, std::size_t limit);

}  // namespace tsm::rename
