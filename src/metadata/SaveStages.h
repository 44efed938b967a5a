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
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/Bytes.h"
#include "base/FileSystem.h"
#include "base/Result.h"

namespace tsm::save {

// Bytes of a file as read, from `offset` on.
struct KnownBytes {
    std::uint64_t offset = 0;
    std::shared_ptr<const ReadBuffer> bytes;
};

// The bytes [offset, offset + size) where one of the known bytes holds all of them; else none.
ByteView knownBytes(std::span<const KnownBytes> known, std::uint64_t offset, std::size_t size);

struct Stage1Plan {
    Bytes head;                   // what the copy begins with
    std::uint64_t audioStart = 0;  // the copy goes on with the file's bytes from here to its end
    // The head is exactly audioStart bytes long and may take that room in the file itself.
    bool inPlace = false;
    // Bytes of the file as the plan read them (its first ones, its last ones), where it kept
    // them: a change in place takes them as the file's bytes there (its old bytes for the
    // journal, what stage 2 reads) instead of reading them again.
    std::vector<KnownBytes> known;
};

// Decides the copy from the open file. A refusal that it shows the user itself comes back with
// Error::reported set.
using PlanFunction =
    std::function<Result<Stage1Plan>(FileSystem&, FileSystem::Handle, const FileInfo&)>;

// An open file and what it is.
struct OpenedFile {
    ScopedFile file;
    FileInfo info;
};

// Writes the copy of the current tag file. Failures are shown: access denied with the message
// that the file may be open in another program, anything else with its description. `given`:
// the current tag file itself (not a link to it), already open for writing, and what it is.
Result<void> writeCopy(const PlanFunction& plan, std::optional<OpenedFile> given = {});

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

// Saves in place made while a Batch is open are held, and finished together: a journal for each
// folder's files, all flushed at once, the changes, the flushes of all the files at once, the
// journals removed. A held save is finished before its file is read or saved again, when enough
// are held, and when the batch closes; at that point each file is checked once more to hold
// what the save read, and a file another program changed meanwhile is left alone. Saves through
// a copy happen at once as ever. Until it is finished a held save has not happened yet: the file
// still reads as before.
//
// When enough are held, the group finishes on the batch's threads (where the file system allows
// threads) while the batch goes on gathering the next; up to two groups finish at once, so that
// the flushes of one overlap the work of the other, and a file of a finishing group is waited
// for before it is read or saved again. A group holds fewer files where the process may open
// few.
//
// A held save reports success; a failure when it is finished is shown (on the batch's own thread,
// once its group has finished) and comes back from takeFailures().
class Batch {
public:
    struct Failure {
        std::filesystem::path file;  // as the save named it
        Error error;                 // already shown
    };

    Batch();
    // Finishes what is held.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Finishes the saves held so far.
    void finish();
    // The held saves that failed when they were finished, since the last call.
    std::vector<Failure> takeFailures();

private:
    bool m_owner = false;  // a batch opened inside another adds nothing to it
};

// Opens the file for reading, once a held save of it (below), if any, has finished: the file and
// what it is now.
Result<OpenedFile> openToRead(const std::filesystem::path& path);

// When the open batch holds a save of this file (device and inode as `info` gives them), finishes
// it now, so that what is read of the file next is the saved file. True when it did; the file's
// size may have changed then.
bool finishHeldSaveOf(const FileInfo& info);

// Between the stages of a save in place of the file of this name: the file as stage 1 holds it
// open, its size and what stage 1 read of it there. A read of the file (stage 2's own values,
// mostly) may take those bytes.
struct PlannedFileBytes {
    std::uint64_t size = 0;
    std::vector<KnownBytes> known;
};
std::optional<PlannedFileBytes> plannedInPlace(const std::filesystem::path& file);

// How many times a save of this process began or changed files, on any thread: what was seen of
// a file before the count moved may be out of date.
std::uint64_t saveSteps();

}  // namespace tsm::save
