#include "clsID3v1.h"

#include <algorithm>

#include "base/CodePage.h"
#include "base/FileSystem.h"
#include "GenreList.h"
#include "Id3v2Format.h"
#include "KeptReads.h"
#include "base/Messages.h"
#include "base/Numeric.h"
#include "SaveStages.h"
#include "TagFile.h"

namespace tsm {

namespace {

constexpr std::size_t kTextWidth = 30;
constexpr std::size_t kYearWidth = 4;
constexpr std::size_t kCommentWidth11 = 28;
constexpr std::size_t kCommentWidth10 = 30;

std::string bytesAsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A field of the record: zero bytes count as blanks, blanks at both ends go.
std::string readField(ByteView record, std::size_t offset, std::size_t width) {
    std::string s(record.begin() + static_cast<std::ptrdiff_t>(offset),
                  record.begin() + static_cast<std::ptrdiff_t>(offset + width));
    std::replace(s.begin(), s.end(), '\0', ' ');
    return std::string(trimBlanks(s));
}

void putField(Bytes& record, std::size_t offset, std::size_t width, const std::string& value) {
    const std::size_t n = std::min(width, value.size());
    std::copy_n(value.begin(), n, record.begin() + static_cast<std::ptrdiff_t>(offset));
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(offset + n), width - n, ' ');
}

// The ID3v1 record the copy ends in, if any: its last 128 bytes when they begin with "TAG" and
// lie wholly after the new head, whose own bytes (a picture, a text) may hold those letters
// anywhere.
Result<std::optional<Bytes>> recordAtEnd(FileSystem& fs, FileSystem::Handle copy,
                                         std::uint64_t size, std::uint64_t headSize) {
    if (size < headSize + clsID3v1::kRecordSize) return std::optional<Bytes>();
    Bytes record(clsID3v1::kRecordSize);
    if (auto r = readExactly(fs, copy, size - clsID3v1::kRecordSize, record); !r.ok())
        return r.error();
    if (!startsWith(record, "TAG")) return std::optional<Bytes>();
    return std::optional<Bytes>(std::move(record));
}

void showFieldMessage(const std::string& text) {
    showMessage({text, text, "Tunesmith:ID3v1", MessageIcon::Critical});
}

}  // namespace

void clsID3v1::set_FileName(const std::filesystem::path& path) {
    setCurrentTagFile(path);
    if (HasTag(path)) {
        parse(m_lastRead);
    } else {
        *this = clsID3v1{};
    }
}

bool clsID3v1::HasTag(const std::filesystem::path& path) {
    auto found = lookForTag(path);
    return found.ok() && *found;
}

Result<bool> clsID3v1::lookForTag(const std::filesystem::path& path) {
    // The file's size, its last 128 bytes and its ID3v2 header, if any: as stage 1 of a save in
    // place read them, between the stages; as the ID3v2 read just before read them, mostly; else
    // read now.
    std::uint64_t size = 0;
    Bytes record;
    std::optional<id3v2::Header> header;
    const std::optional<save::PlannedFileBytes> planned = save::plannedInPlace(path);
    std::optional<KeptRead> kept;
    ByteView last, first;
    if (planned && planned->size >= kRecordSize) {
        size = planned->size;
        last = save::knownBytes(planned->known, size - kRecordSize, kRecordSize);
        first = save::knownBytes(planned->known, 0, id3v2::kHeaderSize);
    } else if (!planned) {
        kept = keptReadAt(fileSystem(), path);
        if (kept && kept->file.size >= kRecordSize && kept->old->last && kept->old->bytes) {
            size = kept->file.size;
            last = kept->old->last->view();
            first = kept->old->bytes->view();
        }
    }
    if (!last.empty() && !first.empty()) {
        record.assign(last.begin(), last.end());
        header = id3v2::parseHeader(first);
    } else {
        FileSystem& fs = fileSystem();
        auto opened = save::openToRead(path);
        if (!opened.ok()) return opened.error();
        const FileSystem::Handle file = opened->file.get();
        size = opened->info.size;
        m_hasTag = false;
        if (size < kRecordSize) return false;
        record.resize(kRecordSize);
        if (auto r = readExactly(fs, file, size - kRecordSize, record); !r.ok()) return r.error();
        if (startsWith(record, "TAG")) {
            Bytes head(id3v2::kHeaderSize);
            if (auto r = readExactly(fs, file, 0, head); !r.ok()) return r.error();
            header = id3v2::parseHeader(head);
        }
    }
    m_hasTag = false;
    m_lastRead = std::move(record);
    if (!startsWith(m_lastRead, "TAG")) return false;
    // Letters "TAG" inside an ID3v2 tag that fills the file (a file without audio) are the tag's
    // own bytes, not a record; the saves judge the same way. A tag that claims more than the
    // file holds is damaged and does not hide the record.
    // A header that the record's own bytes complete (a file of a few bytes before the record)
    // is none.
    if (header && size - kRecordSize >= id3v2::kHeaderSize) {
        const std::uint64_t tagEnd = id3v2::kHeaderSize + std::uint64_t{header->size} +
                                     (header->footer() ? id3v2::kHeaderSize : 0);
        if (tagEnd <= size && size - kRecordSize < tagEnd) return false;
    }
    m_hasTag = true;
    return true;
}

