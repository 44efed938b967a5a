/*
 * Decides whether a file name's MIME type may be cached under its extension. While loading, add()
 * sorts each glob by shape into literals, compound tails, prefixes, suffixes or regular
 * expressions, and drops those that look at the final extension only. extensionDecides then tries
 * a name against each group, and a single possible match makes the answer false. A needless false
 * costs one lookup, while a wrong true would give a file another file's type, so the groups may
 * match too much but should not match too little.
 */
#include "MimeGlobs.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace tsm::browser {

namespace {

bool isWildcard(char c) {
    return c == '*' || c == '?' || c == '[';
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return out;
}

// The glob of one line of a globs2 list: "weight:type:glob[:flags]".
std::string_view globOfLine(std::string_view line) {
    if (line.empty() || line.front() == '#') return {};
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) return {};
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) return {};
    std::string_view glob = line.substr(second + 1);
    // "50:text/x-c++src:*.C:cs" gives "*.C". The case-sensitive flag is dropped, as globs are
    // compared without regard to case here, which can only add lookups.
    if (const std::size_t flags = glob.find(':'); flags != std::string_view::npos)
        glob = glob.substr(0, flags);
    if (!glob.empty() && glob.back() == '\r') glob.remove_suffix(1);
    return glob;
}

}  // namespace

// Several data folders may each hold a list, and all of them count. A list that cannot be opened
// is skipped; if none gives a glob, m_loaded stays false and every name is looked up.
MimeGlobs::MimeGlobs() {
    std::vector<std::string> texts;
    for (const QString& file :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "mime/globs2")) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) texts.push_back(f.readAll().toStdString());
    }
    *this = MimeGlobs(texts);
}

MimeGlobs::MimeGlobs(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string_view glob =
                globOfLine(std::string_view(text).substr(start, end - start));
            if (!glob.empty()) {
                add(glob);
                m_loaded = true;
            }
            start = end + 1;
        }
    }
}

// The order of the tests matters: "*.tar.gz" must be taken as a compound tail before the suffix
// test, which would accept it too.
void MimeGlobs::add(std::string_view glob) {
    const auto wildcard = std::find_if(glob.begin(), glob.end(), isWildcard);
    if (wildcard == glob.end()) {
        m_literals.insert(asciiLower(glob));
        return;
    }
    if (glob.starts_with("*.")) {
        const std::string_view rest = glob.substr(2);
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) return;  // the extension alone decides
        if (std::any_of(rest.begin(), rest.end(), isWildcard))
            m_compoundWildcard = true;
        else
            m_compoundTails.insert(asciiLower(rest));
        return;
    }
    // Only the text before the first wildcard is kept: "README*" becomes "readme". Whatever
    // follows the wildcard is ignored, so the prefix may match more names than the glob does.
    if (wildcard != glob.begin()) {
        m_prefixes.push_back(asciiLower(std::string_view(glob.begin(), wildcard)));
        return;
    }
    if (glob.front() == '*' && std::none_of(glob.begin() + 1, glob.end(), isWildcard)) {
        m_suffixes.push_back(asciiLower(glob.substr(1)));
        return;
    }
    // What remains starts with "?" or "[", or has a further wildcard after a leading "*", and
    // needs a real pattern match.
    m_patterns.emplace_back(QRegularExpression::fromWildcard(
        QString::fromUtf8(glob.data(), static_cast<qsizetype>(glob.size())), Qt::CaseInsensitive));
}

bool MimeGlobs::extensionDecides(std::string_view name) const {
    if (!m_loaded) return false;
    const std::size_t lastDot = name.rfind('.');
    if (lastDot == std::string_view::npos) return false;
    const std::string lower = asciiLower(name);
    if (m_literals.count(lower)) return false;
    // With the only dot at the front, as in ".profile", lastDot - 1 would wrap round and the
    // search would find the same dot again. For "x.a.tar.gz" the tails tried are "tar.gz", then
    // "a.tar.gz".
    const std::size_t previousDot =
        lastDot == 0 ? std::string::npos : lower.rfind('.', lastDot - 1);
    if (previousDot != std::string::npos) {
        if (m_compoundWildcard) return false;
        // Every tail of two or more extensions that the name ends with.
        for (std::size_t dot = previousDot; dot != std::string::npos;
             dot = dot == 0 ? std::string::npos : lower.rfind('.', dot - 1))
            if (m_compoundTails.count(lower.substr(dot + 1))) return false;
    }
    for (const std::string& prefix : m_prefixes)
        if (lower.starts_with(prefix)) return false;
    for (const std::string& suffix : m_suffixes)
        if (lower.ends_with(suffix)) return false;
    if (!m_patterns.empty()) {
        const QString qname = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        for (const QRegularExpression& pattern : m_patterns)
            if (pattern.match(qname).hasMatch()) return false;
    }
    return true;
}

}  // namespace tsm::browser
