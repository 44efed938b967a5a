/*
 * Looks for a frame header behind the ID3v2 tag already read and words a refusal when there is
 * none. A read error, an unknown size or a start beyond the end gives nullopt, so nullopt does not
 * prove that audio was found.
 */
#include "MpegAudio.h"

#include "base/FileSystem.h"
#include "metadata/MPEGHeader.h"

namespace tsm::editor {

std::optional<Message> notMpegAudio(const std::filesystem::path& file, const clsID3v2& tag) {
    MPEGHeader header;
    const std::int64_t start = tag.streamSearchStart();
    auto found = header.LoadHeader(file, start);
    if (!found.ok() || *found) return std::nullopt;
    auto info = fileSystem().infoAt(file);
    if (!info.ok()) return std::nullopt;
    // A search that begins past the end: the tag claims more than the file holds.
    if (static_cast<std::uint64_t>(start - 1) > info->size) return std::nullopt;
    const std::string name = file.string();
    return Message{"В файле " + name +
                       " нет звука MPEG: это не MP3-файл. Тег в него не записан, файл не изменён.",
                   "No MPEG audio was found in " + name +
                       ": it is not an MP3 file. No tag was written into it; the file was not "
                       "changed.",
                   kProgramTitle, MessageIcon::Critical};
}

}  // namespace tsm::editor
