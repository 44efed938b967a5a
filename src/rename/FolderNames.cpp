#include "FolderNames.h"

#include <cerrno>
#include <climits>

#include "metadata/FileSystem.h"

namespace tsm::rename {

bool FolderNames::taken(const std::filesystem::path& path) {
    if (m_dryRun) {
        if (m_added.count(path)) return true;
        if (m_removed.count(path)) return false;
    }
    auto there = fileSystem().exists(path);
    return there.ok() && *there;
}

Result<void> FolderNames::rename(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
    if (!m_dryRun) return fileSystem().renameNoReplace(from, to);
    for (const auto* path : {&from, &to})
        if (path->native().size() >= PATH_MAX) return systemError(ENAMETOOLONG, *path);
    if (taken(to)) return systemError(EEXIST, to);
    m_added.erase(from);
    m_removed.insert(from);
    m_removed.erase(to);
    m_added.insert(to);
    return {};
}

}  // namespace tsm::rename
