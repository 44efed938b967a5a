#pragma once
// The journal of saves that change files in place. Before the first byte of a file changes, the
// old bytes of every region about to change (and checksums of the new ones) are written to a
// journal file beside it, ".tunesmith-journal-XXXXXXXX" in the same folder, and flushed with the
// folder. The file is then changed and flushed, and the journal removed. One journal may hold the
// changes of several files of its folder, changed and flushed together. A journal that is still
// there was left by saves that did not finish: recoverFolder puts each file found half changed
// back as it was before its save.
//
// The new bytes are known by a checksum of each sector they fall in: the region cut where the
// file's offsets are multiples of kSector. A change interrupted by a killed process, a failed
// write, a full disk or a power cut leaves each sector wholly old or wholly new: the kernel
// copies a write into the file a page at a time, and disks write whole sectors. A sector that is
// neither was written by another program.
//
// Journal file: "TSMJRNL3", u32 entry count, then for each entry little-endian fields: u32 name
// length and the file's name in the folder; u64 device, inode, size before, size after; u32
// region count; for each region u64 offset, u64 length of the old bytes, u64 length of the new
// bytes, the old bytes, then a u64 checksum for each sector of the new bytes. Last, u64 checksum
// of everything before it. A journal that does not read whole was cut short while it was written,
// before any file was touched.
//
// A journal is trusted only when it is ours: a plain file (never a link) of the user running the
// recovery, mode 0600, whose files are plain files of that user in the same folder. Any other is
// left alone and named, so that no user can make another's recovery write into their files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/FileSystem.h"
#include "base/Result.h"

namespace tsm::journal {

inline constexpr std::string_view kPrefix = ".tunesmith-journal-";

inline constexpr std::uint64_t kSector = 512;

struct Region {
    std::uint64_t offset = 0;
    SharedBytes before;  // the file's bytes there; shorter than the new ones where the region runs
                         // past the file's end
    SharedBytes after;   // the new bytes; read from a journal, only their sectors' checksums are
                         // known:
    std::vector<std::uint64_t> afterSums;  // then these,
    std::uint64_t afterSize = 0;           // and the number of new bytes
};

struct Entry {
    std::string fileName;
    std::uint64_t device = 0, inode = 0;
    std::uint64_t sizeBefore = 0, sizeAfter = 0;
    std::vector<Region> regions;
};

Bytes render(std::span<const Entry> entries);
std::optional<std::vector<Entry>> parse(ByteView bytes);

// Writes the journal into the folder under a fresh name, not yet flushed, and leaves it open and
// locked (FileSystem::tryLock): the caller flushes it (with others) and the folder, and closes it
// once it is removed, or once it is to stay for the next look at the folder. While it is locked,
// recoverFolder leaves it alone: its saves are still going on. On failure nothing is left behind.
struct Written {
    std::filesystem::path path;
    ScopedFile file;
};
Result<Written> create(FileSystem& fs, const std::filesystem::path& folder,
                       std::span<const Entry> entries);

// Puts the regions' old bytes back into the file, open for writing, cuts it to its old size and
// flushes it.
Result<void> rollBack(FileSystem& fs, FileSystem::Handle file, const Entry& entry);

// What a look at a folder did; the interfaces word it for the user.
struct Recovery {
    // Files put back as they were before a save that did not finish.
    std::vector<std::filesystem::path> restored;
    // Files with a journal that changed since it was written (another program wrote to them, or
    // put another file in their place): left as they are.
    std::vector<std::filesystem::path> changed;
    // Journals that are not ours to trust: left as they are.
    std::vector<std::filesystem::path> untrusted;
    bool empty() const { return restored.empty() && changed.empty() && untrusted.empty(); }
};

// Looks for journals in the folder and settles each of their files: a file found half changed is
// put back, a file found wholly old or wholly new stays as it is, a file that changed since is
// left alone; then the journal is removed. A journal with a file that cannot be settled now (it
// cannot be opened for writing) stays for the next time, and so does a journal that is locked:
// the saves of another program (or of this one) that are going on now. Copies left by a save that
// was killed ("F.temp", "F.XXXXXXXX.temp", ".tunesmith-XXXXXXXX.temp") are removed when they are
// plain files of this user, no save holds them (they are not locked), and the file they were made
// for stands beside them.
Recovery recoverFolder(const std::filesystem::path& folder);

}  // namespace tsm::journal
