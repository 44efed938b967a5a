#pragma once
// clsID3v2: the ID3v2 tag at the start of an MP3 file, read in versions 2.2, 2.3 and 2.4 and
// written as version 2.3.
//
// Reading (setting FileName) fills the sixteen values the program knows:
//   TPE1 tArtist   TALB tAlbum     TIT2 tTitle      TYER tYear (or the first four characters of
//   TRCK tTrack    TCOM tComposer  TOPE tOriginal   TDRC)      TCOP tCopyright   TENC tEncoded
//   TPE2 tAlbumArtist   TPOS tDisc (2.2: TP2, TPA)
//   TCON nGenreStandart, tGenreUser   COMM cComment   USLT iText   WXXX wUrl   APIC PictureIN
// Where a tag holds several COMM, USLT or WXXX frames, the value is the one with an empty
// description (else the first); of several pictures, the front cover (else the first). Of other
// frames the last one wins.
//
// Writing (the setters) prepares the frames of a new tag, kept apart from the values read:
// a getter still returns what was read. The album artist and the disc number, which not every
// writer knows, keep their frames of the old tag as they stand unless their setter is called. Save
// is stage 1 of the two-stage save (SaveStages.h): it plans the new tag for the current tag file
// as read, and writes a copy of the file with it when it does not fit in the old tag's room;
// clsID3v1::Save or SaveWithoutTag then finishes the save. Frames of the old tag that map to none
// of the values (TXXX, PRIV, POPM, further pictures and comments, ...) are carried into the new
// tag unchanged, after the known frames. Text that ISO-8859-1 readers would misread in the tag
// code page is written as UTF-16.
//
// Both classes share one current tag file (TagFile.h); the saves act on it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Id3v2Format.h"
#include "TagValues.h"
#include "base/Bytes.h"
#include "base/Result.h"

namespace tsm {

struct FileRead;

class clsID3v2 {
public:
    // The current tag file, whichever object of either tag class set it.
    const std::filesystem::path& FileName() const;
    // Makes the path the current tag file and, unless it is empty, reads its ID3v2 tag (and the
    // rest of what a read takes, FileRead.h, for the reads and the save that follow). A file that
    // cannot be read gives an error and leaves the object without a tag.
    Result<void> set_FileName(const std::filesystem::path& path);

    bool HasID3V2f() const { return m_hasTag; }
    // The tag size from the header: the bytes after the 10-byte header; 0 without a tag.
    std::uint32_t HSize() const { return m_size; }
    // The major version of the tag read (2, 3 or 4); 0 without a tag.
    int version() const { return m_hasTag ? m_major : 0; }
    // The 1-based position where the search for the first MPEG frame header starts: the first
    // byte after the tag (and its footer), 1 without a tag. A search that began in the tag's last
    // bytes could take the end of its last frame (a UTF-16 byte-order mark: FF FE) for a header.
    std::int64_t streamSearchStart() const;

    std::string tArtist() const { return m_text[Artist]; }
    std::string tAlbum() const { return m_text[Album]; }
    std::string tTitle() const { return m_text[Title]; }
    std::string tYear() const { return m_text[Year]; }
    std::string tTrack() const { return m_text[Track]; }
    std::string tComposer() const { return m_text[Composer]; }
    std::string tOriginal() const { return m_text[Original]; }
    std::string tCopyright() const { return m_text[Copyright]; }
    std::string tEncoded() const { return m_text[Encoded]; }
    std::string tAlbumArtist() const { return m_text[AlbumArtist]; }
    // The disc number as stored: "1", "1/2".
    std::string tDisc() const { return m_text[Disc]; }
    // The standard genre as a genre-list position: the first genre of the frame, when it is a
    // genre number n ("(n)", or "n" in 2.4) or a name of the list; n + 1 beyond the list for a
    // number the list does not name; 0 for none.
    int nGenreStandart() const { return m_genre.position; }
    // The genre's name: after the standard genre ("(17)Rock" gives "Rock"), or the first genre
    // when it is none of the list ("Rock (live)"). Genres the two do not show are kept by a save.
    std::string tGenreUser() const { return m_genre.user; }
    // The comment, without blanks at its end.
    std::string cComment() const { return m_comment; }
    std::string iText() const { return m_lyrics; }
    std::string wUrl() const { return m_url; }
    // The picture file: the temporary folder, the file's name and ".pic"; empty without a
    // picture, or when the file cannot be written. The file is written on the first call after
    // a read (replacing a file of that name), not by the read itself.
    const std::filesystem::path& PictureIN() const;
    // The fields (named as tunesmith-cli's JSON names them: "title", "genre_user", "comment",
    // ...) whose text is shown as mojibake repaired ("Ïåñíÿ" as "Песня", under the automatic code
    // page), and those that other programs read otherwise than shown: those repaired, and text of
    // a code page other than ISO-8859-1 under encoding byte 0.
    const std::vector<std::string>& repairedFields() const { return m_repaired; }
    const std::vector<std::string>& misreadFields() const { return m_misread; }
    // The picture as read, for callers that want its type, MIME type and bytes.
    const std::optional<id3v2::Picture>& picture() const { return m_picture; }

