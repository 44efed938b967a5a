#include "SavePlan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tsm::save {

namespace {

// How many bytes two buffers begin with alike.
std::size_t commonPrefix(ByteView a, ByteView b) {
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t kStep = 256;
    std::size_t i = 0;
    while (i + kStep <= n && std::memcmp(a.data() + i, b.data() + i, kStep) == 0) i += kStep;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// How many bytes two buffers of one size end with alike.
std::size_t commonSuffix(ByteView a, ByteView b) {
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t kStep = 256;
    std::size_t i = 0;
    while (i + kStep <= n && std::memcmp(a.data() + a.size() - i - kStep,
                                         b.data() + b.size() - i - kStep, kStep) == 0)
        i += kStep;
    while (i < n && a[a.size() - i - 1] == b[b.size() - i - 1]) ++i;
    return i;
}

// A part of the bytes for a region: sharing their buffer, unless it is a small part of a large
// one, which is copied instead of keeping all of it alive while the save is held.
SharedBytes regionPart(const SharedBytes& bytes, std::size_t from, std::size_t to) {
    if ((to - from) * 4 < bytes.ownerSize())
        return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                     bytes.begin() + static_cast<std::ptrdiff_t>(to));
    return bytes.part(from, to - from);
}

// The region of [offset, offset + size) where `before` and `after`, of that size, differ: cut to
// the bytes that differ; none when they are alike.
void addChanged(std::vector<journal::Region>& regions, std::uint64_t offset,
                const SharedBytes& before, const SharedBytes& after) {
    const std::size_t from = commonPrefix(before.view(), after.view());
    if (from == before.size()) return;
    const std::size_t to =
        before.size() - commonSuffix(before.view().subspan(from), after.view().subspan(from));
    regions.push_back({offset + from, regionPart(before, from, to), regionPart(after, from, to)});
}

void putHeader(Bytes& tag, std::uint64_t size) {
    const std::uint8_t start[6] = {'I', 'D', '3', 3, 0, 0};
    std::copy(std::begin(start), std::end(start), tag.begin());
    const Bytes bytes = id3v2::encodeSize7(static_cast<std::uint32_t>(size));
    std::copy(bytes.begin(), bytes.end(), tag.begin() + 6);
}

Error planError(int code, const char* description) {
    Error e;
    e.code = code;
    e.description = description;
    return e;
}

}  // namespace

Result<HeadPlan> planHead(const FileRead& read, std::optional<Bytes> tag, bool mayChangeInPlace) {
    if (!read.audioStart)
        return planError(kDamagedTag,
                         "the ID3v2 tag claims more than the file holds, and no "
                         "audio follows its frames");
    HeadPlan plan;
    plan.audioStart = *read.audioStart;
    if (!tag) {
        plan.inPlace = mayChangeInPlace && plan.audioStart == 0;
        return plan;
    }
    if (read.header && read.header->size == 0) plan.audioStart = 0;
    const std::uint64_t room = plan.audioStart;
    const std::uint64_t frames = tag->size() - id3v2::kHeaderSize;
    if (room >= tag->size() && room - id3v2::kHeaderSize < id3v2::kMaxWritableSize) {
        putHeader(*tag, room - id3v2::kHeaderSize);
        plan.inPlace = mayChangeInPlace;
        if (!plan.inPlace) plan.padding = room - tag->size();
        plan.head = std::move(*tag);
        return plan;
    }
    plan.padding = id3v2::paddingFor(static_cast<std::size_t>(frames));
    if (frames + plan.padding >= id3v2::kMaxWritableSize)
        return planError(kTagTooLarge, "the new ID3v2 tag would be 256 MB or larger");
    putHeader(*tag, frames + plan.padding);
    plan.head = std::move(*tag);
    return plan;
}

SavePlan planSave(const FileRead& read, HeadPlan head, const std::optional<Bytes>& record) {
    const std::uint64_t size = read.file.size;
    const bool hadRecord = hasRecord(read);
    constexpr std::size_t kMarker = 3;  // "TAG", which a record written over another keeps
    if (!head.inPlace) {
        CopyEnd end;
        end.copySize = head.head.size() + head.padding + (size - head.audioStart);
        if (record && hadRecord) {
            end.recordAt = end.copySize - (kId3v1RecordSize - kMarker);
            end.record.assign(record->begin() + kMarker, record->end());
        } else if (record) {
            end.recordAt = end.copySize;
            end.record = *record;
        } else if (hadRecord) {
            end.cutTo = end.copySize - kId3v1RecordSize - read.earlierRecords.size();
        }
        return end;
    }

    InPlaceChange change;
    change.sizeBefore = change.sizeAfter = size;
    // The head: the new bytes, then zero bytes, over the room up to the last byte held of the old.
    const std::uint64_t span = std::min<std::uint64_t>(
        head.audioStart, std::max<std::uint64_t>(head.head.size(), read.heldEnd()));
    if (span > 0) {
        const std::size_t n = static_cast<std::size_t>(span);
        const SharedBytes before = !read.parts.empty() && read.parts[0].bytes.size() >= n
                                       ? read.parts[0].bytes.part(0, n)
                                       : SharedBytes(read.bytesBeforeAudio(0, n));
        Bytes newHead = std::move(head.head);
        newHead.resize(n, 0);
        addChanged(change.regions, 0, before, SharedBytes(std::move(newHead)));
    }
    // The record at the end.
    const SharedBytes last(read.last);
    if (record && hadRecord) {
        addChanged(change.regions, size - (kId3v1RecordSize - kMarker),
                   last.part(kMarker, kId3v1RecordSize - kMarker),
                   SharedBytes(Bytes(record->begin() + kMarker, record->end())));
    } else if (record) {
        change.regions.push_back({size, SharedBytes{}, SharedBytes(*record)});
        change.sizeAfter = size + kId3v1RecordSize;
    } else if (hadRecord) {
        const std::uint64_t n = kId3v1RecordSize + read.earlierRecords.size();
        Bytes removed = read.earlierRecords;
        removed.insert(removed.end(), read.last.begin(), read.last.end());
        change.regions.push_back({size - n, SharedBytes(std::move(removed)), SharedBytes{}});
        change.sizeAfter = size - n;
    }
    return change;
}

}  // namespace tsm::save
