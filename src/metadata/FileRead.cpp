#include "FileRead.h"

#include <algorithm>
#include <cstring>

#include "MPEGHeader.h"

namespace tsm {

namespace {

// One read takes the header and, for most files, the whole tag and the audio's first bytes.
constexpr std::size_t kFirstRead = 8192;
// Padding and audio are scanned this much at a time at most, never held.
constexpr std::size_t kScanBlock = 64 * 1024;
// Past the tag's area, what is read with it: where the audio begins, mostly.
constexpr std::size_t kAfterArea = 512;
// An area up to this size is read at once; a larger one (mostly padding) as the frames need it.
constexpr std::uint64_t kWholeAreaRead = std::uint64_t{1} << 20;
// Records that taggers appended one after another at the end, at most.
constexpr std::size_t kMostRecordsInARow = 8;

bool isIdChar(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The offset of the first byte that is not zero; the size when there is none. Padding runs to
// kilobytes: eight bytes a step.
std::size_t firstNonZero(ByteView bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word != 0) break;
    }
    while (i < bytes.size() && bytes[i] == 0) ++i;
    return i;
}

// Whether the frame walk over `area` (as held so far) stopped because the bytes ran out: at a
// frame header cut short or at a frame that runs past them, so that more bytes could take it on.
bool walkRanOut(const id3v2::Tag& tag, ByteView area) {
    if (!tag.cleanEnd) return true;  // an unsynchronised tag is read whole
    const std::size_t c = *tag.cleanEnd;
    const std::size_t headerSize = tag.header.major == 2 ? 6 : 10;
    const std::size_t idSize = tag.header.major == 2 ? 3 : 4;
    if (c < area.size() && !isIdChar(area[c])) return false;  // padding, or damage
    if (c + headerSize > area.size()) return true;
    // Stopped at a whole identifier: a frame that runs past the bytes held.
    return std::all_of(area.begin() + static_cast<std::ptrdiff_t>(c),
                       area.begin() + static_cast<std::ptrdiff_t>(c + idSize), isIdChar);
}

// Reads [from, to) a block at a time, calling `each(offset, bytes)` until it gives false. The
// first blocks are small: mostly what is looked for lies right at the start.
template <typename Each>
Result<void> scan(FileSystem& fs, FileSystem::Handle file, std::uint64_t from, std::uint64_t to,
                  Each each) {
    std::size_t step = kAfterArea;
    ReadBuffer block(step);
    while (from < to) {
        if (block.size() < step) block = ReadBuffer(step);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(step, to - from));
        const std::span<std::uint8_t> into = block.span().first(want);
        if (auto r = readExactly(fs, file, from, into); !r.ok()) return r.error();
        if (!each(from, ByteView(into))) return {};
        from += want;
        step = std::min(kScanBlock, 2 * step);
    }
    return {};
}

// The first byte in [from, to) that is not zero, and the end of the last one: both `to` when all
// are zero. The held bytes `known` (from offset 0) are looked at instead of the file.
struct NonZero {
    std::uint64_t first, lastEnd;
};
Result<NonZero> findNonZero(FileSystem& fs, FileSystem::Handle file, ByteView known,
                            std::uint64_t from, std::uint64_t to, bool wholeRange) {
    NonZero out{to, to};
    bool found = false;
    auto look = [&](std::uint64_t at, ByteView bytes) {
        const std::size_t first = firstNonZero(bytes);
        if (first == bytes.size()) return true;
        if (!found) out.first = at + first;
        found = true;
        if (!wholeRange) return false;
        std::size_t end = bytes.size();
        while (end > first && bytes[end - 1] == 0) --end;
        out.lastEnd = at + end;
        return true;
    };
    const std::uint64_t knownEnd = std::min<std::uint64_t>(to, known.size());
    if (from < knownEnd && !look(from, known.subspan(static_cast<std::size_t>(from),
                                                     static_cast<std::size_t>(knownEnd - from))))
        return out;
    if (auto r = scan(fs, file, std::max(from, knownEnd), to, look); !r.ok()) return r.error();
    if (!found) out.lastEnd = to;
    return out;
}

