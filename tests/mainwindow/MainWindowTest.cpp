// The main window on the offscreen platform, started as the program starts it (Global::Main in a
// temporary home), over real folders: the first start, the settings it restores and saves, the
// tree and the list, the sort orders, the views and the pop-up rules, the layout, the label edit.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressDialog>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/ui/FileListView.h"
#include "browser/ui/FolderTreeWidget.h"
#include "editor/ui/TagEditor.h"
#include "mainwindow/ui/Bar.h"
#include "mainwindow/ui/PasteProgress.h"
#include "mainwindow/ui/frmMain.h"
#include "platform/Dialogs.h"
#include "platform/Player.h"
#include "platform/Shell.h"
#include "platform/SingleInstance.h"
#include "settings/INIFuncs.h"
#include "settings/SettingsKeys.h"
#include "support/MainWindowStart.h"
#include "support/Mp3Builder.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"

namespace tsm::mainwindow {
namespace {

namespace fs = std::filesystem;
using browser::FileListView;
using test::writeFile;

// A file by this artist with this title and `frames` silent frames.
Bytes songBy(std::string_view artist, std::string_view title, int frames = 3) {
    return test::Mp3Builder()
        .id3v2(3,
               {test::frame3("TPE1", test::textUtf16(artist)),
                test::frame3("TIT2", test::textUtf16(title))},
               64)
        .mpegFrames(test::MpegSpec{}, frames)
        .build();
}

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        fs::create_directories(music / "Rock" / "Live");
        fs::create_directories(music / "jazz");
        fs::create_directories(home.home() / "Desktop");
        writeFile(music / "b.mp3", std::string(5, 'x'));
        writeFile(music / "a.mp3", std::string(3, 'x'));
        writeFile(music / "C.txt", std::string(2048, 'x'));
        home.writeUserDirs("XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    }

    // The window of a fresh start with the settings as they are on disk.
    frmMain& start() { return test::startMainWindow(home, state, window); }

    void setting(const settings::Key& key, const std::string& value) {
        settings::write(home.settingsFile(), key, value);
    }
    std::string stored(const settings::Key& key) const {
        return settings::read(home.settingsFile(), key);
    }

    std::vector<std::string> rowTexts() const {
        std::vector<std::string> out;
        for (int i = 0; i < window->list().count(); ++i) out.push_back(window->list().row(i).text);
        return out;
    }

    // Runs a tool as a click on it does.
    void run(std::string_view id) {
        QAction* action = window->bar().tool(id);
        ASSERT_NE(action, nullptr) << id;
        action->trigger();
    }
    bool enabled(std::string_view id) const { return window->bar().tool(id)->isEnabled(); }
    // The window of a fresh start, shown, in music/jazz, with the mask "Artist - Title".
    frmMain& startInJazz() {
        setting(settings::keys::MaskPart[0], "1");  // artist
        setting(settings::keys::MaskPart[1], "3");  // title
        frmMain& w = start();
        w.show();
        w.list().itemDoubleClicked(0);  // into jazz
        return w;
    }
    // Lets the window's job, and any job it starts then, run to its end.
    void finishJobs() {
        QElapsedTimer clock;
        clock.start();
        while (window->jobs().busy() && clock.elapsed() < 20000) QCoreApplication::processEvents();
        ASSERT_FALSE(window->jobs().busy());
    }
    // Does `act` with the modal dialog of this name as soon as it shows, once.
    void onDialog(const QString& name, std::function<void(QDialog&)> act) {
        auto* poll = new QTimer(window.get());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act = std::move(act)] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != name) return;
            poll->stop();
            poll->deleteLater();
            act(*dialog);
        });
        poll->start();
    }
    static void click(QDialog& dialog, const char* button) {
        auto* b = dialog.findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }

    test::TempHome home;
    const fs::path music = home.home() / "Music";
    platform::ScriptedDialogs dialogs;
    platform::RecordingShell shell;
    std::unique_ptr<Global::State> state;
    std::unique_ptr<frmMain> window;
};

TEST_F(MainWindowTest, FirstStartWithoutSettingsShowsTheDefaults) {
    ASSERT_FALSE(fs::exists(home.settingsFile()));
    frmMain& w = start();
    EXPECT_EQ(w.windowTitle(), "Tunesmith");
    EXPECT_EQ(w.language(), "Russian");
    // The start folder "c:\" of the settings' default is the music folder here.
    EXPECT_EQ(w.currentFolder(), w.keys().key(music));
    EXPECT_EQ(w.statusText().toStdString(), music.string() + "/");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"jazz", "Rock", "a.mp3", "b.mp3", "C.txt"}));
    EXPECT_EQ(w.list().view(), FileListView::LargeIcons);
    EXPECT_TRUE(w.list().gridLines());
    EXPECT_TRUE(w.treeShown());
    EXPECT_TRUE(w.editorShown());
    EXPECT_TRUE(w.bannerShown());
    // The tree as wide as its labels ask, at least the designed 2500 twips; the window larger
    // than the designed 8000 by 5000 twips, at its designed place as far as the screen lets it.
    EXPECT_GE(w.splitterPosition(), 2500);
    const double dpi = w.dpi();
    EXPECT_GT(w.size().width(), twipsToPixels(8000, dpi));
    EXPECT_GT(w.size().height(), twipsToPixels(5000, dpi));
    EXPECT_TRUE(
        QGuiApplication::primaryScreen()->availableGeometry().contains(QRect(w.pos(), w.size())));
    EXPECT_EQ(w.pos().y(), twipsToPixels(1000, dpi));
    EXPECT_TRUE(w.bar().tool("ID_Icon")->isChecked());
    EXPECT_TRUE(w.bar().tool("ID_Grid")->isChecked());
    EXPECT_TRUE(w.bar().tool("ID_Editor")->isChecked());
    // No player known: its toolbar stays hidden.
    EXPECT_TRUE(w.bar().toolbar("Winamp")->isHidden());
    // The captions of the language: the columns and the tree's root.
    const auto& model = w.list().model();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Имя");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Комментарий");
    EXPECT_EQ(w.tree().topLevelItem(0)->text(0), "Рабочий стол");
    EXPECT_EQ(w.editor().count(), 5);
    EXPECT_TRUE(dialogs.shown().empty());
    // Loading wrote nothing.
    EXPECT_FALSE(fs::exists(home.settingsFile()));
}

