#pragma once
// The freedesktop trash in the user's home ("$XDG_DATA_HOME/Trash", by default
// "~/.local/share/Trash"), written by its rules: the item's name claimed in "info" by an
// exclusively created "NAME.trashinfo" that records the original path (percent-encoded bytes, so
// a name that is not UTF-8 keeps its bytes) and the deletion time, then the item renamed into
// "files". A rename never copies: an item on another file system than the trash gives EXDEV and
// stays where it is.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace tsm::platform {

// The data folder of the freedesktop rules: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share; from the process's environment.
std::filesystem::path userDataFolder();

// The Path value of a .trashinfo file: every byte outside the unreserved characters and "/"
// percent-encoded.
std::string trashInfoPath(std::string_view absolutePath);

// Moves `item` (a file, a folder with what it holds, a link itself) into the trash below
// `dataFolder`, making the trash's folders (mode 0700) when they are missing. Gives the path the
// item now has in the trash. A name taken in the trash is followed by ".2", ".3"...
Result<std::filesystem::path> moveToHomeTrash(const std::filesystem::path& item,
                                              const std::filesystem::path& dataFolder);

}  // namespace tsm::platform