    // Not empty: the frame is written with the value, trimmed. Empty: it is not written.
    void set_tArtist(std::string_view value) { setText(Artist, value); }
    void set_tAlbum(std::string_view value) { setText(Album, value); }
    void set_tTitle(std::string_view value) { setText(Title, value); }
    void set_tYear(std::string_view value) { setText(Year, value); }
    void set_tTrack(std::string_view value) { setText(Track, value); }
    void set_tComposer(std::string_view value) { setText(Composer, value); }
    void set_tOriginal(std::string_view value) { setText(Original, value); }
    void set_tCopyright(std::string_view value) { setText(Copyright, value); }
    void set_tEncoded(std::string_view value) { setText(Encoded, value); }
    void set_tAlbumArtist(std::string_view value) { setText(AlbumArtist, value); }
    void set_tDisc(std::string_view value) { setText(Disc, value); }
    void set_iText(std::string_view value);
    void set_wUrl(std::string_view value);
    // Always written (description "Made by Tunesmith"), untrimmed.
    void set_cComment(std::string_view value);
    // Holds the user genre text (trimmed) for the genre frame; set it before nGenreStandart.
    void set_tGenreUser(std::string_view value);
    // Composes the genre frame "(position - 1)" followed by the held user genre text. Position 0
    // writes the user genre text alone, and no genre frame at all when that is empty.
    void set_nGenreStandart(int position);
    // Reads the picture file for the new tag; an empty path means no picture. The file's name
    // becomes the picture's description, unless the picture is the tag's own picture handed
    // back unchanged, which keeps its description. A file that cannot be read, or is empty,
    // gives an error and keeps the picture held before.
    Result<void> set_PictureIN(const std::filesystem::path& path);
    // The picture `read` holds, taken for the new tag: what set_PictureIN(read.PictureIN())
    // gives, without the trip through the picture file nor a copy. No picture when `read` has
    // none; `read` is left without one.
    void takePictureOf(clsID3v2& read);

    // Set, a value that other programs read otherwise than shown (misreadFields) is written anew
    // as it is shown, in Unicode where ISO-8859-1 does not hold it, though it was not changed.
    void set_fixTextEncoding(bool fix) { m_fixTextEncoding = fix; }

    // Stage 1 of a save with the new tag, or without any ID3v2 tag. Failures are shown to the user
    // and returned; the file is then untouched.
    Result<void> Save();
    Result<void> SaveWithoutTag();

    // The new tag as Save writes it: header, known frames, the frames carried from `old`, padding.
    // `room`: the bytes the old tag takes before the audio; when the new frames fit in it, the
    // padding fills it exactly and the save changes the file in place, else the tag gets
    // paddingFor its frames. An error when it would be 2^28 bytes or more.
    Result<Bytes> renderTag(const id3v2::Tag* old, std::uint64_t room = 0) const;
    // The frames of that tag, without header and padding.
    Bytes renderFrames(const id3v2::Tag* old) const;

    // Fills the values from a parsed tag (no file is touched; the picture file is not written).
    void readTag(const id3v2::Tag& tag);

    // The padding of a tag that does not fit in the old one's room: at least 1 KiB, and a
    // sixteenth of the frames for large tags, so that the next saves go in place.
    static constexpr std::size_t kMinimumPadding = id3v2::kMinimumPadding;
    static std::size_t paddingFor(std::size_t framesSize);

private:
    // As the public ones, with what the old tag says already known. The picture's bytes are
    // copied, or with `read` (the read the tag lies in) left there, shared.
    void readTag(const id3v2::Tag& tag, const TagValues& values,
                 const std::shared_ptr<const FileRead>& read = nullptr);
    Result<Bytes> renderTag(const id3v2::Tag* old, const TagValues* oldValues,
                            std::uint64_t room) const;
    // The new tag without its header: ten bytes left for it, then the frames.
    Bytes renderHeadless(const id3v2::Tag* old, const TagValues* oldValues) const;
    // Appends the frames of renderFrames to `out`.
    void appendFrames(Bytes& out, const id3v2::Tag* old, const TagValues* oldValues) const;
    enum TextField {
        Artist,
        Album,
        Title,
        Year,
        Track,
        Composer,
        Original,
        Copyright,
        Encoded,
        AlbumArtist,
        Disc
    };
    static constexpr std::size_t kTextFields = kTextFrames;

    void setText(TextField field, std::string_view value);
    void clearRead();
    // Stage 1 with the new tag, or without any: an empty tag header counts as audio only when a
    // new tag is written, so that removing a tag removes that header too.
    Result<void> writeStage1(bool withTag) const;

    // Read values.
    bool m_hasTag = false;
    std::uint32_t m_size = 0;
    int m_major = 0;
    bool m_footer = false;
    std::array<std::string, kTextFields> m_text;
    std::uint64_t m_extraTags = 0;  // further tags after this one, read as part of it
    std::vector<std::string> m_repaired, m_misread;
    ShownGenre m_genre;
    std::string m_comment, m_lyrics, m_url;
    mutable std::filesystem::path m_picturePath;
    mutable std::string m_pictureFileName;  // the picture file still to be written
    std::optional<id3v2::Picture> m_picture;

    // Frames of the new tag; nullopt: not written.
    std::array<std::optional<std::string>, kTextFields> m_newText;
    std::array<bool, kTextFields> m_textSet{};  // the setter was called
    std::optional<std::string> m_newComment, m_newLyrics, m_newUrl;
    struct NewGenre {
        int position = 0;
        std::string user;
    };
    std::optional<NewGenre> m_newGenre;
    std::string m_newGenreUser;
    bool m_fixTextEncoding = false;
    std::optional<SharedBytes> m_newPicture;
    std::string m_newPictureName;
};

}  // namespace tsm
