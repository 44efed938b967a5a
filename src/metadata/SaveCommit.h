#pragma once
// Carrying out the plans of saves (SavePlan.h), many files at once: a save on its own is a group
// of one, a batch's group holds up to a few hundred. Changes in place are journalled, checked and
// written (SaveInPlace.h); copies take their files' places (SaveCopy.h). Flushes of the group are
// made together. Touches nothing but the file system and the saves given, so that a group may be
// committed on a thread of its own.
//
// Every file of a group is open for writing and locked (FileSystem::tryLock) by the save, and the
// lock goes when the group is done with it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "SavePlan.h"
#include "base/FileSystem.h"
#include "base/Result.h"

namespace tsm::save {

// A copy of a file being saved, written beside it: unnamed until it takes the file's place, or
// under the name it was created with.
struct Copy {
    ScopedFile handle;  // locked, so that no look at the folder takes it for a leftover
    std::filesystem::path folder;
    std::optional<std::filesystem::path> name;
};

struct Commit {
    std::filesystem::path file;    // as the save named it
    std::filesystem::path target;  // the file itself, every link resolved
    ScopedFile handle;             // the file, open for writing and locked
    FileInfo info;                 // the file as it was read for the plan
    InPlaceChange change;          // without a copy: the change in place
    std::optional<Copy> copy;      // a rewrite: the finished copy
};

// What became of each save of a group, and what to tell the user, in order: a failure (its
// error marked as reported, its message among the messages), or a warning for a save that
// happened (a folder that could not be flushed after it).
struct CommitOutcome {
    std::vector<std::optional<Error>> failed;  // by the group's order
    std::vector<Error> messages;
};

// Flushes of many files and folders at once: where the file system flushes them all with one
// flush of itself (FileSystem::flushedTogether), that one, else each on its own after the writing
// of all has been started. Flushes of one file system asked for by several threads at once are
// made one at a time, for all that asked while the one before was under way. A flush of the whole
// file system that fails says nothing of which file: each is then flushed on its own.
class Flushes {
public:
    // What became of each file's data, then of each folder's entries, in their order. `whole`:
    // the files' owners and modes too, not only their bytes and sizes.
    std::vector<Result<void>> flush(FileSystem& fs, std::span<const FileSystem::Handle> files,
                                    std::span<const std::filesystem::path> folders,
                                    bool whole = false);

private:
    // Whether a flush of the file system that began after this call succeeded.
    bool flushWhole(FileSystem& fs, std::uint64_t device, FileSystem::Handle file);

    struct Device {
        std::uint64_t device = 0;
        std::uint64_t begun = 0, ended = 0, failed = 0;  // flushes, numbered from 1
        bool flushing = false;
    };
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::deque<Device> m_devices;
};

// From this many files and folders on, a flush of the whole file system stands for theirs.
constexpr std::size_t kFlushedTogetherFrom = 8;

CommitOutcome commitSaves(FileSystem& fs, std::vector<Commit>& group, Flushes& flushes);

// The failure of a save whose file another program `did` ("changed", ...) while it was saved.
Error changedByAnother(const std::filesystem::path& file, std::string_view did);

}  // namespace tsm::save
