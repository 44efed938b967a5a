/*
 * Parses ID3v2 tags of versions 2.2 to 2.4 into frames and writes frames back in the 2.3 form.
 * Reading goes from the header to a walk that cuts the area into raw frames, then to a decoder
 * that gives each its 2.3 name and strips header extras; tags that follow at once are merged into
 * the first. Separate functions then interpret a frame's payload as text, comment, address,
 * picture or genres. Writing takes either a fresh payload or a frame carried over from the old
 * tag, whose texts are re-encoded where 2.3 lacks their encoding. Text in encoding 0 depends on
 * the shared tag code page.
 */
#include "Id3v2Format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/CodePage.h"
#include "base/Numeric.h"
#include "base/Unicode.h"

namespace tsm::id3v2 {

namespace {

// The range also admits the few signs between '9' and 'A'. Zero and lower-case letters fall
// outside it, so padding stops the frame walk.
bool validIdChar(std::uint8_t c) {
    return c >= '0' && c <= 'Z';
}

// 2.2 identifiers and their 2.3 names. Frames without a 2.3 name (CRM, encrypted meta frames)
// cannot be carried.
constexpr std::array<std::pair<std::string_view, std::string_view>, 62> kV22Names = {{
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
    {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"},
    {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"},
    {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"},
    {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
    {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"},
    {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"},
    {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"},
    {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"},
    {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
    {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
    {"WPB", "WPUB"}, {"WXX", "WXXX"},
}};

std::string v23Name(std::string_view v22) {
    for (const auto& [from, to] : kV22Names)
        if (from == v22) return std::string(to);
    // A frame with an unlisted name gets an empty id, which renderCarriedFrame refuses because it
    // is not four characters long.
    return {};
}

std::string asString(ByteView b) {
    return std::string(b.begin(), b.end());
}

// The payload is a view into the area that was walked, so a raw frame must not outlive those
// bytes; decodeFrame makes the copy.
struct RawFrame {
    std::string id;
    std::uint8_t status = 0;
    std::uint8_t format = 0;
    ByteView payload;
};

struct Walk {
    std::vector<RawFrame> frames;
    std::size_t end = 0;  // offset after the last frame read
    bool clean = false;   // ended at the area's end or at padding, not at damage
};

bool allZero(ByteView b) {
    // Padding runs to kilobytes; compare it a block at a time.
    static constexpr std::uint8_t kZeros[256] = {};
    while (b.size() >= sizeof kZeros) {
        if (std::memcmp(b.data(), kZeros, sizeof kZeros) != 0) return false;
        b = b.subspan(sizeof kZeros);
    }
    // An empty view counts as zero, so an area that ends exactly after its last frame is clean.
    return b.empty() || std::memcmp(b.data(), kZeros, b.size()) == 0;
}

// How the four size bytes of a frame are read: 00 00 01 00 is 256 as Plain and 128 as SevenBit.
// Sizes below 128 read the same in both.
enum class SizeForm { Plain, SevenBit };

// Cuts the area into frames from start on, which must not lie past the area's end. Frames found
// before any damage are kept, and the end offset stays after the last of them.
Walk walkFrames(ByteView area, std::size_t start, int major, SizeForm form) {
    Walk w;
    const std::size_t headerSize = major == 2 ? 6 : 10;
    const std::size_t idSize = major == 2 ? 3 : 4;
    std::size_t c = start;
    w.end = c;
    while (c + headerSize <= area.size()) {
        const ByteView head = area.subspan(c, headerSize);
        if (!std::all_of(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(idSize),
                         validIdChar)) {
            // An invalid identifier is a proper end only when everything from here on is zero. A
            // zero byte followed later by other data is damage.
            w.clean = head[0] == 0 && allZero(area.subspan(c));
            return w;
        }
        // Held in 64 bits so that adding a size near 4 GB to the offset below cannot wrap and pass
        // the bounds check.
        std::uint64_t size = 0;
        if (major == 2)
            size = (std::uint64_t{head[3]} << 16) | (std::uint64_t{head[4]} << 8) | head[5];
        else if (form == SizeForm::Plain)
            size = readBigEndian32(head.subspan(4, 4));
        else
            size = decodeSize7(head.subspan(4, 4));
        // The frame claims more than is left: the walk ends here with clean still false.
        if (c + headerSize + size > area.size()) return w;
        RawFrame f;
        f.id = asString(head.first(idSize));
        if (major != 2) f.status = head[8], f.format = head[9];
        f.payload = area.subspan(c + headerSize, static_cast<std::size_t>(size));
        w.frames.push_back(f);
        // Even a frame of size 0 moves on by its header, so the loop always ends.
        c += headerSize + static_cast<std::size_t>(size);
        w.end = c;
    }
    // Fewer bytes than a header remain. They are accepted as padding only if they are zero.
    w.clean = allZero(area.subspan(c));
    return w;
}

// Splits the frame header extension off a 2.3 or 2.4 frame and undoes its unsynchronisation.
std::optional<Frame> decodeFrame(const RawFrame& raw, int major, bool tagUnsynchronised) {
    Frame f;
    f.sourceId = raw.id;
    ByteView p = raw.payload;
    // Takes n bytes off the front of the payload. The calls below must follow the order in which
    // the version stores its extras; a payload too short for one of them drops the whole frame.
    auto take = [&p](std::size_t n) -> std::optional<ByteView> {
        if (p.size() < n) return std::nullopt;
        ByteView head = p.first(n);
        p = p.subspan(n);
        return head;
    };
    if (major == 2) {
        f.id = v23Name(raw.id);
        f.data.assign(p.begin(), p.end());
        if (f.id == "APIC") {
            // 2.2 pictures name their format in three characters instead of a MIME type.
            if (f.data.size() < 5) return f;
            std::string format = asString(ByteView(f.data).subspan(1, 3));
            std::string mime = format == "PNG" || format == "png" ? "image/png" : "image/jpeg";
            // The bytes 00 "PNG" 03 become 00 "image/png" 00 03: the encoding byte stays first,
            // and everything from the picture type on is copied unchanged.
            Bytes converted{f.data[0]};
            append(converted, mime);
            converted.push_back(0);
            converted.insert(converted.end(), f.data.begin() + 4, f.data.end());
            f.data = std::move(converted);
        }
        return f;
    }
    f.id = raw.id;
    bool unsynchronised = false;
    bool hasDataLength = false;
    if (major != 4) {
        // Versions above 4 are read as 2.3, the most common form.
        f.discardOnTagChange = raw.status & 0x80;
        f.discardOnFileChange = raw.status & 0x40;
        f.readOnly = raw.status & 0x20;
        f.compressed = raw.format & 0x80;
        f.encrypted = raw.format & 0x40;
        // The 2.3 order is decompressed size, encryption method, group. renderCarriedFrame writes
        // its prefix in the same order.
        if (f.compressed) {
            auto s = take(4);
            if (!s) return std::nullopt;
            f.decompressedSize = readBigEndian32(*s);
        }
        if (f.encrypted) {
            auto m = take(1);
            if (!m) return std::nullopt;
            f.encryptionMethod = (*m)[0];
        }
        if (raw.format & 0x20) {
            auto g = take(1);
            if (!g) return std::nullopt;
            f.groupId = (*g)[0];
        }
    } else {
        f.discardOnTagChange = raw.status & 0x40;
        f.discardOnFileChange = raw.status & 0x20;
        f.readOnly = raw.status & 0x10;
        f.compressed = raw.format & 0x08;
        f.encrypted = raw.format & 0x04;
        // In 2.4 the tag's flag counts for every frame, even for one whose own flag is not set.
        unsynchronised = (raw.format & 0x02) || tagUnsynchronised;
        hasDataLength = raw.format & 0x01;
        // The 2.4 order differs from 2.3: group first, then encryption method, then data length.
        if (raw.format & 0x40) {
            auto g = take(1);
            if (!g) return std::nullopt;
            f.groupId = (*g)[0];
        }
        if (f.encrypted) {
            auto m = take(1);
            if (!m) return std::nullopt;
            f.encryptionMethod = (*m)[0];
        }
        // The four bytes must be taken off whether or not the frame is compressed, or they would
        // be read as content. Their value is kept only for a compressed frame, because the 2.3
        // form has a field for it.
        if (hasDataLength) {
            auto s = take(4);
            if (!s) return std::nullopt;
            if (f.compressed) f.decompressedSize = decodeSize7(*s);
        }
    }
    // Only the unsynchronisation is undone. Compressed or encrypted data stays as stored, to be
    // carried over unread.
    if (unsynchronised)
        f.data = removeUnsynchronisation(p);
    else
        f.data.assign(p.begin(), p.end());
    return f;
}

// Texts in a 2.4-only encoding (UTF-16BE, UTF-8) turned into UTF-16, which 2.3 knows. The
// fields from `textFrom` on are `count` encoded texts (0: as many as there are); whatever
// follows the last of them (picture data, an ISO-8859-1 address) is copied as it is.
Bytes reencodeTexts(ByteView data, std::size_t textFrom, int count) {
    // Callers make sure that data is not empty and that textFrom is not past its end.
    const std::uint8_t enc = data[0];
    Bytes out{1};
    // Bytes between the encoding and the first text, such as a language, a MIME type or a picture
    // type, are kept as they are.
    out.insert(out.end(), data.begin() + 1, data.begin() + static_cast<std::ptrdiff_t>(textFrom));
    std::size_t pos = textFrom;
    for (int done = 0; pos < data.size() && (count == 0 || done < count); ++done) {
        const std::size_t end = findTerminator(enc, data, pos);
        const bool terminated = end != std::string_view::npos;
        const std::size_t stop = terminated ? end : data.size();
        // A terminator is written only where the source had one. In 03 'a' 00 'b' the first text
        // ends at index 2 and keeps its terminator, while the second runs to the end and gets
        // none.
        append(out, encodeText(1, decodeText(enc, data.subspan(pos, stop - pos)), terminated));
        pos = terminated ? end + terminatorSize(enc) : data.size();
    }
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
    return out;
}

}  // namespace

// Needs at least four bytes. 00 00 02 01 gives 2 * 128 + 1 = 257. High bits are not masked off, so
// a byte of 80 counts as 128; even four bytes of FF stay within 32 bits.
std::uint32_t decodeSize7(ByteView b) {
    return std::uint32_t{b[0]} * 2097152u + std::uint32_t{b[1]} * 16384u +
           std::uint32_t{b[2]} * 128u + std::uint32_t{b[3]};
}

// The inverse of decodeSize7 for sizes up to 268435455 (28 bits): 257 gives 00 00 02 01. Higher
// bits are dropped.
Bytes encodeSize7(std::uint32_t n) {
    return {static_cast<std::uint8_t>((n / 2097152u) & 0x7F),
            static_cast<std::uint8_t>((n / 16384u) % 128u),
            static_cast<std::uint8_t>((n / 128u) % 128u), static_cast<std::uint8_t>(n % 128u)};
}

std::optional<Header> parseHeader(ByteView first10) {
    // Longer views are fine, since only the first ten bytes are looked at. The version is not
    // judged here; followingTag does that for later tags.
    if (first10.size() < kHeaderSize || !startsWith(first10, "ID3")) return std::nullopt;
    Header h;
    h.major = first10[3];
    h.revision = first10[4];
    h.flags = first10[5];
    h.size = decodeSize7(first10.subspan(6, 4));
    return h;
}

Bytes removeUnsynchronisation(ByteView bytes) {
    Bytes out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        // Skips just the one zero that follows an FF: FF 00 00 becomes FF 00. An FF at the very
        // end is kept.
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00) ++i;
    }
    return out;
}

std::size_t paddingFor(std::size_t framesSize) {
    // The sixteenth counts once the frames are larger than 16 times the minimum: 1600000 bytes of
    // frames ask for at least 100000 bytes of padding.
    return std::max(kMinimumPadding, framesSize / 16);
}

// The area is the tag without its ten-byte header and may be shorter than the header claims. When
// the frames cannot be located, the early returns give a tag that has its header but no frames.
Tag parseTag(const Header& header, ByteView area) {
    Tag tag;
    tag.header = header;
    // A 2.2 tag with its compression flag set has frames in a form nobody defined.
    if (header.major == 2 && (header.flags & 0x40)) return tag;

    // Declared outside the branch because area, and with it the payload of each raw frame, points
    // into this buffer until decodeFrame has copied it.
    Bytes unsynchronised;
    // Before 2.4 the whole area is restored first, since frame sizes count the restored bytes. In
    // 2.4 sizes count the stored bytes, so each frame is restored on its own after the walk.
    const bool wholeTag = header.unsynchronised() && header.major != 4;
    if (wholeTag) {
        unsynchronised = removeUnsynchronisation(area);
        area = unsynchronised;
    }

    std::size_t start = 0;
    if (header.extendedHeader()) {
        if (area.size() < 4) return tag;
        // 2.3 counts the extended header's size without its own four bytes, 2.4 with them.
        const std::uint64_t ext = header.major == 4 ? decodeSize7(area.first(4))
                                                    : std::uint64_t{readBigEndian32(area)} + 4;
        if (ext > area.size()) return tag;
        // A 2.3 extended header with a stored size of 6 puts the first frame at offset 10.
        start = static_cast<std::size_t>(ext);
    }

    Walk walk;
    if (header.major == 2) {
        walk = walkFrames(area, start, 2, SizeForm::Plain);
    } else {
        const SizeForm primary = header.major == 4 ? SizeForm::SevenBit : SizeForm::Plain;
        const SizeForm other = primary == SizeForm::Plain ? SizeForm::SevenBit : SizeForm::Plain;
        walk = walkFrames(area, start, header.major, primary);
        // Some taggers write frame sizes in the other version's form, which shows once a frame
        // reaches 128 bytes. The second reading replaces the first only if it walks cleanly;
        // otherwise the first keeps the frames it found.
        if (!walk.clean) {
            Walk second = walkFrames(area, start, header.major, other);
            if (second.clean) walk = std::move(second);
        }
    }
    const bool frameUnsync = header.unsynchronised() && header.major == 4;
    for (const RawFrame& raw : walk.frames) {
        // A frame too short for its own extras is left out without marking the tag as damaged.
        if (auto f = decodeFrame(raw, header.major, frameUnsync))
            tag.frames.push_back(std::move(*f));
    }
    // After whole-tag restoring, the walk's offsets refer to the shortened copy and not to the
    // stored bytes, so no clean end is given.
    if (!wholeTag) tag.cleanEnd = walk.end;
    tag.damaged = !walk.clean;
    return tag;
}

std::string decodeText(std::uint8_t encoding, ByteView bytes) {
    switch (encoding) {
        case 1:
            return unicode::decodeUtf16(bytes, unicode::Utf16Order::LittleEndian);
        case 2:
            return unicode::decodeUtf16(bytes, unicode::Utf16Order::BigEndian);
        case 3: {
            const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // Valid UTF-8 passes through untouched; anything else is decoded and encoded again
            // instead of being handed on raw.
            return unicode::isValidUtf8(raw) ? std::string(raw)
                                             : unicode::encodeUtf8(unicode::decodeUtf8(raw));
        }
        default:
            // Encoding 0 and any unknown encoding byte are read in the tag code page.
            return tagCodePage().decode(bytes);
    }
}

std::size_t terminatorSize(std::uint8_t encoding) {
    return encoding == 1 || encoding == 2 ? 2 : 1;
}

// Gives an index into bytes, not one counted from the starting offset, or npos.
std::size_t findTerminator(std::uint8_t encoding, ByteView bytes, std::size_t from) {
    if (terminatorSize(encoding) == 1) {
        for (std::size_t i = from; i < bytes.size(); ++i)
            if (bytes[i] == 0) return i;
        return std::string_view::npos;
    }
    // Steps by whole units, so from must be where a text begins. In 41 00 00 00 the terminator is
    // at 2; a search byte by byte would find 1 and cut the letter in half.
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == 0 && bytes[i + 1] == 0) return i;
    return std::string_view::npos;
}

// A terminator at the end adds no empty text, but two in a row do: 'a' 00 gives one text, and 'a'
// 00 00 'b' gives "a", "" and "b".
std::vector<std::string> splitTexts(std::uint8_t encoding, ByteView bytes) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = findTerminator(encoding, bytes, pos);
        const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
        out.push_back(decodeText(encoding, bytes.subspan(pos, stop - pos)));
        if (end == std::string_view::npos) break;
        pos = end + terminatorSize(encoding);
    }
    return out;
}

std::string textFrameValue(const Frame& frame, int major) {
    if (frame.data.empty()) return {};
    const std::uint8_t enc = frame.data[0];
    const std::vector<std::string> texts = splitTexts(enc, ByteView(frame.data).subspan(1));
    if (texts.empty()) return {};
    // Only 2.4 separates several values by terminators. 'a' 00 'b' gives "a/b" there and "a" in
    // the other versions.
    if (major != 4) return texts.front();
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) joined += '/';
        joined += texts[i];
    }
    return joined;
}

DescribedText parseCommentFrame(ByteView p) {
    DescribedText out;
    if (p.empty()) return out;
    out.encoding = p[0];
    if (p.size() < 4) return out;
    out.language = asString(p.subspan(1, 3));
    const std::size_t end = findTerminator(out.encoding, p, 4);
    // Without a terminator there is no telling description from text, so everything after the
    // language is taken as the text.
    std::size_t textStart = 4;
    if (end != std::string_view::npos) {
        out.hasDescriptionTerminator = true;
        out.description = decodeText(out.encoding, p.subspan(4, end - 4));
        textStart = end + terminatorSize(out.encoding);
    }
    const ByteView rest = p.subspan(std::min(textStart, p.size()));
    const std::size_t textEnd = findTerminator(out.encoding, rest, 0);
    // npos is larger than any size, so min selects all of the rest when the text has no
    // terminator. The same idiom serves in parseUrlFrame and frameKey.
    out.text = decodeText(out.encoding, rest.first(std::min(textEnd, rest.size())));
    return out;
}

DescribedText parseUrlFrame(ByteView p) {
    DescribedText out;
    if (p.empty()) return out;
    out.encoding = p[0];
    const std::size_t end = findTerminator(out.encoding, p, 1);
    // Without the terminator the address cannot be found, so only the encoding is filled in.
    if (end == std::string_view::npos) return out;
    out.hasDescriptionTerminator = true;
    out.description = decodeText(out.encoding, p.subspan(1, end - 1));
    const ByteView rest = p.subspan(end + terminatorSize(out.encoding));
    // The address is single-byte text whatever the encoding of the description, hence the 0 here.
    const std::size_t urlEnd = findTerminator(0, rest, 0);
    out.text = tagCodePage().decode(rest.first(std::min(urlEnd, rest.size())));
    return out;
}

// The data in the result is a view into p. Use ownPicture to copy it, or sharedPicture to keep its
// owner alive.
std::optional<PictureParts> locatePicture(ByteView p) {
    if (p.size() >= 2) {
        const std::uint8_t enc = p[0];
        const std::size_t mimeEnd = findTerminator(0, p, 1);
        if (mimeEnd != std::string_view::npos && mimeEnd + 1 < p.size()) {
            // Skips the MIME type's terminator and the picture type byte.
            const std::size_t descStart = mimeEnd + 2;
            const std::size_t descEnd = findTerminator(enc, p, std::min(descStart, p.size()));
            if (descEnd != std::string_view::npos) {
                PictureParts pic;
                pic.mime = asString(p.subspan(1, mimeEnd - 1));
                pic.type = p[mimeEnd + 1];
                pic.description = decodeText(enc, p.subspan(descStart, descEnd - descStart));
                pic.data = p.subspan(descEnd + terminatorSize(enc));
                // A frame that is well formed but holds no picture bytes has no picture; the
                // search for FF below is not tried.
                if (pic.data.empty()) return std::nullopt;
                return pic;
            }
        }
    }
    // Not a structure we can follow: take the bytes from the first FF, where a JPEG begins.
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (p[i] == 0xFF) {
            PictureParts pic;
            pic.mime = "image/jpeg";
            pic.data = p.subspan(i);
            return pic;
        }
    }
    return std::nullopt;
}

Picture ownPicture(PictureParts parts) {
    return Picture{std::move(parts.mime), parts.type, std::move(parts.description),
                   Bytes(parts.data.begin(), parts.data.end())};
}

// Copies no picture data: parts.data must lie in memory that owner keeps alive.
Picture sharedPicture(PictureParts parts, std::shared_ptr<const void> owner,
                      std::size_t ownerSize) {
    return Picture{std::move(parts.mime), parts.type, std::move(parts.description),
                   SharedBytes(std::move(owner), ownerSize, parts.data)};
}

std::optional<Picture> parsePictureFrame(ByteView p) {
    std::optional<PictureParts> parts = locatePicture(p);
    if (!parts) return std::nullopt;
    return ownPicture(std::move(*parts));
}

std::string pictureMimeType(ByteView data) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), data.begin()))
        return "image/png";
    // Everything without the PNG signature, empty data included, is reported as JPEG.
    return "image/jpeg";
}

