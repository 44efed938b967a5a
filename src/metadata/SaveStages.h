#pragma once
// The file side of the two-stage save. Stage 1 (clsID3v2) writes a complete copy of the current
// tag file beside it: a new head (the ID3v2 tag, or nothing) followed by the file's audio. Stage 2
// (clsID3v1) finishes that copy's last 128 bytes, flushes it to the disk and renames it over the
// file in one atomic step, so that at every moment the old file or the new one is whole.
//
// When the new head takes exactly the room of the old one (the new tag padded to fill it), no
// copy is made: stage 1 only plans, and stage 2 changes the head and the last 128 bytes in the
// file itself, with the old bytes kept in a journal beside it (SaveJournal.h) until the change is
// flushed. A failure on the way puts the old bytes back at once; a killed process leaves the
// journal, and the next look at the folder puts them back. The result is byte for byte the file
// the copy would have given. A file that cannot be opened for writing is saved through a copy.
//
// The copy is created exclusively (a leftover "F.temp", or a link planted under that name, is
// never written through: another unique name in the same folder serves), carries the file's owner
// and permission bits, and is saved at the target of a symbolic link, which stays a link. On any
// failure the file is untouched, the copy is deleted, and the user is told why.

#include <cstdint>
#include <functional>

#include "Bytes.h"
#include "FileSystem.h"
#include "Result.h"

namespace tsm::save {

struct Stage1Plan {
    Bytes head;                   // what the copy begins with
    std::uint64_t audioStart = 0;  // the copy goes on with the file's bytes from here to its end
    // The head is exactly audioStart bytes long and may take that room in the file itself.
    bool inPlace = false;
};

// Decides the copy from the open file. A refusal that it shows the user itself comes back with
// Error::reported set.
using PlanFunction =
    std::function<Result<Stage1Plan>(FileSystem&, FileSystem::Handle, const FileInfo&)>;

// Writes the copy of the current tag file. Failures are shown: access denied with the message
// that the file may be open in another program, anything else with its description.
Result<void> writeCopy(const PlanFunction& plan);

// Changes the finished copy, open for writing, before it takes the file's place. The copy has
// `size` bytes, of which the first `headSize` are the head that stage 1 wrote; what follows is
// the file's audio (with the old ID3v1 record, when it had one). For a save in place the file
// system and handle given show the file as the copy would be, and its writes are collected.
using FinishFunction = std::function<Result<void>(FileSystem&, FileSystem::Handle,
                                                  std::uint64_t size, std::uint64_t headSize)>;

// Finishes the copy that writeCopy made for the current tag file and puts it in the file's place.
// Without such a copy the file is left as it is; the failure is shown unless stage 1's failure
// already was.
Result<void> replaceWithCopy(const FinishFunction& finish);

}  // namespace tsm::save
