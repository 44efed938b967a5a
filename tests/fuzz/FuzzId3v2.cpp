// Fuzz target for the ID3v2 reader and writer: the header and the frame walk on any bytes, the
// values clsID3v2 takes from the frames, the rendering of a new tag that carries the old frames,
// each carried frame on its own, the text decoders on every encoding byte, and reading the bytes
// as a file, which writes the picture file.
//
// Input: one option byte (bits 0-1 the tag code page, bit 2 legacy code-page text, bit 3 a failed
// file operation while the file is read, bits 4-7 which one), then the bytes of the file.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/CodePage.h"
#include "base/Unicode.h"
#include "metadata/GenreList.h"
#include "metadata/Id3v2Format.h"
#include "metadata/clsID3v2.h"

namespace {

using namespace tsm;
using tsm::fuzz::shown;

// Carries the label of the value into the failure message, since the text alone would not tell
// which getter or decoder produced it.
void checkUtf8(const std::string& text, const std::string& what) {
    TSM_FUZZ_CHECK(unicode::isValidUtf8(text), what + " " + shown(text));
}

// Rules that hold for an object in whatever state it is: without a tag, filled from memory, or
// left by a read that failed. Nothing here may depend on the input, so every stage of the target
// can call it.
void checkValues(const clsID3v2& tag) {
    checkUtf8(tag.tArtist(), "artist");
    checkUtf8(tag.tAlbum(), "album");
    checkUtf8(tag.tTitle(), "title");
    checkUtf8(tag.tYear(), "year");
    checkUtf8(tag.tTrack(), "track");
    checkUtf8(tag.tComposer(), "composer");
    checkUtf8(tag.tOriginal(), "original artist");
    checkUtf8(tag.tCopyright(), "copyright");
    checkUtf8(tag.tEncoded(), "encoded by");
    checkUtf8(tag.tGenreUser(), "user genre");
    checkUtf8(tag.cComment(), "comment");
    checkUtf8(tag.iText(), "lyrics");
    checkUtf8(tag.wUrl(), "address");
    TSM_FUZZ_CHECK(tag.nGenreStandart() >= 0 && tag.nGenreStandart() <= kMaxGenrePosition,
                   "genre " + std::to_string(tag.nGenreStandart()));
    // The empty case is tested first because back() on an empty string is undefined.
    TSM_FUZZ_CHECK(tag.cComment().empty() || tag.cComment().back() != ' ', "comment ends blank");
    if (tag.picture()) {
        TSM_FUZZ_CHECK(!tag.picture()->data.empty(), "a picture without bytes");
        checkUtf8(tag.picture()->description, "picture description");
    }
    // One direction only: a non-zero version requires the tag flag, while a tag flag with version
    // 0 passes.
    TSM_FUZZ_CHECK(tag.version() == 0 || tag.HasID3V2f(), "a version without a tag");
}

// Order matters for the pictures: has_value() is compared before the bytes, so when a has a
// picture, b is known to have one too and can be dereferenced. Of the picture only the bytes are
// compared, not its description.
bool sameValues(const clsID3v2& a, const clsID3v2& b) {
    return a.tArtist() == b.tArtist() && a.tAlbum() == b.tAlbum() && a.tTitle() == b.tTitle() &&
           a.tYear() == b.tYear() && a.tTrack() == b.tTrack() && a.tComposer() == b.tComposer() &&
           a.tOriginal() == b.tOriginal() && a.tCopyright() == b.tCopyright() &&
           a.tEncoded() == b.tEncoded() && a.nGenreStandart() == b.nGenreStandart() &&
           a.tGenreUser() == b.tGenreUser() && a.cComment() == b.cComment() &&
           a.iText() == b.iText() && a.wUrl() == b.wUrl() && a.HSize() == b.HSize() &&
           a.version() == b.version() && a.HasID3V2f() == b.HasID3V2f() &&
           a.picture().has_value() == b.picture().has_value() &&
           (!a.picture() || std::ranges::equal(a.picture()->data, b.picture()->data));
}

// Hands the same bytes to each decoder directly, so they are tried even when the input holds no
// valid tag or frame. ID3v2 defines encodings 0 to 3; 4 and 255 stand for undefined ones, which
// must still give valid UTF-8.
void checkTextDecoders(ByteView bytes) {
    for (int e : {0, 1, 2, 3, 4, 255}) {
        const auto enc = static_cast<std::uint8_t>(e);
        checkUtf8(id3v2::decodeText(enc, bytes), "decodeText " + std::to_string(e));
        for (const std::string& t : id3v2::splitTexts(enc, bytes))
            checkUtf8(t, "splitTexts " + std::to_string(e));
        const std::size_t step = id3v2::terminatorSize(enc);
        // The starts include an odd offset, the very end and a point past the end. For the last
        // two the search has to answer npos, because no position satisfies both bounds checked
        // below.
        for (std::size_t from :
             {std::size_t{0}, std::size_t{1}, bytes.size() / 2, bytes.size(), bytes.size() + 3}) {
            const std::size_t at = id3v2::findTerminator(enc, bytes, from);
            if (at == std::string_view::npos) continue;
            // A terminator must fit in the bytes and lie a whole number of steps from the start,
            // not from offset 0. With step 2, from 1 and 6 bytes, positions 1 and 3 are allowed; 2
            // would straddle two characters and 5 would run off the end.
            TSM_FUZZ_CHECK(at >= from && at + step <= bytes.size() && (at - from) % step == 0,
                           "terminator at " + std::to_string(at) + " from " + std::to_string(from));
            // Looks at the first and last byte of the terminator, which are the same byte when the
            // step is 1.
            TSM_FUZZ_CHECK(bytes[at] == 0 && bytes[at + step - 1] == 0, "terminator not zero");
        }
        // The frame parsers expect the encoding as the first byte of the payload. The same payload
        // goes to all of them although their layouts differ, so each one also meets content that
        // does not suit it.
        Bytes payload{enc};
        append(payload, bytes);
        id3v2::Frame frame;
        frame.id = "TIT2";
        frame.data = payload;
        for (int major : {2, 3, 4}) checkUtf8(id3v2::textFrameValue(frame, major), "text frame");
        const id3v2::DescribedText comment = id3v2::parseCommentFrame(payload);
        checkUtf8(comment.description, "comment description");
        checkUtf8(comment.text, "comment text");
        const id3v2::DescribedText url = id3v2::parseUrlFrame(payload);
        checkUtf8(url.description, "address description");
        checkUtf8(url.text, "address");
        if (auto picture = id3v2::parsePictureFrame(payload)) {
            TSM_FUZZ_CHECK(!picture->data.empty(), "a picture without bytes");
            checkUtf8(picture->description, "picture description");
        }
    }
    // Undoing unsynchronisation only drops inserted zero bytes, so the result can never be longer
    // than its source.
    const Bytes plain = id3v2::removeUnsynchronisation(bytes);
    TSM_FUZZ_CHECK(plain.size() <= bytes.size(), "unsynchronisation grew");
    if (bytes.size() >= 4) {
        // The mask keeps n below kMaxWritableSize, the range that seven bits per byte can hold.
        // For example 200 is 1 * 128 + 72, stored as 00 00 01 48, and must decode to 200 again.
        const std::uint32_t n = readBigEndian32(bytes) & (id3v2::kMaxWritableSize - 1);
        TSM_FUZZ_CHECK(id3v2::decodeSize7(id3v2::encodeSize7(n)) == n, std::to_string(n));
    }
}

// What a carried frame must keep: its identifier, flags and bytes, or for a text in a 2.4-only
// encoding, the same texts in UTF-16.
void checkCarriedFrame(const id3v2::Frame& frame) {
    // An empty result is a valid answer: the frame is left out of the new tag, and there is
    // nothing to compare.
    const std::optional<Bytes> carried = id3v2::renderCarriedFrame(frame);
    if (!carried) return;
    TSM_FUZZ_CHECK(!frame.discardOnTagChange && frame.id.size() == 4, "carried " + frame.id);
    // The carried bytes are a bare frame without a tag header, so a 2.3 header of matching size is
    // made up here to let parseTag walk them.
    id3v2::Header header;
    header.major = 3;
    header.size = static_cast<std::uint32_t>(carried->size());
    const id3v2::Tag back = id3v2::parseTag(header, *carried);
    // Must come before frames[0] is used. A wrong size field in the rendered frame would show here
    // as no frame or as several.
    TSM_FUZZ_CHECK(back.frames.size() == 1, "carried " + frame.id + " reads as " +
                                                std::to_string(back.frames.size()) +
                                                " frames: " + fuzz::hex(*carried));
    const id3v2::Frame& f = back.frames[0];
    const std::string what = "carried " + frame.id + " " + fuzz::hex(frame.data);
    TSM_FUZZ_CHECK(f.id == frame.id, what);
    TSM_FUZZ_CHECK(f.discardOnFileChange == frame.discardOnFileChange &&
                       f.readOnly == frame.readOnly && f.compressed == frame.compressed &&
                       f.encrypted == frame.encrypted && f.groupId == frame.groupId &&
                       f.decompressedSize == frame.decompressedSize,
                   what + ": flags");
    // A missing encryption method is expected to come back as 0, because an encrypted frame has a
    // method byte in its header in any case.
    if (frame.encrypted)
        TSM_FUZZ_CHECK(f.encryptionMethod == frame.encryptionMethod.value_or(0), what);
    // Bytes of an opaque frame cannot be read as text, so they must stay as they are even if the
    // first one happens to be 2 or 3. The identifier plays no part here; the branches below sort
    // by it.
    const bool reencoded =
        !frame.opaque() && !frame.data.empty() && (frame.data[0] == 2 || frame.data[0] == 3);
    if (!reencoded) {
        TSM_FUZZ_CHECK(f.data == frame.data, what + " became " + fuzz::hex(f.data));
        return;
    }
    TSM_FUZZ_CHECK(!f.data.empty(), what);
    // The encoding byte is skipped and the lists of texts are compared, not the bytes, since
    // UTF-16 changes every length. Comparing lists also shows a lost or merged value in a frame
    // that holds several.
    if (frame.id[0] == 'T') {
        TSM_FUZZ_CHECK(f.data[0] == 1, what + ": encoding " + std::to_string(f.data[0]));
        const auto before = id3v2::splitTexts(frame.data[0], ByteView(frame.data).subspan(1));
        const auto after = id3v2::splitTexts(1, ByteView(f.data).subspan(1));
        TSM_FUZZ_CHECK(before == after, what + " became " + fuzz::hex(f.data));
    } else if ((frame.id == "COMM" || frame.id == "USLT") && frame.data.size() >= 4) {
        // The four bytes required above are the encoding and the three-letter language. The
        // language is not encoded text and must survive unchanged.
        const auto before = id3v2::parseCommentFrame(frame.data);
        const auto after = id3v2::parseCommentFrame(f.data);
        TSM_FUZZ_CHECK(after.encoding == 1 && before.language == after.language &&
                           before.description == after.description && before.text == after.text,
                       what + " became " + fuzz::hex(f.data));
    } else if (frame.id == "WXXX") {
        const auto before = id3v2::parseUrlFrame(frame.data);
        const auto after = id3v2::parseUrlFrame(f.data);
        TSM_FUZZ_CHECK(after.encoding == 1 && before.description == after.description &&
                           before.text == after.text,
                       what + " became " + fuzz::hex(f.data));
    }
}

// A tag clsID3v2 renders: a 2.3 header whose size is the rest, frames that walk cleanly up to
// the padding, the values it was given.
id3v2::Tag checkRendered(const Bytes& rendered) {
    // Uses the project's own parser to judge the writer, and returns the parsed tag so that the
    // caller can read the values back from it.
    TSM_FUZZ_CHECK(rendered.size() >= id3v2::kHeaderSize + clsID3v2::kMinimumPadding,
                   std::to_string(rendered.size()) + " bytes");
    const auto header = id3v2::parseHeader(rendered);
    TSM_FUZZ_CHECK(header && header->major == 3 && header->revision == 0 && header->flags == 0,
                   fuzz::hex(rendered));
    TSM_FUZZ_CHECK(header->size == rendered.size() - id3v2::kHeaderSize &&
                       header->size < id3v2::kMaxWritableSize,
                   "size " + std::to_string(header->size) + " of " +
                       std::to_string(rendered.size()) + " bytes");
    const ByteView area = ByteView(rendered).subspan(id3v2::kHeaderSize);
    id3v2::Tag tag = id3v2::parseTag(*header, area);
    // cleanEnd counts from the start of the area, after the header. If the frames end at 50, the
    // area must be exactly 50 + paddingFor(50) bytes long; anything else means a frame was misread
    // or the padding is wrong.
    TSM_FUZZ_CHECK(
        tag.cleanEnd && *tag.cleanEnd + clsID3v2::paddingFor(*tag.cleanEnd) == area.size(),
        "the frames end at " + std::to_string(tag.cleanEnd.value_or(0)) + " of " +
            std::to_string(area.size()) + ": " + fuzz::hex(rendered, 400));
    return tag;
}

// Writes ten values over the old tag, which may be null, and reads the result back. The order of
// the draws from text decides which input bytes feed which value, so changing it gives saved
// inputs another meaning.
void checkNewValues(const id3v2::Tag* old, ByteView seed, FuzzedDataProvider& text) {
    clsID3v2 writer;
    const std::string title = fuzz::sampleText(seed, 40);
    const std::string artist = fuzz::rawText(text, 40);
    const std::string comment = fuzz::rawText(text, 40);
    const std::string genre = fuzz::rawText(text, 20);
    const std::string url = fuzz::rawText(text, 40);
    const std::string lyrics = fuzz::rawText(text, 40);
    // The range goes past the valid positions on both sides. For -1, 0 and kGenreCount the tag
    // must still render and parse, but the position read back is not compared.
    const int position = text.ConsumeIntegralInRange(-1, kGenreCount);
    writer.set_tTitle(title);
    writer.set_tArtist(artist);
    writer.set_tAlbum(fuzz::rawText(text, 40));
    writer.set_tYear(fuzz::rawText(text, 8));
    writer.set_tTrack(fuzz::rawText(text, 8));
    writer.set_cComment(comment);
    writer.set_wUrl(url);
    writer.set_iText(lyrics);
    writer.set_tGenreUser(genre);
    writer.set_nGenreStandart(position);
    auto rendered = writer.renderTag(old);
    TSM_FUZZ_CHECK(rendered.ok(), rendered.error().description);
    const id3v2::Tag back = checkRendered(*rendered);
    clsID3v2 reader;
    reader.readTag(back);
    checkValues(reader);
    // Legacy text can lose characters that the code page lacks, such as Cyrillic under
    // Windows-1252, so the title is compared only when it can be stored in full.
    const bool exact = !writeLegacyCodePageText() || tagCodePage().canEncode(title);
    if (exact)
        TSM_FUZZ_CHECK(reader.tTitle() == fuzz::shownOnceWritten(title),
                       "title " + shown(title) + " read back as " + shown(reader.tTitle()));
    // The user genre set beside it is arbitrary text and must not disturb a valid position.
    if (position >= 1 && position < kGenreCount)
        TSM_FUZZ_CHECK(reader.nGenreStandart() == position,
                       "genre " + std::to_string(position) + " read back as " +
                           std::to_string(reader.nGenreStandart()) + " from " + shown(genre));
}

}  // namespace