// Picks one encoding for all the given texts, because a frame has a single encoding byte. One text
// that needs UTF-16 therefore moves the others to it as well.
std::uint8_t chooseEncoding(std::initializer_list<std::string_view> texts) {
    if (writeLegacyCodePageText()) return 0;
    const CodePage& cp = tagCodePage();
    for (std::string_view t : texts) {
        if (unicode::isAscii(t)) continue;
        // Other readers take encoding 0 as ISO-8859-1, so code page bytes are used only when they
        // read the same there.
        if (!cp.canEncode(t) || !cp.readsSameAsLatin1(cp.encode(t))) return 1;
    }
    return 0;
}

// Produces only the two encodings that 2.3 knows: 1 gives UTF-16 and any other value gives code
// page bytes. A caller must not label the result 2 or 3.
Bytes encodeText(std::uint8_t encoding, std::string_view text, bool terminate) {
    Bytes out;
    if (encoding == 1) {
        out = unicode::encodeUtf16WithBom(text);
        if (terminate) out.insert(out.end(), {0, 0});
    } else {
        out = tagCodePage().encode(text);
        if (terminate) out.push_back(0);
    }
    return out;
}

Bytes renderFrame(std::string_view id, ByteView payload) {
    Bytes out;
    out.reserve(10 + payload.size());
    appendFrame(out, id, payload);
    return out;
}

