// Fuzz target for the ID3v1 record: the reader on any bytes, the getters, the setters on any
// text (invalid UTF-8 included) and the rendering of a record.
//
// Input: one byte that picks the tag code page, then the bytes of a file. The file's last 128
// bytes are read as its record, its first 128 (padded with zeros) are parsed as one, and the
// setters take texts drawn from the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/CodePage.h"
#include "base/Unicode.h"
#include "metadata/GenreList.h"
#include "metadata/Id3v2Format.h"
#include "metadata/MPEGHeader.h"
#include "metadata/clsID3v1.h"

namespace {

using namespace tsm;
using tsm::fuzz::shown;

std::size_t codePoints(const std::string& text) {
    return unicode::decodeUtf8(text).size();
}

void checkText(const std::string& text, std::size_t width, const char* name) {
    TSM_FUZZ_CHECK(unicode::isValidUtf8(text), std::string(name) + " " + shown(text));
    TSM_FUZZ_CHECK(codePoints(text) == width, std::string(name) + " " + shown(text) + " is not " +
                                                  std::to_string(width) + " wide");
}

void checkGetters(const clsID3v1& tag) {
    checkText(tag.sTitle(), 30, "title");
    checkText(tag.sArtist(), 30, "artist");
    checkText(tag.sAlbum(), 30, "album");
    checkText(tag.tYear(), 4, "year");
    const std::string comment = tag.sComment();
    TSM_FUZZ_CHECK(unicode::isValidUtf8(comment), "comment " + shown(comment));
    TSM_FUZZ_CHECK(codePoints(comment) == 28 || codePoints(comment) == 30,
                   "comment " + shown(comment));
    const std::string track = tag.sTrack();
    if (!track.empty()) {
        TSM_FUZZ_CHECK(
            std::all_of(track.begin(), track.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                track.size() <= 3 && track[0] != '0' && std::stoi(track) <= 255,
            "track " + shown(track));
    }
    TSM_FUZZ_CHECK(tag.sGenre() >= 0 && tag.sGenre() <= kMaxGenrePosition,
                   "genre " + std::to_string(tag.sGenre()));
}

void checkSame(const clsID3v1& a, const clsID3v1& b, bool withComment, const char* what) {
    const std::string w(what);
    TSM_FUZZ_CHECK(a.sTitle() == b.sTitle(),
                   w + ": title " + shown(a.sTitle()) + " became " + shown(b.sTitle()));
    TSM_FUZZ_CHECK(a.sArtist() == b.sArtist(), w + ": artist " + shown(a.sArtist()));
    TSM_FUZZ_CHECK(a.sAlbum() == b.sAlbum(), w + ": album " + shown(a.sAlbum()));
    TSM_FUZZ_CHECK(a.tYear() == b.tYear(), w + ": year " + shown(a.tYear()));
    TSM_FUZZ_CHECK(a.sTrack() == b.sTrack(), w + ": track " + shown(a.sTrack()));
    TSM_FUZZ_CHECK(a.sGenre() == b.sGenre(), w + ": genre " + std::to_string(a.sGenre()));
    if (withComment)
        TSM_FUZZ_CHECK(a.sComment() == b.sComment(),
                       w + ": comment " + shown(a.sComment()) + " became " + shown(b.sComment()));
}

// The rendered record is 128 bytes with the marker, and reads back as the object that made it.
void checkRender(const clsID3v1& tag, bool exact, const char* what) {
    const Bytes record = tag.render();
    TSM_FUZZ_CHECK(record.size() == clsID3v1::kRecordSize,
                   std::to_string(record.size()) + " bytes");
    TSM_FUZZ_CHECK(startsWith(record, "TAG"), fuzz::hex(record));
    clsID3v1 back;
    back.parse(record);
    TSM_FUZZ_CHECK(back.HasID3V1f(), fuzz::hex(record));
    checkGetters(back);
    if (!exact) return;
    // A save with a track cuts a 30-character comment to 28.
    const bool cut = !tag.sTrack().empty() && codePoints(tag.sComment()) == 30;
    checkSame(tag, back, !cut, what);
    TSM_FUZZ_CHECK(back.render() == record || cut,
                   std::string(what) + ": " + fuzz::hex(record, 128) + " rendered again as " +
                       fuzz::hex(back.render(), 128));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Sandbox& box = fuzz::Sandbox::get();
    box.reset();
    if (size == 0) return 0;
    static constexpr CodePageId kPages[] = {CodePageId::Windows1251, CodePageId::Windows1252,
                                            CodePageId::Iso8859_1, CodePageId::Automatic};
    setTagCodePage(kPages[data[0] % 4]);
    const ByteView file(data + 1, size - 1);

    // The record at the end of a file.
    const std::filesystem::path path = box.musicFolder() / "track.mp3";
    box.writeFile(path, file);
    clsID3v1 read;
    read.set_FileName(path);
    // "TAG" in the last 128 bytes, unless they lie inside an ID3v2 tag that ends within the
    // file: then they are that tag's own bytes, but where audio frames that the tag's size
    // covers come first (audio begins at the first frame header from the first byte after the
    // tag's frames that is not zero).
    bool insideTag = false;
    if (file.size() >= id3v2::kHeaderSize) {
        if (const auto header = id3v2::parseHeader(file.first(id3v2::kHeaderSize));
            header && header->size > 0) {
            const std::uint64_t areaEnd = id3v2::kHeaderSize + std::uint64_t{header->size};
            const std::uint64_t tagEnd = areaEnd + (header->footer() ? id3v2::kHeaderSize : 0);
            const std::size_t recordAt = file.size() - clsID3v1::kRecordSize;
            insideTag = tagEnd <= file.size() && recordAt < tagEnd;
            const std::size_t readable =
                static_cast<std::size_t>(std::min<std::uint64_t>(areaEnd, file.size()));
            const id3v2::Tag tag = id3v2::parseTag(
                *header, file.subspan(id3v2::kHeaderSize, readable - id3v2::kHeaderSize));
            if (insideTag && tag.cleanEnd) {
                std::size_t at = id3v2::kHeaderSize + *tag.cleanEnd;
                while (at < readable && file[at] == 0) ++at;
                for (; at + 4 <= std::min(readable, recordAt); ++at)
                    if (MPEGHeader::isValidHeader(readBigEndian32(file.subspan(at, 4)))) {
                        insideTag = false;
                        break;
                    }
            }
        }
    }
    const bool hasRecord = file.size() >= clsID3v1::kRecordSize && !insideTag &&
                           startsWith(file.subspan(file.size() - clsID3v1::kRecordSize), "TAG");
    TSM_FUZZ_CHECK(read.HasID3V1f() == hasRecord, "HasID3V1f is " + std::to_string(hasRecord));
    checkGetters(read);
    if (hasRecord) {
        clsID3v1 parsed;
        parsed.parse(file.subspan(file.size() - clsID3v1::kRecordSize));
        checkSame(parsed, read, true, "set_FileName and parse");
    } else {
        checkSame(clsID3v1{}, read, true, "a file without a record");
    }
    checkRender(read, true, "the record read");
    clsID3v1 missing;
    TSM_FUZZ_CHECK(!missing.HasTag(box.musicFolder() / "missing.mp3"), "a missing file");
    box.checkNoOpenFiles();

    // Exactly 128 bytes, whatever they are.
    Bytes record(clsID3v1::kRecordSize, 0);
    std::copy_n(file.begin(), std::min(file.size(), record.size()), record.begin());
    clsID3v1 parsed;
    parsed.parse(record);
    TSM_FUZZ_CHECK(parsed.HasID3V1f() == startsWith(record, "TAG"), fuzz::hex(record));
    checkGetters(parsed);
    checkRender(parsed, true, "a parsed record");

    // The setters, on the parsed record and on an empty one.
    FuzzedDataProvider text(file.data(), file.size());
    for (clsID3v1* tag : {&parsed, &missing}) {
        const std::string title = fuzz::rawText(text, 48);
        const std::string artist = fuzz::rawText(text, 48);
        const std::string album = fuzz::rawText(text, 48);
        const std::string comment = fuzz::rawText(text, 48);
        const std::string year = fuzz::rawText(text, 8);
        const std::string track = fuzz::rawText(text, 8);
        const int genre = text.ConsumeIntegralInRange(-2, kGenreCount + 1);
        tag->set_sTitle(title);
        tag->set_sArtist(artist);
        tag->set_sAlbum(album);
        tag->set_sComment(comment);
        tag->set_tYear(year);
        tag->set_sTrack(track);
        tag->set_sGenre(genre);
        checkGetters(*tag);
        // Positions beyond the list name genre numbers up to 254; 255 is no genre.
        if (genre >= 1 && genre < kMaxGenrePosition)
            TSM_FUZZ_CHECK(tag->sGenre() == genre, "genre " + std::to_string(genre));
        else
            TSM_FUZZ_CHECK(tag->sGenre() == 0, "genre " + std::to_string(genre));
        // A zero byte is stored as given but reads back as a blank; every other text must come
        // back as the getter showed it.
        const bool zeros =
            (title + artist + album + comment + year).find('\0') != std::string::npos;
        checkRender(*tag, !zeros, "the record set");
    }
    box.checkNoOpenFiles();
    return 0;
}
