#pragma once
// Files that hold no MPEG audio, whatever their names say, for the tests of the saves that
// refuse them: the opening bytes of a FLAC, an Ogg Vorbis and a WAV file, a JPEG and a PNG
// picture and a text, each with some content after its headers, and files of tags alone (an
// empty file, an ID3v2 tag, the tag and an ID3v1 record, the tag and zero bytes after it).
//
// Their contents hold no four bytes that pass for a valid MPEG frame header, so that even a
// search that takes the first such header finds none; FLAC's frame sync (FF F8) and JPEG's
// markers (FF D8, FF E0, FF DB, ...) come close: each begins with the eleven bits of a frame
// sync, or nearly, with a reserved layer or version after them.

#include <string>
#include <vector>

#include "base/Bytes.h"

namespace tsm::test {

struct NamedBytes {
    std::string name;  // what the file is, for SCOPED_TRACE
    Bytes bytes;
};

std::vector<NamedBytes> filesWithoutMpegAudio();

}  // namespace tsm::test
