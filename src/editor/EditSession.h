#pragma once
// EditSession: what the tag editor holds of the file it shows, without a widget: the file, and
// its boxes and picture file as they stood when the file was loaded or last saved. The boxes of
// the moment are compared with those: the file has edits pending while they differ, the mark
// boxes and chkForAll aside, which are not the file's.
//
// Save is enabled while a file is shown, except while nothing changed since its last save: a
// file just loaded can be saved as it is, and a file saved and unchanged since can be saved again
// once a box changes, or while chkForAll asks for the batch write that the save starts.

#include <filesystem>

#include "EditorFields.h"

namespace tsm::editor {

class EditSession {
public:
    // A file loaded: `shown` its boxes as they read once filled, `picture` its picture file.
    void loaded(const std::filesystem::path& file, const EditorControls& shown,
                const std::filesystem::path& picture);
    // No file the boxes could be saved into: one that could not be read, or an item shown as a
    // picture.
    void cleared();
    // The file saved from these boxes and this picture file.
    void saved(const EditorControls& shown, const std::filesystem::path& picture);

    const std::filesystem::path& file() const { return m_file; }
    bool hasFile() const { return !m_file.empty(); }
    bool modified(const EditorControls& now, const std::filesystem::path& picture) const;
    bool saveEnabled(const EditorControls& now, const std::filesystem::path& picture,
                     bool forAll) const;

private:
    std::filesystem::path m_file;
    EditorControls m_values;
    std::filesystem::path m_picture;
    bool m_saved = false;
};

}  // namespace tsm::editor
