#pragma once
// The journal of a save that changes a file in place. Before the first byte of the file changes,
// the old bytes of every region about to change (and the new ones) are written to a journal file
// beside it, ".tunesmith-journal-XXXXXXXX" in the same folder, and flushed with the folder. The
// file is then changed and flushed, and the journal removed. A journal that is still there was
// left by a save that did not finish: recoverFolder puts such a file back as it was before that
// save.
//
// Journal file: "TSMJRNL1", then little-endian fields: u32 name length and the file's name in the
// folder; u64 device, inode, size before, size after; u32 region count; for each region u64
// offset, u64 length of the old bytes, u64 length of the new bytes, the old bytes, the new bytes;
// last, u64 FNV-1a hash of everything before it. A journal that does not read whole was cut short
// while it was written, before the file was touched.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Bytes.h"
#include "FileSystem.h"
#include "Result.h"

namespace tsm::journal {

inline constexpr std::string_view kPrefix = ".tunesmith-journal-";

struct Region {
    std::uint64_t offset = 0;
    Bytes before;  // the file's bytes there; shorter than `after` where the region runs past its end
    Bytes after;
};

struct Entry {
    std::string fileName;
    std::uint64_t device = 0, inode = 0;
    std::uint64_t sizeBefore = 0, sizeAfter = 0;
    std::vector<Region> regions;
};

Bytes render(const Entry& entry);
std::optional<Entry> parse(ByteView bytes);

// Writes the journal into the folder under a fresh name and flushes it and the folder.
Result<std::filesystem::path> write(FileSystem& fs, const std::filesystem::path& folder,
                                    const Entry& entry);

// Puts the regions' old bytes back into the file, open for writing, cuts it to its old size and
// flushes it.
Result<void> rollBack(FileSystem& fs, FileSystem::Handle file, const Entry& entry);

struct Recovery {
    // Files put back as they were before a save that did not finish.
    std::vector<std::filesystem::path> restored;
    // Files with a journal that changed since it was written (another program wrote to them, or
    // put another file in their place): left as they are.
    std::vector<std::filesystem::path> changed;
    bool empty() const { return restored.empty() && changed.empty(); }
};

// Looks for journals in the folder and settles each: a file found half changed is put back, a
// file found wholly old or wholly new stays as it is, a file that changed since is left alone;
// then the journal is removed. A journal that cannot be settled now (the file cannot be opened
// for writing) stays for the next time.
Recovery recoverFolder(const std::filesystem::path& folder);

// The message that tells the user about a recovery, in Russian and in English.
std::string recoveryText(const Recovery& recovery, bool russian);

}  // namespace tsm::journal
