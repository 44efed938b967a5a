/*
 * Moves tag values between files and the editor's boxes: loadFile fills them, the copy functions
 * carry them between elements 0 and 1, and saveFile writes them back. Load and save meet in the
 * shared current tag file. Reading through clsID3v2 sets it, saveFile takes its target from it and
 * not from an argument, and a failed load or any return from saveFile empties it. A second save
 * therefore writes nothing until it is set again.
 */
#include "EditorFields.h"

#include <cerrno>

#include "MpegAudio.h"
#include "base/FileSystem.h"
#include "base/Messages.h"
#include "base/Numeric.h"
#include "metadata/TagFile.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"

namespace tsm::editor {

namespace fs = std::filesystem;

namespace {

std::string unpadded(const std::string& field) {
    return std::string(trimRightBlanks(field));
}

// The size comes from the opened handle and not from the path, so a file that cannot be opened for
// reading gives an error instead of a size.
Result<std::uint64_t> fileSize(const fs::path& file) {
    FileSystem& files = fileSystem();
    auto opened = files.openRead(file);
    if (!opened.ok()) return opened.error();
    ScopedFile handle(*opened);
    auto info = files.info(handle.get());
    if (!info.ok()) return info.error();
    return info->size;
}

Result<LoadedFile> readLoadedFile(const fs::path& file) {
    LoadedFile out;
    out.file = file;

    clsID3v2 v2;
    // This read must come first: the tag check, the picture, the tag size and the start of the
    // stream search below are all asked of v2.
    if (auto read = v2.set_FileName(file); !read.ok()) return read.error();
    // The size comes first: a folder opens but has none, and must not pass for a file.
    auto size = fileSize(file);
    if (!size.ok()) return size.error();
    out.stream.fileSize = *size;

    if (v2.HasID3V2f()) {
        out.pictureFile = v2.PictureIN();
        // Without its picture file a save would take the picture out of the file.
        if (v2.picture() && out.pictureFile.empty()) {
            Error e;
            e.code = EIO;
            e.description = "The picture of " + file.string() +
                            " cannot be written to the temporary folder; the file cannot be "
                            "edited now.";
            return e;
        }
    }

    clsID3v1 v1;
    v1.set_FileName(file);
    // The ID3v1 read hands back no result here, so its failure has to be asked for before the
    // fields are used.
    if (v1.readError()) return *v1.readError();
    out.controls = controlsOf(v2, v1);

    out.stream.tagSize = v2.HSize();
    // Finding no frame header is not a failure: found stays false and the load succeeds. Only an
    // error of the search itself ends it.
    auto found = out.stream.header.LoadHeader(file, v2.streamSearchStart());
    if (!found.ok()) return found.error();
    out.stream.found = *found;
    return out;
}

}  // namespace

EditorControls controlsOf(const clsID3v2& v2, const clsID3v1& v1) {
    EditorControls c;
    c.chkid2 = v2.HasID3V2f();
    if (c.chkid2) {
        c.txtArtist[0] = v2.tArtist();
        c.txtAlbum[0] = v2.tAlbum();
        c.txtTitle[0] = v2.tTitle();
        c.txtYear[0] = v2.tYear();
        c.txtTrack[0] = v2.tTrack();
        c.cboGenre[0] = v2.nGenreStandart();
        c.txtGenre = v2.tGenreUser();
        c.txtComment[0] = v2.cComment();
        c.txtComposer = v2.tComposer();
        c.txtOriginal = v2.tOriginal();
        c.txtCopyright = v2.tCopyright();
        c.txtUrl = v2.wUrl();
        c.txtEncoded = v2.tEncoded();
        c.txtAlbumArtist = v2.tAlbumArtist();
        c.txtDisc = v2.tDisc();
        c.txtText = v2.iText();
    }
    c.chkid1 = v1.HasID3V1f();
    if (c.chkid1) {
        c.txtArtist[1] = unpadded(v1.sArtist());
        c.txtAlbum[1] = unpadded(v1.sAlbum());
        c.txtTitle[1] = unpadded(v1.sTitle());
        c.txtYear[1] = unpadded(v1.tYear());
        c.txtTrack[1] = v1.sTrack();
        c.cboGenre[1] = v1.sGenre();
        c.txtComment[1] = unpadded(v1.sComment());
    }
    return c;
}

Result<LoadedFile> loadFile(const fs::path& file) {
    Result<LoadedFile> loaded = readLoadedFile(file);
    // Reading made it the current tag file; a file that could not be read must not be saved.
    if (!loaded.ok()) setCurrentTagFile({});
    return loaded;
}

namespace {

// The boxes copied by the copy buttons: the seven fields both tags have.
void copyCommon(EditorControls& c, std::size_t from, std::size_t to) {
    c.txtAlbum[to] = c.txtAlbum[from];
    c.txtArtist[to] = c.txtArtist[from];
    c.txtComment[to] = c.txtComment[from];
    c.txtTitle[to] = c.txtTitle[from];
    c.txtTrack[to] = c.txtTrack[from];
    c.txtYear[to] = c.txtYear[from];
    c.cboGenre[to] = c.cboGenre[from];
}

// The ID3v1 record holds a track as one number, which "3/12" and "7 of 12" begin with.
std::string id3v1Track(const std::string& track) {
    // "3/12" is no number and starts with one digit, so it gives "3"; "A3" starts with none and
    // stays as it is. An empty or numeric track is returned untouched, with any blanks around it.
    const std::string_view t = trimBlanks(track);
    if (t.empty() || parseNumeric(t)) return track;
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    return digits == 0 ? track : std::string(t.substr(0, digits));
}

}  // namespace

void copyId3v1ToId3v2(EditorControls& c) {
    c.chkid2 = true;
    copyCommon(c, 1, 0);
}

void copyId3v2ToId3v1(EditorControls& c) {
    c.chkid1 = true;
    copyCommon(c, 0, 1);
    // Must follow copyCommon, which has just copied the track verbatim and would otherwise
    // overwrite the shortened one.
    c.txtTrack[1] = id3v1Track(c.txtTrack[0]);
}

SaveOutcome saveFile(const EditorControls& c, const fs::path& pictureFile) {
    SaveOutcome out;
    clsID3v2 v2;
    clsID3v1 v1;
    // A newly made clsID3v2 already answers with the name of the current tag file, so no path is
    // set on it here.
    if (!v2.FileName().empty()) {
        out.file = v2.FileName();
        // Only MPEG audio is tagged; the tag read once more, mostly from the load's read kept.
        if (clsID3v2 read; read.set_FileName(out.file).ok()) {
            if (auto refusal = notMpegAudio(out.file, read)) {
                showMessage(*refusal);
                // The refusal travels as the ID3v2 result, while id3v1 stays empty because that
                // stage never ran. out.file is already set, so a filled file name alone does not
                // mean that anything was written.
                out.id3v2 = Error{0, refusal->textEnglish, true};
                setCurrentTagFile({});
                return out;
            }
        }
        if (c.chkid2) {
            v2.set_cComment(c.txtComment[0]);
            v2.set_tGenreUser(c.txtGenre);
            v2.set_nGenreStandart(c.cboGenre[0]);
            v2.set_tAlbum(c.txtAlbum[0]);
            v2.set_tArtist(c.txtArtist[0]);
            v2.set_tComposer(c.txtComposer);
            v2.set_tCopyright(c.txtCopyright);
            v2.set_tEncoded(c.txtEncoded);
            v2.set_tOriginal(c.txtOriginal);
            v2.set_tTitle(c.txtTitle[0]);
            v2.set_tTrack(c.txtTrack[0]);
            v2.set_tYear(c.txtYear[0]);
            v2.set_wUrl(c.txtUrl);
            v2.set_iText(c.txtText);
            v2.set_tAlbumArtist(c.txtAlbumArtist);
            v2.set_tDisc(c.txtDisc);
            const fs::path picture(std::string(trimBlanks(pictureFile.native())));
            // Set before the picture is read, so it is true on failure as well; pictureError tells
            // the two cases apart.
            out.pictureTaken = true;
            if (auto set = v2.set_PictureIN(picture); !set.ok()) {
                // Saving without it would take the picture out of the file unasked.
                out.pictureError = set.error();
                setCurrentTagFile({});
                return out;
            }
            out.id3v2 = v2.Save();
        } else {
            out.id3v2 = v2.SaveWithoutTag();
        }
        // This stage runs whatever out.id3v2 holds, so one tag may be written while the other
        // failed. Both results have to be looked at to know what the file now contains.
        if (c.chkid1) {
            v1.set_sAlbum(c.txtAlbum[1]);
            v1.set_sArtist(c.txtArtist[1]);
            v1.set_sComment(c.txtComment[1]);
            v1.set_sGenre(c.cboGenre[1]);
            v1.set_sTitle(c.txtTitle[1]);
            v1.set_sTrack(c.txtTrack[1]);
            v1.set_tYear(c.txtYear[1]);
            out.id3v1 = v1.Save();
        } else {
            out.id3v1 = v1.SaveWithoutTag();
        }
    }
    setCurrentTagFile({});
    return out;
}

}  // namespace tsm::editor
