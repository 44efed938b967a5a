/*
 * Keeps the boxes and picture of the last load or save as the baseline that modified compares
 * with, while m_saved tells a fresh load from a saved file. An empty m_file means no file, and
 * then modified and saveEnabled are both false, even with forAll.
 */
#include "EditSession.h"

namespace tsm::editor {

void EditSession::loaded(const std::filesystem::path& file, const EditorControls& shown,
                         const std::filesystem::path& picture) {
    m_file = file;
    m_values = shown;
    m_picture = picture;
    m_saved = false;
}

void EditSession::cleared() {
    *this = EditSession();
}

void EditSession::saved(const EditorControls& shown, const std::filesystem::path& picture) {
    if (!hasFile()) return;
    m_values = shown;
    m_picture = picture;
    m_saved = true;
}

bool EditSession::modified(const EditorControls& now, const std::filesystem::path& picture) const {
    return hasFile() && (now != m_values || picture != m_picture);
}

bool EditSession::saveEnabled(const EditorControls& now, const std::filesystem::path& picture,
                              bool forAll) const {
    return hasFile() && (!m_saved || forAll || modified(now, picture));
}

}  // namespace tsm::editor
