/*
 * Folds the tags of several files into one set of box contents, then turns what the user altered
 * into one edit for all of them. loadSelection keeps a snapshot of what the boxes first showed,
 * and selectionEdit compares the boxes as they stand now with it, so the same SelectedFiles has to
 * come back unaltered. selectionChanged reduces that comparison to yes or no, and selectionItems
 * gives the batch list the edit is meant for. In each two-element array, element 0 belongs to
 * ID3v2 and element 1 to ID3v1.
 */
#include "SelectionEdit.h"

#include <algorithm>

#include "metadata/TagFile.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"

namespace tsm::editor {

namespace fs = std::filesystem;

namespace {

using Pair = std::array<std::string, 2> EditorControls::*;
using Single = std::string EditorControls::*;

// The text boxes: those of both pages, and those of the ID3v2 page alone with the field of the
// edit each gives.
constexpr Pair kPairs[] = {&EditorControls::txtArtist, &EditorControls::txtAlbum,
                           &EditorControls::txtTitle,  &EditorControls::txtYear,
                           &EditorControls::txtTrack,  &EditorControls::txtComment};
// Ties a box to its edit field in one row, so the two cannot drift apart the way parallel arrays
// can.
struct SingleBox {
    Single box;
    std::optional<std::string> FieldValues::*field;
};
constexpr SingleBox kSingles[] = {
    {&EditorControls::txtGenre, &FieldValues::genreUser},
    {&EditorControls::txtComposer, &FieldValues::composer},
    {&EditorControls::txtOriginal, &FieldValues::original},
    {&EditorControls::txtCopyright, &FieldValues::copyright},
    {&EditorControls::txtUrl, &FieldValues::url},
    {&EditorControls::txtEncoded, &FieldValues::encoded},
    {&EditorControls::txtAlbumArtist, &FieldValues::albumArtist},
    {&EditorControls::txtDisc, &FieldValues::disc},
    {&EditorControls::txtText, &FieldValues::lyrics},
};
// The field of the edit of each box of both pages, in the order of kPairs.
constexpr std::array<std::optional<std::string>, 2> FieldValues::*kPairFields[] = {
    &FieldValues::artist, &FieldValues::album, &FieldValues::title,
    &FieldValues::year,   &FieldValues::track, &FieldValues::comment};

// The value all share, or `differs`.
template <typename T, typename Of>
T shared(const std::vector<EditorControls>& all, Of of, T differs) {
    // With no file read there is nothing to differ: texts come out empty, the genre 0 and a tag
    // state nullopt.
    if (all.empty()) return T{};
    const T& first = of(all.front());
    for (const EditorControls& c : all)
        if (!(of(c) == first)) return differs;
    return first;
}

}  // namespace

std::string_view differentMarker(std::string_view language) {
    return language == "Russian" ? "(разные)" : "(different)";
}

SelectedFiles loadSelection(const std::vector<fs::path>& files, std::string_view language) {
    SelectedFiles out;
    out.files = files;
    out.language = std::string(language);
    std::vector<EditorControls> read;
    // Only the ID3v2 read decides whether a file counts here. A file that fails it still stays in
    // out.files, so the batch meets it again and can report it.
    for (const fs::path& file : files) {
        clsID3v2 v2;
        if (!v2.set_FileName(file).ok()) continue;
        clsID3v1 v1;
        v1.set_FileName(file);
        read.push_back(controlsOf(v2, v1));
    }
    // Runs after the last read, so that none of the files just read stays current.
    setCurrentTagFile({});
    const std::string marker(differentMarker(language));
    EditorControls& c = out.shown;
    for (std::size_t i = 0; i < 2; ++i) {
        for (Pair pair : kPairs)
            (c.*pair)[i] = shared<std::string>(
                read, [&](const EditorControls& r) -> const std::string& { return (r.*pair)[i]; },
                marker);
        c.cboGenre[i] = shared<int>(
            read, [&](const EditorControls& r) -> const int& { return r.cboGenre[i]; },
            kGenresDiffer);
    }
    for (const SingleBox& s : kSingles)
        c.*s.box = shared<std::string>(
            read, [&](const EditorControls& r) -> const std::string& { return r.*s.box; }, marker);
    // The optional gives the state a third value for "differs", which a plain bool could not hold.
    const auto present = [&](bool EditorControls::*box) {
        return shared<std::optional<bool>>(
            read, [&](const EditorControls& r) { return std::optional<bool>(r.*box); },
            std::nullopt);
    };
    out.tags = {present(&EditorControls::chkid2), present(&EditorControls::chkid1)};
    // The plain bools cannot say "partly ticked", so a mixed state shows as true here. The real
    // state is in out.tags, and selectionEdit looks only at the tag states, not at these two.
    c.chkid2 = out.tags[0].value_or(true);
    c.chkid1 = out.tags[1].value_or(true);
    return out;
}

FileEdit selectionEdit(const SelectedFiles& selection, const EditorControls& now,
                       const TagStates& tagsNow) {
    FileEdit edit;
    FieldValues& f = edit.values;
    const EditorControls& was = selection.shown;
    // An untouched box still equals the snapshot, marker included, and gives no value. Artists "A"
    // and "B" show the marker; typing "C" sets artist to "C" for every file. A box the user
    // emptied gives an empty string, which is a value to write, unlike nullopt, which keeps the
    // file's own.
    for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t k = 0; k < std::size(kPairs); ++k)
            if ((now.*kPairs[k])[i] != (was.*kPairs[k])[i])
                (f.*kPairFields[k])[i] = (now.*kPairs[k])[i];
        // The marker's position is not a genre, so moving the list back to it must not put -1 into
        // the edit.
        if (now.cboGenre[i] != was.cboGenre[i] && now.cboGenre[i] != kGenresDiffer)
            f.genre[i] = now.cboGenre[i];
    }
    for (const SingleBox& s : kSingles)
        if (now.*s.box != was.*s.box) f.*s.field = now.*s.box;
    for (std::size_t i = 0; i < 2; ++i) {
        // A partly ticked box asks for nothing, whatever it was before. From nullopt to ticked
        // gives Write, from ticked to clear gives Remove.
        if (tagsNow[i] == selection.tags[i] || !tagsNow[i]) continue;
        edit.tags[i] = *tagsNow[i] ? TagWrite::Write : TagWrite::Remove;
    }
    return edit;
}

bool selectionChanged(const SelectedFiles& selection, const EditorControls& now,
                      const TagStates& tagsNow) {
    // any(0) also covers the fields only ID3v2 has. The tags are tested apart, since ticking a box
    // changes files without any field value.
    const FileEdit edit = selectionEdit(selection, now, tagsNow);
    return edit.values.any(0) || edit.values.any(1) ||
           std::any_of(edit.tags.begin(), edit.tags.end(),
                       [](TagWrite t) { return t != TagWrite::Keep; });
}

std::vector<BatchItem> selectionItems(const SelectedFiles& selection) {
    std::vector<BatchItem> items;
    // The name is the text the batch tests for its "mp3" ending; the full path is the key it
    // opens.
    for (const fs::path& f : selection.files) items.push_back({f, f.filename().string()});
    return items;
}

}  // namespace tsm::editor
