#pragma once
// FolderEntry: one folder or file of a scanned folder, as the file list shows it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tsm::browser {

// The type name of every folder entry, in both interface languages; an item of the list with
// this type is a folder.
inline constexpr std::string_view kFolderTypeName = "Папка с файлами";

struct FolderEntry {
    std::string Name;            // the name as stored, shown: bytes that are not UTF-8 are U+FFFD
    std::uint64_t Size = 0;      // bytes; 0 for a folder
    std::string TypeName;        // kFolderTypeName, or the file's type from the MIME database
    std::string IconKey;         // "folder", an extension ("mp3"), a key of its own, or "" (none)
    std::string SmallIconKey;    // always equal to IconKey
    std::filesystem::path Path;  // the real path, with the name's own bytes: act on this
    std::string Key;             // the item's key: a folder key (FolderKeys), or a file's full path
    bool isFolder = false;       // an entry of SubFolders
    bool isFolderLink = false;   // an entry of Files that is a symbolic link to a folder

    // The spare entry of Files, and any entry not filled: skipped when the list is drawn.
    bool empty() const { return Name.empty(); }
};

}  // namespace tsm::browser
