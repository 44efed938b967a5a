// Fuzz target for the two-stage save: any bytes as an MP3 file, read the way the program reads it,
// then saved with a new title and a few other changes, each tag kept or removed, the picture
// kept, dropped or replaced, sometimes with one file operation failing. Then:
//   - a save that succeeded left a file that reads again, with the new values, the new ID3v2 tag
//     at its start, the new record at its end and the audio in between;
//   - a save that failed left the file byte for byte as it was, and failed only for a reason
//     (a failed file operation, or a tag that claims more than the file holds);
//   - either way no file was left beside it, no file stays open, and a leftover copy of an
//     earlier save is never touched.
//
// Input: eight option bytes, the title's bytes, then the bytes of the file.
//   0: bits 0-1 ID3v2 stage (3: without a tag, else with one), bits 2-3 the same for ID3v1,
//      bit 4 keep the picture, bit 5 a new picture, bit 6 legacy code-page text, bit 7 a leftover
//      "<file>.temp" beside the file
//   1: bits 0-1 tag code page, bits 2-3 file name, bits 4-7 comment
//   2: the file operation that fails, counted from the start of the save (0 or 48 and up: none)
//   3: bits 0-2 its error code, bits 6-7 the new picture (0 JPEG, 1 PNG, else an empty file)
//   4: the title's length       5: the genre
//   6: the ID3v1 track          7: the ID3v1 year

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/CodePage.h"
#include "base/Numeric.h"
#include "base/Unicode.h"
#include "metadata/GenreList.h"
#include "metadata/Id3v2Format.h"
#include "metadata/MPEGHeader.h"
#include "metadata/SaveJournal.h"
#include "metadata/SaveStages.h"
#include "metadata/TagValues.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"

