// The main window on the desktop, offscreen over real folders in a temporary home: the folder and
// files of the command line and of a second start, drops on the list, on a folder of the tree
// and on the picture page, the list's drag as file URLs, the list and the tree following what
// other programs do in the folder shown, and an accessible name for every control in both
// languages.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/ui/FileListView.h"
#include "browser/ui/FolderTreeWidget.h"
#include "editor/ui/TagEditor.h"
#include "mainwindow/Captions.h"
#include "mainwindow/ui/Bar.h"
#include "mainwindow/ui/frmMain.h"
#include "platform/Dialogs.h"
#include "platform/FileUrls.h"
#include "platform/SingleInstance.h"
#include "support/MainWindowStart.h"
#include "support/Mp3Builder.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"

namespace tsm::mainwindow {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// Turns the event loop until `done`, for at most `milliseconds`; whether it came.
template <typename Done>
bool within(int milliseconds, Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void writeMp3(const fs::path& path, const std::string& title) {
    test::Mp3Builder()
        .id3v2(3, {test::frame3("TIT2", test::text0(title))}, 100)
        .mpegFrames(test::MpegSpec{}, 8)
        .writeTo(path);
}

class DesktopTest : public ::testing::Test {
protected:
    DesktopTest() {
        fs::create_directories(music / "Rock");
        fs::create_directories(music / "jazz");
        fs::create_directories(elsewhere / "Album");
        fs::create_directories(home.home() / "Desktop");
        writeMp3(music / "a.mp3", "A");
        writeMp3(music / "b.mp3", "B");
        writeMp3(music / "jazz" / "c.mp3", "C");
        writeFile(music / "C.txt", std::string_view("text"));
        writeFile(elsewhere / "x.mp3", std::string_view("x from elsewhere"));
        writeFile(elsewhere / "z.mp3", std::string_view("z"));
        writeFile(elsewhere / "Album" / "track.mp3", std::string_view("track"));
        home.writeUserDirs("XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    }

    frmMain& start(Global::OpenRequest request = {}) {
        frmMain& w = test::startMainWindow(home, state, window, std::move(request));
        w.show();
        QCoreApplication::processEvents();
        return w;
    }

    std::vector<std::string> rowTexts() const {
        std::vector<std::string> out;
        for (int i = 0; i < window->list().count(); ++i) out.push_back(window->list().row(i).text);
        return out;
    }
    bool listed(const std::string& text) const {
        const std::vector<std::string> rows = rowTexts();
        return std::find(rows.begin(), rows.end(), text) != rows.end();
    }
    int rowOf(const std::string& text) const {
        const std::vector<std::string> rows = rowTexts();
        const auto at = std::find(rows.begin(), rows.end(), text);
        return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
    }
    std::vector<std::string> selectedTexts() const {
        std::vector<std::string> out;
        for (int row : window->list().selectedRows()) out.push_back(window->list().row(row).text);
        return out;
    }

    // Drags `items` over a widget and drops them at `at`, as the desktop does; whether the
    // drop was taken. The work it starts runs once the event loop turns.
    static bool drop(QWidget* target, QPoint at, const QMimeData& data,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent dropped(QPointF(at), actions, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }
    static bool drop(QWidget* target, QPoint at, const std::vector<fs::path>& items,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const std::unique_ptr<QMimeData> data(platform::uriListData(items));
        return drop(target, at, *data, modifiers);
    }
    // A point of the list's icons that shows no item.
    QPoint emptyPlaceOfTheList() const {
        QWidget* viewport = window->list().listView()->viewport();
        return {viewport->width() - 4, viewport->height() - 4};
    }
    QPoint placeOfRow(int row) const {
        const QListView* view = window->list().listView();
        return view->visualRect(view->model()->index(row, 0)).center();
    }

    test::TempHome home;
    const fs::path music = home.home() / "Music";
    const fs::path elsewhere = home.home() / "Elsewhere";
    platform::ScriptedDialogs dialogs;
    std::unique_ptr<Global::State> state;
    std::unique_ptr<frmMain> window;
};

TEST_F(DesktopTest, TheCommandLinesFolderOrFilesAreShownAndWhatNamesNeitherIsSaid) {
    frmMain& w = start(Global::openRequest({"b.mp3", "a.mp3", "nowhere.mp3"}, music));
    EXPECT_EQ(w.currentFolder(), w.keys().key(music));
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"a.mp3", "b.mp3"}));
    // Two files selected: the editor shows both at once, as after a click with Ctrl.
    ASSERT_TRUE(w.tagEditor().hasSelection());
    EXPECT_EQ(w.tagEditor().selection()->files.size(), 2u);
    ASSERT_TRUE(within(1000, [&] { return !dialogs.shown().empty(); }));
    EXPECT_EQ(dialogs.shown()[0].icon, platform::Icon::Warning);
    EXPECT_EQ(dialogs.shown()[0].text.toStdString(),
              "Нет ни папки, ни файла с таким именем:\nnowhere.mp3");

    // A folder: shown, its first item loaded as a click on a folder loads it.
    dialogs.clear();
    frmMain& again = start(Global::openRequest({(music / "jazz").string()}, "/"));
    EXPECT_EQ(again.currentFolder(), again.keys().key(music / "jazz"));
    EXPECT_EQ(again.tagEditor().file(), music / "jazz" / "c.mp3");
    EXPECT_EQ(again.tree().currentItem()->text(0), "jazz");
    QTest::qWait(50);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(DesktopTest, ASecondStartHandsItsArgumentsToTheRunningWindow) {
    frmMain& w = start();
    platform::SingleInstance listener(state->instanceLock.socketPath(),
                                      [&](const platform::SingleInstance::Request& request) {
                                          w.otherStart(request.workingFolder, request.arguments);
                                      });
    Global::State second;
    ASSERT_EQ(Global::Main(second, home.programFolder(), home.env),
              Global::StartResult::AnotherCopyRunning);
    const fs::path socket = second.instanceLock.socketPath();

    // Relative to the second start's working folder.
    ASSERT_TRUE(platform::SingleInstance::askRunningCopy(socket, {music, {"jazz/c.mp3"}}));
    ASSERT_TRUE(within(5000, [&] { return w.tagEditor().file() == music / "jazz" / "c.mp3"; }));
    EXPECT_EQ(w.currentFolder(), w.keys().key(music / "jazz"));
    EXPECT_EQ(selectedTexts(), std::vector<std::string>{"c.mp3"});

    // Edits not saved are asked about first; Cancel stays with them.
    w.tagEditor().findChild<QLineEdit*>("txtTitle(0)")->setText("Edited");
    ASSERT_TRUE(w.tagEditor().modified());
    dialogs.answer(platform::Answer::Ok);
    dialogs.answer(platform::Answer::Cancel);
    ASSERT_TRUE(platform::SingleInstance::askRunningCopy(socket, {music, {"a.mp3", "gone"}}));
    ASSERT_TRUE(within(5000, [&] { return dialogs.shown().size() == 2; }));
    EXPECT_NE(dialogs.shown()[0].text.indexOf("gone"), -1);
    EXPECT_EQ(dialogs.shown()[1].text.toStdString(), "Сохранить изменения в файле «c.mp3»?");
    EXPECT_EQ(w.currentFolder(), w.keys().key(music / "jazz"));
    EXPECT_TRUE(w.tagEditor().modified());

    // A bare second start only brings the window to the front.
    dialogs.clear();
    w.showMinimized();
    ASSERT_TRUE(platform::SingleInstance::askRunningCopy(socket));
    EXPECT_TRUE(within(5000, [&] { return !w.isMinimized(); }));
    EXPECT_EQ(w.currentFolder(), w.keys().key(music / "jazz"));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(DesktopTest, ItemsDroppedOnTheListArePastedThereAsPasteDoes) {
    frmMain& w = start();
    QWidget* list = w.list().listView()->viewport();

    // A copy into the folder shown, the items pasted selected; the editor keeps its file.
    const fs::path editorFile = w.tagEditor().file();
    ASSERT_TRUE(drop(list, emptyPlaceOfTheList(), {elsewhere / "x.mp3", elsewhere / "Album"}));
    ASSERT_TRUE(within(1000, [&] { return listed("x.mp3"); }));
    EXPECT_EQ(test::readFile(music / "x.mp3"), test::readFile(elsewhere / "x.mp3"));
    EXPECT_TRUE(fs::exists(music / "Album" / "track.mp3"));
    EXPECT_TRUE(fs::exists(elsewhere / "x.mp3"));
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"Album", "x.mp3"}));
    EXPECT_EQ(w.tagEditor().file(), editorFile);

    // With Shift held a move; onto a folder's item, into that folder.
    ASSERT_TRUE(drop(list, placeOfRow(rowOf("jazz")), {elsewhere / "z.mp3"}, Qt::ShiftModifier));
    ASSERT_TRUE(within(1000, [&] { return fs::exists(music / "jazz" / "z.mp3"); }));
    EXPECT_FALSE(fs::exists(elsewhere / "z.mp3"));
    EXPECT_FALSE(listed("z.mp3"));

    // The same name again: the replace question, answered No, keeps the file there.
    writeFile(music / "x.mp3", std::string_view("mine"));
    dialogs.answer(platform::Answer::No);
    ASSERT_TRUE(drop(list, emptyPlaceOfTheList(), {elsewhere / "x.mp3"}));
    ASSERT_TRUE(within(1000, [&] { return !dialogs.shown().empty(); }));
    EXPECT_EQ(dialogs.shown()[0].text.toStdString(), "В этой папке уже есть «x.mp3».\nЗаменить?");
    EXPECT_EQ(dialogs.shown()[0].buttons, platform::Buttons::YesNoCancel);
    EXPECT_EQ(test::readFile(music / "x.mp3"), test::bytesOf("mine"));

    // Items dragged inside the list onto its own folder: nothing to do, nothing asked.
    dialogs.clear();
    const std::vector<std::string> before = rowTexts();
    ASSERT_TRUE(drop(list, emptyPlaceOfTheList(), {music / "a.mp3", music / "Rock/"}));
    QTest::qWait(50);
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(rowTexts(), before);

    // What carries no file is refused.
    QMimeData text;
    text.setText((elsewhere / "x.mp3").string().c_str());
    EXPECT_FALSE(drop(list, emptyPlaceOfTheList(), text));
}

TEST_F(DesktopTest, ItemsDroppedOnATreeFolderGoThereAndTheTreeShowsTheFoldersThatCame) {
    frmMain& w = start();
    browser::FolderTreeWidget& tree = w.tree();
    const browser::NodeId jazz = w.folderTree().find(w.keys().key(music / "jazz"));
    ASSERT_NE(jazz, browser::kNoNode);
    QTreeWidgetItem* item = tree.itemOf(jazz);
    tree.scrollToItem(item);
    const QPoint at = tree.visualItemRect(item).center();

    ASSERT_TRUE(drop(tree.viewport(), at, {elsewhere / "Album", elsewhere / "x.mp3"}));
    ASSERT_TRUE(within(1000, [&] { return fs::exists(music / "jazz" / "Album" / "track.mp3"); }));
    EXPECT_TRUE(fs::exists(music / "jazz" / "x.mp3"));
    EXPECT_NE(w.folderTree().find(w.keys().key(music / "jazz" / "Album")), browser::kNoNode);
    // The list still shows its own folder.
    EXPECT_EQ(w.currentFolder(), w.keys().key(music));
    EXPECT_FALSE(listed("x.mp3"));
    // Nowhere to drop below the last item.
    EXPECT_FALSE(
        drop(tree.viewport(), QPoint(2, tree.viewport()->height() - 2), {elsewhere / "z.mp3"}));
}

TEST_F(DesktopTest, ItemsDraggedOutOfTheListReachOtherProgramsAsFileUrls) {
    frmMain& w = start();
    browser::FileListModel& model = w.list().model();
    const QModelIndexList indexes = {model.index(rowOf("a.mp3"), 0), model.index(rowOf("b.mp3"), 0),
                                     model.index(rowOf("b.mp3"), 2), model.index(rowOf("jazz"), 0)};
    const std::unique_ptr<QMimeData> data(model.mimeData(indexes));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    EXPECT_EQ(platform::localPaths(*data),
              (std::vector<fs::path>{music / "jazz", music / "a.mp3", music / "b.mp3"}));
    EXPECT_TRUE(model.supportedDragActions() & Qt::MoveAction);
    EXPECT_TRUE(model.flags(indexes[0]) & Qt::ItemIsDragEnabled);
}

TEST_F(DesktopTest, APictureDroppedOnThePicturePageBecomesTheFilesPicture) {
    QImage cover(40, 30, QImage::Format_RGB32);
    cover.fill(Qt::red);
    ASSERT_TRUE(cover.save(QString::fromStdString((elsewhere / "cover.png").string())));
    frmMain& w = start();
    editor::TagEditor& editor = w.tagEditor();
    w.list().selectRow(rowOf("a.mp3"));
    w.ItemClick(rowOf("a.mp3"));
    QWidget* page = editor.findChild<QWidget*>("tabPicture");
    ASSERT_NE(page, nullptr);
    // An item shown as a picture takes no drop.
    w.ItemClick(rowOf("C.txt"));
    EXPECT_FALSE(drop(page, QPoint(5, 5), {elsewhere / "cover.png"}));
    w.ItemClick(rowOf("a.mp3"));
    editor.findChild<QCheckBox*>("chkid2")->setChecked(false);

    ASSERT_TRUE(drop(page, QPoint(5, 5), {elsewhere / "cover.png"}));
    EXPECT_EQ(editor.pictureFile(), elsewhere / "cover.png");
    EXPECT_EQ(editor.picture().size(), QSize(40, 30));
    EXPECT_TRUE(editor.modified());
    // As the add tool does: only an ID3v2 tag holds it.
    EXPECT_TRUE(editor.findChild<QCheckBox*>("chkid2")->isChecked());

    // A picture's data alone, as from a web page: a PNG file of the pane's own.
    QMimeData data;
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    data.setImageData(blue);
    ASSERT_TRUE(drop(page, QPoint(5, 5), data));
    EXPECT_EQ(editor.pictureFile().parent_path(), home.privateFolder());
    EXPECT_EQ(editor.picture().size(), QSize(8, 8));

    // A file that is no picture is refused as the add tool refuses it.
    const fs::path kept = editor.pictureFile();
    ASSERT_TRUE(drop(page, QPoint(5, 5), {music / "C.txt"}));
    EXPECT_EQ(editor.pictureFile(), kept);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].icon, platform::Icon::Warning);
}

