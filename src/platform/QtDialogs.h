#pragma once
// The dialogs of the window: QMessageBox, QInputDialog and QFileDialog, over the active window.
// A message box and a prompt are at least titleBarWidth of their title wide, so that a short
// text ("Готово") does not leave the title cut in the window's title bar.

#include "Dialogs.h"

namespace tsm::platform {

// The width in pixels a window needs for its title to show whole in the title bar: the title in
// the bold application font, and room for the bar's icon and buttons; at most the primary
// screen's width.
int titleBarWidth(const QString& title);

class QtDialogs final : public Dialogs {
public:
    Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    std::optional<QString> inputText(const QString& prompt, const QString& title,
                                     const QString& defaultText) override;
    std::optional<std::filesystem::path> pickFolder(const QString& title,
                                                    const std::filesystem::path& start) override;
    std::optional<std::filesystem::path> pickOpenFile(const QString& title,
                                                      const std::filesystem::path& start,
                                                      const QStringList& filters) override;
    std::optional<std::filesystem::path> pickSaveFile(const QString& title,
                                                      const std::filesystem::path& start,
                                                      const QStringList& filters) override;
    // A dialog with the text, a table that cannot be edited, and OK and Cancel; at most three
    // quarters of the screen, the table scrolling within it.
    Answer reviewTable(const QString& title, const QString& text, const QStringList& columns,
                       const std::vector<QStringList>& rows) override;
};

}  // namespace tsm::platform
