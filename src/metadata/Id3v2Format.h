#pragma once
// The ID3v2 tag format, bytes in and bytes out, for versions 2.2, 2.3 and 2.4: the tag header,
// the frame walk, unsynchronisation, the text encodings, and the frames that clsID3v2 knows.
// Nothing here touches a file.
//
// Reading follows what other taggers write: version 2.3 frame sizes are plain 32-bit numbers and
// version 2.4 sizes use 7 bits per byte, but a tag whose frames only walk cleanly with the other
// form (earlier versions of this program wrote 7-bit sizes into 2.3 tags; some programs write
// plain sizes into 2.4 tags) is read with that form. Frames of 2.2 tags carry their 2.3 names.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"

namespace tsm::id3v2 {

constexpr std::size_t kHeaderSize = 10;
constexpr std::uint32_t kMaxWritableSize = 1u << 28;  // sizes 2^28 and up have no 7-bit form

// 7 bits per byte, most significant first. A byte of 128 or more is not masked: it adds its full
// value at its weight, which is how earlier versions of the program read sizes.
std::uint32_t decodeSize7(ByteView four);
// The four bytes of a size below 2^28.
Bytes encodeSize7(std::uint32_t size);

struct Header {
    int major = 0;  // 2, 3 or 4 for the tags we understand
    int revision = 0;
    std::uint8_t flags = 0;
    std::uint32_t size = 0;  // bytes after the 10-byte header, not counting a footer

    bool unsynchronised() const { return flags & 0x80; }
    bool extendedHeader() const { return major >= 3 && (flags & 0x40); }
    bool footer() const { return major == 4 && (flags & 0x10); }
};

// The header when the bytes begin with "ID3" (also for a tag size of 0), nullopt otherwise.
std::optional<Header> parseHeader(ByteView first10);

// Removes the 00 byte that unsynchronisation puts after every FF.
Bytes removeUnsynchronisation(ByteView bytes);

struct Frame {
    std::string id;                   // four characters; 2.2 identifiers are given their 2.3 names
    std::string sourceId;             // the identifier as stored
    bool discardOnTagChange = false;  // "tag alter preservation": discard when the tag changes
    bool discardOnFileChange = false;
    bool readOnly = false;
    bool compressed = false;  // data is zlib data, `decompressedSize` bytes once inflated
    bool encrypted = false;
    std::optional<std::uint32_t> decompressedSize;
    std::optional<std::uint8_t> encryptionMethod;
    std::optional<std::uint8_t> groupId;
    Bytes data;  // the payload, without unsynchronisation and without the data length indicator

