// The desktop's dialogs as the window shows them, offscreen: Qt's own texts in the interface
// language (Qt's Russian translation, or the program's own texts where it is missing), and titles
// that a short text does not cut.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <string>

#include "platform/QtDialogs.h"
#include "platform/QtLanguage.h"
#include "support/TestSupport.h"

namespace tsm::platform {
namespace {

// Runs `inspect` on the dialog that `open` shows, once it is up, then closes it.
void whileShown(const std::function<void()>& open, const std::function<void(QWidget&)>& inspect) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        seen = true;
        inspect(*dialog);
        dialog->close();
    });
    open();
    EXPECT_TRUE(seen);
}

QStringList buttonTexts(const QWidget& dialog) {
    QStringList texts;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) texts << button->text();
    return texts;
}

TEST(QtTexts, QtsOwnTextsFollowTheInterfaceLanguage) {
    test::TempDir noTranslations;
    struct Row {
        const char* name;
        const char* language;
        QString folder;
        QtTexts expected;
        QStringList buttons;  // of a Yes/No/Cancel message box
        QString progressCancel, fileAccept, fileName;
    };
    const Row rows[] = {
        {"Qt's Russian translation",
         "Russian",
         {},
         QtTexts::QtRussian,
         {"&Да", "&Нет", "Отмена"},
         "Отменить",
         "&Открыть",
         "&Имя файла:"},
        {"the program's own where it is missing",
         "Russian",
         QString::fromStdString(noTranslations.path().string()),
         QtTexts::OwnRussian,
         {"&Да", "&Нет", "Отмена"},
         "Отмена",
         "&Открыть",
         "&Имя файла:"},
        {"English",
         "English",
         {},
         QtTexts::English,
         {"&Yes", "&No", "Cancel"},
         "Cancel",
         "&Open",
         "File &name:"},
    };
    QtDialogs dialogs;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(setQtLanguage(row.language, row.folder), row.expected);
        whileShown(
            [&] {
                dialogs.message("Заменить?", "Tunesmith", Icon::Question, Buttons::YesNoCancel);
            },
            [&](QWidget& box) {
                const QStringList shown = buttonTexts(box);
                for (const QString& text : row.buttons)
                    EXPECT_TRUE(shown.contains(text))
                        << text.toStdString() << " not in " << shown.join(", ").toStdString();
            });
        QProgressDialog progress;
        EXPECT_EQ(buttonTexts(progress), QStringList{row.progressCancel});
        QFileDialog picker;
        picker.setOption(QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(picker.labelText(QFileDialog::Accept), row.fileAccept);
        EXPECT_EQ(picker.labelText(QFileDialog::FileName), row.fileName);
    }
    // Switched back and forth, one translation at a time.
    setQtLanguage("Russian");
    setQtLanguage("Russian");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), "&Нет");
    setQtLanguage("English");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), "&No");
}

// The title bar needs the title's width and room for its icon and buttons: a box whose text is
// short ("Готово") or a prompt with a long title is made that wide.
TEST(QtDialogsLook, TitlesOfShortBoxesShowWhole) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    auto room = [&](const QString& title) {
        return metrics.horizontalAdvance(title) + 3 * metrics.height();
    };
    QtDialogs dialogs;
    whileShown([&] { dialogs.message("Готово", "Tunesmith", Icon::Information, Buttons::Ok); },
               [&](QWidget& box) {
                   EXPECT_GE(box.width(), room("Tunesmith"));
                   EXPECT_GE(box.width(), titleBarWidth("Tunesmith"));
               });
    whileShown([&] { dialogs.inputText("Имя новой папки", "Создание новой папки", "Новая папка"); },
               [&](QWidget& prompt) {
                   EXPECT_GE(prompt.width(), room("Создание новой папки"));
                   EXPECT_GE(prompt.width(), titleBarWidth("Создание новой папки"));
               });
    // A long text keeps the width it asks for.
    const QString longText(200, QChar('x'));
    whileShown([&] { dialogs.message(longText, "Tunesmith", Icon::Warning, Buttons::Ok); },
               [&](QWidget& box) { EXPECT_GT(box.width(), titleBarWidth("Tunesmith")); });
}

// A table to look over: its text, heads and cells shown, nothing editable; OK goes on, Cancel
// (or closing it) does not.
TEST(QtDialogsLook, AReviewTableShowsItsRowsAndAnswersOkOrCancel) {
    QtDialogs dialogs;
    const QStringList heads = {"Файл", "Исполнитель", "Песня"};
    const std::vector<QStringList> rows = {{"Кино - Звезда.mp3", "Кино", "Звезда"},
                                           {"Просто песня.mp3", "в имени не хватает частей"}};
    Answer answer = Answer::Ok;
    whileShown(
        [&] { answer = dialogs.reviewTable("Теги из имён файлов", "Записать?", heads, rows); },
        [&](QWidget& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Теги из имён файлов");
            auto* table = dialog.findChild<QTableWidget*>();
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->rowCount(), 2);
            EXPECT_EQ(table->columnCount(), 3);
            EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Исполнитель");
            EXPECT_EQ(table->item(0, 2)->text(), "Звезда");
            EXPECT_EQ(table->item(1, 1)->text(), "в имени не хватает частей");
            EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
            EXPECT_GE(dialog.width(), titleBarWidth("Теги из имён файлов"));
        });
    EXPECT_EQ(answer, Answer::Cancel);  // closed
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialogs.reviewTable("Tags from file names", "Write?", heads, rows), Answer::Ok);
}

}  // namespace
}  // namespace tsm::platform