TEST_F(MainWindowTest, StartsInTheStoredFolderAndFallsBackWithoutAMessageWhenItIsGone) {
    setting(settings::keys::StartFolder, (music / "Rock").string());
    start();
    EXPECT_EQ(window->currentFolder(), window->keys().key(music / "Rock"));
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"Live"});
    // The tree shows the folder selected, its parents expanded.
    QTreeWidgetItem* current = window->tree().currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), "Rock");

    fs::remove_all(music / "Rock");
    start();
    EXPECT_EQ(window->currentFolder(), window->keys().key(music));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MainWindowTest, ClosingSavesOnceAndTheNextStartComesBackAsItWasLeft) {
    frmMain& w = start();
    w.show();
    run("ID_Detail");
    run("ID_Grid");
    run("ID_Ad");
    run("ID_English");
    w.setWindowState(Qt::WindowMaximized);
    QCoreApplication::processEvents();
    w.close();
    EXPECT_EQ(stored(settings::keys::WindowState), "2");
    EXPECT_EQ(stored(settings::keys::View), "3");
    EXPECT_EQ(stored(settings::keys::Grid), "False");
    EXPECT_EQ(stored(settings::keys::Banner), "False");
    EXPECT_EQ(stored(settings::keys::Language), "English");
    // Without a player the toolbar is saved hidden, whatever the settings said.
    EXPECT_EQ(stored(settings::keys::WinampBarVisible), "False");

    // A second close in the same run writes nothing.
    setting(settings::keys::View, "1");
    w.close();
    EXPECT_EQ(stored(settings::keys::View), "1");
    setting(settings::keys::View, "3");

    frmMain& again = start();
    again.show();
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(again.list().view(), FileListView::Details);
    EXPECT_FALSE(again.list().gridLines());
    EXPECT_FALSE(again.bannerShown());
    EXPECT_EQ(again.language(), "English");
    EXPECT_EQ(again.list().model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              "Name");
    EXPECT_TRUE(again.bar().tool("ID_Detail")->isChecked());
}

TEST_F(MainWindowTest, ASecondStartEndsAndBringsTheRunningWindowToTheFront) {
    frmMain& w = start();
    int activations = 0;
    platform::SingleInstance listener(state->instanceLock.socketPath(), [&] {
        ++activations;
        w.raise();
    });

    Global::State second;
    ASSERT_EQ(Global::Main(second, home.programFolder(), home.env),
              Global::StartResult::AnotherCopyRunning);
    EXPECT_TRUE(platform::SingleInstance::askRunningCopy(second.instanceLock.socketPath()));
    QElapsedTimer clock;
    clock.start();
    while (activations == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
    // The first copy keeps its lock and its window.
    EXPECT_TRUE(state->instanceLock.held());
    EXPECT_FALSE(window->currentFolder().empty());

    // Once it ends, the next start is the running copy, and nobody listens any more.
    window.reset();
    state.reset();
    Global::State third;
    EXPECT_EQ(Global::Main(third, home.programFolder(), home.env), Global::StartResult::Started);
}

TEST_F(MainWindowTest, StoredValuesThatDoNotConvertAreSkipped) {
    const int firstWidth = start().size().width();
    setting(settings::keys::FormWidth, "wide");
    setting(settings::keys::View, "7");
    setting(settings::keys::Tree, "maybe");
    setting(settings::keys::Splitter, "3000");
    frmMain& w = start();
    // The width of a start without one.
    EXPECT_EQ(w.size().width(), firstWidth);
    EXPECT_EQ(w.list().view(), FileListView::LargeIcons);
    EXPECT_TRUE(w.treeShown());
    EXPECT_EQ(w.splitterPosition(), 3000);
}

TEST_F(MainWindowTest, AStoredSizeIsUsedAsStored) {
    // Smaller than the editor would like: taken all the same, and so is the splitter.
    setting(settings::keys::FormWidth, "8000");
    setting(settings::keys::FormHeight, "5000");
    setting(settings::keys::Splitter, "1700");
    frmMain& w = start();
    const double dpi = w.dpi();
    EXPECT_EQ(w.size(), QSize(twipsToPixels(8000, dpi), twipsToPixels(5000, dpi)));
    EXPECT_EQ(w.pos(), QPoint(twipsToPixels(1000, dpi), twipsToPixels(1000, dpi)));
    EXPECT_EQ(w.splitterPosition(), 1700);
    // Only the height stored: the width is fitted, the height kept.
    setting(settings::keys::FormWidth, "");
    frmMain& again = start();
    EXPECT_GT(again.size().width(), twipsToPixels(8000, dpi));
    EXPECT_EQ(again.size().height(), twipsToPixels(5000, dpi));
}

TEST_F(MainWindowTest, AWindowStoredWhollyOffEveryScreenComesBackOntoOne) {
    setting(settings::keys::FormLeft, "900000");
    setting(settings::keys::FormTop, "-900000");
    setting(settings::keys::FormWidth, "8000");
    setting(settings::keys::FormHeight, "5000");
    frmMain& w = start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(QRect(w.pos(), w.size()))) << w.pos().x() << "," << w.pos().y();
    // Its size is kept where the screen has room for it.
    EXPECT_EQ(w.size(), QSize(twipsToPixels(8000, w.dpi()), twipsToPixels(5000, w.dpi())));
}

TEST_F(MainWindowTest, TreeAndListFollowEachOther) {
    frmMain& w = start();
    // A double-click on a folder of the list opens it and selects it in the tree.
    w.list().itemDoubleClicked(1);  // "Rock"
    EXPECT_EQ(w.currentFolder(), w.keys().key(music / "Rock"));
    EXPECT_EQ(w.tree().currentItem()->text(0), "Rock");
    EXPECT_EQ(w.statusText().toStdString(), (music / "Rock").string() + "/");
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"Live"});

    // Up: the parent, selected and listed.
    run("ID_Out");
    EXPECT_EQ(w.currentFolder(), w.keys().key(music));
    EXPECT_EQ(w.tree().currentItem()->text(0), "Music");
    EXPECT_EQ(rowTexts().size(), 5u);

    // A click on a tree node lists its folder.
    QTreeWidgetItem* desktop = w.tree().topLevelItem(0);
    w.tree().nodeClicked(w.tree().nodeOf(desktop));
    EXPECT_EQ(w.currentFolder(), "Desktop");
    EXPECT_EQ(w.statusText(), "Рабочий стол");
    EXPECT_TRUE(rowTexts().empty());
    // From the desktop up stays at the desktop.
    run("ID_Out");
    EXPECT_EQ(w.currentFolder(), "Desktop");
}