void clsID3v1::parse(ByteView record) {
    m_title = fieldOf(readField(record, 3, kTextWidth));
    m_artist = fieldOf(readField(record, 33, kTextWidth));
    m_album = fieldOf(readField(record, 63, kTextWidth));
    m_year = fieldOf(readField(record, 93, kYearWidth));
    if (record[125] == 0) {
        // ID3v1.1: a 28-byte comment, then the zero byte and the track.
        m_comment = fieldOf(readField(record, 97, kCommentWidth11));
        m_track = record[126];
    } else {
        m_comment = fieldOf(readField(record, 97, kCommentWidth10));
        m_track = 0;
    }
    m_genre = record[127];
    m_hasTag = startsWith(record, "TAG");
}

Bytes clsID3v1::render(const Bytes* old) const {
    Bytes record(kRecordSize, ' ');
    std::copy_n("TAG", 3, record.begin());
    // A field whose text is what the old record's field reads as keeps the old bytes, padding and
    // all, so that no reading of them (its code page) turns a field not edited into another.
    auto put = [&](std::size_t offset, std::size_t width, const Field& field,
                   std::size_t oldWidth) {
        if (old && oldWidth == width &&
            tagCodePage().decode(asBytes(readField(*old, offset, width))) == field.text) {
            std::copy_n(old->begin() + static_cast<std::ptrdiff_t>(offset), width,
                        record.begin() + static_cast<std::ptrdiff_t>(offset));
            return;
        }
        putField(record, offset, width, field.bytes);
    };
    put(3, kTextWidth, m_title, kTextWidth);
    put(33, kTextWidth, m_artist, kTextWidth);
    put(63, kTextWidth, m_album, kTextWidth);
    put(93, kYearWidth, m_year, kYearWidth);
    const std::size_t oldCommentWidth = old && (*old)[125] != 0 ? kCommentWidth10 : kCommentWidth11;
    if (m_track == 0 && m_comment.bytes.size() > kCommentWidth11) {
        put(97, kCommentWidth10, m_comment, oldCommentWidth);
    } else {
        put(97, kCommentWidth11, m_comment, oldCommentWidth);
        record[125] = 0;
        record[126] = m_track;
    }
    record[127] = m_genre;
    return record;
}

clsID3v1::Field clsID3v1::fieldOf(std::string bytes) {
    Field f;
    f.text = tagCodePage().decode(asBytes(bytes));
    f.bytes = std::move(bytes);
    return f;
}

std::string clsID3v1::padded(const Field& field, std::size_t width) {
    std::string text = field.text;
    if (field.bytes.size() < width) text.append(width - field.bytes.size(), ' ');
    return text;
}