namespace {

using namespace tsm;
using tsm::fuzz::shown;

constexpr std::size_t kPrefix = 8;

struct Options {
    bool v2Tag = true, v1Tag = true, keepPicture = false, newPicture = false, legacy = false,
         leftover = false;
    CodePageId codePage = CodePageId::Automatic;
    std::string fileName;
    std::string comment;  // "" with useReadComment
    bool useReadComment = false;
    int failAt = 0;
    int errorCode = EIO;
    int cover = 0;
    int genre = 0;
    std::string track, year;
    bool useReadTrack = false, useReadYear = false;
    bool inBatch = false;  // the save held by a batch and finished with it
};

Options options(const std::uint8_t* o) {
    static constexpr CodePageId kPages[] = {CodePageId::Windows1251, CodePageId::Windows1252,
                                            CodePageId::Iso8859_1, CodePageId::Automatic};
    static const std::string kNames[] = {"track.mp3", "Песня — Группа.mp3",
                                         std::string(250, 'n') + ".mp3", "x.mp3.temp.mp3"};
    static const std::string kComments[] = {"",
                                            "",
                                            "Новый комментарий",
                                            "\xff\xfe"
                                            "ab\xc3",
                                            "0123456789012345678901234567890123456789",
                                            "  padded  ",
                                            "Kommentar \xc3\xbc\xe2\x82\xac"};
    static constexpr int kErrors[] = {EIO, EACCES, ENOSPC, EPERM, ENOENT, EEXIST, EROFS, EINTR};
    static const std::string kTracks[] = {"", "", "7", "300"};
    static const std::string kYears[] = {"", "", "1999", "19x9"};
    Options out;
    out.v2Tag = (o[0] & 3) != 3;
    out.v1Tag = ((o[0] >> 2) & 3) != 3;
    out.keepPicture = o[0] & 16;
    out.newPicture = o[0] & 32;
    out.legacy = o[0] & 64;
    out.leftover = o[0] & 128;
    out.codePage = kPages[o[1] & 3];
    out.fileName = kNames[(o[1] >> 2) & 3];
    const std::size_t comment = (o[1] >> 4) % std::size(kComments);
    out.useReadComment = comment == 0;
    out.comment = kComments[comment];
    out.failAt = o[2] < 48 ? o[2] : 0;
    out.errorCode = kErrors[o[3] % std::size(kErrors)];
    out.cover = o[3] >> 6;
    out.inBatch = o[3] & 8;
    out.genre = o[5] % (kGenreCount + 2) - 1;
    out.useReadTrack = (o[6] & 3) == 0;
    out.track = kTracks[o[6] & 3];
    out.useReadYear = (o[7] & 3) == 0;
    out.year = kYears[o[7] & 3];
    return out;
}

bool exactlyWritable(std::string_view text) {
    return unicode::isValidUtf8(text) && text.find('\0') == std::string_view::npos &&
           (!writeLegacyCodePageText() || tagCodePage().canEncode(text));
}

// Whether the old tag's genre frame holds genres the editor does not show, which a save keeps.
bool hiddenGenres(const std::optional<id3v2::Tag>& old) {
    if (!old) return false;
    const TagValues values = interpretTag(*old);
    return values.genres && !showGenre(values.genres->value).others.empty();
}

bool endsWithRecord(ByteView bytes) {
    return bytes.size() >= clsID3v1::kRecordSize &&
           startsWith(bytes.subspan(bytes.size() - clsID3v1::kRecordSize), "TAG");
}

bool contains(ByteView haystack, ByteView needle) {
    if (needle.empty()) return true;
    return std::search(haystack.begin(), haystack.end(),
                       std::boyer_moore_horspool_searcher(needle.begin(), needle.end())) !=
           haystack.end();
}

// The old tag as the save reads it: never more than the file holds.
// The tag as a read takes it: with the tags that follow it in a row merged in.
std::optional<id3v2::Tag> oldTag(ByteView file) {
    const auto header = id3v2::parseHeader(file);
    if (!header || header->size == 0) return std::nullopt;
    return id3v2::parseTags(file);
}

struct Read {
    clsID3v2 v2;
    clsID3v1 v1;
    MPEGHeader mpeg;
    bool mpegFound = false;
};

void readAsTheProgramDoes(Read& r, const std::filesystem::path& path) {
    auto read2 = r.v2.set_FileName(path);
    TSM_FUZZ_CHECK(read2.ok(), read2.error().description);
    r.v1.set_FileName(path);
    auto found = r.mpeg.LoadHeader(path, r.v2.streamSearchStart());
    TSM_FUZZ_CHECK(found.ok(), found.error().description);
    r.mpegFound = *found;
}

void checkReadBack(const std::string& what, const std::string& set, const std::string& read) {
    TSM_FUZZ_CHECK(set == read, what + " " + shown(set) + " read back as " + shown(read));
}

// A value handed back as it was read comes back as it was: kept as the frame it came from, or,
// where that frame may not be carried, written anew without its blanks at both ends.
void checkKept(const std::string& what, const std::string& value, const std::string& read) {
    const std::string trimmed(trimBlanks(value));
    TSM_FUZZ_CHECK(read == value || read == trimmed || read == fuzz::shownOnceWritten(trimmed),
                   what + " " + shown(value) + " read back as " + shown(read));
}

}  // namespace