// The first valid MPEG frame header at or after `from`, before `to`.
Result<std::optional<std::uint64_t>> findFrameHeader(FileSystem& fs, FileSystem::Handle file,
                                                     ByteView known, std::uint64_t from,
                                                     std::uint64_t to) {
    std::optional<std::uint64_t> found;
    std::uint32_t window = 0;
    std::uint64_t seen = 0;  // bytes of [from, ...) shifted into the window
    auto look = [&](std::uint64_t at, ByteView bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            window = (window << 8) | bytes[i];
            if (++seen >= 4 && MPEGHeader::isValidHeader(window)) {
                found = at + i - 3;
                return false;
            }
        }
        return true;
    };
    const std::uint64_t knownEnd = std::min<std::uint64_t>(to, known.size());
    bool more = true;
    if (from < knownEnd)
        more = look(from, known.subspan(static_cast<std::size_t>(from),
                                        static_cast<std::size_t>(knownEnd - from)));
    if (more)
        if (auto r = scan(fs, file, std::max(from, knownEnd), to, look); !r.ok()) return r.error();
    return found;
}

Result<SharedBytes> readPart(FileSystem& fs, FileSystem::Handle file, std::uint64_t offset,
                             std::uint64_t size) {
    Bytes bytes(static_cast<std::size_t>(size));
    if (auto r = readExactly(fs, file, offset, bytes); !r.ok()) return r.error();
    return SharedBytes(std::move(bytes));
}

}  // namespace

ByteView FileRead::heldBytes(std::uint64_t offset, std::size_t size) const {
    for (const Part& p : parts)
        if (offset >= p.offset && offset - p.offset + size <= p.bytes.size())
            return p.bytes.view().subspan(static_cast<std::size_t>(offset - p.offset), size);
    return {};
}

Bytes FileRead::bytesBeforeAudio(std::uint64_t offset, std::size_t size) const {
    Bytes out(size, 0);
    for (const Part& p : parts) {
        const std::uint64_t from = std::max(offset, p.offset);
        const std::uint64_t to = std::min<std::uint64_t>(offset + size, p.offset + p.bytes.size());
        if (from >= to) continue;
        std::memcpy(out.data() + (from - offset), p.bytes.data() + (from - p.offset),
                    static_cast<std::size_t>(to - from));
    }
    return out;
}

std::uint64_t FileRead::heldEnd() const {
    std::uint64_t end = 0;
    for (const Part& p : parts) end = std::max<std::uint64_t>(end, p.offset + p.bytes.size());
    return audioStart ? std::min(end, *audioStart) : end;
}

bool hasRecord(const FileRead& read) {
    if (read.last.size() != kId3v1RecordSize || !startsWith(read.last, "TAG")) return false;
    // A tag that claims more than the file holds is damaged and hides nothing; one that ends with
    // the file holds the letters.
    if (!read.audioStart) return read.tagEnd > read.file.size;
    return read.file.size - kId3v1RecordSize >= *read.audioStart;
}

bool readStandsFor(const FileRead& read, const FileInfo& now) {
    return read.settled && unchangedSince(read.file, now);
}

