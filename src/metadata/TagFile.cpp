#include "TagFile.h"

namespace tsm {

namespace {

std::filesystem::path g_currentFile;

}  // namespace

const std::filesystem::path& currentTagFile() { return g_currentFile; }
void setCurrentTagFile(const std::filesystem::path& path) {
    // Mostly the same name again (the ID3v1 read after the ID3v2 one): no copy then.
    if (g_currentFile.native() != path.native()) g_currentFile = path;
}

}  // namespace tsm
