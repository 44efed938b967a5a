#pragma once
// State that every object of clsID3v1 and clsID3v2 shares, one per process: the current tag
// file, which setting FileName on either class replaces and which the saves act on, with its last
// read. The program's private temporary folder, where picture files are written, is
// base/TempFolder.h.

#include <filesystem>
#include <memory>

#include "FileRead.h"
#include "base/Result.h"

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

}  // namespace tsm
