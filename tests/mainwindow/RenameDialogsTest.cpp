// The preview of a rename and the choice of the rename to undo, offscreen: the preview's model
// (under QAbstractItemModelTester) with its rows of every kind in both languages, its counts and
// its buttons; the choice with a running rename that cannot be chosen, the rename chosen at
// first, and an empty journal, which a message tells of; pictures of both dialogs in both
// languages (<build>/screenshots/).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QTreeWidget>

#include "mainwindow/ui/frmRenamePreview.h"
#include "mainwindow/ui/frmUndoRename.h"
#include "platform/Dialogs.h"
#include "rename/RenameJournal.h"
#include "support/TestSupport.h"

namespace tsm::mainwindow {
namespace {

namespace fs = std::filesystem;
using Kind = rename::PreviewRow::Kind;

// Builds by hand the rename plan that the preview tests share, with one row of each kind, and
// touches no file. The tests hand such data straight to a dialog's constructor and then read its
// widgets by object name, so the object names are part of what they check. The undo dialog gets
// hand-made batches in the same way, except where its static entry point is given a journal path.
// The last test shows both dialogs and saves what they paint.
rename::RenamePreview preview() {
    const fs::path f = "/music";
    rename::RenamePreview p;
    p.folder = f;
    p.rows = {{f / "a.mp3", f / "Кино - Звезда.mp3", Kind::Renamed, {}},
              {f / "Live" / "b.mp3", f / "Live" / "1 КБ - Кино - Звезда.mp3", Kind::Sized, {}},
              {f / "Кино - Кукушка.mp3", f / "Кино - Кукушка.mp3", Kind::Stays, {}},
              {f / "c.mp3", f / "c.mp3", Kind::Skipped, "the name could not be composed"}};
    // The counts are set by hand and must follow the rows: Renamed and Sized both count as
    // renamed, so 2 + 1 + 1 covers the four rows.
    p.renamed = 2;
    p.unchanged = 1;
    p.skipped = 1;
    return p;
}

// Reads the top-level cells as text, indexed by row, then column. A cell without data becomes an
// empty string, so the two compare equal.
std::vector<QStringList> texts(const QAbstractItemModel& model, int role = Qt::DisplayRole) {
    std::vector<QStringList> out;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model.columnCount(); ++c)
            row << model.index(r, c).data(role).toString();
        out.push_back(row);
    }
    return out;
}

TEST(RenamePreviewDialog, EveryRowTellsWhatBecomesOfItsFile) {
    frmRenamePreview english(preview(), "English");
    const PreviewModel& model = english.model();
    // The tester wants a non-const model, while the dialog gives out a const one. In Fatal mode an
    // inconsistent model ends the whole run instead of failing one check.
    QAbstractItemModelTester tester(const_cast<PreviewModel*>(&model),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The first column is relative to the plan's folder, the second is the bare file name. Rows
    // that keep their name leave the second cell empty, though their target path is filled in.
    EXPECT_EQ(texts(model),
              (std::vector<QStringList>{{"a.mp3", "Кино - Звезда.mp3", ""},
                                        {"Live/b.mp3", "1 КБ - Кино - Звезда.mp3",
                                         "the name is taken: the file's size in front"},
                                        {"Кино - Кукушка.mp3", "", "stays as it is"},
                                        {"c.mp3", "", "skipped: the name could not be composed"}}));
    // The tooltips give back the full paths that the cells shorten.
    EXPECT_EQ(model.index(1, 0).data(Qt::ToolTipRole).toString(), "/music/Live/b.mp3");
    EXPECT_EQ(model.index(1, 1).data(Qt::ToolTipRole).toString(),
              "/music/Live/1 КБ - Кино - Звезда.mp3");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "New name");
    EXPECT_EQ(english.windowTitle(), "Rename preview");
    EXPECT_EQ(english.findChild<QLabel*>("lblCounts")->text(),
              "To rename: 2, staying: 1, skipped: 1");
    EXPECT_EQ(english.findChild<QAbstractButton*>("cmdRename")->text(), "Rename");
    EXPECT_TRUE(english.findChild<QAbstractButton*>("cmdRename")->isEnabled());

    frmRenamePreview russian(preview(), "Russian");
    // Row 3, column 2 is the skipped file's note: its prefix is translated, the reason is shown as
    // the plan holds it.
    EXPECT_EQ(texts(russian.model())[3][2], "пропускается: the name could not be composed");
    EXPECT_EQ(russian.model().headerData(2, Qt::Horizontal).toString(), "Примечание");
    EXPECT_EQ(russian.findChild<QAbstractButton*>("cmdCancel")->text(), "Отмена");

    // Nothing to rename: only Cancel.
    rename::RenamePreview none = preview();
    // Relies on the order of rows in preview(): the first two are the ones to rename, which leaves
    // the Stays and Skipped rows.
    none.rows.erase(none.rows.begin(), none.rows.begin() + 2);
    none.renamed = 0;
    frmRenamePreview nothing(none, "English");
    EXPECT_FALSE(nothing.findChild<QAbstractButton*>("cmdRename")->isEnabled());
}

