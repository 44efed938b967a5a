/*
 * Declares a stateless set of blocking dialogs whose calls return the user's choice directly, so
 * no signals or callbacks are involved.
 */
#pragma once
// The dialogs of the window: QMessageBox, QInputDialog and QFileDialog, over the active window.

#include "Dialogs.h"

namespace tsm::platform {

class QtDialogs final : public Dialogs {
public:
    // Returns the button that was pressed, so the answers possible depend on the buttons asked
    // for.
    Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    // Gives nullopt when cancelled, which differs from an accepted empty text.
    std::optional<QString> inputText(const QString& prompt, const QString& title,
                                     const QString& defaultText) override;
    // This and the two file pickers give nullopt when the user cancels.
    std::optional<std::filesystem::path> pickFolder(const QString& title,
                                                    const std::filesystem::path& start) override;
    std::optional<std::filesystem::path> pickOpenFile(const QString& title,
                                                      const std::filesystem::path& start,
                                                      const QStringList& filters) override;
    std::optional<std::filesystem::path> pickSaveFile(const QString& title,
                                                      const std::filesystem::path& start,
                                                      const QStringList& filters) override;
};

}  // namespace tsm::platform