// Writes a 2.3 frame with no flags set; id must have four characters. The size covers both parts,
// so 20 and 1000 bytes give 00 00 03 FC, and large data need not be joined to its prefix first.
void appendFrame(Bytes& out, std::string_view id, ByteView payload, ByteView more) {
    append(out, id);
    appendBigEndian32(out, static_cast<std::uint32_t>(payload.size() + more.size()));
    out.push_back(0);
    out.push_back(0);
    append(out, payload);
    append(out, more);
}

namespace {

// A genre number of one to three digits, 0 to 255.
std::optional<int> genreNumberOf(std::string_view digits) {
    // The limit of three digits also keeps the sum from overflowing, and makes a text such as
    // "1984" a name and not a number.
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > 255) return std::nullopt;
    return n;
}

}  // namespace

// Reads leading references in brackets and then a name: "(17)(RX)Live" gives number 17, a remix
// and the text "Live". A text that is just a number, such as "17", counts as a reference too.
std::vector<Genre> parseGenres(const std::vector<std::string>& texts) {
    std::vector<Genre> out;
    for (const std::string& t : texts) {
        std::size_t pos = 0;
        if (auto n = genreNumberOf(t)) {
            out.push_back({Genre::Kind::Number, *n, {}});
            continue;
        }
        while (pos < t.size()) {
            // An unclosed bracket or unknown content ends the loop with pos still at the bracket,
            // so "(Live) Rock" stays whole as a name.
            if (t[pos] == '(' && pos + 1 < t.size() && t[pos + 1] != '(') {
                const std::size_t close = t.find(')', pos + 1);
                if (close != std::string::npos) {
                    const std::string_view inner =
                        trimBlanks(std::string_view(t).substr(pos + 1, close - pos - 1));
                    if (auto n = genreNumberOf(inner))
                        out.push_back({Genre::Kind::Number, *n, {}});
                    else if (inner == "RX")
                        out.push_back({Genre::Kind::Remix, 0, {}});
                    else if (inner == "CR")
                        out.push_back({Genre::Kind::Cover, 0, {}});
                    // "(-1)", which earlier versions of this program wrote for "no genre", adds
                    // nothing.
                    else if (inner != "-1")
                        break;
                    pos = close + 1;
                    continue;
                }
            }
            break;
        }
        // Nothing is left for a name: the text was empty or held only references.
        if (pos >= t.size()) continue;
        // The 2.3 escape: "((" stands for a name that begins with "(".
        const bool escaped = t.compare(pos, 2, "((") == 0;
        out.push_back({Genre::Kind::Text, 0, t.substr(escaped ? pos + 1 : pos)});
    }
    return out;
}

