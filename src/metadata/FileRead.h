#pragma once
// What one read of a file's tags found, as a value: the file's identity and change stamp, the
// bytes before its audio, its parsed ID3v2 tag, where its audio begins, and its last 128 bytes.
// The reads of the tag classes, the MPEG header search and the saves all take their bytes from
// such a value, and a save is planned from one (SavePlan.h).
//
// Where the audio begins. A tag's area ends where its header says (a footer and further tags that
// follow it at once counted in). Inside the area, after the last frame that walks cleanly, the
// rest is padding when it is all zero bytes; when it is not, the audio begins at the first MPEG
// frame header there (a tag whose size covers audio frames; never in an ID3v1 record at the end),
// and without one the rest is the tag's own (damaged frames). After the area, zero bytes are old
// padding when an MPEG frame header or an ID3v1 record follows them. A tag that claims more than
// the file holds has its audio at the first frame header after its last clean frame, or none that a
// save may keep.
//
// Memory is bounded by what lies before the audio that is not zero bytes: zero padding is scanned,
// never held. Every byte before the audio that is not zero lies in one of the held parts.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Id3v2Format.h"
#include "TagValues.h"
#include "base/Bytes.h"
#include "base/FileSystem.h"
#include "base/Result.h"

namespace tsm {

struct FileRead {
    // Bytes of the file as read, from `offset` on.
    struct Part {
        std::uint64_t offset = 0;
        SharedBytes bytes;
    };

    FileInfo file;         // as it was when read
    bool settled = false;  // settled(file) when it was read (FileSystem.h)
    // The first part begins at offset 0 and holds at least the first read of the file; the others
    // (a footer, tags in a row, damaged bytes in the padding) lie after it, in order.
    std::vector<Part> parts;
    std::optional<id3v2::Header> header;  // when the file begins with "ID3"
    std::optional<id3v2::Tag> tag;        // parsed, for a header with a size
    std::optional<TagValues> values;      // what the tag says
    // Where the tag's area ends, its footer and the tags after it counted in; may lie past the end
    // of the file. 0 without a header.
    std::uint64_t tagEnd = 0;
    // Where the audio begins; nullopt for a tag that claims more than the file holds without any
    // audio found after its frames.
    std::optional<std::uint64_t> audioStart;
    // The file's last 128 bytes; empty for a shorter file.
    Bytes last;
    // Records that a tagger appended one after another before the last (up to seven, after the
    // audio's start), in the file's order; they go with it when the record is removed.
    Bytes earlierRecords;

    // The file's bytes [offset, offset + size) when one part holds all of them; else empty.
    ByteView heldBytes(std::uint64_t offset, std::size_t size) const;
    // The file's bytes [offset, offset + size) within [0, audioStart), from the parts and the zero
    // bytes between them.
    Bytes bytesBeforeAudio(std::uint64_t offset, std::size_t size) const;
    // Where the last held byte before the audio ends: past it, up to the audio, all is zero.
    std::uint64_t heldEnd() const;
};

constexpr std::size_t kId3v1RecordSize = 128;

// Whether the file has an ID3v1 record: its last 128 bytes begin with "TAG" and lie wholly after
// the start of its audio (a tag that claims more than the file holds hides no record).
bool hasRecord(const FileRead& read);

// Reads the tags of an open regular file, as `info` gives it now. Any read error fails it.
Result<FileRead> readFileTags(FileSystem& fs, FileSystem::Handle file, const FileInfo& info);

// Whether a read may stand for the file as `now` gives it: the same file, of the same size, with
// the same change stamp, and settled when read, so that its stamp tells of every change since.
bool readStandsFor(const FileRead& read, const FileInfo& now);

}  // namespace tsm