// Works in stages on the same bytes: parse in memory, render, decode, then read as a file. The
// sandbox is shared between calls and is therefore reset before anything else.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Sandbox& box = fuzz::Sandbox::get();
    box.reset();
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    static constexpr CodePageId kPages[] = {CodePageId::Windows1251, CodePageId::Windows1252,
                                            CodePageId::Iso8859_1, CodePageId::Automatic};
    // Both settings are global, so each run sets both and inherits nothing from the last one.
    // Options 0x2D, for example, gives page 1 (Windows1252), legacy text on, and a failure at file
    // operation 1 + 2 = 3.
    setTagCodePage(kPages[options & 3]);
    setWriteLegacyCodePageText(options & 4);
    const ByteView file(data + 1, size - 1);

    // The tag in memory.
    std::optional<id3v2::Tag> tag;
    if (const auto header = id3v2::parseHeader(file)) {
        const ByteView rest = file.subspan(std::min(file.size(), id3v2::kHeaderSize));
        // The declared size may exceed what is there: a header that claims 1000 bytes in a file of
        // 110 gets an area of 100.
        const ByteView area = rest.first(std::min<std::size_t>(rest.size(), header->size));
        tag = id3v2::parseTag(*header, area);
        TSM_FUZZ_CHECK(!tag->cleanEnd || *tag->cleanEnd <= area.size(),
                       "clean end " + std::to_string(*tag->cleanEnd));
        for (const id3v2::Frame& f : tag->frames) {
            TSM_FUZZ_CHECK(f.data.size() <= area.size(), f.id);
            checkCarriedFrame(f);
        }
    } else {
        // A missing header is accepted only for a file that is too short or does not start with
        // the marker.
        TSM_FUZZ_CHECK(file.size() < id3v2::kHeaderSize || !startsWith(file, "ID3"),
                       "no header in " + fuzz::hex(file.first(10)));
    }
    clsID3v2 values;
    if (tag) {
        values.readTag(*tag);
        // HSize is the size the header declares, even when the file is cut short and the area is
        // smaller.
        TSM_FUZZ_CHECK(values.HSize() == tag->header.size, "size");
    }
    checkValues(values);
    TSM_FUZZ_CHECK(values.PictureIN().empty(), "readTag wrote a picture file");

    // A tag with nothing new carries the old frames; one with new values reads them back.
    clsID3v2 empty;
    auto carried = empty.renderTag(tag ? &*tag : nullptr);
    TSM_FUZZ_CHECK(carried.ok(), carried.error().description);
    checkRendered(*carried);
    FuzzedDataProvider text(file.data(), file.size());
    // The title is sampled from the last 40 bytes at most, apart from the provider that feeds the
    // other values. The min keeps last() within a shorter file.
    checkNewValues(tag ? &*tag : nullptr, file.last(std::min<std::size_t>(file.size(), 40)), text);

    // The decoders treat every byte alike: the first few hundred show all they do.
    checkTextDecoders(file.first(std::min<std::size_t>(file.size(), 512)));

    // The bytes as a file, read the way the program reads it; asking for the picture file writes
    // it (on the first call, or already during the read).
    const std::filesystem::path path = box.musicFolder() / "track.mp3";
    box.writeFile(path, file);
    // Armed after writeFile, so that the failure hits the read and not the preparation. The four
    // bits choose call 1 to 16; a read that makes fewer calls never meets it.
    if (options & 8) box.faults().failAtCall(1 + (options >> 4), EIO);
    clsID3v2 fromFile;
    auto read = fromFile.set_FileName(path);
    // Called while the failure is still armed, so writing the picture can fail as well. fired()
    // has to be read before reset(), and the second PictureIN() below, now without failures, must
    // repeat the first answer.
    const std::filesystem::path picturePath = fromFile.PictureIN();
    const bool failed = box.faults().fired();
    box.faults().reset();
    TSM_FUZZ_CHECK(
        fromFile.PictureIN() == picturePath,
        "PictureIN changed from " + picturePath.string() + " to " + fromFile.PictureIN().string());
    // A read may fail only because of the injected error. The reverse is not required: the error
    // may fire and the read still succeed.
    TSM_FUZZ_CHECK(read.ok() || failed, read.error().description);
    TSM_FUZZ_CHECK(fromFile.FileName() == path, "the current tag file");
    checkValues(fromFile);
    // A tag that another follows at once is read with it (tags in a row): the tag in memory
    // alone says less.
    if (!failed && !fuzz::tagFollows(file)) {
        clsID3v2 expected;
        // A header with size 0 counts as no tag, so expected then stays empty.
        if (tag && tag->header.size != 0) expected.readTag(*id3v2::parseTags(file));
        TSM_FUZZ_CHECK(sameValues(expected, fromFile), "set_FileName and readTag differ");
    }
    const std::vector<std::string> temporary = box.list(box.temporaryFolder());
    if (fromFile.picture() && !failed) {
        TSM_FUZZ_CHECK(picturePath == box.temporaryFolder() / "track.mp3.pic",
                       picturePath.string());
        const auto written = box.readFile(picturePath);
        TSM_FUZZ_CHECK(written && std::ranges::equal(*written, fromFile.picture()->data),
                       "the picture file differs from the picture");
        TSM_FUZZ_CHECK(temporary == std::vector<std::string>{"track.mp3.pic"},
                       std::to_string(temporary.size()) + " files in the temporary folder");
    } else if (!fromFile.picture()) {
        // Holds after an injected failure too: without a picture there is neither a path nor a
        // file.
        TSM_FUZZ_CHECK(picturePath.empty(), picturePath.string());
        TSM_FUZZ_CHECK(temporary.empty(), "a file in the temporary folder: " + temporary[0]);
    } else {
        // A failed write of the picture leaves no half-written file behind.
        for (const std::string& name : temporary)
            TSM_FUZZ_CHECK(name == "track.mp3.pic", "left in the temporary folder: " + name);
    }
    clsID3v2 missing;
    TSM_FUZZ_CHECK(!missing.set_FileName(box.musicFolder() / "missing.mp3").ok(), "missing");
    // Runs while the tag objects are still alive, so they may not keep a file open, not even after
    // a failed read.
    box.checkNoOpenFiles();
    return 0;
}