// The inverse of parseGenres. References collect in front of a name in one text, and whatever
// follows a name starts a new one: "A" and then number 5 give "A" and "(5)".
std::vector<std::string> renderGenres(const std::vector<Genre>& genres) {
    std::vector<std::string> out;
    std::string text;
    bool named = false;  // `text` ends in a name: nothing more may follow it
    for (const Genre& g : genres) {
        if (named) {
            out.push_back(std::move(text));
            text.clear();
            named = false;
        }
        switch (g.kind) {
            case Genre::Kind::Number:
                text += "(" + std::to_string(g.number) + ")";
                break;
            case Genre::Kind::Remix:
                text += "(RX)";
                break;
            case Genre::Kind::Cover:
                text += "(CR)";
                break;
            case Genre::Kind::Text:
                // Doubles the bracket so that parseGenres will not take the name for a reference:
                // "(Live)" is written as "((Live)".
                if (g.text.starts_with('(')) text += '(';
                text += g.text;
                named = true;
                break;
        }
    }
    if (!text.empty()) out.push_back(std::move(text));
    return out;
}

void mergeTag(Tag& into, const Tag& next, std::uint64_t nextSize) {
    // The keys are taken before anything is added. A frame already in the first tag wins over its
    // match in the next, while frames of the next tag are not compared with each other.
    std::vector<std::string> keys;
    keys.reserve(into.frames.size());
    for (const Frame& f : into.frames) keys.push_back(frameKey(f));
    for (const Frame& f : next.frames)
        if (std::find(keys.begin(), keys.end(), frameKey(f)) == keys.end())
            into.frames.push_back(f);
    into.extraTagsSize += nextSize;
}

