#pragma once
// The plan of a save, made from a read of the file (FileRead.h) and the new tags alone: pure
// functions, which touch no file.
//
// planHead decides what the file begins with. The new ID3v2 header and frames fill the room
// before the audio (the old tag, its padding and the zero bytes after it) when they fit in it: the
// header's size then takes the whole room, and the rest of it becomes zero bytes, in place where
// the save may change the file itself, else in a copy. A new tag that does not fit gets
// id3v2::paddingFor its frames, in a copy. A copy goes on with the file's bytes from its audio on.
// Zero bytes are never held: the copy writes them as such.
//
// planSave adds the ID3v1 record: written over the old one (the marker "TAG" kept), appended, or
// removed by cutting the file 128 bytes shorter (and shorter by the records appended one after
// another before it). In place it gives the regions to write, each with the bytes the file holds
// there as read, which the change checks the file still holds and keeps in its journal (regions
// that change nothing are left out, and each is cut to the bytes that differ); for a rewrite,
// what the copy ends with.

#include <cerrno>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "FileRead.h"
#include "SaveJournal.h"
#include "base/Bytes.h"
#include "base/Result.h"

namespace tsm::save {

struct HeadPlan {
    bool inPlace = false;
    // The new header and frames (nothing without a tag): in place the rest of the room becomes
    // zero bytes; a rewrite follows them with `padding` zero bytes.
    Bytes head;
    std::uint64_t padding = 0;
    // Where the audio begins in the file: the end of the room in place; for a rewrite, where the
    // copy goes on with the file's bytes.
    std::uint64_t audioStart = 0;
};

// Error codes of planHead, besides a description: a tag whose audio cannot be found, and a new tag
// of 2^28 bytes or more, which no header can give the size of.
constexpr int kDamagedTag = EBADMSG;
constexpr int kTagTooLarge = EFBIG;

// `tag`: the new tag, ten bytes left for its header and then its frames (clsID3v2 renders it so,
// so that the head is made in the same memory); nullopt saves without an ID3v2 tag. A header of
// size 0 counts as audio when a new tag is written, so that only removing the tag removes that
// header too.
Result<HeadPlan> planHead(const FileRead& read, std::optional<Bytes> tag, bool mayChangeInPlace);

struct InPlaceChange {
    std::vector<journal::Region> regions;  // in the order of their offsets
    std::uint64_t sizeBefore = 0, sizeAfter = 0;
};

struct CopyEnd {
    std::uint64_t copySize = 0;  // the copy as stage 1 wrote it: the head and the file's audio on
    // The record written at `recordAt` (over the old one's last 125 bytes, or appended), or the
    // copy cut to `cutTo`; neither when nothing changes at the end.
    std::optional<std::uint64_t> recordAt;
    Bytes record;
    std::optional<std::uint64_t> cutTo;
};

using SavePlan = std::variant<InPlaceChange, CopyEnd>;

// `record`: the new ID3v1 record (clsID3v1::render, with the old record when the file has one);
// nullopt removes the record.
SavePlan planSave(const FileRead& read, HeadPlan head, const std::optional<Bytes>& record);

}  // namespace tsm::save
