#pragma once
// The program's private temporary folder, one per process, and the files written there (the tag
// editor's picture files, the banners' pages).

#include <filesystem>
#include <optional>
#include <string_view>

#include "Bytes.h"
#include "Result.h"

namespace tsm {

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