void clsID3v1::setText(Field& field, std::size_t width, std::string_view value) {
    std::string bytes = bytesAsString(tagCodePage().encode(trimBlanks(value)));
    if (bytes.size() > width) bytes.resize(width);
    field = fieldOf(std::string(trimRightBlanks(bytes)));
}

std::string clsID3v1::sTitle() const { return padded(m_title, kTextWidth); }
std::string clsID3v1::sArtist() const { return padded(m_artist, kTextWidth); }
std::string clsID3v1::sAlbum() const { return padded(m_album, kTextWidth); }
std::string clsID3v1::tYear() const { return padded(m_year, kYearWidth); }
std::string clsID3v1::sComment() const {
    return padded(m_comment,
                  m_comment.bytes.size() > kCommentWidth11 ? kCommentWidth10 : kCommentWidth11);
}

void clsID3v1::set_sTitle(std::string_view value) { setText(m_title, kTextWidth, value); }
void clsID3v1::set_sArtist(std::string_view value) { setText(m_artist, kTextWidth, value); }
void clsID3v1::set_sAlbum(std::string_view value) { setText(m_album, kTextWidth, value); }
void clsID3v1::set_sComment(std::string_view value) { setText(m_comment, kCommentWidth10, value); }

void clsID3v1::set_tYear(std::string_view value) {
    if (trimRightBlanks(value).empty()) {
        m_year = {};
    } else if (parseNumeric(value)) {
        setText(m_year, kYearWidth, value);
    } else {
        showFieldMessage("В поле ' Год ' используйте только цифры !");
    }
}

std::string clsID3v1::sTrack() const { return m_track == 0 ? std::string() : std::to_string(m_track); }

void clsID3v1::set_sTrack(std::string_view value) {
    const std::optional<double> number = trimBlanks(value).empty() ? 0.0 : parseNumeric(value);
    if (number && *number <= 255 && roundHalfEven(*number) >= 0) {
        m_track = static_cast<std::uint8_t>(roundHalfEven(*number));
    } else {
        showFieldMessage("В поле ' № трека ' используйте число 0-255");
        m_track = 0;
    }
}

int clsID3v1::sGenre() const { return genrePositionFromByte(m_genre); }
void clsID3v1::set_sGenre(int position) { m_genre = genreByteFromPosition(position); }

Result<void> clsID3v1::Save() {
    return save::replaceWithCopy([this](FileSystem& fs, FileSystem::Handle copy,
                                        std::uint64_t size, std::uint64_t headSize) -> Result<void> {
        auto old = recordAtEnd(fs, copy, size, headSize);
        if (!old.ok()) return old.error();
        const Bytes record = render(old->has_value() ? &**old : nullptr);
        if (*old) return fs.writeAt(copy, size - kRecordSize + 3, ByteView(record).subspan(3));
        return fs.writeAt(copy, size, record);
    });
}

Result<void> clsID3v1::SaveWithoutTag() {
    // A file whose end cannot be read must not pass for one without a record: the save would
    // then keep the record it was asked to remove.
    const Result<bool> fileHasTag = lookForTag(currentTagFile());
    return save::replaceWithCopy([&fileHasTag](FileSystem& fs, FileSystem::Handle copy,
                                               std::uint64_t size,
                                               std::uint64_t headSize) -> Result<void> {
        if (!fileHasTag.ok()) return fileHasTag.error();
        if (!*fileHasTag) return {};
        // The record goes, and the file is 128 bytes shorter: a record left in place with its
        // marker zeroed would hide an APEv2 or Lyrics3 tag before it from every reader. Records
        // that a tagger appended one after another all go, or the one before would show.
        constexpr int kMostRecordsInARow = 8;
        std::uint64_t end = size;
        for (int n = 0; n < kMostRecordsInARow; ++n) {
            auto old = recordAtEnd(fs, copy, end, headSize);
            if (!old.ok()) return old.error();
            if (!*old) break;
            end -= kRecordSize;
        }
        if (end == size) return {};
        return fs.truncate(copy, end);
    });
}

}  // namespace tsm
