// The player's windows on the offscreen platform: frmFindWinamp alone, and the main window's
// player commands, started as the program starts (Global::Main in a temporary home), against a
// real Audacious on a private bus, or with no player at all.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/ui/FileListView.h"
#include "mainwindow/ui/Bar.h"
#include "mainwindow/ui/frmMain.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "settings/SettingsKeys.h"
#include "support/HeadlessPlayer.h"
#include "support/MainWindowStart.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"
#include "winamp/ui/frmFindWinamp.h"

namespace tsm::winamp {
namespace {

namespace fs = std::filesystem;
using test::HeadlessPlayer;

// Runs `act` on the next modal dialog once it shows.
void whenDialogShows(std::function<void(QDialog&)> act) {
    // Call this before the code that opens the dialog: exec() does not return until the dialog
    // closes, so the action has to run from a timer inside its event loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        // The cast gives null when there is no modal window or it is not a QDialog. The timer then
        // simply tries again 10 ms later.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        // Stopped before the action, so that events handled during it cannot run it twice. The
        // timer is deleted later, not here, because this lambda belongs to its connection and is
        // still running.
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start(10);
}

void click(QDialog& dialog, const char* button) {
    auto* b = dialog.findChild<QPushButton*>(button);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

class FindWinampTest : public ::testing::Test {
protected:
    FindWinampTest() {
        state.settingsFile = dir / "tsm.ini";
        state.language = "English";
    }
    std::string stored() const {
        return settings::read(state.settingsFile, settings::keys::WinampPath);
    }

    test::TempDir dir;
    Global::State state;
    platform::ScriptedDialogs dialogs;
};

TEST_F(FindWinampTest, TheDialogAsksForThePlayersFolderInEitherLanguage) {
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"English",
         {"Tunesmith", "Audacious not found !  Browse for folder where Audacious installed.",
          "Browse...", "Cancel"}},
        {"Russian",
         {"Tunesmith", "Audacious не найден !  Укажите папку, в которую установлен Audacious.",
          "Обзор...", "Отмена"}},
    };
    for (const auto& [language, expected] : rows) {
        SCOPED_TRACE(language);
        state.language = language;
        // A new dialog is made for each language, after the language is set, so its texts are
        // those of the current row.
        frmFindWinamp find(state);
        auto* label = find.findChild<QLabel*>("lblMessage");
        auto* browse = find.findChild<QPushButton*>("cmdBrowse");
        auto* cancel = find.findChild<QPushButton*>("cmdCancel");
        ASSERT_TRUE(label && browse && cancel);
        EXPECT_EQ(
            (std::vector<std::string>{find.windowTitle().toStdString(), label->text().toStdString(),
                                      browse->text().toStdString(), cancel->text().toStdString()}),
            expected);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
        // As the default button, Browse is what the Enter key presses.
        EXPECT_TRUE(browse->isDefault());
    }
}

// Accepting a folder does not check that the player is in it: the path of a missing program is
// stored as well. StartWinamp later finds it gone and empties it.
TEST_F(FindWinampTest, BrowseTakesThePlayerOfTheChosenFolderAndCancelTakesNothing) {
    const fs::path withPlayer = dir / "Мои программы";
    const fs::path withoutPlayer = dir / "empty";
    fs::create_directories(withoutPlayer);
    fs::create_directories(withPlayer);
    const fs::path audacious = withPlayer / "audacious";
    test::writeFile(audacious, std::string_view("#!/bin/sh\n"));
    fs::permissions(audacious, fs::perms::owner_all);
    const fs::path missing = withoutPlayer / "audacious";
    const fs::path previous = "/usr/bin/previous";
    auto browse = [](frmFindWinamp& f) { click(f, "cmdBrowse"); };
    struct Row {
        const char* name;
        std::function<void(frmFindWinamp&)> act;
        // Without a value no answer is queued, and the picker then behaves as if it had been
        // cancelled.
        std::optional<fs::path> picked;  // the picker's answer, when Browse is used
        int result;
        fs::path path;
        bool written;  // the path is stored as it is; otherwise nothing is written
    };
    // Cancelling the picker and cancelling the dialog differ: the first keeps the previous path,
    // the second, by button or Escape, empties it. Neither writes the settings, so the emptied
    // path lives only in the state.
    const Row rows[] = {
        {"a folder with the player", browse, withPlayer, QDialog::Accepted, audacious, true},
        {"a folder without it", browse, withoutPlayer, QDialog::Accepted, missing, true},
        {"the picker cancelled", browse, std::nullopt, QDialog::Rejected, previous, false},
        {"Cancel",
         [](frmFindWinamp& f) { click(f, "cmdCancel"); },
         std::nullopt,
         QDialog::Rejected,
         {},
         false},
        {"Escape",
         [](frmFindWinamp& f) { QTest::keyClick(&f, Qt::Key_Escape); },
         std::nullopt,
         QDialog::Rejected,
         {},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(state.settingsFile);
        // Cancel empties a path, whatever it held.
        state.winampPath = previous;
        dialogs.clear();
        if (row.picked) dialogs.answerPath(*row.picked);
        frmFindWinamp find(state);
        // Set up before exec(), which blocks. The row acts on find directly, since that is the
        // dialog that will show.
        whenDialogShows([&](QDialog&) { row.act(find); });
        EXPECT_EQ(find.exec(), row.result);
        EXPECT_EQ(state.winampPath, row.path);
        if (row.written)
            EXPECT_EQ(stored(), row.path.string());
        else
            EXPECT_FALSE(fs::exists(state.settingsFile));
    }
}

// The main window as the program starts it, over a music folder in a temporary home.
class PlayerWindowTest : public ::testing::Test {
protected:
    // Besides the two MP3 files there are an empty subfolder and a text file, which the commands
    // for the whole folder must leave out.
    PlayerWindowTest() {
        fs::create_directories(music / "Rock");
        home.writeUserDirs("XDG_MUSIC_DIR=\"$HOME/Music\"\n");
        test::writeSilentMp3(music / "a.mp3", 30);
        test::writeSilentMp3(music / "трек 2.mp3", 30);
        test::writeFile(music / "C.txt", std::string_view("text"));
    }

    // Fills state and window anew, so a test may call it more than once. Settings and environment
    // for the program must be written beforehand.
    mainwindow::frmMain& start() { return test::startMainWindow(home, state, window); }

    // Clicks the list's item of that text, as a user does before ID_Play.
    void clickItem(const std::string& text) {
        for (int i = 0; i < window->list().count(); ++i) {
            if (window->list().row(i).text != text) continue;
            window->list().selectRow(i);
            window->ItemClick(i);
            return;
        }
        // This records a failure but does not stop the test.
        ADD_FAILURE() << "no item " << text;
    }
    void run(std::string_view id) {
        QAction* action = window->bar().tool(id);
        ASSERT_NE(action, nullptr) << id;
        // Triggering a disabled action does nothing, so without this check the test would fail
        // later, far from the cause.
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        // The folder picker is recorded here too, so only entries of the kind "message" are kept.
        for (const auto& shown : dialogs.shown())
            if (shown.kind == "message")
                out.push_back(shown.title.toStdString() + "|" + shown.text.toStdString());
        return out;
    }
    std::string stored() const {
        return settings::read(home.settingsFile(), settings::keys::WinampPath);
    }

    test::TempHome home;
    const fs::path music = home.home() / "Music";
    platform::ScriptedDialogs dialogs;
    platform::RecordingShell shell;
    std::unique_ptr<Global::State> state;
    // Declared after the state, so the window is destroyed before the state it was started with.
    std::unique_ptr<mainwindow::frmMain> window;
};

// Runs the buttons in the order a user might, each step relying on the playlist and status left by
// the one before. It is skipped where the player cannot be run.
TEST_F(PlayerWindowTest, TheCommandsDriveTheRealPlayerAndTheTextsNameIt) {
    HeadlessPlayer player;
    if (!player.unavailable().empty()) GTEST_SKIP() << player.unavailable();
    player.prepare(home.env);
    // The path must be stored before the start: the player's toolbar is shown only when one is
    // known.
    settings::write(home.settingsFile(), settings::keys::WinampPath, player.wrapper().string());
    settings::write(home.settingsFile(), settings::keys::Language, "English");
    start();
    EXPECT_FALSE(window->bar().toolbar("Winamp")->isHidden());
    EXPECT_EQ(window->bar().toolbar("Winamp")->windowTitle(), "Audacious");
    EXPECT_EQ(window->bar().tool("ID_AddAll")->text(), "Play in Audacious");
    EXPECT_EQ(window->bar().tool("ID_AddList")->text(), "Enqueue in Audacious");
    // Switching the language rewrites the captions at once, with the player's name still in them.
    run("ID_Russian");
    EXPECT_EQ(window->bar().tool("ID_AddAll")->text(), "Слушать всё в Audacious");
    EXPECT_EQ(window->bar().tool("ID_AddList")->text(), "Добавить всё в список Audacious");

    // The player is a separate process that changes state some time after a command, so its status
    // is polled rather than read once.
    auto becomes = [&](const std::string& status) {
        return HeadlessPlayer::waitUntil([&] { return player.status() == status; });
    };
    clickItem("трек 2.mp3");
    run("ID_Play");
    ASSERT_TRUE(becomes("Playing")) << player.status();
    EXPECT_EQ(player.currentFile(), music / "трек 2.mp3");
    run("ID_Pause");
    EXPECT_TRUE(becomes("Paused")) << player.status();
    // Another file is selected while paused, yet Play only resumes: the current file checked below
    // is still the earlier one.
    clickItem("a.mp3");
    run("ID_Play");  // resumes
    EXPECT_TRUE(becomes("Playing")) << player.status();
    EXPECT_EQ(player.currentFile(), music / "трек 2.mp3");
    run("ID_Stop");
    EXPECT_TRUE(becomes("Stopped")) << player.status();

    // The shown folder's two MP3 files, enqueued after the one there, then played in its place.
    run("ID_AddList");
    // One file is left from ID_Play and two are added, which makes 3. The text file and the
    // subfolder add nothing, and enqueueing does not start playback.
    EXPECT_TRUE(HeadlessPlayer::waitUntil([&] { return player.length() == 3; })) << player.length();
    EXPECT_EQ(player.status(), "Stopped");
    run("ID_AddAll");
    // Waiting for the current file comes first, since the old playlist stays until the player has
    // taken the folder. Afterwards the length is 2, not 5, because the three old entries were
    // replaced.
    EXPECT_TRUE(HeadlessPlayer::waitUntil([&] { return player.currentFile() == music / "a.mp3"; }))
        << player.currentFile();
    EXPECT_TRUE(becomes("Playing")) << player.status();
    EXPECT_EQ(player.length(), 2);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages().empty()) << messages().front();
}

TEST_F(PlayerWindowTest, PlayWithoutAPlayerAsksForItsFolder) {
    struct Row {
        const char* name;
        const char* button;
        bool pickFolder;
    };
    const Row rows[] = {
        {"Cancel", "cmdCancel", false},
        {"a folder without the player", "cmdBrowse", true},
    };
    const fs::path empty = home.root() / "empty";
    fs::create_directories(empty);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts the program afresh with no player stored, so the toolbar is hidden and
        // Play has to ask.
        start();
        ASSERT_TRUE(state->winampPath.empty());
        EXPECT_TRUE(window->bar().toolbar("Winamp")->isHidden());
        dialogs.clear();
        if (row.pickFolder) dialogs.answerPath(empty);
        std::string asked;
        whenDialogShows([&](QDialog& find) {
            // The action runs while ID_Play is waiting for the dialog, so the name is set by the
            // time run() returns.
            asked = find.objectName().toStdString();
            click(find, row.button);
        });
        clickItem("a.mp3");
        run("ID_Play");
        EXPECT_EQ(asked, "frmFindWinamp");
        // No language is stored here, and the message comes in Russian.
        EXPECT_EQ(messages(), std::vector<std::string>{"Tunesmith|Невозможно запустить Audacious"});
        // Both ways end alike: Cancel empties the path itself, while the folder without a player
        // gives a path to a missing program, which the attempt to start then empties.
        EXPECT_TRUE(state->winampPath.empty());
        EXPECT_EQ(stored(), "");
    }
}

TEST_F(PlayerWindowTest, TheFolderChosenForThePlayerStartsItAndItPlays) {
    HeadlessPlayer player;
    if (!player.unavailable().empty()) GTEST_SKIP() << player.unavailable();
    player.prepare(home.env);
    start();
    ASSERT_TRUE(state->winampPath.empty());
    // The answer and the click are both queued before ID_Play, which does not return while the
    // dialog is open.
    dialogs.answerPath(player.wrapper().parent_path());
    whenDialogShows([](QDialog& find) { click(find, "cmdBrowse"); });
    clickItem("a.mp3");
    run("ID_Play");
    EXPECT_TRUE(HeadlessPlayer::waitUntil([&] { return player.status() == "Playing"; }))
        << player.status();
    EXPECT_EQ(player.currentFile(), music / "a.mp3");
    // The one press of Play goes all the way: the chosen folder yields the program, its path is
    // kept and stored, the player starts and the selected file plays, with no second press needed.
    EXPECT_EQ(state->winampPath, player.wrapper());
    EXPECT_EQ(stored(), player.wrapper().string());
    EXPECT_TRUE(messages().empty()) << messages().front();
}

}  // namespace
}  // namespace tsm::winamp