    // Compressed or encrypted data cannot be read as a value.
    bool opaque() const { return compressed || encrypted; }
};

struct Tag {
    Header header;
    std::vector<Frame> frames;
    // Offset in the tag area just after the last frame that walked cleanly, when it maps to the
    // file; nullopt for an unsynchronised tag, whose offsets do not.
    std::optional<std::size_t> cleanEnd;
    // The walk ended at damage (a frame running past the area, bytes that are no frame and no
    // padding), not at the area's end or its padding.
    bool damaged = false;
    // The bytes of further tags that followed this one in the file, whose frames were merged
    // into it (mergeTag): the audio begins after them.
    std::uint64_t extraTagsSize = 0;
};

// Adds to `into` the frames of `next`, a tag that followed it in the file (left by a tagger that
// put a new tag before an old one), which `into` lacks: a frame of `next` with the frameKey of
// one of `into` is left out. `nextSize` is what `next` took in the file.
void mergeTag(Tag& into, const Tag& next, std::uint64_t nextSize);

// What a tag takes in the file: its header, its area and its footer.
std::uint64_t tagSpan(const Header& header);
// The header of a tag that the ten bytes at the end of another begin, when the `room` bytes left
// in the file hold it whole; tags in a row are read as one, when the one that follows is not
// damaged (else it is taken for what follows the tags). At most this many follow a first.
constexpr int kMostTagsInARow = 8;
std::optional<Header> followingTag(ByteView first10, std::uint64_t room);
// The tag at the start of the file's bytes, with the frames of the tags that follow it merged
// in; nullopt without one.
std::optional<Tag> parseTags(ByteView file);

// Walks the frames of a tag area (the `header.size` bytes after the header, or fewer when the file
// ends first). The walk stops at padding, at an identifier with a character outside "0" to "Z"
// and at a frame that runs past the area, keeping the frames before it.
Tag parseTag(const Header& header, ByteView area);

// Text encodings of the encoding byte: 0 the tag code page, 1 UTF-16 with byte-order mark,
// 2 UTF-16BE, 3 UTF-8. Other values are read as 0.
std::string decodeText(std::uint8_t encoding, ByteView bytes);
std::size_t terminatorSize(std::uint8_t encoding);
// Index of the terminator (one zero byte, or two at an even distance from `from` for UTF-16) at
// or after `from`; npos when there is none.
std::size_t findTerminator(std::uint8_t encoding, ByteView bytes, std::size_t from);
// The zero-terminated texts of a text frame's payload after its encoding byte. A text ends at its
// terminator; a final terminator adds no empty text.
std::vector<std::string> splitTexts(std::uint8_t encoding, ByteView bytes);

// The text of a text frame: 2.4 frames may hold several texts, which are joined with "/" as 2.3
// writes them; 2.2 and 2.3 frames end at their first terminator.
std::string textFrameValue(const Frame& frame, int major);

struct DescribedText {  // COMM, USLT ("eng", description, text) and WXXX (description, address)
    std::uint8_t encoding = 0;
    std::string language;
    std::string description;
    std::string text;
    bool hasDescriptionTerminator = false;
};
DescribedText parseCommentFrame(ByteView payload);  // COMM and USLT
DescribedText parseUrlFrame(ByteView payload);      // WXXX; the address is code-page text

struct Picture {
    std::string mime;
    std::uint8_t type = 0;  // 3 is the front cover
    std::string description;
    SharedBytes data;
};
// A picture frame's parts, its picture's bytes left in the payload.
struct PictureParts {
    std::string mime;
    std::uint8_t type = 0;
    std::string description;
    ByteView data;
};
// APIC by its structure; a frame whose structure does not parse gives the bytes from its first
// FF on (where a JPEG picture begins). nullopt when it holds no picture bytes.
std::optional<PictureParts> locatePicture(ByteView payload);
// The parts, with the picture's bytes copied out of the payload.
Picture ownPicture(PictureParts parts);
// The parts, the picture's bytes left where they are: in what `owner` holds, `ownerSize` bytes.
Picture sharedPicture(PictureParts parts, std::shared_ptr<const void> owner, std::size_t ownerSize);
// locatePicture, its picture's bytes copied out.
std::optional<Picture> parsePictureFrame(ByteView payload);

// The MIME type that a picture's first bytes show: "image/png" for PNG, "image/jpeg" otherwise.
std::string pictureMimeType(ByteView data);

// Encoding for a written frame that must hold every text given: 0 when each is code-page text
// that reads the same in ISO-8859-1 (or when the legacy code-page setting is on), else 1.
std::uint8_t chooseEncoding(std::initializer_list<std::string_view> texts);
// The text in that encoding, with its terminator when `terminate` is set.
Bytes encodeText(std::uint8_t encoding, std::string_view text, bool terminate);

// The padding of a tag the program writes where it does not fit in the old one's room: at least
// 1 KiB, and a sixteenth of the frames for large tags, so that the next saves fit.
constexpr std::size_t kMinimumPadding = 1024;
std::size_t paddingFor(std::size_t framesSize);

// A complete 2.3 frame: identifier, plain 32-bit size, two zero flag bytes, payload.
Bytes renderFrame(std::string_view id, ByteView payload);
// The same frame appended to `out`, its payload given in two parts.
void appendFrame(Bytes& out, std::string_view id, ByteView payload, ByteView more = {});

// One genre of a TCON frame: a genre number ("(17)" in 2.3, "17" in 2.4), the remix or cover
// code ("(RX)", "(CR)"), or a genre's name as text.
struct Genre {
    enum class Kind { Number, Remix, Cover, Text };
    Kind kind = Kind::Text;
    int number = 0;    // Kind::Number: 0 to 255
    std::string text;  // Kind::Text

    bool operator==(const Genre&) const = default;
};
// The genres of a TCON frame's texts (splitTexts of its payload), in their order. Each text may
// begin with 2.3 references "(n)", "(RX)", "(CR)", followed by a name; "((" begins a name that
// starts with "(" (the 2.3 escape), and a "(" that opens no reference is part of the name
// ("(Live) Rock"). A text of digits alone is a genre number (the 2.4 form).
std::vector<Genre> parseGenres(const std::vector<std::string>& texts);
// The texts of a 2.3 TCON frame holding the genres: references first, then one name (escaped
// when it begins with "("); genres that cannot follow in that form (a second name, a number
// after a name) go into further texts, which readers take as further genres.
std::vector<std::string> renderGenres(const std::vector<Genre>& genres);

// What tells a frame from others of its identifier that a tag may hold beside it, for merging
// tags: the language and description of COMM and USLT, the description of TXXX, WXXX, APIC and
// GEOB, the owner of PRIV and UFID, the e-mail of POPM; nothing for frames a tag holds once (the
// text frames), and the whole payload for any other.
std::string frameKey(const Frame& frame);

// A frame of an old tag as a 2.3 frame, for carrying it into a new tag unchanged: flags in their
// 2.3 places, texts in 2.4-only encodings (UTF-16BE, UTF-8) turned into UTF-16. nullopt for a
// frame that may not or cannot be carried (it asks to be discarded when the tag changes, it has
// no 2.3 name, or it is compressed without its size).
std::optional<Bytes> renderCarriedFrame(const Frame& frame);

}  // namespace tsm::id3v2
