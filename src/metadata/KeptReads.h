#pragma once
// Reads of a file's tags kept for what follows them on the same thread. A batch reads each
// file's tags and saves them at once, and the editor saves the file it shows: the save, and the
// ID3v1 read after the ID3v2 one, take the bytes read before instead of reading the file again,
// when the file is unchanged since (its identity, size and change stamp as then).
//
// Only where the file system tells when files change, only of files settled when read (see
// settled() in FileSystem.h), and only tags of a modest size.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/Bytes.h"
#include "base/FileSystem.h"
#include "Id3v2Format.h"
#include "base/Result.h"
#include "SaveStages.h"
#include "TagValues.h"

namespace tsm {

// What a read of a file's tags found.
struct OldTag {
    std::optional<id3v2::Header> header;
    std::optional<id3v2::Tag> tag;
    // The file's first bytes as read: the header and as much of the tag as the file holds, and
    // a little of what follows it.
    std::shared_ptr<const ReadBuffer> bytes;
    // The file's last 128 bytes (where an ID3v1 record would be), when they were read: never
    // for a file shorter than that.
    std::shared_ptr<const ReadBuffer> last;
    // What the tag says, when it was asked for.
    std::optional<TagValues> values;
};

// Reads of tags larger than this are never kept: their bytes are let go of once read.
constexpr std::size_t kMaxKeptReadBytes = std::size_t{4} << 20;

// Reads the tags of the open file of `length` bytes; its last bytes too when `withLast`, and what
// the tag says when `withValues`.
Result<std::shared_ptr<const OldTag>> readOldTag(FileSystem& fs, FileSystem::Handle file,
                                                 std::uint64_t length, bool withLast,
                                                 bool withValues);

// Keeps the read of the file of this name, as `file` gives it, when it may be kept, with the file
// open for writing, when it is.
void keepRead(const std::filesystem::path& path, const FileInfo& file,
              std::shared_ptr<const OldTag> old, ScopedFile writable = {});
// The read kept on this thread of the file as `file` gives it now, if any.
std::shared_ptr<const OldTag> keptReadOf(const FileInfo& file);

struct KeptRead {
    FileInfo file;  // as it is now
    std::shared_ptr<const OldTag> old;
};
// The read of the file of this name kept on this thread, or read ahead for it (and then kept on
// this thread, with the reader's handle), when the file is unchanged since. Only for a name kept
// or read ahead is the file looked at (its identity and stamp, by name), and not again by the
// reads that follow at once, before any step of a save (the ID3v1 record and the stream's first
// frame after the ID3v2 tag): they see the file as that look did. A held save of it is finished
// first.
std::optional<KeptRead> keptReadAt(FileSystem& fs, const std::filesystem::path& path);

// The file of this name open for writing, kept with the read of it when the reading ahead opened
// it so, and what it is now: taken for a save, while it is unchanged since the read.
std::optional<save::OpenedFile> takeKeptWritable(const std::filesystem::path& path);

// Memory for the new tag of the save that mostly follows a read ahead: empty, with room for a new
// tag in the old one's place, which the reader's thread reserved and wrote once, so that the
// save's own thread finds it ready. Without room when there is none for this name.
Bytes takeKeptHeadRoom(const std::filesystem::path& path);

}  // namespace tsm