std::uint64_t tagSpan(const Header& header) {
    // A size of 257 spans 267 bytes, or 277 with a footer. The sum is made in 64 bits.
    return kHeaderSize + std::uint64_t{header.size} + (header.footer() ? kHeaderSize : 0);
}

// Stricter than parseHeader, as these bytes may just as well be audio: the version must be known,
// the size not 0, and the whole tag must fit in room, counted from its first byte.
std::optional<Header> followingTag(ByteView first10, std::uint64_t room) {
    const std::optional<Header> next = parseHeader(first10);
    if (!next || next->size == 0 || next->major < 2 || next->major > 4 || tagSpan(*next) > room)
        return std::nullopt;
    return next;
}

std::optional<Tag> parseTags(ByteView file) {
    const std::optional<Header> header = parseHeader(file);
    if (!header) return std::nullopt;
    // Cuts the area down to what the file holds, so a first tag that claims too much is still
    // parsed as far as it goes.
    auto areaAt = [&](std::uint64_t at, const Header& h) {
        const ByteView rest = file.subspan(std::min<std::uint64_t>(file.size(), at + kHeaderSize));
        return rest.first(std::min<std::size_t>(rest.size(), h.size));
    };
    Tag tag = parseTag(*header, areaAt(0, *header));
    if (header->size == 0) return tag;
    std::uint64_t end = tagSpan(*header);
    for (int n = 0; n < kMostTagsInARow && end + kHeaderSize <= file.size(); ++n) {
        const auto next = followingTag(file.subspan(end, kHeaderSize), file.size() - end);
        if (!next) break;
        const Tag following = parseTag(*next, areaAt(end, *next));
        // A damaged follower is not merged and ends the search, since what comes after it cannot
        // be relied on.
        if (following.damaged) break;
        mergeTag(tag, following, tagSpan(*next));
        end += tagSpan(*next);
    }
    return tag;
}

