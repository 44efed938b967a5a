#pragma once
// frmUndoRename: the choice of the rename to take back (ID_UndoRename). Below the prompt
// `lblUndo`, the list `lvBatches` shows the renames of the journal, newest first (the last 20):
// when, the program that renamed, the files renamed, the state (done, cut off, running, undone)
// and the folder. A rename that is still running cannot be chosen. The newest one neither
// running nor taken back is chosen at first (none when there is none). `cmdUndo` (the default
// button, enabled while a rename is chosen) ends the dialog with Accepted; `cmdCancel` (and
// Escape) with Rejected. Texts in the interface language (texts::Undo...).

#include <QDialog>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rename/RenameJournal.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tsm::mainwindow {

class frmUndoRename final : public QDialog {
    Q_OBJECT
public:
    frmUndoRename(std::vector<rename::BatchInfo> batches, std::string_view language,
                  QWidget* parent = nullptr);

    // The batch file of the rename chosen; nullopt for none.
    std::optional<std::filesystem::path> chosen() const;

    // The journal's renames in the dialog; the batch file of the one chosen, or nullopt when
    // the dialog is cancelled. With no rename in the journal the dialogs say so
    // (texts::NothingToUndo) and no choice is shown.
    static std::optional<std::filesystem::path> choose(const std::filesystem::path& journalFolder,
                                                       std::string_view language, QWidget* parent);

private:
    std::vector<rename::BatchInfo> m_batches;
    QLabel* m_lblUndo = nullptr;
    QTreeWidget* m_lvBatches = nullptr;
    QPushButton* m_cmdUndo = nullptr;
    QPushButton* m_cmdCancel = nullptr;
};

}  // namespace tsm::mainwindow