TEST_F(MainWindowTest, AFolderWithADesktopIniShowsItsOwnPictureInTreeAndList) {
    fs::create_directories(music / "Covers");
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((music / "Covers" / "folder.png").string())));
    writeFile(music / "Covers" / "desktop.ini",
              "[.ShellClassInfo]\r\nIconResource=folder.png,0\r\n");
    frmMain& w = start();
    auto isRed = [](const QIcon& icon) {
        return icon.pixmap(16, 16).toImage().pixelColor(8, 8) == QColor(Qt::red);
    };
    QTreeWidgetItem* musicItem = w.tree().currentItem();
    ASSERT_NE(musicItem, nullptr);
    QTreeWidgetItem* covers = nullptr;
    for (int i = 0; i < musicItem->childCount(); ++i)
        if (musicItem->child(i)->text(0) == "Covers") covers = musicItem->child(i);
    ASSERT_NE(covers, nullptr);
    EXPECT_TRUE(isRed(covers->icon(0)));
    ASSERT_EQ(w.list().row(0).text, "Covers");
    EXPECT_TRUE(isRed(
        w.list().model().data(w.list().model().index(0, 0), Qt::DecorationRole).value<QIcon>()));
    EXPECT_FALSE(isRed(
        w.list().model().data(w.list().model().index(1, 0), Qt::DecorationRole).value<QIcon>()));
}

TEST_F(MainWindowTest, AFileIsOpenedWithTheDesktopsProgram) {
    frmMain& w = start();
    w.list().itemDoubleClicked(2);  // a.mp3
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], music / "a.mp3");
    EXPECT_EQ(w.currentFolder(), w.keys().key(music));
}

TEST_F(MainWindowTest, ColumnClicksSortTheFilesAndMarkTheColumn) {
    frmMain& w = start();
    run("ID_Detail");
    auto mark = [&](int column) {
        return w.list().model().headerData(column, Qt::Horizontal, Qt::DecorationRole);
    };
    // The first click after start sorts descending by character codes and marks "down".
    emit w.list().tableView()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"jazz", "Rock", "b.mp3", "a.mp3", "C.txt"}));
    EXPECT_FALSE(mark(0).value<QIcon>().isNull());
    EXPECT_TRUE(mark(1).value<QIcon>().isNull());
    // The next click on any column sorts ascending: by size, folders staying first.
    run("ID_bySize");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"jazz", "Rock", "a.mp3", "b.mp3", "C.txt"}));
    EXPECT_TRUE(mark(0).value<QIcon>().isNull());
    EXPECT_FALSE(mark(1).value<QIcon>().isNull());
    EXPECT_TRUE(w.bar().tool("ID_bySize")->isChecked());
    // Size texts and the folder type.
    EXPECT_EQ(w.list().row(2).sizeText, "3 байт");
    EXPECT_EQ(w.list().row(4).sizeText, "2 КБ");
    EXPECT_EQ(w.list().row(0).sizeText, "");
    EXPECT_EQ(w.list().row(0).typeName, "Папка с файлами");
}

TEST_F(MainWindowTest, ViewsStepAroundAndThePopUpsFollowTheirRules) {
    frmMain& w = start();
    run("ID_Detail");
    for (int view : {0, 1, 2, 3}) {
        run("ID_View");
        EXPECT_EQ(w.list().view(), view);
    }
    EXPECT_EQ(w.list().activeView(), w.list().tableView());
    EXPECT_TRUE(w.bar().tool("ID_Detail")->isChecked());

    // Right-click on the empty area in the icon view: the grid is disabled, paste too while the
    // clipboard is empty, the player's commands without a player.
    run("ID_Icon");
    EXPECT_EQ(w.list().activeView(), w.list().listView());
    QMenu* popup = w.bar().menu("ID_mnu_Right");
    ASSERT_NE(popup, nullptr);
    QTimer::singleShot(0, popup, &QMenu::close);
    w.list().mouseReleased(Qt::RightButton, QPoint(10, 10), -1);
    EXPECT_FALSE(enabled("ID_Grid"));
    EXPECT_FALSE(enabled("ID_Paste"));
    EXPECT_FALSE(enabled("ID_AddAll"));
    EXPECT_FALSE(enabled("ID_AddList"));
    run("ID_Detail");
    QTimer::singleShot(0, popup, &QMenu::close);
    w.list().mouseReleased(Qt::RightButton, QPoint(10, 10), -1);
    EXPECT_TRUE(enabled("ID_Grid"));

    // Over an item: Cut, Copy, Delete, the fix of the text encoding and tags from file names,
    // the item selected.
    QMenu* itemPopup = w.bar().menu("ID_Item_Right");
    ASSERT_NE(itemPopup, nullptr);
    std::vector<QString> ids;
    for (QAction* a : itemPopup->actions())
        if (!a->isSeparator()) ids.push_back(a->objectName());
    EXPECT_EQ(ids, (std::vector<QString>{"ID_Cut", "ID_Copy", "ID_Del", "ID_FixEncoding",
                                         "ID_TagsFromNames"}));
    QTimer::singleShot(0, itemPopup, &QMenu::close);
    w.list().mouseReleased(Qt::RightButton, QPoint(10, 10), 2);
    EXPECT_EQ(w.list().selectedRows(), std::vector<int>{2});

    // A left release over no item clears the selection.
    w.list().mouseReleased(Qt::LeftButton, QPoint(10, 10), -1);
    EXPECT_TRUE(w.list().selectedRows().empty());
}