#ifdef TSM_FUZZ_ON_DISK
// The real POSIX file layer, on files in a folder under the system's temporary folder (or the one
// TSM_FUZZ_DISK names).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    ::setenv("TSM_FUZZ_DISK", tmp && *tmp ? tmp : "/tmp", 0);
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Sandbox& box = fuzz::Sandbox::get();
    box.reset();
    if (size < kPrefix) return 0;
    const Options opt = options(data);
    const std::size_t titleLength = std::min<std::size_t>(data[4] % 48, size - kPrefix);
    const ByteView titleSeed(data + kPrefix, titleLength);
    const ByteView original(data + kPrefix + titleLength, size - kPrefix - titleLength);
    setTagCodePage(opt.codePage);
    setWriteLegacyCodePageText(opt.legacy);
    const std::string title = fuzz::sampleText(titleSeed, 40);

    const std::filesystem::path path = box.musicFolder() / opt.fileName;
    box.writeFile(path, original);
    const Bytes leftover = toBytes("an earlier save's copy");
    const std::filesystem::path leftoverPath = box.musicFolder() / (opt.fileName + ".temp");
    if (opt.leftover && opt.fileName.size() + 5 <= 255) box.writeFile(leftoverPath, leftover);
    std::vector<std::string> listing = box.list(box.musicFolder());

    Read before;
    readAsTheProgramDoes(before, path);
    box.checkNoOpenFiles();

    // Stage 1: every value as the editor shows it, a few of them changed.
    clsID3v2 s2;
    s2.set_tArtist(before.v2.tArtist());
    s2.set_tAlbum(before.v2.tAlbum());
    s2.set_tTitle(title);
    s2.set_tYear(before.v2.tYear());
    s2.set_tTrack(before.v2.tTrack());
    s2.set_tComposer(before.v2.tComposer());
    s2.set_tOriginal(before.v2.tOriginal());
    s2.set_tCopyright(before.v2.tCopyright());
    s2.set_tEncoded(before.v2.tEncoded());
    s2.set_iText(before.v2.iText());
    s2.set_wUrl(before.v2.wUrl());
    const std::string comment = opt.useReadComment ? before.v2.cComment() : opt.comment;
    s2.set_cComment(comment);
    s2.set_tGenreUser(before.v2.tGenreUser());
    s2.set_nGenreStandart(opt.genre);
    std::optional<Bytes> picture;
    if (opt.keepPicture && before.v2.picture()) {
        TSM_FUZZ_CHECK(!before.v2.PictureIN().empty(), "a picture without a picture file");
        auto kept = s2.set_PictureIN(before.v2.PictureIN());
        TSM_FUZZ_CHECK(kept.ok(), kept.error().description);
        const SharedBytes& read = before.v2.picture()->data;
        picture = Bytes(read.begin(), read.end());
    }
    if (opt.newPicture) {
        // The picture's bytes follow a JPEG or PNG signature; an empty picture file is refused
        // and leaves the picture as it was.
        static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
        static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        Bytes cover;
        if (opt.cover == 0) append(cover, kJpeg);
        if (opt.cover == 1) append(cover, kPng);
        if (opt.cover < 2) append(cover, titleSeed);
        const std::filesystem::path coverPath = box.temporaryFolder() / "cover.jpg";
        box.writeFile(coverPath, cover);
        auto set = s2.set_PictureIN(coverPath);
        TSM_FUZZ_CHECK(set.ok() == !cover.empty(),
                       "set_PictureIN of " + std::to_string(cover.size()) + " bytes");
        if (set.ok()) picture = cover;
    }
    // The new frames; the padding depends on whether they fit in the old tag's room.
    const std::optional<id3v2::Tag> old = oldTag(original);
    Bytes frames;
    if (opt.v2Tag) {
        auto rendered = s2.renderTag(old ? &*old : nullptr);
        TSM_FUZZ_CHECK(rendered.ok(), rendered.error().description);
        frames = s2.renderFrames(old ? &*old : nullptr);
    }

    std::optional<save::Batch> batch;
    if (opt.inBatch) batch.emplace();
    if (opt.failAt) box.faults().failAtCall(opt.failAt, opt.errorCode);
    const Result<void> stage1 = opt.v2Tag ? s2.Save() : s2.SaveWithoutTag();

    // Stage 2.
    clsID3v1 s1;
    s1.set_sTitle(title);
    s1.set_sArtist(before.v1.sArtist());
    s1.set_sAlbum(before.v1.sAlbum());
    s1.set_tYear(opt.useReadYear ? before.v1.tYear() : opt.year);
    s1.set_sComment(comment);
    s1.set_sTrack(opt.useReadTrack ? before.v1.sTrack() : opt.track);
    s1.set_sGenre(opt.genre);
    Result<void> stage2 = opt.v1Tag ? s1.Save() : s1.SaveWithoutTag();
    if (batch) {
        batch->finish();
        if (auto failures = batch->takeFailures(); !failures.empty()) stage2 = failures[0].error;
        batch.reset();
    }
    const std::optional<std::string> fired = box.faults().firedCall();
    box.faults().reset();

    const std::string what = std::string(opt.v2Tag ? "Save" : "SaveWithoutTag") + " + " +
                             (opt.v1Tag ? "Save" : "SaveWithoutTag") +
                             (fired ? ", failed " + *fired : std::string()) + ": ";
    box.checkNoOpenFiles();
    TSM_FUZZ_CHECK(stage1.ok() || !stage2.ok(), what + "stage 2 succeeded without stage 1");
    for (const std::string& name : box.list(box.temporaryFolder()))
        TSM_FUZZ_CHECK(name.find(".part") == std::string::npos, what + "left " + name);
    const std::optional<Bytes> beforeRecovery = box.readFile(path);
    std::vector<std::string> after = box.list(box.musicFolder());
    // A leftover of an earlier save is never written through; the save leaves it as it is.
    if (opt.leftover && opt.fileName.size() + 5 <= 255)
        TSM_FUZZ_CHECK(box.readFile(leftoverPath) == leftover, what + "the leftover changed");
    if (fired == "remove" && after.size() == listing.size() + 1) {
        // A journal that could not be removed, or the old file that a copy replaced: the file
        // is whole, and the next look at the folder drops it without touching the file (and
        // the leftover of an earlier save with it).
        const journal::Recovery recovered = journal::recoverFolder(box.musicFolder());
        TSM_FUZZ_CHECK(recovered.empty() && box.readFile(path) == beforeRecovery,
                       what + "the recovery changed a file that was saved");
        after = box.list(box.musicFolder());
        std::erase(listing, leftoverPath.filename().string());
    }
    TSM_FUZZ_CHECK(after == listing, what + std::to_string(after.size()) + " files beside it, " +
                                         (after.empty() ? std::string() : after.back()));

    const std::optional<Bytes> saved = box.readFile(path);
    TSM_FUZZ_CHECK(saved.has_value(), what + "the file is gone");
    // Only the folder's flush follows the rename: when that fails, the new file is in place.
    // Only the folder's flush follows the rename: when that fails, the new file is in place. A
    // save in place flushes the folder before it changes the file, which then stays as it was.
    const bool replaced =
        stage1.ok() && (stage2.ok() || (fired == "syncDirectory" &&
                                        *saved != Bytes(original.begin(), original.end())));
    if (!replaced) {
        TSM_FUZZ_CHECK(std::equal(saved->begin(), saved->end(), original.begin(), original.end()),
                       what + "a failed save changed the file");
        if (!fired) {
            const auto header = id3v2::parseHeader(original);
            TSM_FUZZ_CHECK(
                header && id3v2::kHeaderSize + std::uint64_t{header->size} >= original.size(),
                what + "failed: " + (stage1.ok() ? stage2 : stage1).error().description);
            TSM_FUZZ_CHECK(!stage1.ok(), what + "the refusal came from stage 2");
        }
        return 0;
    }

    // The new file: the new tag first, the new record last, and the audio of the old file,
    // from its first frame header after the old tag, in between.
    const ByteView file(*saved);
    std::size_t headSize = 0;
    if (opt.v2Tag) {
        const auto header = id3v2::parseHeader(file.first(std::min<std::size_t>(10, file.size())));
        TSM_FUZZ_CHECK(header && header->major == 3 && header->flags == 0 &&
                           header->size >= frames.size() &&
                           id3v2::kHeaderSize + std::uint64_t{header->size} <= file.size(),
                       what + "the file does not begin with a new tag");
        headSize = id3v2::kHeaderSize + header->size;
        const ByteView tagFrames = file.subspan(id3v2::kHeaderSize, frames.size());
        const ByteView padding =
            file.subspan(id3v2::kHeaderSize + frames.size(), header->size - frames.size());
        // Tags in a row are read as one, their frames merged: the tag in memory says less.
        TSM_FUZZ_CHECK(fuzz::tagFollows(original) ||
                           (std::equal(frames.begin(), frames.end(), tagFrames.begin()) &&
                            std::all_of(padding.begin(), padding.end(),
                                        [](std::uint8_t b) { return b == 0; })),
                       what + "the tag does not hold the new frames and then zero padding");
    }
    if (opt.v1Tag) {
        // The fields not changed keep the bytes of the record the file ended in, if it did.
        std::optional<Bytes> oldRecord;
        if (original.size() >= clsID3v1::kRecordSize &&
            startsWith(original.last(clsID3v1::kRecordSize), "TAG"))
            oldRecord = Bytes(original.end() - clsID3v1::kRecordSize, original.end());
        auto endsWith = [&](const Bytes& record) {
            return file.size() >= record.size() &&
                   std::equal(record.begin(), record.end(),
                              file.end() - static_cast<std::ptrdiff_t>(record.size()));
        };
        TSM_FUZZ_CHECK(endsWith(s1.render()) || (oldRecord && endsWith(s1.render(&*oldRecord))),
                       what + "the file does not end with the new record");
    }
    if (before.mpegFound) {
        const auto header = id3v2::parseHeader(original);
        const std::uint64_t tagEnd =
            header ? id3v2::kHeaderSize + std::uint64_t{header->size} + 10 : 0;
        const auto at = static_cast<std::uint64_t>(before.mpeg.HeaderLocation());
        // A save that keeps the record writes over the last one; one that removes it removes
        // those appended one after another too.
        std::size_t audioEnd = original.size();
        for (int n = 0; n < (opt.v1Tag ? 1 : 8) && endsWithRecord(original.first(audioEnd)); ++n)
            audioEnd -= clsID3v1::kRecordSize;
        if (at >= tagEnd && at < audioEnd) {
            const ByteView audio = original.subspan(at, audioEnd - at);
            TSM_FUZZ_CHECK(contains(file.subspan(headSize), audio),
                           what + "the audio from offset " + std::to_string(at) + " is lost");
        }
    }

    Read back;
    readAsTheProgramDoes(back, path);
    box.checkNoOpenFiles();
    if (opt.v2Tag) {
        TSM_FUZZ_CHECK(back.v2.HasID3V2f() && back.v2.version() == 3 &&
                           back.v2.HSize() + id3v2::kHeaderSize == headSize,
                       what + "the new tag does not read back");
        if (exactlyWritable(title))
            checkReadBack(what + "title", fuzz::shownOnceWritten(title), back.v2.tTitle());
        const std::pair<std::string, std::function<std::string(const clsID3v2&)>> texts[] = {
            {"artist", &clsID3v2::tArtist},       {"album", &clsID3v2::tAlbum},
            {"year", &clsID3v2::tYear},           {"track", &clsID3v2::tTrack},
            {"composer", &clsID3v2::tComposer},   {"original artist", &clsID3v2::tOriginal},
            {"copyright", &clsID3v2::tCopyright}, {"encoded by", &clsID3v2::tEncoded}};
        // A value handed back as read keeps its frame, blanks and all, unless the frame is
        // written anew (several texts of a 2.4 frame): blanks at its ends are no part of it.
        for (const auto& [name, get] : texts) {
            const std::string value = get(before.v2);
            // A value the save writes anew (TDRC's year as TYER, a frame that may not be
            // carried) holds only what its encoding can.
            if (exactlyWritable(value)) checkKept(what + name, value, get(back.v2));
        }
        if (exactlyWritable(std::string(kCommentDescription) + comment))
            checkReadBack(what + "comment",
                          fuzz::shownOnceWritten(std::string(trimRightBlanks(comment))),
                          back.v2.cComment());
        if (!trimBlanks(before.v2.iText()).empty() && exactlyWritable(before.v2.iText()))
            checkKept(what + "lyrics", before.v2.iText(), back.v2.iText());
        if (!trimBlanks(before.v2.wUrl()).empty() && tagCodePage().canEncode(before.v2.wUrl()))
            checkKept(what + "address", before.v2.wUrl(), back.v2.wUrl());
        const std::string userGenre(trimBlanks(before.v2.tGenreUser()));
        if (opt.genre >= 1 && opt.genre < kGenreCount) {
            TSM_FUZZ_CHECK(back.v2.nGenreStandart() == opt.genre,
                           what + "genre " + std::to_string(opt.genre) + " read back as " +
                               std::to_string(back.v2.nGenreStandart()));
            if (opt.genre == before.v2.nGenreStandart() && exactlyWritable(before.v2.tGenreUser()))
                checkKept(what + "user genre", before.v2.tGenreUser(), back.v2.tGenreUser());
            else if (exactlyWritable(userGenre) && (!userGenre.empty() || !hiddenGenres(old)))
                // A user genre left empty lets the first genre kept behind it show instead.
                checkReadBack(what + "user genre", fuzz::shownOnceWritten(userGenre),
                              back.v2.tGenreUser());
        }
        const bool newCover = opt.newPicture && opt.cover < 2;
        if (picture && (!newCover || !before.v2.picture())) {
            TSM_FUZZ_CHECK(
                back.v2.picture() && std::ranges::equal(back.v2.picture()->data, *picture),
                what + "the picture does not read back");
        }
    }
    // What a save without a tag left at the start may be another tag whose size covers the new
    // record (a tag that did not read cleanly, kept as audio): the record is then its bytes to
    // every reader.
    const std::optional<id3v2::Header> leftHeader =
        opt.v2Tag ? std::nullopt
                  : id3v2::parseHeader(file.first(std::min<std::size_t>(10, file.size())));
    const bool recordInATag = leftHeader && id3v2::tagSpan(*leftHeader) <= file.size() &&
                              file.size() - clsID3v1::kRecordSize < id3v2::tagSpan(*leftHeader);
    if (opt.v1Tag && !recordInATag) {
        TSM_FUZZ_CHECK(back.v1.HasID3V1f(), what + "the new record does not read back");
        // A field handed back as read keeps the record's old bytes, which read as before.
        auto expected = [&](const std::string& set, const std::string& read) {
            return before.v1.HasID3V1f() && std::string(trimBlanks(set)) == trimBlanks(read) ? read
                                                                                             : set;
        };
        checkReadBack(what + "ID3v1 title", s1.sTitle(), back.v1.sTitle());
        checkReadBack(what + "ID3v1 artist", expected(s1.sArtist(), before.v1.sArtist()),
                      back.v1.sArtist());
        checkReadBack(what + "ID3v1 album", expected(s1.sAlbum(), before.v1.sAlbum()),
                      back.v1.sAlbum());
        checkReadBack(what + "ID3v1 year", expected(s1.tYear(), before.v1.tYear()),
                      back.v1.tYear());
        checkReadBack(what + "ID3v1 track", s1.sTrack(), back.v1.sTrack());
        TSM_FUZZ_CHECK(back.v1.sGenre() == s1.sGenre(), what + "ID3v1 genre");
    } else if (!opt.v1Tag) {
        TSM_FUZZ_CHECK(!back.v1.HasID3V1f(), what + "the ID3v1 tag was not removed");
    }
    return 0;
}
