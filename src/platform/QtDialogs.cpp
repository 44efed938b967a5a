/*
 * Shows dialogs over the active window and translates between Qt's types and the program's own.
 * Each dialog method blocks until the user is done and reduces the outcome to an Answer or an
 * optional, where nullopt stands for a dismissed dialog. The pickers pass paths through qtPath on
 * the way in and fsPath on the way out; message, inputText and reviewTable take a least width from
 * titleBarWidth. No state is kept between calls.
 */
#include "QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tsm::platform {

namespace {

// Goes through the decoding Qt uses for file names; fsPath is the reverse step, so the two must
// change together.
QString qtPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

// The icon and three buttons, at two line heights each, give the factor 8: a title 100 pixels wide
// in a font 20 pixels high needs 100 + 160 = 260. Without a primary screen the sum is returned
// uncapped.
int titleBarWidth(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // An icon at the left and up to three buttons at the right, each about two lines square.
    const int width = metrics.horizontalAdvance(title) + 8 * metrics.height();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::min(width, screen->availableGeometry().width()) : width;
}

// Text, icon and buttons must be set before the filler row is added, since its place and span come
// from the grid's row and column counts at that moment.
Answer QtDialogs::message(const QString& text, const QString& title, Icon icon, Buttons buttons) {
    QMessageBox box(QApplication::activeWindow());
    box.setText(text);
    box.setWindowTitle(title);
    switch (icon) {
        case Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    switch (buttons) {
        case Buttons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Buttons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case Buttons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case Buttons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case Buttons::RetryCancel:
            box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
            break;
    }
    // The box lays itself out anew with each text and icon set; the room for the title goes in
    // last, as a row of its grid that holds nothing but that width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(titleBarWidth(title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    // The result is the standard button that closed the box. Escape counts as Cancel where there
    // is one and as No in a Yes/No box; the default branch covers Ok.
    switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        case QMessageBox::Retry:
            return Answer::Retry;
        default:
            return Answer::Ok;
    }
}

std::optional<QString> QtDialogs::inputText(const QString& prompt, const QString& title,
                                            const QString& defaultText) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(defaultText);
    // The prompt's layout, made as it shows, sizes it from what it holds: a prompt line as wide
    // as the title needs.
    if (auto* label = dialog.findChild<QLabel*>()) label->setMinimumWidth(titleBarWidth(title));
    // Only a dismissed prompt gives nullopt: accepting an emptied field returns an empty string,
    // so callers can tell the two apart.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

Answer QtDialogs::reviewTable(const QString& title, const QString& text, const QStringList& columns,
                              const std::vector<QStringList>& rows) {
    // The dialog lives on the stack and is the parent of the widgets made with new below, so they
    // are destroyed with it on return.
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("reviewTable");
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    // Plain text keeps markup characters in the text, such as a "<" in a name, from being read as
    // formatting.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* table =
        new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(columns.size()), &dialog);
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    // The inner loop stops at the shorter of row and header: with three columns, a row of two
    // values leaves its last cell without an item, and a fourth value is dropped.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < rows[r].size() && c < columns.size(); ++c)
            table->setItem(static_cast<int>(r), static_cast<int>(c),
                           new QTableWidgetItem(rows[r][c]));
    // Wide enough for the cells of the first rows; a long list scrolls.
    table->resizeColumnsToContents();
    layout->addWidget(table, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    int width = table->verticalHeader()->width() + 4;
    for (int c = 0; c < table->columnCount(); ++c) width += table->columnWidth(c);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize most = screen ? screen->availableGeometry().size() * 3 / 4 : QSize(1200, 900);
    // The inner max keeps the upper bound at 400 or more, as std::clamp needs its bounds in order.
    // On an available area of 1920 by 1080 the cap is 1440 by 810: ten rows ask for 200 + 240 =
    // 440 pixels of height, fifty ask for 1400 and get 810.
    dialog.resize(
        std::clamp(std::max(width + 40, titleBarWidth(title)), 400, std::max(400, most.width())),
        std::min(std::max(300, most.height()), 200 + 24 * static_cast<int>(rows.size())));
    return dialog.exec() == QDialog::Accepted ? Answer::Ok : Answer::Cancel;
}

std::optional<std::filesystem::path> QtDialogs::pickFolder(const QString& title,
                                                           const std::filesystem::path& start) {
    const QString folder =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, qtPath(start));
    // Qt returns an empty string when the user cancels.
    if (folder.isEmpty()) return std::nullopt;
    return fsPath(folder);
}

std::optional<std::filesystem::path> QtDialogs::pickOpenFile(const QString& title,
                                                             const std::filesystem::path& start,
                                                             const QStringList& filters) {
    // Qt expects ";;" between filters: "Audio (*.mp3)" and "All (*)" become "Audio (*.mp3);;All
    // (*)".
    const QString file = QFileDialog::getOpenFileName(QApplication::activeWindow(), title,
                                                      qtPath(start), filters.join(";;"));
    if (file.isEmpty()) return std::nullopt;
    return fsPath(file);
}

std::optional<std::filesystem::path> QtDialogs::pickSaveFile(const QString& title,
                                                             const std::filesystem::path& start,
                                                             const QStringList& filters) {
    // The chosen file need not exist yet; for one that does, Qt asks about overwriting by default.
    const QString file = QFileDialog::getSaveFileName(QApplication::activeWindow(), title,
                                                      qtPath(start), filters.join(";;"));
    if (file.isEmpty()) return std::nullopt;
    return fsPath(file);
}

}  // namespace tsm::platform
