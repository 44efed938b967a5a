#pragma once
// Whether a file holds MPEG audio, asked before anything writes a tag into it: the editor's
// Save, the batch tag write and tunesmith-cli tag. A FLAC, Ogg or WAV file, a picture or a text
// named "song.mp3" holds none, and a tag written at its start would spoil it for its own
// programs.
//
// The test is the stream page's search: a valid frame header (MPEGHeader::LoadHeader) in the
// 10,000 bytes from the end of the ID3v2 tag (clsID3v2::streamSearchStart). An empty file, a file
// that is only a tag, or only tags, holds no audio.

#include <filesystem>
#include <optional>

#include "base/Messages.h"
#include "metadata/clsID3v2.h"

namespace tsm::editor {

// The refusal of a save into `file`, whose ID3v2 tag `tag` has just read (set_FileName), when
// no frame header is found: the message in both languages, not yet shown. Nothing when a header
// is found, and nothing either when the search cannot tell: the file cannot be read (the save
// says why), or its tag claims more bytes than the file holds (the save looks for the audio after
// the tag's last readable frame itself, and refuses the file when there is none).
std::optional<Message> notMpegAudio(const std::filesystem::path& file, const clsID3v2& tag);

}  // namespace tsm::editor
