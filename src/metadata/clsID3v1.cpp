/*
 * Decodes the 128-byte record at the end of a file into fields, lets them be edited in memory and
 * builds the record anew for a save. set_FileName makes the path current in the state shared by
 * the tag classes, gets the bytes through lookForTag and hands them to parse; the setters then
 * change this object alone. Save gives finishSave a callback that renders the fields against the
 * record found in the file. Each text field is held both as code-page bytes and as decoded text,
 * and fieldOf keeps the two in step.
 */
#include "clsID3v1.h"

#include <algorithm>

#include "FileRead.h"
#include "GenreList.h"
#include "SaveStages.h"
#include "TagFile.h"
#include "TagFileState.h"
#include "base/CodePage.h"
#include "base/FileSystem.h"
#include "base/Messages.h"
#include "base/Numeric.h"

namespace tsm {

namespace {

constexpr std::size_t kTextWidth = 30;
constexpr std::size_t kYearWidth = 4;
constexpr std::size_t kCommentWidth11 = 28;
constexpr std::size_t kCommentWidth10 = 30;

std::string bytesAsString(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// A field of the record: zero bytes count as blanks, blanks at both ends go.
std::string readField(ByteView record, std::size_t offset, std::size_t width) {
    std::string s(record.begin() + static_cast<std::ptrdiff_t>(offset),
                  record.begin() + static_cast<std::ptrdiff_t>(offset + width));
    std::replace(s.begin(), s.end(), '\0', ' ');
    return std::string(trimBlanks(s));
}

void putField(Bytes& record, std::size_t offset, std::size_t width, const std::string& value) {
    // The copy and the fill together cover exactly `width` bytes, so a longer value is cut and the
    // neighbouring fields are not touched.
    const std::size_t n = std::min(width, value.size());
    std::copy_n(value.begin(), n, record.begin() + static_cast<std::ptrdiff_t>(offset));
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(offset + n), width - n, ' ');
}

void showFieldMessage(const std::string& text) {
    showMessage({text, text, "Tunesmith:ID3v1", MessageIcon::Critical});
}

}  // namespace

void clsID3v1::set_FileName(const std::filesystem::path& path) {
    // Comes first, so the path is current even when the read below fails.
    setCurrentTagFile(path);
    auto found = lookForTag(path);
    // A record that could not be read must not be saved as one holding none of its values.
    if (!path.empty()) {
        if (found.ok())
            tagFileState().id3v1Error.reset();
        else
            tagFileState().id3v1Error = found.error();
    }
    if (found.ok() && *found) {
        parse(m_lastRead);
    } else {
        *this = clsID3v1{};
        // Set after the reset, which clears it along with the old file's values.
        if (!found.ok()) m_readError = found.error();
    }
}

bool clsID3v1::HasTag(const std::filesystem::path& path) {
    auto found = lookForTag(path);
    return found.ok() && *found;
}

Result<bool> clsID3v1::lookForTag(const std::filesystem::path& path) {
    auto read = readTagFile(path);
    if (!read.ok()) return read.error();
    // m_lastRead keeps its earlier bytes here, so it may be parsed only after a true result.
    if ((*read)->file.size < kRecordSize) {
        m_hasTag = false;
        return false;
    }
    m_lastRead = (*read)->last;
    m_hasTag = hasRecord(**read);
    return m_hasTag;
}

// Needs at least 128 bytes, as the offsets are not checked. The fields are filled whether or not
// the record starts with "TAG"; m_hasTag tells which it was.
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
        // The decoded text is compared, not the bytes. The widths must match as well, so a comment
        // that changes between the 28-byte and 30-byte forms is written from its own bytes.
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
    // The 30-byte form is used only when there is no track to lose. A 30-byte comment with track 5
    // is cut to 28 bytes, followed by 0 and 5.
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
    // The padding is counted in code-page bytes, not UTF-8 ones: a title of 6 code-page bytes gets
    // 24 blanks even when its UTF-8 text is 12 bytes long.
    if (field.bytes.size() < width) text.append(width - field.bytes.size(), ' ');
    return text;
}

void clsID3v1::setText(Field& field, std::size_t width, std::string_view value) {
    std::string bytes = bytesAsString(tagCodePage().encode(trimBlanks(value)));
    // The cut may leave a blank at the end, hence the second trim. The text is then decoded from
    // the cut bytes, so the field shows what the record can hold and not what was passed in.
    if (bytes.size() > width) bytes.resize(width);
    field = fieldOf(std::string(trimRightBlanks(bytes)));
}

std::string clsID3v1::sTitle() const {
    return padded(m_title, kTextWidth);
}
std::string clsID3v1::sArtist() const {
    return padded(m_artist, kTextWidth);
}
std::string clsID3v1::sAlbum() const {
    return padded(m_album, kTextWidth);
}
std::string clsID3v1::tYear() const {
    return padded(m_year, kYearWidth);
}
std::string clsID3v1::sComment() const {
    return padded(m_comment,
                  m_comment.bytes.size() > kCommentWidth11 ? kCommentWidth10 : kCommentWidth11);
}

void clsID3v1::set_sTitle(std::string_view value) {
    setText(m_title, kTextWidth, value);
}
void clsID3v1::set_sArtist(std::string_view value) {
    setText(m_artist, kTextWidth, value);
}
void clsID3v1::set_sAlbum(std::string_view value) {
    setText(m_album, kTextWidth, value);
}
void clsID3v1::set_sComment(std::string_view value) {
    setText(m_comment, kCommentWidth10, value);
}

void clsID3v1::set_tYear(std::string_view value) {
    if (trimRightBlanks(value).empty()) {
        m_year = {};
    } else if (parseNumeric(value)) {
        // The parse is tested for having a result, not for its value, so "0" is accepted; "12345"
        // is stored as "1234".
        setText(m_year, kYearWidth, value);
    } else {
        showFieldMessage("В поле ' Год ' используйте только цифры !");
    }
}

std::string clsID3v1::sTrack() const {
    return m_track == 0 ? std::string() : std::to_string(m_track);
}

void clsID3v1::set_sTrack(std::string_view value) {
    const std::optional<double> number = trimBlanks(value).empty() ? 0.0 : parseNumeric(value);
    // The upper limit is tested before rounding and the lower one after: 255.4 is refused, while
    // -0.4 is taken as 0 and 2.5 as 2.
    if (number && *number <= 255 && roundHalfEven(*number) >= 0) {
        m_track = static_cast<std::uint8_t>(roundHalfEven(*number));
    } else {
        showFieldMessage("В поле ' № трека ' используйте число 0-255");
        m_track = 0;
    }
}

int clsID3v1::sGenre() const {
    return genrePositionFromByte(m_genre);
}
void clsID3v1::set_sGenre(int position) {
    m_genre = genreByteFromPosition(position);
}

Result<void> clsID3v1::Save() {
    // The old record comes from the read that finishSave hands in, not from m_lastRead, which may
    // be of another file. Without one, render writes each field from this object.
    return save::finishSave([this](const FileRead& read) -> std::optional<Bytes> {
        return render(hasRecord(read) ? &read.last : nullptr);
    });
}

Result<void> clsID3v1::SaveWithoutTag() {
    // Returning no bytes asks for the record's removal; Save returns a record even when its fields
    // are empty.
    return save::finishSave([](const FileRead&) -> std::optional<Bytes> { return std::nullopt; });
}

}  // namespace tsm
