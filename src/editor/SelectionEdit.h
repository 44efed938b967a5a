#pragma once
// Several MP3 files in the tag editor at once, without a widget. Each box shows the value all the
// files share, or the marker "(разные)" / "(different)" where they differ: a text box holds the
// marker as its text, a genre list shows it as an entry of its own (position kGenresDiffer), and
// a tag-present box stands partly ticked (nullopt). Save then writes only what the user changed:
// each field whose box shows another value than it showed, into every file, and a tag-present
// box ticked or cleared (the tag written or removed in every file); every file keeps every other
// field, its picture among them, as it has it. A file that cannot be read has no say in what the
// boxes show; the batch names it among those that failed.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "EditorFields.h"
#include "WriteMarkedFields.h"

namespace tsm::editor {

// The genre list's position that shows the marker.
inline constexpr int kGenresDiffer = -1;

// "(разные)" in Russian, "(different)" otherwise.
std::string_view differentMarker(std::string_view language);

// The tag-present boxes' states: ticked, clear, or partly ticked (nullopt).
using TagStates = std::array<std::optional<bool>, 2>;  // chkid2, chkid1

struct SelectedFiles {
    std::vector<std::filesystem::path> files;
    EditorControls shown;  // the shared values, the marker where they differ
    TagStates tags;        // chkid2 and chkid1: shared, or nullopt
    std::string language;  // of the marker
};

// Reads the tags of the files (no picture file is written, no stream searched); makes no file
// the current tag file.
SelectedFiles loadSelection(const std::vector<std::filesystem::path>& files,
                            std::string_view language);

// The edit of what the boxes (`now`, `tagsNow`) show otherwise than the selection showed.
FileEdit selectionEdit(const SelectedFiles& selection, const EditorControls& now,
                       const TagStates& tagsNow);
// Whether that edit changes anything.
bool selectionChanged(const SelectedFiles& selection, const EditorControls& now,
                      const TagStates& tagsNow);

// The items of the batch: each file with its name as the list shows it.
std::vector<BatchItem> selectionItems(const SelectedFiles& selection);

}  // namespace tsm::editor