// Two frames with the same key count as the same item when tags are merged. Keys use the stored
// bytes, so equal descriptions in different encodings give different keys.
std::string frameKey(const Frame& frame) {
    const std::string& id = frame.id;
    const ByteView d = frame.data;
    auto upTo = [&](std::uint8_t encoding, std::size_t from) {
        if (from > d.size()) return std::string();
        const std::size_t end = std::min(findTerminator(encoding, d, from), d.size());
        return asString(d.subspan(from, end - from));
    };
    // Content that cannot be read can only match an identical frame.
    if (frame.opaque() || d.empty()) return id + asString(d);
    // Language and description identify a comment; its text does not, so a differing text in a
    // later tag is not added.
    if (id == "COMM" || id == "USLT")
        return d.size() < 4 ? id : id + asString(d.subspan(1, 3)) + '\0' + upTo(d[0], 4);
    if (id == "TXXX" || id == "WXXX") return id + upTo(d[0], 1);
    if (id == "APIC") {
        const std::size_t mimeEnd = findTerminator(0, d, 1);
        // Starts at the description, past the picture type: pictures that differ only in type,
        // MIME type or data share a key.
        return mimeEnd == std::string_view::npos ? id + asString(d) : id + upTo(d[0], mimeEnd + 2);
    }
    if (id == "PRIV" || id == "UFID" || id == "POPM") return id + upTo(0, 0);
    // One frame is expected for each of these names. The two address frames excepted here may
    // occur several times, so they are told apart by their content.
    if (id[0] == 'T' || (id[0] == 'W' && id != "WCOM" && id != "WOAR")) return id;
    return id + asString(d);
}

