#pragma once
// frmRenamePreview: the preview of a rename by the mask (ID_PreviewRename), its dry run shown
// before it renames. The table `lvPreview` lists every MP3 file the rename takes, in its order:
// the name (below the folder shown: "Live/track01.mp3" for a subfolder's file), the new name,
// and a note: the name taken and the file's size in front, that it stays as it is, or why it is
// skipped. Above it `lblCounts`: how many are renamed, stay and are skipped. Below, `cmdRename`
// (the default button) ends the dialog with Accepted, to rename as shown; `cmdCancel` (and
// Escape, and the close box) with Rejected. Texts in the interface language (texts::Preview...).

#include <QAbstractTableModel>
#include <QDialog>

#include <string>
#include <string_view>

#include "rename/RenamePreview.h"

class QLabel;
class QPushButton;
class QTableView;

namespace tsm::mainwindow {

// The rows of a preview as a table of three columns: name, new name, note.
class PreviewModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    PreviewModel(rename::RenamePreview preview, std::string language, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the texts; ToolTipRole: the whole paths of the names, and the note.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QString below(const std::filesystem::path& path) const;

    rename::RenamePreview m_preview;
    std::string m_language;
};

class frmRenamePreview final : public QDialog {
    Q_OBJECT
public:
    frmRenamePreview(const rename::RenamePreview& preview, std::string_view language,
                     QWidget* parent = nullptr);

    PreviewModel& model() const { return *m_model; }

private:
    PreviewModel* m_model = nullptr;
    QLabel* m_lblCounts = nullptr;
    QTableView* m_lvPreview = nullptr;
    QPushButton* m_cmdRename = nullptr;
    QPushButton* m_cmdCancel = nullptr;
};

}  // namespace tsm::mainwindow
