/*
 * Shows what a rename would do as a read-only table and leaves the decision to the user; nothing
 * is renamed here. The dialog hands a copy of the preview to PreviewModel, and the table view asks
 * the model for a cell's text when it needs it. The counts and the state of the rename button come
 * from the totals in the preview, not from the rows. The caller learns the answer from the
 * dialog's result.
 */
#include "frmRenamePreview.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include "browser/FolderKeys.h"
#include "mainwindow/Captions.h"

namespace tsm::mainwindow {

namespace {

QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString shown(const std::filesystem::path& path) {
    return utf8(browser::displayText(path.native()));
}

}  // namespace

PreviewModel::PreviewModel(rename::RenamePreview preview, std::string language, QObject* parent)
    : QAbstractTableModel(parent), m_preview(std::move(preview)), m_language(std::move(language)) {}

int PreviewModel::rowCount(const QModelIndex& parent) const {
    // A cell has no rows below it, so a valid parent gives 0, as Qt expects of a table model.
    return parent.isValid() ? 0 : static_cast<int>(m_preview.rows.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

// Compares the paths as text, without looking at the disk. With the folder /m, /m/Live/a.mp3 gives
// Live/a.mp3, while /n/a.mp3 gives ../n/a.mp3 and is therefore shown whole, as is a path that has
// no relation to the folder (an empty result).
QString PreviewModel::below(const std::filesystem::path& path) const {
    const std::filesystem::path relative = path.lexically_relative(m_preview.folder);
    return shown(relative.empty() || relative.native().starts_with("..") ? path : relative);
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const rename::PreviewRow& row = m_preview.rows[static_cast<std::size_t>(index.row())];
    using Kind = rename::PreviewRow::Kind;
    // A Sized row has a new name too; for the other kinds column 1 stays empty and has no tooltip.
    const bool renamed = row.kind == Kind::Renamed || row.kind == Kind::Sized;
    if (role == Qt::ToolTipRole) {
        if (index.column() == 0) return shown(row.from);
        if (index.column() == 1 && renamed) return shown(row.to);
        if (index.column() == 2) return data(index, Qt::DisplayRole);
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 0:
            return below(row.from);
        case 1:
            return renamed ? shown(row.to.filename()) : QString();
        case 2:
            switch (row.kind) {
                case Kind::Renamed:
                    return QString();
                case Kind::Sized:
                    return qText(texts::PreviewSized, m_language);
                case Kind::Stays:
                    return qText(texts::PreviewStays, m_language);
                case Kind::Skipped:
                    return qText(texts::PreviewSkipped, m_language).arg(utf8(row.reason));
            }
    }
    return {};
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only sections 0 to 2 may index the array of three below; other requests, the row numbers
    // included, go to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 2)
        return QAbstractTableModel::headerData(section, orientation, role);
    const Text* texts[] = {&texts::PreviewName, &texts::PreviewNewName, &texts::PreviewNote};
    return qText(*texts[section], m_language);
}

frmRenamePreview::frmRenamePreview(const rename::RenamePreview& preview, std::string_view language,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName("frmRenamePreview");
    setWindowTitle(qText(texts::PreviewTitle, language));

    m_lblCounts = new QLabel(this);
    m_lblCounts->setObjectName("lblCounts");
    // Each arg() fills the lowest-numbered marker left, so the order of the calls decides which
    // count goes where, wherever a translation puts the markers.
    m_lblCounts->setText(qText(texts::PreviewCounts, language)
                             .arg(preview.renamed)
                             .arg(preview.unchanged)
                             .arg(preview.skipped));
    // The view does not own its model; the dialog, as the parent, deletes it.
    m_model = new PreviewModel(preview, std::string(language), this);
    m_lvPreview = new QTableView(this);
    m_lvPreview->setObjectName("lvPreview");
    m_lvPreview->setModel(m_model);
    m_lvPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvPreview->setWordWrap(false);
    m_lvPreview->verticalHeader()->hide();
    m_lvPreview->horizontalHeader()->setStretchLastSection(true);
    // Columns as wide as their texts need (for a long list, as the first rows need), within the
    // screen.
    m_lvPreview->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Measures some 200 rows at most, so that a list of thousands opens without measuring each
    // one.
    m_lvPreview->horizontalHeader()->setResizeContentsPrecision(200);

    m_cmdRename = new QPushButton(qText(texts::PreviewRename, language), this);
    m_cmdRename->setObjectName("cmdRename");
    m_cmdRename->setDefault(true);
    m_cmdRename->setEnabled(preview.renamed > 0);
    m_cmdCancel = new QPushButton(qText(texts::CancelJob, language), this);
    m_cmdCancel->setObjectName("cmdCancel");
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_cmdRename, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cmdCancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblCounts);
    layout->addWidget(m_lvPreview, 1);
    layout->addWidget(buttons);

    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableSize() * 3 / 4 : QSize(900, 600);
    resize(
        QSize(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 28).boundedTo(room));
}

}  // namespace tsm::mainwindow