// Names show whole where the list has room for them; a name too long for its cell is cut, and
// the cell's tooltip shows it whole. A name shown whole has no tooltip.
TEST_F(MainWindowTest, NamesShowWholeWhereThereIsRoomAndACutOneInItsTooltip) {
    const std::string medium = "01 - Кино - Группа крови (концертная запись).mp3";
    const std::string longName = std::string(40, 'x') + " " + std::string(200, 'y') + ".mp3";
    writeFile(music / medium, "m");
    writeFile(music / longName, "l");
    ASSERT_TRUE(fs::exists(music / longName));
    // A list about 700 pixels wide.
    setting(settings::keys::Editor, "False");
    setting(settings::keys::Banner, "False");
    setting(settings::keys::FormWidth, "11000");
    setting(settings::keys::FormHeight, "7000");
    setting(settings::keys::Splitter, "1500");
    frmMain& w = start();
    w.show();
    QCoreApplication::processEvents();
    auto rowOf = [&](const std::string& name) {
        for (int i = 0; i < w.list().count(); ++i)
            if (w.list().row(i).text == name) return i;
        ADD_FAILURE() << name << " is not listed";
        return 0;
    };
    // The tooltip the cell of `name` shows, empty for none.
    auto tooltipOf = [&](const std::string& name) {
        // The tip of the question before, gone at once rather than after its fade.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel")) top->hide();
        QAbstractItemView* view = w.list().activeView();
        const QModelIndex index = w.list().model().index(rowOf(name), 0);
        view->doItemsLayout();  // the list lays its items out in batches, later
        view->scrollTo(index);
        QCoreApplication::processEvents();
        // Near the start of the cell: a cell wider than the list reaches past its middle.
        const QRect cell = view->visualRect(index);
        const QPoint at(cell.left() + std::min(12, cell.width() / 2), cell.center().y());
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    for (const char* mode : {"ID_List", "ID_SmallIcon", "ID_Detail"}) {
        SCOPED_TRACE(mode);
        run(mode);
        QCoreApplication::processEvents();
        QAbstractItemView* view = w.list().activeView();
        view->doItemsLayout();
        // Every name but the one longer than the list has a cell that holds it.
        for (int i = 0; i < w.list().count(); ++i) {
            const QString name = QString::fromStdString(w.list().row(i).text);
            if (name.toStdString() == longName) continue;
            const QRect cell = view->visualRect(w.list().model().index(i, 0));
            EXPECT_GE(cell.width(),
                      view->fontMetrics().horizontalAdvance(name) + view->iconSize().width())
                << name.toStdString();
        }
        EXPECT_EQ(tooltipOf(medium), "");
        // Longer than the list is wide.
        EXPECT_EQ(tooltipOf(longName), longName);
    }
    run("ID_Icon");
    QCoreApplication::processEvents();
    EXPECT_EQ(tooltipOf("a.mp3"), "");
    EXPECT_EQ(tooltipOf(longName), longName);
    QToolTip::hideText();
}

TEST_F(MainWindowTest, PanesArePlacedByTheLayoutRules) {
    setting(settings::keys::Editor, "False");
    setting(settings::keys::Banner, "False");
    setting(settings::keys::Splitter, "2500");
    frmMain& w = start();
    w.show();
    QCoreApplication::processEvents();
    const double dpi = w.dpi();
    EXPECT_FALSE(w.editor().isVisible());
    EXPECT_FALSE(w.banner().isVisible());
    // Tree at the left, x wide; the list 60 to the right of the splitter; the bar between.
    EXPECT_EQ(w.tree().geometry().left(), 0);
    EXPECT_EQ(w.tree().geometry().width(), twipsToPixels(2500, dpi));
    EXPECT_EQ(w.list().geometry().left(), twipsToPixels(2560, dpi));
    EXPECT_EQ(w.splitterBar().geometry().left(), twipsToPixels(2500, dpi));

    // Dragging the splitter to the far left lays out at 1500.
    QWidget& bar = w.splitterBar();
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(2, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(-bar.x() - 50, 5),
                     bar.mapToGlobal(QPointF(-bar.x() - 50, 5)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&bar, &move);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(-bar.x() - 50, 5));
    EXPECT_EQ(w.splitterPosition(), 1500);
    EXPECT_EQ(w.tree().geometry().width(), twipsToPixels(1500, dpi));

    // Hiding the tree gives the list the whole width.
    run("ID_Tree");
    EXPECT_FALSE(w.tree().isVisible());
    EXPECT_EQ(w.list().geometry().left(), 0);
    EXPECT_EQ(w.list().geometry().width(), w.centralWidget()->width());

    // Showing the editor maximises the window and puts the editor at the right, 4575 wide.
    run("ID_Editor");
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(w.editor().isVisible());
    EXPECT_EQ(w.tagEditor().geometry().right() + 1, w.centralWidget()->width());
    EXPECT_NEAR(w.tagEditor().geometry().width(), twipsToPixels(4575, dpi), 1);
}

// A file that a save killed half-way left in the folder shown is put back, and the window says
// which.
TEST_F(MainWindowTest, AnInterruptedSaveInTheFolderShownIsPutBack) {
    const fs::path file = music / "song.mp3";
    writeFile(
        file,
        test::Mp3Builder().id3v2(3, {test::frame3("TIT2", test::text0("Title"))}, 1200).build());
    const Bytes before = test::leaveInterruptedSave(file);
    start();
    EXPECT_TRUE(test::bytesEqual(before, test::readFile(file)));
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_NE(dialogs.shown()[0].text.toStdString().find("восстановлены"), std::string::npos);
    EXPECT_NE(dialogs.shown()[0].text.toStdString().find("song.mp3"), std::string::npos);
    EXPECT_EQ(dialogs.shown()[0].title, "Tunesmith");
}

TEST_F(MainWindowTest, ALabelEditRenamesOrSaysWhyNot) {
    frmMain& w = start();
    QAbstractItemModel& model = w.list().model();
    // a.mp3 becomes Alpha.mp3; the list is read anew.
    model.setData(model.index(2, 0), "Alpha.mp3", Qt::EditRole);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fs::exists(music / "Alpha.mp3"));
    EXPECT_FALSE(fs::exists(music / "a.mp3"));
    EXPECT_EQ(rowTexts(),
              (std::vector<std::string>{"jazz", "Rock", "Alpha.mp3", "b.mp3", "C.txt"}));

    // A name that is taken renames nothing and says so.
    model.setData(model.index(2, 0), "b.mp3", Qt::EditRole);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fs::exists(music / "Alpha.mp3"));
    EXPECT_EQ(fs::file_size(music / "b.mp3"), 5u);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, "message");
}

