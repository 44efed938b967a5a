#pragma once
// A save through a copy: a new file beside the file, holding the new head and the file's bytes
// from its audio on, which takes the file's place once it is whole on the disk.
//
// The copy is made without a name where the file system allows that (O_TMPFILE: a killed process
// leaves nothing), else created exclusively under "F.temp", or "F.XXXXXXXX.temp", or for a name
// too long for either ".tunesmith-XXXXXXXX.temp": never through a leftover file or a link planted
// under such a name. It is locked while it exists, so that no look at the folder takes it for a
// leftover, and carries the file's owner and permission bits.
//
// Taking the file's place: the copies of a group are flushed together; each then exchanges names
// with its file in one atomic step (renameat2 RENAME_EXCHANGE), and what was swapped out must be
// the file held open and locked: when another program renamed a file over the name meanwhile,
// the names are exchanged back and the save fails; when the file was moved or deleted meanwhile,
// there is nothing to exchange with and the save fails too, so that no renamed file reappears
// under its old name. The old file, now under the copy's name, is removed, and the folders are
// flushed together; a folder that cannot be flushed leaves the file saved, with a warning. Where
// the file system cannot exchange names, the file's name is checked to lead to the file held open
// just before a plain rename over it.

#include <span>

#include "SaveCommit.h"

namespace tsm::save {

// The copy of the open file `source` (as `info` gives it) for `target`: `head`, `padding` zero
// bytes, then the file's bytes from `audioStart` to its end.
Result<Copy> writeCopy(FileSystem& fs, const std::filesystem::path& target,
                       FileSystem::Handle source, const FileInfo& info, ByteView head,
                       std::uint64_t padding, std::uint64_t audioStart);

// Finishes the copy: its end as planned, the owner and permission bits of `like`.
Result<void> finishCopy(FileSystem& fs, Copy& copy, const CopyEnd& end, const FileInfo& like);

// Removes a copy that will not be used.
void dropCopy(FileSystem& fs, Copy& copy);

// Puts the copies of the saves `which` of the group in their files' places; what became of each
// goes into `out`.
void replaceWithCopies(FileSystem& fs, std::vector<Commit>& group,
                       std::span<const std::size_t> which, Flushes& flushes, CommitOutcome& out);

}  // namespace tsm::save
