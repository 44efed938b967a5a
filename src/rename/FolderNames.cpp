/*
 * Answers whether a path is taken and carries out renames, either straight on the disk or, in a
 * dry run, on two path sets laid over it, which each simulated rename updates for the calls that
 * follow.
 */
#include "FolderNames.h"

#include <cerrno>
#include <climits>

#include "base/FileSystem.h"

namespace tsm::rename {

bool FolderNames::taken(const std::filesystem::path& path) {
    if (m_dryRun) {
        if (m_added.count(path.native())) return true;
        if (m_removed.count(path.native())) return false;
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
    // After a to b and b to c, only c is left in m_added, with a and b in m_removed.
    m_added.erase(from.native());
    m_removed.insert(from.native());
    m_removed.erase(to.native());
    m_added.insert(to.native());
    return {};
}

}  // namespace tsm::rename