TEST(UndoRenameDialog, ARunningRenameCannotBeChosenAndTheNewestOtherIsChosenFirst) {
    using State = rename::BatchInfo::State;
    std::vector<rename::BatchInfo> batches(3);
    batches[0] = {
        "/j/3.log", 3'000'000'000, "tunesmith-cli", 10, 10, {"/music/a"}, State::Running, 0, 0};
    // Two folders here, so that the list has to shorten them: the first by name, the other as
    // "(+1)".
    batches[1] = {
        "/j/2.log", 2'000'000'000, "tunesmith", 4, 3, {"/music/b", "/music/c"}, State::CutOff, 0,
        0};
    batches[2] = {"/j/1.log", 1'000'000'000, "tunesmith", 2, 2, {"/music/d"}, State::Undone, 2, 0};
    frmUndoRename dialog(batches, "English");
    const auto* list = dialog.findChild<QTreeWidget*>("lvBatches");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_TRUE(list->topLevelItem(0)->isDisabled());
    EXPECT_EQ(list->topLevelItem(1)->text(3), "cut off");
    EXPECT_EQ(list->topLevelItem(1)->text(4), "/music/b (+1)");
    EXPECT_EQ(list->headerItem()->text(2), "Files");
    // Nothing has been clicked yet: row 0 is running and disabled, so the first choice falls on
    // row 1, whose cut-off rename can still be undone.
    EXPECT_EQ(dialog.chosen(), fs::path("/j/2.log"));
    EXPECT_TRUE(dialog.findChild<QAbstractButton*>("cmdUndo")->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "Undo rename");

    // None to undo but the one running: nothing chosen, Undo disabled.
    frmUndoRename running({batches[0]}, "Russian");
    EXPECT_EQ(running.chosen(), std::nullopt);
    EXPECT_FALSE(running.findChild<QAbstractButton*>("cmdUndo")->isEnabled());
    EXPECT_EQ(running.findChild<QAbstractButton*>("cmdUndo")->text(), "Отменить переименование");
}

TEST(UndoRenameDialog, AnEmptyJournalIsToldOfAndOffersNothing) {
    // The "renames" folder is not created here, so the journal has nothing to list.
    test::TempDir dir;
    // Must exist before choose() is called, as it records the message that the call shows.
    platform::ScriptedDialogs dialogs;
    EXPECT_EQ(frmUndoRename::choose(dir / "renames", "English", nullptr), std::nullopt);
    // Stops the test here if no message came, since the next lines read element 0.
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "There is no rename to undo.");
    EXPECT_EQ(dialogs.shown()[0].title, "Tunesmith");
}

TEST(RenameDialogs, PicturesInBothLanguages) {
    const fs::path out = fs::path(TSM_SCREENSHOT_DIR);
    fs::create_directories(out);
    rename::BatchInfo batch{"/j/1.log",      1'800'000'000'000'000'000,      "tunesmith", 12, 12,
                            {"/music/jazz"}, rename::BatchInfo::State::Done, 0,           0};
    for (const char* language : {"Russian", "English"}) {
        frmRenamePreview previewDialog(preview(), language);
        frmUndoRename undoDialog({batch}, language);
        for (QDialog* dialog :
             {static_cast<QDialog*>(&previewDialog), static_cast<QDialog*>(&undoDialog)}) {
            // Shown without a modal loop, so the test goes on; the pending events are then handled
            // before the picture is taken.
            dialog->show();
            QCoreApplication::processEvents();
            const QImage picture = dialog->grab().toImage();
            ASSERT_FALSE(picture.isNull());
            // The object name and the language keep the four pictures apart; dialogs sharing a
            // name would overwrite each other's file.
            const fs::path file =
                out / (dialog->objectName().toStdString() + "-" + language + ".png");
            EXPECT_TRUE(picture.save(QString::fromStdString(file.string()))) << file;
        }
    }
}

}  // namespace
}  // namespace tsm::mainwindow