// Returns the frame in 2.3 form, or nullopt when it has no 2.3 name, asks to be discarded on a tag
// change, or is compressed without a known decompressed size.
std::optional<Bytes> renderCarriedFrame(const Frame& frame) {
    if (frame.id.size() != 4 || frame.discardOnTagChange) return std::nullopt;
    if (frame.compressed && !frame.decompressedSize) return std::nullopt;

    Bytes data = frame.data;
    // Opaque data is left alone because its first byte need not be an encoding. For the other
    // frames, only the identifiers listed below are known to begin with one.
    if (!frame.opaque() && !data.empty() && (data[0] == 2 || data[0] == 3)) {
        const std::string& id = frame.id;
        if (id[0] == 'T')
            data = reencodeTexts(data, 1, 0);
        else if (id == "COMM" || id == "USLT" || id == "USER")
            data = data.size() >= 4 ? reencodeTexts(data, 4, id == "USER" ? 1 : 2) : data;
        else if (id == "WXXX")
            data = reencodeTexts(data, 1, 1);
        else if (id == "APIC" || id == "GEOB") {
            // Encoding, MIME type, then (APIC) the picture type byte; the description (and for
            // GEOB the file name before it) is the only encoded text.
            const std::size_t mimeEnd = findTerminator(0, data, 1);
            if (mimeEnd != std::string_view::npos) {
                // Past the MIME type's terminator, and for APIC past the type byte too. The check
                // that follows keeps reencodeTexts from starting beyond the end.
                const std::size_t textFrom = mimeEnd + 1 + (id == "APIC" ? 1 : 0);
                if (textFrom <= data.size())
                    data = reencodeTexts(data, textFrom, id == "APIC" ? 1 : 2);
            }
        }
    }

    // Collects the header extras in the order in which decodeFrame takes them for 2.3.
    Bytes prefix;
    std::uint8_t status = 0;
    std::uint8_t format = 0;
    if (frame.discardOnFileChange) status |= 0x40;
    if (frame.readOnly) status |= 0x20;
    if (frame.compressed) {
        format |= 0x80;
        appendBigEndian32(prefix, *frame.decompressedSize);
    }
    if (frame.encrypted) {
        format |= 0x40;
        prefix.push_back(frame.encryptionMethod.value_or(0));
    }
    if (frame.groupId) {
        format |= 0x20;
        prefix.push_back(*frame.groupId);
    }
    Bytes out;
    append(out, frame.id);
    // The size includes the extras: a compressed frame in a group with 100 bytes of data has a
    // prefix of 5, a size of 105 and the format byte A0.
    appendBigEndian32(out, static_cast<std::uint32_t>(prefix.size() + data.size()));
    out.push_back(status);
    out.push_back(format);
    append(out, prefix);
    append(out, data);
    return out;
}

}  // namespace tsm::id3v2
