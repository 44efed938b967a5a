/*
 * Lets the user pick one earlier rename from the journal and gives back its batch file; taking the
 * rename back is left to the caller. choose() reads the journal, runs the dialog and, once it is
 * accepted, asks chosen() for the result. chosen() alone decides whether a row counts as a choice,
 * for the double click as for the final answer.
 */
#include "frmUndoRename.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "browser/FolderKeys.h"
#include "mainwindow/Captions.h"
#include "platform/Dialogs.h"

namespace tsm::mainwindow {

namespace {

QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

frmUndoRename::frmUndoRename(std::vector<rename::BatchInfo> batches, std::string_view language,
                             QWidget* parent)
    : QDialog(parent), m_batches(std::move(batches)) {
    setObjectName("frmUndoRename");
    setWindowTitle(qText(texts::UndoTitle, language));

    m_lblUndo = new QLabel(qText(texts::UndoPrompt, language), this);
    m_lblUndo->setObjectName("lblUndo");
    m_lblUndo->setWordWrap(true);
    m_lvBatches = new QTreeWidget(this);
    m_lvBatches->setObjectName("lvBatches");
    m_lvBatches->setRootIsDecorated(false);
    m_lvBatches->setUniformRowHeights(true);
    m_lvBatches->setHeaderLabels(
        {qText(texts::UndoWhen, language), qText(texts::UndoProgram, language),
         qText(texts::UndoFiles, language), qText(texts::UndoState, language),
         qText(texts::UndoFolder, language)});
    // Row r of the list stands for m_batches[r], and both chosen() and the first choice below rely
    // on it: each batch gets a row, even one that cannot be chosen, and the list must not be
    // sorted.
    for (const rename::BatchInfo& b : m_batches) {
        auto* item = new QTreeWidgetItem(
            m_lvBatches, {utf8(rename::batchTime(b)), utf8(b.program), QString::number(b.renamed),
                          utf8(rename::batchStateText(b, language)),
                          utf8(browser::displayText(rename::batchFolders(b)))});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        if (b.state == rename::BatchInfo::State::Running) item->setDisabled(true);
    }
    // Done after the rows are in, so that the widths fit their texts and not just the headers.
    for (int c = 0; c < m_lvBatches->columnCount(); ++c) m_lvBatches->resizeColumnToContents(c);

    m_cmdUndo = new QPushButton(qText(texts::UndoButton, language), this);
    m_cmdUndo->setObjectName("cmdUndo");
    m_cmdUndo->setDefault(true);
    m_cmdCancel = new QPushButton(qText(texts::CancelJob, language), this);
    m_cmdCancel->setObjectName("cmdCancel");
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_cmdUndo, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cmdCancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_lvBatches, &QTreeWidget::currentItemChanged, this,
            [this] { m_cmdUndo->setEnabled(chosen().has_value()); });
    // A double click works like the undo button, but leaves the dialog open when the row is no
    // valid choice.
    connect(m_lvBatches, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (chosen()) accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblUndo);
    layout->addWidget(m_lvBatches, 1);
    layout->addWidget(buttons);

    // The index into m_batches is the row as well. Here setCurrentItem also selects the row, which
    // chosen() requires.
    if (const auto last = rename::lastUndoable(m_batches))
        m_lvBatches->setCurrentItem(m_lvBatches->topLevelItem(static_cast<int>(*last)));
    // Without an undoable rename no row was made current above and no signal came, so the button
    // would still be enabled, as it was created.
    m_cmdUndo->setEnabled(chosen().has_value());
    resize(QSize(std::max(sizeHint().width(), fontMetrics().averageCharWidth() * 90),
                 fontMetrics().height() * 20));
}

std::optional<std::filesystem::path> frmUndoRename::chosen() const {
    const QTreeWidgetItem* item = m_lvBatches->currentItem();
    // Being current is not enough: a list that takes the focus can make a row current without
    // selecting it, and that is no choice of the user's.
    if (!item || item->isDisabled() || !item->isSelected()) return std::nullopt;
    // The cast only meets the signature of the lookup; the item is not changed.
    const int row = m_lvBatches->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    if (row < 0 || static_cast<std::size_t>(row) >= m_batches.size()) return std::nullopt;
    return m_batches[static_cast<std::size_t>(row)].file;
}

std::optional<std::filesystem::path> frmUndoRename::choose(
    const std::filesystem::path& journalFolder, std::string_view language, QWidget* parent) {
    std::vector<rename::BatchInfo> batches = rename::listBatches(journalFolder);
    if (batches.empty()) {
        platform::dialogs().message(qText(texts::NothingToUndo, language),
                                    qText(texts::MessageTitle, language),
                                    platform::Icon::Information, platform::Buttons::Ok);
        return std::nullopt;
    }
    frmUndoRename dialog(std::move(batches), language, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The list keeps its selection after exec(), since the dialog lives until this function
    // returns; the path goes out as a copy.
    return dialog.chosen();
}

}  // namespace tsm::mainwindow
