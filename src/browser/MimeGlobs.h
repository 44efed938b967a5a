#pragma once
// MimeGlobs: when the type of a file name is decided by its final extension alone, so that the
// type found for one "*.mp3" name serves every other, and a folder of 10,000 files asks the MIME
// database once per extension instead of once per file.
//
// The rules come from the glob lists of the shared MIME database ("mime/globs2" in the data
// folders, as the database itself finds them). A name's type is decided by its extension unless
// some glob looks at more than that: a name without a dot, a literal name ("Makefile"), a glob on
// two extensions ("*.tar.gz") whose tail the name ends with, a glob on the name's start
// ("README*", "[0-9][0-9][0-9].vdr") or end ("*~") that the name may match. Those names, and all
// names when no glob list is found, are looked up one by one. The tests are cheap and err towards
// the lookup.

#include <QRegularExpression>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tsm::browser {

class MimeGlobs {
public:
    // Reads the glob lists that the MIME database of this process reads.
    MimeGlobs();
    // From the texts of glob lists (tests).
    explicit MimeGlobs(const std::vector<std::string>& globs2Texts);

    // Whether the name's type is decided by what follows its last dot.
    bool extensionDecides(std::string_view name) const;
    bool loaded() const { return m_loaded; }

private:
    void add(std::string_view glob);

    bool m_loaded = false;
    std::unordered_set<std::string> m_literals;       // lower case
    std::unordered_set<std::string> m_compoundTails;  // "tar.gz", lower case
    bool m_compoundWildcard = false;      // a glob such as "*.so.[0-9]*": every name with two dots
    std::vector<std::string> m_prefixes;  // "readme", "makefile.", lower case
    std::vector<std::string> m_suffixes;  // "~", ",v"
    std::vector<QRegularExpression> m_patterns;  // globs that start with a wildcard class
};

}  // namespace tsm::browser
