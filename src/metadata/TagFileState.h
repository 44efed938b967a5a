#pragma once
// The state that the tag classes share between their calls, one per process (TagFile.h): the
// current tag file, its last read, and the save going on between its two stages. The only state
// of the tag code that outlives a call, besides the open save::Batch that it names. Used on one
// thread at a time (the window's, the batch's).

#include <filesystem>
#include <memory>
#include <optional>

#include "FileRead.h"
#include "base/Result.h"

namespace tsm {

namespace save {
struct PendingSave;
class Committer;
}  // namespace save

struct TagFileState {
    std::filesystem::path path;  // the current tag file
    // The last read of a file by the tag classes, of the file of that name as it was then.
    std::filesystem::path readPath;
    std::shared_ptr<const FileRead> read;
    // The last ID3v1 read of the current tag file failed: a record saved now would be made of
    // values never read.
    std::optional<Error> id3v1Error;
    // A save under way: in a batch, from the read of its file on; else from stage 1.
    std::shared_ptr<save::PendingSave> pending;
    bool stage1Reported = false;  // stage 1 of the current tag file failed and said so
    save::Committer* batch = nullptr;
};

TagFileState& tagFileState();

namespace save {
// The read that a save of the file of this name made, while the save goes on; else null.
std::shared_ptr<const FileRead> pendingRead(const std::filesystem::path& path);
// In a batch the read of a file is the first step of its save: the file is opened for writing
// and locked (waiting for another save of ours that holds it), then read, so that no other save
// of ours comes between the values read and the change. A file that may not be written is read
// as any other, and its save refused.
Result<std::shared_ptr<const FileRead>> readToSave(const std::filesystem::path& path);
// When the open batch holds a save of this file, or commits one: commits it and waits for it.
// True when it did.
bool settleHeldSave(const FileInfo& file);
}  // namespace save

}  // namespace tsm
