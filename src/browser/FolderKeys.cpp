/*
 * Builds keys from paths by text alone and finds the way back from a key to a real path, for which
 * it looks at the disk. Both directions ask regionOf which mount point a path lies under, from the
 * list the constructor has sorted. Names below a mount point that ignores case are folded, while
 * the mount point keeps its own spelling. key and fileKey share make and differ in the final
 * slash.
 */
#include "FolderKeys.h"

#include <algorithm>

#include "base/FileSystem.h"
#include "base/Unicode.h"

namespace tsm::browser {

namespace fs = std::filesystem;

namespace {

// Works on the text only: "/a/../b/" gives "/b", and links are not resolved. The size test keeps
// "/" from becoming empty.
std::string normalized(const fs::path& path) {
    std::string s = path.lexically_normal().native();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string folded(std::string_view name) {
    // Decoding turns malformed bytes into U+FFFD, which could give two different names one key, so
    // such a name stays unfolded.
    if (!unicode::isValidUtf8(name)) return std::string(name);
    return unicode::encodeUtf8(unicode::foldCase(name));
}

bool standsThere(const fs::path& path) {
    auto there = fileSystem().exists(path);
    return there.ok() && *there;
}

}  // namespace

std::string displayText(std::string_view bytes) {
    if (unicode::isValidUtf8(bytes)) return std::string(bytes);
    return unicode::encodeUtf8(unicode::decodeUtf8(bytes));
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;
    // The text decides only when the lookup failed. Appending "" gives both sides a final slash,
    // so "/a" and "/a/" compare equal.
    return error && a.lexically_normal() / "" == b.lexically_normal() / "";
}

FolderKeys::FolderKeys() : m_desktop("/") {}

FolderKeys::FolderKeys(fs::path desktopPath, const std::vector<Volume>& volumes)
    : m_desktop(std::move(desktopPath)) {
    for (const Volume& v : volumes) {
        const std::string root = normalized(v.mountPoint.empty() ? v.path : v.mountPoint);
        const bool known = std::any_of(m_regions.begin(), m_regions.end(),
                                       [&](const Region& r) { return r.root == root; });
        if (!known) m_regions.push_back({root, v.ignoresCase});
    }
    // regionOf takes the first match, so "/media/usb" must come before "/" to win for the paths
    // below it.
    std::stable_sort(m_regions.begin(), m_regions.end(), [](const Region& a, const Region& b) {
        return a.root.size() > b.root.size();
    });
}

const FolderKeys::Region* FolderKeys::regionOf(const std::string& path) const {
    for (const Region& r : m_regions) {
        // The slash test keeps "/media/usb2" out of the region "/media/usb".
        if (r.root == "/" || path == r.root ||
            (path.size() > r.root.size() && path.compare(0, r.root.size(), r.root) == 0 &&
             path[r.root.size()] == '/'))
            return &r;
    }
    return nullptr;
}

bool FolderKeys::ignoresCase(const fs::path& path) const {
    const Region* r = regionOf(normalized(path));
    return r && r->fold;
}

std::string FolderKeys::make(const fs::path& path) const {
    std::string s = normalized(path);
    const Region* r = regionOf(s);
    if (!r || !r->fold || s.size() <= r->root.size()) return s;
    // Start of the first name to fold: 11 for the root "/media/usb", so "/media/usb/Rock/Live"
    // becomes "/media/usb/rock/live". Folding name by name lets a malformed one keep its bytes
    // while its neighbours are folded.
    const std::size_t rest = r->root == "/" ? 1 : r->root.size() + 1;
    std::string out = s.substr(0, rest);
    std::size_t i = rest;
    while (i <= s.size()) {
        std::size_t end = s.find('/', i);
        if (end == std::string::npos) end = s.size();
        out += folded(std::string_view(s).substr(i, end - i));
        if (end < s.size()) out += '/';
        i = end + 1;
    }
    return out;
}

std::string FolderKeys::key(const fs::path& folder) const {
    std::string k = make(folder);
    if (k.empty() || k.back() != '/') k += '/';
    return k;
}

std::string FolderKeys::fileKey(const fs::path& file) const {
    return make(file);
}

std::string FolderKeys::fileKeyIn(std::string_view folderKey, std::string_view name,
                                  bool ignoresCase) {
    std::string key(folderKey);
    if (key.empty() || key.back() != '/') key += '/';
    key += ignoresCase ? folded(name) : std::string(name);
    return key;
}

fs::path FolderKeys::toPath(std::string_view key) const {
    if (key == kDesktopKey) return m_desktop;
    const std::string s = normalized(fs::path(std::string(key)));
    const fs::path path(s);
    const Region* r = regionOf(s);
    if (!r || !r->fold || s.size() <= r->root.size() || standsThere(path)) return path;

    // Match each folded name below the mount point to the name on disk.
    fs::path now(r->root);
    const fs::path rest = path.lexically_relative(now);
    bool lost = false;
    for (const fs::path& part : rest) {
        if (lost || standsThere(now / part)) {
            now /= part;
            continue;
        }
        const auto wanted = unicode::foldCase(part.native());
        auto listed = fileSystem().listFolder(now);
        const DirectoryEntry* match = nullptr;
        if (listed.ok())
            for (const DirectoryEntry& e : *listed)
                if (unicode::foldCase(e.name) == wanted) {
                    match = &e;
                    break;
                }
        if (match) {
            now /= match->name;
        } else {
            // With no match on disk the rest is appended as given, so the caller gets a path that
            // may not exist.
            now /= part;
            lost = true;
        }
    }
    return now;
}

}  // namespace tsm::browser
