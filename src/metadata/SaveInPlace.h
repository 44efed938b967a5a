#pragma once
// Changes in place of a group of saves (SaveCommit.h), for each folder of the group:
//   1. a journal of the folder's changes (SaveJournal.h): all journals and their folders flushed
//      together, before any file changes;
//   2. for each file, immediately before it is written: its name still leads to the file held
//      open and locked, its size is the planned one, and every region holds on the disk the old
//      bytes the plan was made from; a file changed meanwhile is named as failed and not touched;
//   3. the regions written and the file cut where the plan shortens it, all files flushed
//      together; a failure puts the file's old bytes back at once (and when even that fails, the
//      journal stays for the next look at the folder);
//   4. the journals removed, then the files closed, which lets go of their locks.

#include <span>

#include "SaveCommit.h"

namespace tsm::save {

// Makes the changes of the saves `which` of the group; what became of each goes into `out`.
void changeInPlace(FileSystem& fs, std::vector<Commit>& group, std::span<const std::size_t> which,
                   Flushes& flushes, CommitOutcome& out);

}  // namespace tsm::save
