#pragma once
// FolderNames: the names a batch of renames sees, for the engine and for the undo: the real
// folders, or in a dry run the real folders as the renames so far would have left them, so that
// a dry run predicts every name taken and left. Every rename goes through it, and none ever
// replaces a file.

#include <filesystem>
#include <string>
#include <unordered_set>

#include "base/Result.h"

namespace tsm::rename {

class FolderNames {
public:
    explicit FolderNames(bool dryRun) : m_dryRun(dryRun) {}

    // Whether anything stands at the path. A test that fails counts as free: the rename then
    // tells why.
    bool taken(const std::filesystem::path& path);

    // Renames without replacing anything: EEXIST for a taken name. A path the system could not
    // take (PATH_MAX bytes or more) fails in a dry run as it would in the real one.
    Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);

private:
    bool m_dryRun;
    // The paths as the batch spells them.
    std::unordered_set<std::string> m_added, m_removed;
};

}  // namespace tsm::rename
