/*
 * Shows modal dialogs and turns Qt's results into the program's own types. Each method blocks
 * until the user is done, with the active window as parent. Paths pass through qtPath on the way
 * in and fsPath on the way out, and a dismissed input or file dialog comes back as nullopt.
 */
#include "QtDialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tsm::platform {

namespace {

// Decodes the name with Qt's file name rules; fsPath is the way back, and the two must stay a
// pair.
QString qtPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

Answer QtDialogs::message(const QString& text, const QString& title, Icon icon, Buttons buttons) {
    QMessageBox box(QApplication::activeWindow());
    box.setText(text);
    box.setWindowTitle(title);
    switch (icon) {
        case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
        case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
        case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case Buttons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case Buttons::RetryCancel:
            box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
            break;
    }
    // exec() returns the standard button that closed the box, also when Escape or the window's
    // close button picked it: with Ok and Cancel shown, Escape gives Cancel.
    switch (box.exec()) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Cancel: return Answer::Cancel;
        case QMessageBox::Retry: return Answer::Retry;
        // Ok has no case of its own and arrives here.
        default: return Answer::Ok;
    }
}

std::optional<QString> QtDialogs::inputText(const QString& prompt, const QString& title,
                                            const QString& defaultText) {
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                               QLineEdit::Normal, defaultText, &ok);
    // The flag, not the text, tells cancelling apart: accepting an empty field returns an empty
    // string, cancelling returns nullopt.
    if (!ok) return std::nullopt;
    return text;
}

std::optional<std::filesystem::path> QtDialogs::pickFolder(const QString& title,
                                                           const std::filesystem::path& start) {
    // The dialog opens at the start folder. Qt reports cancelling as an empty string, which must
    // not become an empty path.
    const QString folder =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, qtPath(start));
    if (folder.isEmpty()) return std::nullopt;
    return fsPath(folder);
}

std::optional<std::filesystem::path> QtDialogs::pickOpenFile(const QString& title,
                                                             const std::filesystem::path& start,
                                                             const QStringList& filters) {
    // Qt wants its filters in one string parted by ";;", so "Music (*.mp3)" and "All (*)" become
    // "Music (*.mp3);;All (*)".
    const QString file = QFileDialog::getOpenFileName(QApplication::activeWindow(), title,
                                                      qtPath(start), filters.join(";;"));
    if (file.isEmpty()) return std::nullopt;
    return fsPath(file);
}

std::optional<std::filesystem::path> QtDialogs::pickSaveFile(const QString& title,
                                                             const std::filesystem::path& start,
                                                             const QStringList& filters) {
    // Only a name is chosen here; nothing is written. Qt's dialog by default asks before accepting
    // an existing file.
    const QString file = QFileDialog::getSaveFileName(QApplication::activeWindow(), title,
                                                      qtPath(start), filters.join(";;"));
    if (file.isEmpty()) return std::nullopt;
    return fsPath(file);
}

}  // namespace tsm::platform