TEST_F(MainWindowTest, ALabelEditOnTheDesktopRenamesInTheDesktopFolder) {
    writeFile(home.home() / "Desktop" / "note.txt", "n");
    frmMain& w = start();
    w.tree().nodeClicked(w.tree().nodeOf(w.tree().topLevelItem(0)));
    ASSERT_EQ(rowTexts(), std::vector<std::string>{"note.txt"});
    w.list().model().setData(w.list().model().index(0, 0), "plan.txt", Qt::EditRole);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fs::exists(home.home() / "Desktop" / "plan.txt"));
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"plan.txt"});
}

TEST_F(MainWindowTest, NewFolderAsksAgainForATakenNameAndCancelMakesNothing) {
    frmMain& w = start();
    dialogs.answerText(QString("rock"));  // "Rock" is listed: taken in any letter case
    dialogs.answerText(QString("Новая папка"));
    run("ID_New_Folder");
    ASSERT_EQ(dialogs.shown().size(), 3u);
    EXPECT_EQ(dialogs.shown()[0].kind, "input");
    EXPECT_EQ(dialogs.shown()[1].text, "Папка с таким именем уже существует!");
    EXPECT_EQ(dialogs.shown()[1].title, "Задайте другое имя!");
    EXPECT_TRUE(fs::is_directory(music / "Новая папка"));
    EXPECT_FALSE(fs::exists(music / "rock"));
    // The tree was built anew and shows it.
    QTreeWidgetItem* current = w.tree().currentItem();
    ASSERT_NE(current, nullptr);
    bool inTree = false;
    for (int i = 0; i < current->childCount(); ++i)
        inTree = inTree || current->child(i)->text(0) == "Новая папка";
    EXPECT_TRUE(inTree);

    dialogs.clear();
    run("ID_New_Folder");  // no answer scripted: Cancel
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(music), fs::directory_iterator()), 6);

    // A name the system refuses is reported, and nothing changes.
    dialogs.clear();
    dialogs.answerText(QString("a/b"));
    run("ID_New_Folder");
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[1].icon, platform::Icon::Warning);
    EXPECT_EQ(std::distance(fs::directory_iterator(music), fs::directory_iterator()), 6);
}

TEST_F(MainWindowTest, CopyCutAndPasteThroughTheInternalClipboard) {
    frmMain& w = start();
    // Copy with nothing selected empties the clipboard: Paste is disabled.
    run("ID_Copy");
    EXPECT_FALSE(w.clipboard().hasFiles());
    EXPECT_FALSE(enabled("ID_Paste"));

    w.list().selectRow(2);  // a.mp3
    run("ID_Copy");
    ASSERT_EQ(w.clipboard().ClipFiles(), std::vector<fs::path>{music / "a.mp3"});
    EXPECT_TRUE(enabled("ID_Paste"));
    w.list().itemDoubleClicked(0);  // into jazz
    ASSERT_EQ(w.currentFolder(), w.keys().key(music / "jazz"));
    run("ID_Paste");
    EXPECT_EQ(fs::file_size(music / "jazz" / "a.mp3"), 3u);
    EXPECT_TRUE(fs::exists(music / "a.mp3"));
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"a.mp3"});

    // The clipboard keeps its items: pasting again asks before replacing; No keeps the file.
    test::writeFile(music / "jazz" / "a.mp3", "mine");
    dialogs.answer(platform::Answer::No);
    run("ID_Paste");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text.toStdString(), "В этой папке уже есть «a.mp3».\nЗаменить?");
    EXPECT_EQ(fs::file_size(music / "jazz" / "a.mp3"), 4u);

    // Cut in the parent (the items dimmed), paste into jazz: moved; a second paste finds the
    // source gone and says so.
    run("ID_Out");
    w.list().selectRow(3);  // b.mp3
    run("ID_Cut");
    EXPECT_EQ(w.list().model().data(w.list().model().index(3, 0), Qt::ForegroundRole).isValid(),
              true);
    w.list().itemDoubleClicked(0);
    dialogs.clear();
    run("ID_Paste");
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_FALSE(fs::exists(music / "b.mp3"));
    EXPECT_EQ(fs::file_size(music / "jazz" / "b.mp3"), 5u);
    run("ID_Paste");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_NE(dialogs.shown()[0].text.indexOf("b.mp3"), -1);
    EXPECT_EQ(fs::file_size(music / "jazz" / "b.mp3"), 5u);
}

// "Replace?" comes before any progress window: none exists while the question stands, however
// long the user takes over it (the progress window's half second passes meanwhile), and a Yes
// replaces.
TEST_F(MainWindowTest, TheReplaceQuestionStandsWithoutAProgressWindowAndAYesReplaces) {
    writeFile(music / "jazz" / "a.mp3", "old a");
    writeFile(music / "jazz" / "b.mp3", "old b");
    frmMain& w = start();
    w.show();
    w.list().selectRow(2);  // a.mp3
    w.list().listView()->selectionModel()->select(w.list().model().index(3, 0),
                                                  QItemSelectionModel::Select);  // b.mp3
    run("ID_Copy");
    ASSERT_EQ(w.clipboard().ClipFiles().size(), 2u);
    w.list().itemDoubleClicked(0);  // into jazz
    int asked = 0;
    dialogs.whenShown([&](const platform::ScriptedDialogs::Shown& question) {
        ++asked;
        EXPECT_EQ(question.buttons, platform::Buttons::YesNoCancel);
        EXPECT_TRUE(w.findChildren<QProgressDialog*>().isEmpty()) << "question " << asked;
        // The user thinks it over while the program's events go on.
        QTest::qWait(PasteProgress::kShowAfterMilliseconds + 200);
        EXPECT_TRUE(w.findChildren<QProgressDialog*>().isEmpty()) << "question " << asked;
    });
    dialogs.answer(platform::Answer::Yes);
    dialogs.answer(platform::Answer::Yes);
    run("ID_Paste");
    dialogs.whenShown({});
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[1].text.toStdString(), "В этой папке уже есть «b.mp3».\nЗаменить?");
    EXPECT_EQ(test::readFile(music / "jazz" / "a.mp3"), test::readFile(music / "a.mp3"));
    EXPECT_EQ(test::readFile(music / "jazz" / "b.mp3"), test::readFile(music / "b.mp3"));
    EXPECT_TRUE(w.findChildren<QProgressDialog*>().isEmpty());
}

