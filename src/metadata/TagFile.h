#pragma once
// State that every object of clsID3v1 and clsID3v2 shares, one per process: the current tag
// file, which setting FileName on either class replaces and which the saves act on.

#include <filesystem>

namespace tsm {

const std::filesystem::path& currentTagFile();
void setCurrentTagFile(const std::filesystem::path& path);

}  // namespace tsm
