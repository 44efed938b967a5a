#pragma once
// The tag editor's values without a widget: what its controls show, its mark boxes, and the
// load, copy and save that act on them. The window binds its controls to these structures; the
// batch tag write reads them.
//
// Arrays of two hold a control array: element 0 lies on the ID3v2 page, element 1 on the ID3v1
// page. Text is UTF-8. A genre is a genre-list position (0 to 148, 0 meaning none), exchanged
// with the tag classes unconverted.
//
// Loading reads the file and never changes it. Saving runs both stages of the two-stage save on
// the shared current tag file (TagFile.h), ID3v2 first; the tag classes show their own failures.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/Result.h"
#include "metadata/MPEGHeader.h"

namespace tsm {
class clsID3v1;
class clsID3v2;
}  // namespace tsm

namespace tsm::editor {

// The values of the editor's controls.
struct EditorControls {
    bool chkid2 = false;  // the ID3v2 tag is written (checked) or removed (clear)
    bool chkid1 = false;
    std::array<std::string, 2> txtArtist, txtAlbum, txtTitle, txtYear, txtTrack, txtComment;
    std::array<int, 2> cboGenre{0, 0};
    std::string txtGenre;  // the user genre
    std::string txtComposer, txtOriginal, txtCopyright, txtUrl, txtEncoded;
    std::string txtAlbumArtist, txtDisc;  // TPE2 and TPOS
    std::string txtText;                  // the lyrics, line breaks as typed

    bool operator==(const EditorControls&) const = default;
};

// The mark boxes that the batch tag write reads: element 0 for the ID3v2 field, 1 for the ID3v1.
struct Marks {
    std::array<bool, 2> cYear{}, cArtist{}, cAlbum{}, cGenre{}, cComment{};
    bool cUserGenre = false, cComposer = false, cOriginal = false, cCopyright = false, cUrl = false,
         cEncoded = false, cAlbumArtist = false, cDisc = false;
};

// The facts of the stream page.
struct StreamFacts {
    bool found = false;  // a frame header was found; the header's facts are its
    MPEGHeader header;
    std::uint32_t tagSize = 0;  // HSize: the ID3v2 tag's size from its header, 0 without
    std::uint64_t fileSize = 0;
};

// A file as the editor shows it.
struct LoadedFile {
    std::filesystem::path file;  // the file read
    EditorControls controls;
    // The tag's picture as a picture file (PictureIN); empty without one.
    std::filesystem::path pictureFile;
    StreamFacts stream;
};

// The boxes as the editor fills them from the tags read: each tag's box ticked where the file
// has it, and its fields (the ID3v1 ones without the blanks that pad them), empty without it.
EditorControls controlsOf(const clsID3v2& v2, const clsID3v1& v1);

// Reads a file's ID3v2 tag, ID3v1 tag, picture and stream facts; makes it the current tag file.
// The ID3v1 boxes get the record's fields without the blanks that pad them. An error when the
// file cannot be read (locked, gone, a folder), or its picture cannot be written to a picture
// file: nothing of it may then be saved.
Result<LoadedFile> loadFile(const std::filesystem::path& file);

// cmd12: ticks the ID3v2 tag and copies Album, Artist, Comment, Title, Track, Year and the
// genre position from the ID3v1 boxes, verbatim. cmd21: the mirror image, but for a track that
// is no number and begins with one ("3/12", "7 of 12"), which goes over as that number, the one
// the ID3v1 record can hold.
void copyId3v1ToId3v2(EditorControls& c);
void copyId3v2ToId3v1(EditorControls& c);

// What a save did.
struct SaveOutcome {
    // The file saved (the current tag file at the start); empty when there was none, and then
    // nothing was written.
    std::filesystem::path file;
    // Each stage's result; an empty optional for a stage that did not run.
    std::optional<Result<void>> id3v2, id3v1;
    // Whether the ID3v2 stage took the picture file (PictureFile is then emptied).
    bool pictureTaken = false;
    // The picture file could not be read into the tag: nothing was written, since the save
    // would have left the file without its picture.
    std::optional<Error> pictureError;
};

// The save of the editor's Save button: the current tag file gets the ID3v2 tag of the boxes
// (the setters in the editor's order, the user genre before the standard genre, the picture file
// with its blanks trimmed, empty for none) or loses it, then the ID3v1 tag likewise; the current
// tag file is then emptied. Without a current tag file nothing is written, and nothing either
// when the picture file cannot be read, or when the file holds no MPEG audio (MpegAudio.h): that
// refusal is shown through the message sink and comes back as the ID3v2 stage's result.
SaveOutcome saveFile(const EditorControls& controls, const std::filesystem::path& pictureFile);

}  // namespace tsm::editor
