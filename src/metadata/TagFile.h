#pragma once
// State that every object of clsID3v1 and clsID3v2 shares, one per process: the current tag
// file, which setting FileName on either class replaces and which the saves act on, with its last
// read; and the program's private temporary folder, where picture files are written.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "Bytes.h"
#include "FileRead.h"
#include "Result.h"

namespace tsm {

const std::filesystem::path& currentTagFile();
// Another file (not the same name again) abandons a save of the current one between its stages.
void setCurrentTagFile(const std::filesystem::path& path);

// The read of the file of this name (FileRead.h) for the reads of the tag classes: the one that
// stage 1 of a save of it made, while the save goes on; the last read, while it stands for the
// file as it is now; else the file read now, once a held save of it has been committed. It
// becomes the last read.
Result<std::shared_ptr<const FileRead>> readTagFile(const std::filesystem::path& path);
// The same read when one is known and stands for the file now; null otherwise. Reads nothing but
// the file's identity and stamp.
std::shared_ptr<const FileRead> knownTagFileRead(const std::filesystem::path& path);

// The folder is used as given; the start-up code and tests set it. Unset, the first use makes
// "$XDG_RUNTIME_DIR/tunesmith", or "tunesmith-<uid>" in the system's temporary folder, mode 0700.
void setTemporaryFolder(const std::filesystem::path& folder);
Result<std::filesystem::path> temporaryFolder();

// Writes the bytes as the file `name` of the temporary folder, replacing a file of that name:
// written under a fresh name and renamed into place, so never through a symbolic link. A file
// of that name that holds these bytes already is left as it is.
Result<std::filesystem::path> writeTemporaryFile(std::string_view name, ByteView bytes);
// The same; a file found holding the bytes is remembered on this thread, with them, for
// takeKnownTemporaryFile.
Result<std::filesystem::path> writeTemporaryFile(std::string_view name, const SharedBytes& bytes);
// The bytes of the file at `path`, when it is the one last found holding them on this thread and
// is unchanged since (it had settled then): a picture handed back from its picture file. Taken
// once, so that the bytes are kept no longer than they are needed.
std::optional<SharedBytes> takeKnownTemporaryFile(const std::filesystem::path& path);

}  // namespace tsm
