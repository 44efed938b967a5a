/*
 * Keeps the process-wide state of the current tag file and answers reads of it from the cheapest
 * source that still holds. A pending save's read comes first, then the last read if the file's
 * stamp still matches, then a fresh read.
 */
#include "TagFile.h"

#include <cerrno>

#include "TagFileState.h"
#include "base/FileSystem.h"

namespace tsm {

namespace {

TagFileState g_state;

}  // namespace

TagFileState& tagFileState() {
    return g_state;
}

const std::filesystem::path& currentTagFile() {
    return g_state.path;
}
void setCurrentTagFile(const std::filesystem::path& path) {
    // Mostly the same name again (the ID3v1 read after the ID3v2 one): nothing changes then.
    if (g_state.path.native() == path.native()) return;
    g_state.path = path;
    // Destroying the pending save also drops any copy stage 1 wrote.
    g_state.pending.reset();
    g_state.id3v1Error.reset();
    g_state.stage1Reported = false;
}

std::shared_ptr<const FileRead> knownTagFileRead(const std::filesystem::path& path) {
    if (auto pending = save::pendingRead(path)) return pending;
    if (!g_state.read || g_state.readPath.native() != path.native()) return nullptr;
    auto now = fileSystem().infoAt(path);
    if (!now.ok() || !readStandsFor(*g_state.read, *now)) return nullptr;
    if (save::settleHeldSave(*now)) return nullptr;  // it has just changed
    return g_state.read;
}

Result<std::shared_ptr<const FileRead>> readTagFile(const std::filesystem::path& path) {
    if (auto known = knownTagFileRead(path)) return known;
    // In a batch the current file is opened for writing and locked at once, and stage 1 goes on
    // with that read.
    if (g_state.batch && path.native() == g_state.path.native()) {
        auto read = save::readToSave(path);
        if (read.ok()) return read;
        // A file that may not be written can still be read, so these codes fall through to the
        // read-only open.
        if (read.error().code != EACCES && read.error().code != EPERM && read.error().code != EROFS)
            return read;
    }
    FileSystem& fs = fileSystem();
    auto opened = openToRead(fs, path);
    if (!opened.ok()) return opened.error();
    Result<FileInfo> info = opened->info;
    // Committing the held save changes the file, so the info taken at opening is stale.
    if (save::settleHeldSave(*info)) info = fs.info(opened->file.get());
    if (!info.ok()) return info.error();
    auto read = readFileTags(fs, opened->file.get(), *info);
    if (!read.ok()) return read.error();
    g_state.readPath = path;
    g_state.read = std::make_shared<const FileRead>(std::move(*read));
    return g_state.read;
}

}  // namespace tsm
