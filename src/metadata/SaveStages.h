#pragma once
// The two-stage save as the tag classes make it (docs/save-design.md tells the whole design).
// Stage 1 (clsID3v2::Save or SaveWithoutTag) opens the current tag file for writing, takes its
// lock, reads it (or takes the read that still stands for it), plans the new head and, when the
// new head does not fit in the room of the old one, writes the copy: the new head, then the file's
// audio. Stage 2 (clsID3v1::Save or SaveWithoutTag) plans the whole save with the new ID3v1 record
// and commits it: the file changed in place under a journal, or the copy put in its place. At
// every moment the old file or the new one is whole, and a save that fails leaves the file as it
// was and nothing beside it, and says why.
//
// A file that the user may not write is refused with the message that the file may be in use; a
// file owned by another user is saved only by root, through a copy given back to its owner. A
// file reached through a symbolic link is saved at its target, which stays a link.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "FileRead.h"
#include "base/Bytes.h"
#include "base/Result.h"

namespace tsm::save {

class Committer;

// The new ID3v2 tag for the file as read: ten bytes left for its header, then its frames; nullopt
// saves without an ID3v2 tag.
using RenderTag = std::function<std::optional<Bytes>(const FileRead&)>;
// Stage 1. Failures are shown (access denied with the message that the file may be in use,
// anything else with its description) and come back marked as reported.
Result<void> beginSave(const RenderTag& render);

// The new ID3v1 record for the file as read; nullopt removes the record.
using RenderRecord = std::function<std::optional<Bytes>(const FileRead&)>;
// Stage 2. Without stage 1 of the current tag file the file is left as it is; the failure is
// shown unless stage 1's failure already was.
Result<void> finishSave(const RenderRecord& render);

// While one is open, stage 2 hands the saves to it instead of committing each at once: they are
// committed in groups, a journal for each folder's changes in place, the flushes of a group made
// together (SaveBatch.h). A held save reports success; a failure when it is committed is shown on
// the batch's own thread and comes back from takeFailures(). Until it is committed a held save has
// not happened yet, and a file whose save is held is committed before it is read or saved again.
// A batch opened while another is open adds nothing to it.
class Batch {
public:
    struct Failure {
        std::filesystem::path file;  // as the save named it
        Error error;                 // already shown
    };

    Batch();
    // Commits what is held.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Commits the saves held so far.
    void finish();
    // The held saves that failed when they were committed, since the last call.
    std::vector<Failure> takeFailures();

private:
    std::unique_ptr<Committer> m_committer;  // none for a batch opened inside another
};

}  // namespace tsm::save