TEST_F(MainWindowTest, DeleteMovesTheSelectedItemsToTheTrashAfterAQuestion) {
    const test::TempHome::ProcessScope trashHome(home);
    frmMain& w = start();
    w.list().selectRow(4);  // C.txt
    dialogs.answer(platform::Answer::No);
    run("ID_Del");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text.toStdString(), "Переместить «C.txt» в корзину?");
    EXPECT_TRUE(fs::exists(music / "C.txt"));

    // A folder goes as itself, with what it holds.
    w.list().selectRow(1);  // Rock
    QItemSelectionModel* selection = w.list().listView()->selectionModel();
    selection->select(w.list().model().index(4, 0), QItemSelectionModel::Select);
    dialogs.clear();
    dialogs.answer(platform::Answer::Yes);
    run("ID_Del");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text.toStdString(),
              "Переместить выбранные объекты (2) в корзину?");
    EXPECT_FALSE(fs::exists(music / "C.txt"));
    EXPECT_FALSE(fs::exists(music / "Rock"));
    const fs::path trash = home.root() / "data" / "Trash";
    EXPECT_TRUE(fs::exists(trash / "files" / "C.txt"));
    EXPECT_TRUE(fs::exists(trash / "files" / "Rock" / "Live"));
    EXPECT_TRUE(fs::exists(trash / "info" / "Rock.trashinfo"));
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"jazz", "a.mp3", "b.mp3"}));
}

// ---- The mask bar and the language

TEST_F(MainWindowTest, TheMaskBarShowsTheStoredMaskAndWritesEachChangeAtOnce) {
    frmMain& w = start();
    Bar& bar = w.bar();
    for (int box = 1; box <= 4; ++box) {
        EXPECT_EQ(bar.maskBox(box)->currentText(), "Пусто") << box;
        EXPECT_EQ(bar.maskBox(box)->count(), 7) << box;
        EXPECT_EQ(bar.maskBox(box)->toolTip(), "Заполните маску имени файлов");
    }
    EXPECT_EQ(bar.maskBox(5)->currentText(), " - ");
    EXPECT_EQ(bar.maskBox(5)->toolTip(), "Выберите разделитель или введите свой");

    // Choosing "Альбом" in box 2 is stored before anything else happens.
    QComboBox* second = bar.maskBox(2);
    second->setCurrentIndex(2);
    emit second->activated(2);
    EXPECT_EQ(stored(settings::keys::MaskPart[1]), "2");
    // Every edit of the separator is stored, its blanks with it.
    QComboBox* separator = bar.maskBox(5);
    separator->setEditText(";;");
    EXPECT_EQ(stored(settings::keys::MaskPart[4]), ";;");
    separator->setEditText(" _ ");
    EXPECT_EQ(stored(settings::keys::MaskPart[4]), " _ ");

    // The language switch keeps the mask: the same positions in the other language.
    run("ID_English");
    EXPECT_EQ(second->currentIndex(), 2);
    EXPECT_EQ(second->currentText(), "Album");
    EXPECT_EQ(bar.maskBox(1)->currentText(), "Empty");
    EXPECT_EQ(bar.maskBox(1)->toolTip(), "Fill the mask of file name");
    EXPECT_EQ(separator->currentText(), " _ ");
    EXPECT_EQ(separator->itemText(0), "Space");
}

TEST_F(MainWindowTest, AddedFieldsTakeTheNextPositionsAndAStalePositionSelectsNothing) {
    setting(settings::keys::Composer, "1");
    setting(settings::keys::Bitrate, "1");
    setting(settings::keys::MaskPart[0], "7");
    setting(settings::keys::MaskPart[1], "8");
    frmMain& w = start();
    EXPECT_EQ(w.bar().maskBox(1)->currentText(), "Композитор");
    EXPECT_EQ(w.bar().maskBox(2)->currentText(), "Битрейт");
    // Composer no longer offered (as the options dialog leaves it): Bitrate moves up to 7.
    setting(settings::keys::Composer, "0");
    w.FillMaskBar();
    EXPECT_EQ(w.bar().maskBox(1)->currentText(), "Битрейт");
    EXPECT_EQ(w.bar().maskBox(2)->currentIndex(), -1);
    EXPECT_EQ(w.bar().maskBox(2)->count(), 8);
}

TEST_F(MainWindowTest, ClosingTheOptionsRebuildsTheMaskBarAndTheFoldersEvenOnCancel) {
    frmMain& w = start();
    fs::create_directories(music / "Made meanwhile");
    bool sawDialog = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        sawDialog = dialog->objectName() == "frmOptions";
        // What another program (or an earlier save) left in the settings meanwhile.
        setting(settings::keys::Composer, "1");
        dialog->reject();
    });
    run("ID_Options");
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(w.bar().maskBox(1)->count(), 8);
    EXPECT_EQ(w.bar().maskBox(1)->itemText(7), "Композитор");
    EXPECT_EQ(rowTexts().front(), "jazz");
    EXPECT_EQ(rowTexts()[1], "Made meanwhile");
}

TEST_F(MainWindowTest, TheLanguageSwitchRelabelsEveryCaptionedControlFromTheTables) {
    frmMain& w = start();
    for (const char* language : {"English", "Russian", "Russian"}) {
        SCOPED_TRACE(language);
        run(std::string("ID_") + language);
        EXPECT_EQ(w.language(), language);
        int checked = 0;
        for (const Command& c : commands()) {
            if (c.caption.empty()) continue;
            // The player's commands name the player the options name; none is found here.
            const bool player = c.id == "ID_AddAll" || c.id == "ID_AddList";
            const QString expected = player
                                         ? playerText(c.caption, language, platform::playerName({}))
                                         : qText(c.caption, language);
            if (QMenu* menu = w.bar().menu(c.id)) {
                EXPECT_EQ(menu->title(), expected) << c.id;
                ++checked;
            } else if (QAction* action = w.bar().tool(c.id)) {
                EXPECT_EQ(action->text(), expected) << c.id;
                ++checked;
            } else {
                ADD_FAILURE() << "no tool for " << c.id;
            }
        }
        EXPECT_EQ(w.bar().tool("ID_Rename")->toolTip(),
                  qText(findCommand("ID_Rename")->toolTip, language));
        for (const ControlCaption& c : controlCaptions()) {
            const QString expected = qText(c.text, language);
            const QString name =
                QString::fromUtf8(c.control.data(), static_cast<qsizetype>(c.control.size()));
            if (c.slot == Slot::AccessibleName || c.slot == Slot::AccessibleDescription) {
                const QWidget* widget = w.findChild<QWidget*>(name);
                ASSERT_NE(widget, nullptr) << c.control;
                EXPECT_EQ(c.slot == Slot::AccessibleName ? widget->accessibleName()
                                                         : widget->accessibleDescription(),
                          expected)
                    << c.control;
            } else if (c.control == "frmMain") {
                EXPECT_EQ(w.windowTitle(), expected);
            } else if (c.control == "tr") {
                EXPECT_EQ(w.tree().topLevelItem(0)->text(0), expected);
            } else if (c.control == "lv") {
                EXPECT_EQ(w.list()
                              .model()
                              .headerData(c.index, Qt::Horizontal, Qt::DisplayRole)
                              .toString(),
                          expected);
            } else if (c.control == "TagsPanels12") {
                EXPECT_EQ(w.editor().tabText(c.index), expected) << c.index;
            } else if (auto* label = w.findChild<QLabel*>(name)) {
                EXPECT_EQ(label->text(), expected) << c.control;
            } else if (auto* button = w.findChild<QAbstractButton*>(name)) {
                EXPECT_EQ(button->text(), expected) << c.control;
            } else {
                continue;  // a control of a pane not built yet
            }
            ++checked;
        }
        // Every tool and the window's own controls (the editor's come with its pane).
        EXPECT_GE(checked, 40);
        EXPECT_EQ(w.statusText().toStdString(), music.string() + "/");
    }
}