TEST_F(DesktopTest, TheListAndTheTreeFollowWhatOtherProgramsDoInTheFolderShown) {
    frmMain& w = start();
    w.list().selectRow(rowOf("b.mp3"));
    w.ItemClick(rowOf("b.mp3"));
    ASSERT_EQ(w.tagEditor().file(), music / "b.mp3");

    // Added, renamed, removed: each shows within a second, the selection and the editor's file
    // where they were.
    writeMp3(music / "aa.mp3", "AA");
    ASSERT_TRUE(within(1000, [&] { return listed("aa.mp3"); }));
    EXPECT_EQ(selectedTexts(), std::vector<std::string>{"b.mp3"});
    EXPECT_EQ(w.tagEditor().file(), music / "b.mp3");
    fs::rename(music / "C.txt", music / "D.txt");
    ASSERT_TRUE(within(1000, [&] { return listed("D.txt"); }));
    EXPECT_FALSE(listed("C.txt"));
    fs::remove(music / "aa.mp3");
    ASSERT_TRUE(within(1000, [&] { return !listed("aa.mp3"); }));
    EXPECT_EQ(selectedTexts(), std::vector<std::string>{"b.mp3"});

    // A new folder: in the list, and in the tree below the folder shown.
    fs::create_directories(music / "Blues");
    ASSERT_TRUE(within(1000, [&] {
        return w.folderTree().find(w.keys().key(music / "Blues")) != browser::kNoNode;
    }));
    EXPECT_TRUE(listed("Blues"));

    // Not while the user edits a name in place: the change waits for the edit to end.
    w.list().editRow(rowOf("a.mp3"));
    auto* edit = w.list().listView()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(w.followHeld());
    writeMp3(music / "zz.mp3", "ZZ");
    QTest::qWait(w.folderWatch().delay() + 200);
    EXPECT_FALSE(listed("zz.mp3"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &escape);
    EXPECT_TRUE(within(1000, [&] { return listed("zz.mp3"); }));
}

TEST_F(DesktopTest, AFolderShownThatGoesGivesWayToItsNearestFolderStillThere) {
    fs::create_directories(music / "Rock" / "Live");
    frmMain& w = start(Global::openRequest({(music / "Rock" / "Live").string()}, "/"));
    ASSERT_EQ(w.currentFolder(), w.keys().key(music / "Rock" / "Live"));
    fs::remove_all(music / "Rock");
    ASSERT_TRUE(within(2000, [&] { return w.currentFolder() == w.keys().key(music); }));
    EXPECT_FALSE(listed("Rock"));
    EXPECT_EQ(w.folderTree().find(w.keys().key(music / "Rock")), browser::kNoNode);
    EXPECT_EQ(w.tree().currentItem()->text(0), "Music");
    EXPECT_TRUE(dialogs.shown().empty());
}

// What a user works with: a control the keyboard reaches, a button, the menu bar. Qt's pop-ups
// (a box's open list, a menu) are windows of their own, which their owners' names cover.
bool interactive(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) || qobject_cast<const QAbstractButton*>(&widget) ||
           qobject_cast<const QMenuBar*>(&widget);
}

