// tunesmith: start-up. Fixes the global state (one running copy, the settings file, the player,
// the user's folders, the language), installs the desktop's dialogs and shell, shows the splash
// for 100 ms and then the main window.
//
// --quit-when-shown ends the program as soon as the main window has been shown and painted
// (start-up benchmarks). --help and --version print their text and end before anything else
// starts, so they need no display; every other argument goes on to Qt as before.

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/SingleInstance.h"
#include "mainwindow/ui/frmMain.h"
#include "platform/Dialogs.h"
#include "platform/QtDialogs.h"
#include "settings/Global.h"
#include "settings/ui/frmSplash.h"
#include "tunesmith/Version.h"

namespace {

constexpr const char* kHelp =
    "Usage: tunesmith [OPTION]...\n"
    "\n"
    "Renames MP3 files after their tags by a name mask and edits their ID3v1 and ID3v2 tags, in\n"
    "a window that looks like a file explorer.\n"
    "\n"
    "The window starts in the start folder of its settings, else in the music folder, else in\n"
    "the home folder. One copy runs per user: a second start brings the running window to the\n"
    "front and ends. The settings are kept in $XDG_CONFIG_HOME/tunesmith/tsm.ini\n"
    "(~/.config/tunesmith/tsm.ini), or in tsm.ini beside the program when that file is there,\n"
    "or when the program is not installed and may write its folder.\n"
    "\n"
    "Options:\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "  --quit-when-shown  end as soon as the main window has been shown (to time the start)\n"
    "\n"
    "Qt's own options, such as -platform NAME and -style NAME, are taken too.\n"
    "tunesmith-cli shows and writes the tags and renames the files from a terminal.\n";

// 0 once the text is out, 1 when it could not be written.
int print(const std::string& text) {
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return print("tunesmith " + std::string(tsm::kVersion) + "\n");
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return print(kHelp);
    }

    bool quitWhenShown = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quit-when-shown") == 0) quitWhenShown = true;

    QApplication app(argc, argv);
    QApplication::setApplicationName("tunesmith");
    QApplication::setApplicationDisplayName("Tunesmith");
    QApplication::setDesktopFileName("tunesmith");
    QApplication::setWindowIcon(QIcon::fromTheme("tunesmith", QIcon(":/icons/tunesmith.png")));

    tsm::platform::QtDialogs dialogs;
    tsm::platform::setDialogs(&dialogs);

    tsm::Global::State& state = tsm::Global::state();
    if (tsm::Global::Main({.playerInBackground = true}) ==
        tsm::Global::StartResult::AnotherCopyRunning) {
        tsm::platform::SingleInstance::askRunningCopy(state.instanceLock.socketPath());
        tsm::platform::dialogs().message(
            QString::fromUtf8(tsm::Global::kAlreadyRunningText.data(),
                              static_cast<qsizetype>(tsm::Global::kAlreadyRunningText.size())),
            QString::fromUtf8(tsm::Global::kAlreadyRunningTitle.data(),
                              static_cast<qsizetype>(tsm::Global::kAlreadyRunningTitle.size())),
            tsm::platform::Icon::Information, tsm::platform::Buttons::Ok);
        return 0;
    }

    std::unique_ptr<tsm::mainwindow::frmMain> window;
    tsm::platform::SingleInstance instance(state.instanceLock.socketPath(), [&window] {
        if (!window) return;
        if (window->isMinimized()) window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
    });

    auto makeWindow = [&] {
        if (!window)
            window = std::make_unique<tsm::mainwindow::frmMain>(
                state, tsm::settings::Environment::current());
    };
    auto* splash = new tsm::frmSplash([&] {
        makeWindow();
        window->show();
        if (quitWhenShown) QTimer::singleShot(0, &app, [] { QApplication::quit(); });
    });
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    // The main window is built, hidden, while the splash is up (once the window system has had
    // a moment to draw the splash); the splash's timer shows it.
    QTimer::singleShot(20, &app, makeWindow);

    const int status = QApplication::exec();
    window.reset();
    return status;
}