// With no player found the player's entries of the pop-up menu name the player that the options
// dialog names (the desktop's usual one), not Winamp, in either language.
TEST_F(MainWindowTest, WithoutAPlayerThePopUpNamesThePlayerOfTheOptions) {
    frmMain& w = start();
    const QString player = QString::fromStdString(platform::playerName({}));
    ASSERT_NE(player, "Winamp");
    for (const char* language : {"Russian", "English"}) {
        SCOPED_TRACE(language);
        run(std::string("ID_") + language);
        QMenu* popup = w.bar().menu("ID_mnu_Right");
        ASSERT_NE(popup, nullptr);
        int named = 0;
        for (QAction* entry : popup->actions()) {
            EXPECT_FALSE(entry->text().contains("Winamp", Qt::CaseInsensitive))
                << entry->text().toStdString();
            if (entry->objectName() == "ID_AddAll" || entry->objectName() == "ID_AddList") {
                EXPECT_TRUE(entry->text().contains(player)) << entry->text().toStdString();
                ++named;
            }
        }
        EXPECT_EQ(named, 2);
    }
}

TEST_F(MainWindowTest, RenameWithTheMaskRunsAsAJobAndTheListShowsTheNewNames) {
    const fs::path album = music / "jazz";
    auto song = [](std::string_view artist, std::string_view title) {
        return test::Mp3Builder()
            .id3v2(3,
                   {test::frame3("TPE1", test::textUtf16(artist)),
                    test::frame3("TIT2", test::textUtf16(title))},
                   64)
            .mpegFrames(test::MpegSpec{}, 3)
            .build();
    };
    writeFile(album / "track01.mp3", song("Кино", "Группа крови"));
    writeFile(album / "track02.mp3", song("Кино", "Звезда по имени Солнце"));
    writeFile(album / "cover.jpg", "jpg");
    setting(settings::keys::MaskPart[0], "1");  // artist
    setting(settings::keys::MaskPart[1], "3");  // title
    frmMain& w = start();
    w.show();
    w.list().itemDoubleClicked(0);  // into jazz
    ASSERT_EQ(rowTexts(), (std::vector<std::string>{"cover.jpg", "track01.mp3", "track02.mp3"}));

    run("ID_Rename");
    EXPECT_TRUE(w.jobs().busy());
    QElapsedTimer clock;
    clock.start();
    while (w.jobs().busy() && clock.elapsed() < 20000) QCoreApplication::processEvents();
    ASSERT_FALSE(w.jobs().busy());
    EXPECT_TRUE(fs::exists(album / "Кино - Группа крови.mp3"));
    EXPECT_TRUE(fs::exists(album / "Кино - Звезда по имени Солнце.mp3"));
    EXPECT_TRUE(fs::exists(album / "cover.jpg"));
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().text, "Готово");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"cover.jpg", "Кино - Группа крови.mp3",
                                                    "Кино - Звезда по имени Солнце.mp3"}));
    EXPECT_EQ(w.currentFolder(), w.keys().key(album));
}

// The separator keeps the blanks at its ends, chosen from the list or typed: stored, shown again
// after a restart, and used by the window's Rename.
TEST_F(MainWindowTest, TheSeparatorKeepsItsBlanksAfterARestartAndInTheRename) {
    struct Row {
        const char* name;
        int chosen;  // the list position chosen; -1: typed
        QString separator;
    };
    const Row rows[] = {
        {"chosen from the list", 1, " - "},
        {"typed with underscore", -1, " _ "},
        {"typed with plus", -1, " + "},
    };
    setting(settings::keys::MaskPart[0], "1");  // artist
    setting(settings::keys::MaskPart[1], "3");  // title
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path album = music / "jazz" / row.name;
        fs::create_directories(album);
        writeFile(album / "track01.mp3",
                  test::Mp3Builder()
                      .id3v2(3,
                             {test::frame3("TPE1", test::textUtf16("Кино")),
                              test::frame3("TIT2", test::textUtf16("Звезда"))},
                             64)
                      .mpegFrames(test::MpegSpec{}, 3)
                      .build());
        setting(settings::keys::StartFolder, album.string());
        frmMain& first = start();
        first.show();
        QComboBox* separator = first.bar().maskBox(5);
        if (row.chosen >= 0) {
            separator->setCurrentIndex(row.chosen);
            emit separator->activated(row.chosen);
        } else {
            separator->setEditText(row.separator);
        }
        first.close();

        frmMain& again = start();
        again.show();
        EXPECT_EQ(again.bar().maskBox(5)->currentText(), row.separator);
        run("ID_Rename");
        QElapsedTimer clock;
        clock.start();
        while (again.jobs().busy() && clock.elapsed() < 20000) QCoreApplication::processEvents();
        ASSERT_FALSE(again.jobs().busy());
        EXPECT_EQ(rowTexts(),
                  std::vector<std::string>{"Кино" + row.separator.toStdString() + "Звезда.mp3"});
    }
}

