#pragma once
// clsID3v1: the ID3v1 record, the last 128 bytes of an MP3 file.
//
//   offset  size  field
//        0     3  "TAG"
//        3    30  title      text in the tag code page, padded with blanks
//       33    30  artist
//       63    30  album
//       93     4  year
//       97    28  comment    (30 bytes in ID3v1.0, which has no track)
//      125     1  zero byte  0 marks ID3v1.1: the next byte is the track
//      126     1  track      0 = no track number
//      127     1  genre      ID3v1 genre number; 255 = none (148 to 254 lie beyond the list of
//                            names, and are kept)
//
// Text fields are held as code-page bytes; the properties give and take UTF-8. Field widths count
// code-page bytes, and characters outside the code page become "?".
//
// A save writes a text field whose text was not changed with the bytes the file's record holds
// there. Removing the record shortens the file by its 128 bytes (and by those of records
// appended before it, one after another).
//
// Saving is stage 2 of the two-stage save (SaveStages.h): after clsID3v2::Save or SaveWithoutTag,
// Save or SaveWithoutTag here plans the record into the save and carries it out (in place, or by
// putting the copy in the file's place). Both act on the current tag file shared with clsID3v2,
// so the saving object need not have read the file; it writes whatever its record holds.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "base/Result.h"

namespace tsm {

class clsID3v1 {
public:
    static constexpr std::size_t kRecordSize = 128;

    // Makes the path the current tag file and reads its ID3v1 tag; a file without one (or one
    // that cannot be read) leaves the empty record. A file whose end cannot be read is not taken
    // for one without a record: readError tells, and a save of it fails.
    void set_FileName(const std::filesystem::path& path);
    // Why the last set_FileName could not read the file; nullopt when it could.
    const std::optional<Error>& readError() const { return m_readError; }

    // Reads the last 128 bytes of the file and tells whether they are an ID3v1 record. Sets
    // HasID3V1f, unless the file cannot be read or is shorter than 128 bytes.
    bool HasTag(const std::filesystem::path& path);
    bool HasID3V1f() const { return m_hasTag; }

    // The text fields at their full width, padded with blanks on the right. The comment is 28
    // characters wide, or 30 when it holds more than 28 (an ID3v1.0 comment).
    std::string sTitle() const;
    std::string sArtist() const;
    std::string sAlbum() const;
    std::string tYear() const;
    std::string sComment() const;
    // Blanks at both ends are removed, then the value is cut to the field's width (the comment
    // keeps up to 30 characters; a save with a track cuts it to 28).
    void set_sTitle(std::string_view value);
    void set_sArtist(std::string_view value);
    void set_sAlbum(std::string_view value);
    void set_sComment(std::string_view value);
    // An empty value gives four blanks; a numeric one its trimmed text cut or padded to 4; any
    // other value shows the year message and keeps the year.
    void set_tYear(std::string_view value);

    // The track in decimal digits; "" for no track.
    std::string sTrack() const;
    // A number from 0 to 255 (empty means 0; fractions round, halves to even); anything else
    // shows the track message and stores 0.
    void set_sTrack(std::string_view value);

    // The genre as a genre-list position: 0 for none.
    int sGenre() const;
    void set_sGenre(int position);

    // Stage 2 of a save that keeps (Save) or removes (SaveWithoutTag) the ID3v1 tag. Failures are
    // shown to the user and returned.
    Result<void> Save();
    Result<void> SaveWithoutTag();

    // The record as the 128 bytes a save writes, and the parse of 128 bytes into this object.
    // With `old`, the record the file holds: a text field whose text is the one the old field
    // reads as keeps the old field's bytes.
    Bytes render(const Bytes* old = nullptr) const;
    void parse(ByteView record);

private:
    // HasTag, telling a file that cannot be read from one without a record.
    Result<bool> lookForTag(const std::filesystem::path& path);
    // A text field: its code-page bytes without their padding blanks, and the text they stand
    // for (as set, or as the bytes read).
    struct Field {
        std::string bytes;
        std::string text;
    };
    static Field fieldOf(std::string bytes);
    // The text padded with blanks to the field's width.
    static std::string padded(const Field& field, std::size_t width);
    void setText(Field& field, std::size_t width, std::string_view value);

    Field m_title, m_artist, m_album, m_year, m_comment;
    std::uint8_t m_track = 0;
    std::uint8_t m_genre = 255;
    bool m_hasTag = false;
    Bytes m_lastRead;  // the last 128 bytes that HasTag read
    std::optional<Error> m_readError;
};

}  // namespace tsm
