/*
 * Splits a group of saves into changes in place and finished copies, and carries out the first
 * kind before the second, both filling one outcome. Flushes tries a single flush of the file
 * system for a large enough set and otherwise flushes file by file, then folder by folder. Threads
 * sharing a Flushes object meet in flushWhole, where counters kept per device under the mutex let
 * one flush serve several callers.
 */
#include "SaveCommit.h"

#include <algorithm>

#include "SaveCopy.h"
#include "SaveInPlace.h"

namespace tsm::save {

std::vector<Result<void>> Flushes::flush(FileSystem& fs, std::span<const FileSystem::Handle> files,
                                         std::span<const std::filesystem::path> folders,
                                         bool whole) {
    std::vector<Result<void>> out(files.size() + folders.size());
    // The whole flush goes through a file's handle, so folders alone are flushed singly, however
    // many.
    if (files.size() + folders.size() >= kFlushedTogetherFrom && !files.empty()) {
        if (auto device = fs.flushedTogether(files, folders);
            device && flushWhole(fs, *device, files.front())) {
            // Each file's own record of a failed write tells what a flush made with another's
            // handle may not.
            for (std::size_t i = 0; i < files.size(); ++i) out[i] = fs.checkWritten(files[i]);
            // The folders' results keep their default, success.
            return out;
        }
    }
    for (FileSystem::Handle f : files) fs.startWriting(f);
    for (std::size_t i = 0; i < files.size(); ++i)
        out[i] = whole ? fs.sync(files[i]) : fs.syncData(files[i]);
    for (std::size_t k = 0; k < folders.size(); ++k)
        out[files.size() + k] = fs.syncDirectory(folders[k]);
    return out;
}

bool Flushes::flushWhole(FileSystem& fs, std::uint64_t device, FileSystem::Handle file) {
    std::unique_lock lock(m_mutex);
    auto found = std::find_if(m_devices.begin(), m_devices.end(),
                              [device](const Device& d) { return d.device == device; });
    // A deque's elements stay put when another thread appends a device while this one has
    // unlocked.
    Device& d = found != m_devices.end() ? *found : m_devices.emplace_back(Device{device});
    // A flush under way may have missed this caller's writes, so only the next counts: with begun
    // 3 and ended 2, needed is 4.
    const std::uint64_t needed = d.begun + 1;
    while (d.ended < needed) {
        if (d.flushing) {
            m_ended.wait(lock);
            continue;
        }
        d.flushing = true;
        const std::uint64_t mine = ++d.begun;
        lock.unlock();
        const bool flushed = fs.syncFileSystem(file).ok();
        lock.lock();
        d.flushing = false;
        d.ended = mine;
        if (!flushed) d.failed = mine;
        m_ended.notify_all();
    }
    // A flush that failed since says nothing of which files: each is flushed on its own.
    return d.failed < needed;
}

Error changedByAnother(const std::filesystem::path& file, std::string_view did) {
    Error e = systemError(ESTALE, file);
    e.description = file.string() + ": another program " + std::string(did) +
                    " the file while it was being saved; it was left as that program made it";
    return e;
}

CommitOutcome commitSaves(FileSystem& fs, std::vector<Commit>& group, Flushes& flushes) {
    CommitOutcome out;
    // Sized first, since failures are stored by index in the group.
    out.failed.resize(group.size());
    std::vector<std::size_t> inPlace, copies;
    for (std::size_t i = 0; i < group.size(); ++i) (group[i].copy ? copies : inPlace).push_back(i);
    if (!inPlace.empty()) changeInPlace(fs, group, inPlace, flushes, out);
    if (!copies.empty()) replaceWithCopies(fs, group, copies, flushes, out);
    return out;
}

}  // namespace tsm::save