// Preview rename: the preview shows what Rename will do with the folder; cancelled it leaves
// everything as it was (no message, the list as it stood), taken it renames as shown.
TEST_F(MainWindowTest, PreviewRenameShowsTheRenameThenRenamesFromThereOrCancels) {
    const fs::path album = music / "jazz";
    writeFile(album / "track01.mp3", songBy("Кино", "Группа крови"));
    writeFile(album / "track02.mp3", songBy("Кино", "Звезда"));
    writeFile(album / "track03.mp3", songBy("Кино", "Звезда", 20));  // its name is taken
    writeFile(album / "cover.jpg", "jpg");
    frmMain& w = startInJazz();
    const std::vector<std::string> before = rowTexts();
    const std::string sized = w.list().row(3).sizeText + " - Кино - Звезда.mp3";

    std::vector<QStringList> shown;
    QString counts;
    onDialog("frmRenamePreview", [&](QDialog& dialog) {
        const QAbstractItemModel* model = dialog.findChild<QTableView*>("lvPreview")->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < model->columnCount(); ++c)
                row << model->index(r, c).data().toString();
            shown.push_back(row);
        }
        counts = dialog.findChild<QLabel*>("lblCounts")->text();
        click(dialog, "cmdCancel");
    });
    run("ID_PreviewRename");
    finishJobs();
    EXPECT_EQ(shown, (std::vector<QStringList>{{"track01.mp3", "Кино - Группа крови.mp3", ""},
                                               {"track02.mp3", "Кино - Звезда.mp3", ""},
                                               {"track03.mp3", QString::fromStdString(sized),
                                                "имя занято: впереди размер файла"}}));
    EXPECT_EQ(counts, "Будут переименованы: 3, останутся: 0, пропущены: 0");
    EXPECT_EQ(rowTexts(), before);
    EXPECT_TRUE(dialogs.shown().empty());

    onDialog("frmRenamePreview", [&](QDialog& dialog) { click(dialog, "cmdRename"); });
    run("ID_PreviewRename");
    finishJobs();
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{sized, "cover.jpg", "Кино - Группа крови.mp3",
                                                    "Кино - Звезда.mp3"}));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown().back().text, "Готово");
}

// Undo rename after a restart: the rename of the window is in the journal of the user's data
// folder, the choice offers it, and the files get their old names back.
TEST_F(MainWindowTest, UndoRenameGivesTheOldNamesBackAfterARestart) {
    const fs::path album = music / "jazz";
    writeFile(album / "track01.mp3", songBy("Кино", "Группа крови"));
    writeFile(album / "track02.mp3", songBy("Кино", "Звезда"));
    setting(settings::keys::MaskPart[0], "1");  // artist
    setting(settings::keys::MaskPart[1], "3");  // title
    frmMain& first = start();
    first.show();
    run("ID_UndoRename");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown().back().text, "Нет переименований, которые можно отменить.");
    first.list().itemDoubleClicked(0);  // into jazz
    run("ID_Rename");
    finishJobs();
    ASSERT_EQ(rowTexts(),
              (std::vector<std::string>{"Кино - Группа крови.mp3", "Кино - Звезда.mp3"}));
    first.close();

    frmMain& again = start();
    again.show();
    again.list().itemDoubleClicked(0);  // into jazz
    dialogs.clear();
    QStringList offered;
    onDialog("frmUndoRename", [&](QDialog& dialog) {
        const auto* list = dialog.findChild<QTreeWidget*>("lvBatches");
        for (int c = 1; c < list->columnCount(); ++c) offered << list->currentItem()->text(c);
        click(dialog, "cmdUndo");
    });
    run("ID_UndoRename");
    finishJobs();
    EXPECT_EQ(offered,
              (QStringList{"tunesmith", "2", "готово", QString::fromStdString(album.string())}));
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"track01.mp3", "track02.mp3"}));
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().text, "Прежние имена возвращены: 2");

    // Taken back, it is still listed, but no longer chosen at first.
    QString batchState;
    bool undoEnabled = true;
    onDialog("frmUndoRename", [&](QDialog& dialog) {
        batchState = dialog.findChild<QTreeWidget*>("lvBatches")->topLevelItem(0)->text(3);
        undoEnabled = dialog.findChild<QAbstractButton*>("cmdUndo")->isEnabled();
        click(dialog, "cmdCancel");
    });
    run("ID_UndoRename");
    EXPECT_EQ(batchState, "отменено");
    EXPECT_FALSE(undoEnabled);
    EXPECT_FALSE(again.jobs().busy());
}

TEST_F(MainWindowTest, HelpAndTheProductsAddressesGoToTheDesktop) {
    start();
    run("ID_HomePage");
    run("ID_Mail");
    run("ID_Help");
    ASSERT_EQ(shell.addresses.size(), 2u);
    EXPECT_EQ(shell.addresses[0].toStdString(), HomePageAddress);
    EXPECT_EQ(shell.addresses[1].toStdString(), MailAddress);
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0].filename(), "help.htm");
    EXPECT_TRUE(dialogs.shown().empty());
}

// Help where no browser or other program shows the page, or the page is missing: a message says
// so, with the help file's path, in the interface language.
TEST_F(MainWindowTest, HelpThatNothingCanShowSaysSoAndNamesTheFile) {
    start();
    struct Row {
        const char* language;
        int code;
        const char* says;
    };
    for (const Row& row :
         {Row{"Russian", ENOSYS, "не найден браузер"}, Row{"English", ENOEXEC, "no browser"},
          Row{"English", ENOENT, "The help file is missing"}}) {
        SCOPED_TRACE(row.says);
        run(std::string("ID_") + row.language);
        dialogs.clear();
        shell.opened.clear();
        Error failure;
        failure.code = row.code;
        shell.pageFails = failure;
        run("ID_Help");
        QCoreApplication::processEvents();
        ASSERT_EQ(shell.opened.size(), 1u);
        ASSERT_EQ(dialogs.shown().size(), 1u);
        const std::string text = dialogs.shown()[0].text.toStdString();
        EXPECT_NE(text.find(row.says), std::string::npos) << text;
        EXPECT_NE(text.find(shell.opened[0].string()), std::string::npos) << text;
        EXPECT_EQ(dialogs.shown()[0].icon, platform::Icon::Warning);
    }
}

}  // namespace
}  // namespace tsm::mainwindow