Result<FileRead> readFileTags(FileSystem& fs, FileSystem::Handle file, const FileInfo& info) {
    FileRead out;
    out.file = info;
    out.settled = settled(info) && fs.finelyStamped(file, info);
    const std::uint64_t size = info.size;

    Bytes first(static_cast<std::size_t>(std::min<std::uint64_t>(size, kFirstRead)));
    if (auto r = readExactly(fs, file, 0, first); !r.ok()) return r.error();
    // The end of the file: the last record and those a tagger may have appended before it.
    Bytes tail;
    if (size >= kId3v1RecordSize) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(size, kId3v1RecordSize * kMostRecordsInARow));
        if (size <= first.size()) {
            tail.assign(first.end() - static_cast<std::ptrdiff_t>(n), first.end());
        } else {
            tail.resize(n);
            if (auto r = readExactly(fs, file, size - n, tail); !r.ok()) return r.error();
        }
        out.last.assign(tail.end() - kId3v1RecordSize, tail.end());
    }
    auto done = [&](Bytes head) -> Result<FileRead> {
        out.parts.insert(out.parts.begin(), FileRead::Part{0, SharedBytes(std::move(head))});
        if (hasRecord(out) && out.audioStart) {
            std::uint64_t start = size - kId3v1RecordSize;  // of the records in a row
            for (std::size_t k = 2; k <= tail.size() / kId3v1RecordSize; ++k) {
                const std::uint64_t at = size - k * kId3v1RecordSize;
                if (at < *out.audioStart ||
                    !startsWith(ByteView(tail).subspan(tail.size() - k * kId3v1RecordSize), "TAG"))
                    break;
                start = at;
            }
            out.earlierRecords.assign(tail.end() - static_cast<std::ptrdiff_t>(size - start),
                                      tail.end() - kId3v1RecordSize);
        }
        if (out.tag) out.values = interpretTag(*out.tag);
        return std::move(out);
    };
    // A header that the record's own bytes complete (a file of a few bytes before the record) is
    // none.
    const bool headBeforeRecord =
        !startsWith(out.last, "TAG") || size - kId3v1RecordSize >= id3v2::kHeaderSize;
    if (first.size() >= id3v2::kHeaderSize && headBeforeRecord)
        out.header = id3v2::parseHeader(first);
    if (!out.header) {
        out.audioStart = 0;
        return done(std::move(first));
    }
    if (out.header->size == 0) {
        out.tagEnd = id3v2::kHeaderSize;
        out.audioStart = id3v2::kHeaderSize;
        return done(std::move(first));
    }

    // The area's bytes, as far as the frame walk needs them: read on (twice as many each time)
    // while the walk ran out of them.
    const std::uint64_t areaEnd = id3v2::kHeaderSize + std::uint64_t{out.header->size};
    const std::uint64_t readable = std::min(areaEnd, size);
    Bytes head = std::move(first);
    while (true) {
        const std::size_t heldArea = static_cast<std::size_t>(
            std::min<std::uint64_t>(head.size(), readable) - id3v2::kHeaderSize);
        const ByteView area = ByteView(head).subspan(id3v2::kHeaderSize, heldArea);
        out.tag = id3v2::parseTag(*out.header, area);
        if (head.size() >= readable || !walkRanOut(*out.tag, area)) break;
        // The whole area and a little of what follows it, or for a large one twice as much.
        std::uint64_t want = readable <= kWholeAreaRead ? readable : 2 * std::uint64_t{head.size()};
        if (want >= readable) want = std::min<std::uint64_t>(size, readable + kAfterArea);
        const std::size_t had = head.size();
        head.resize(static_cast<std::size_t>(want));
        if (auto r = readExactly(fs, file, had, std::span(head).subspan(had)); !r.ok())
            return r.error();
    }

    // After the last clean frame: padding, damaged frames, or audio that the tag's size covers.
    const std::uint64_t cleanEnd =
        id3v2::kHeaderSize +
        (out.tag->cleanEnd ? *out.tag->cleanEnd : readable - id3v2::kHeaderSize);
    auto rest = findNonZero(fs, file, head, cleanEnd, readable, false);
    if (!rest.ok()) return rest.error();
    const bool allZero = rest->first >= readable;
    std::optional<std::uint64_t> audioInArea;
    if (!allZero) {
        // Never in an ID3v1 record at the end, whose bytes may look like a frame header.
        const std::uint64_t searchEnd =
            startsWith(out.last, "TAG") ? std::min(readable, size - kId3v1RecordSize) : readable;
        auto found = findFrameHeader(fs, file, head, rest->first, searchEnd);
        if (!found.ok()) return found.error();
        audioInArea = *found;
    }
    // The bytes that are not zero before the audio are held, for the save that writes over them.
    auto holdUpTo = [&](std::uint64_t from, std::uint64_t to) -> Result<void> {
        from = std::max<std::uint64_t>(from, head.size());
        if (from >= to) return {};
        auto part = readPart(fs, file, from, to - from);
        if (!part.ok()) return part.error();
        out.parts.push_back({from, std::move(*part)});
        return {};
    };
    if (audioInArea) {
        if (auto held = holdUpTo(rest->first, *audioInArea); !held.ok()) return held.error();
        out.tagEnd = areaEnd;
        out.audioStart = audioInArea;
        return done(std::move(head));
    }
    if (areaEnd >= size) {
        // The tag claims all the file holds or more, and no audio follows its frames: without
        // anything but zero bytes there, the file has none; with other bytes, the save refuses.
        out.tagEnd = areaEnd;
        if (areaEnd == size && allZero) out.audioStart = size;
        return done(std::move(head));
    }
    if (!allZero) {
        // Damaged frames: the tag's own bytes.
        auto junk = findNonZero(fs, file, head, rest->first, readable, true);
        if (!junk.ok()) return junk.error();
        if (auto held = holdUpTo(rest->first, junk->lastEnd); !held.ok()) return held.error();
    }

    // The footer, then tags that follow at once (left by a tagger that put a new tag before an
    // old one), read as part of this one.
    std::uint64_t end = areaEnd;
    if (out.header->footer() && end + id3v2::kHeaderSize <= size) {
        auto footer = readPart(fs, file, end, id3v2::kHeaderSize);
        if (!footer.ok()) return footer.error();
        if (startsWith(footer->view(), "3DI")) {
            out.parts.push_back({end, std::move(*footer)});
            end += id3v2::kHeaderSize;
        }
    }
    // A tag in a row ends before an ID3v1 record at the end: else the record appended by a save
    // would make bytes read as audio before it read as a tag after it.
    const std::uint64_t rowEnd = startsWith(out.last, "TAG") ? size - kId3v1RecordSize : size;
    for (int n = 0; n < id3v2::kMostTagsInARow && end + id3v2::kHeaderSize <= rowEnd; ++n) {
        Bytes tagHead(id3v2::kHeaderSize);
        if (const ByteView known = ByteView(head); end + tagHead.size() <= known.size())
            std::copy_n(known.begin() + static_cast<std::ptrdiff_t>(end), tagHead.size(),
                        tagHead.begin());
        else if (auto r = readExactly(fs, file, end, tagHead); !r.ok())
            return r.error();
        const std::optional<id3v2::Header> next = id3v2::followingTag(tagHead, rowEnd - end);
        if (!next) break;
        const std::uint64_t span = id3v2::tagSpan(*next);
        auto whole = readPart(fs, file, end, span);
        if (!whole.ok()) return whole.error();
        const id3v2::Tag following =
            id3v2::parseTag(*next, whole->view().subspan(id3v2::kHeaderSize, next->size));
        if (following.damaged) break;
        id3v2::mergeTag(*out.tag, following, span);
        out.parts.push_back({end, std::move(*whole)});
        end += span;
    }
    out.tagEnd = end;

    // Zero bytes after the tag are old padding (earlier versions of the program left 99 of them
    // outside the tag at every save) when the audio or an ID3v1 record follows them.
    auto gap = findNonZero(fs, file, head, end, size, false);
    if (!gap.ok()) return gap.error();
    const std::uint64_t z = gap->first;
    if (z == end || z >= size) {
        out.audioStart = z;
        return done(std::move(head));
    }
    std::uint8_t next[4] = {0, 0, 0, 0};
    const std::size_t nextSize = static_cast<std::size_t>(std::min<std::uint64_t>(4, size - z));
    if (const ByteView known = ByteView(head); z + nextSize <= known.size())
        std::copy_n(known.begin() + static_cast<std::ptrdiff_t>(z), nextSize, next);
    else if (auto r = readExactly(fs, file, z, std::span(next, nextSize)); !r.ok())
        return r.error();
    const bool recordFollows =
        size - z == kId3v1RecordSize && std::string_view(reinterpret_cast<char*>(next), 3) == "TAG";
    // Only the stream itself, a frame header that the next one follows, ends the padding: any
    // other bytes after the zeros are kept with them.
    bool streamFollows = false;
    if (!recordFollows && nextSize == 4 && next[0] == 0xFF) {
        auto begins = MPEGHeader::streamBeginsAt(fs, file, size, z, head);
        if (!begins.ok()) return begins.error();
        streamFollows = *begins;
    }
    out.audioStart = recordFollows || streamFollows ? z : end;
    return done(std::move(head));
}

}  // namespace tsm