TEST_F(DesktopTest, EveryControlHasAnAccessibleNameInTheInterfaceLanguage) {
    frmMain& w = start();
    w.bar().toolbar("Winamp")->show();  // the player's buttons, as with a player known
    for (const char* language : {"ID_English", "ID_Russian"}) {
        SCOPED_TRACE(language);
        w.bar().tool(language)->trigger();
        int walked = 0;
        for (QWidget* widget : w.findChildren<QWidget*>()) {
            if (widget->window() != &w || !interactive(*widget)) continue;
            ++walked;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString()
                << " in " << widget->parentWidget()->objectName().toStdString();
        }
        EXPECT_GT(walked, 60);
    }
    // Each name and description as the caption tables give it in the language, also on what
    // Qt's own parts show of a control.
    auto named = [&](const char* name) { return w.findChild<QWidget*>(name); };
    EXPECT_EQ(named("cArtist(1)")->accessibleName().toStdString(),
              "Пометить поле «исполнитель» (ID3v1)");
    EXPECT_FALSE(named("cArtist(1)")->accessibleDescription().isEmpty());
    w.bar().tool("ID_English")->trigger();
    EXPECT_EQ(named("cArtist(1)")->accessibleName().toStdString(), "Mark the artist (ID3v1)");
    EXPECT_EQ(named("lvDetails")->accessibleName(), "Files");
    EXPECT_EQ(named("tr")->accessibleName(), "Folders");
    EXPECT_EQ(w.bar().maskBox(1)->accessibleName(), "Mask, field 1");
    EXPECT_EQ(w.bar().maskBox(5)->lineEdit()->accessibleName(), "Mask, separator");
    QWidget* play = w.bar().toolbar("Winamp")->widgetForAction(w.bar().tool("ID_Play"));
    EXPECT_EQ(play->accessibleName(), "Play");
}

}  // namespace
}  // namespace tsm::mainwindow
