// tunesmith: start-up. Fixes the global state (one running copy, the settings file, the player,
// the user's folders, the language), installs the desktop's dialogs and shell, shows the splash
// for 100 ms and then the main window.
//
// --quit-when-shown ends the program as soon as the main window has been shown and painted
// (start-up benchmarks, the package's check); arguments that name neither a folder nor a file
// are then named on the standard error instead of in a message box. --help and --version print
// their text and end before anything else starts, so they need no display. Qt takes its own
// options; every other argument is a FOLDER or FILE to show (Global::openRequest), which a
// second start hands to the running copy.

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "mainwindow/ui/frmMain.h"
#include "platform/Dialogs.h"
#include "platform/FileUrls.h"
#include "platform/QtDialogs.h"
#include "platform/SingleInstance.h"
#include "platform/Termination.h"
#include "settings/Global.h"
#include "settings/ui/frmSplash.h"
#include "tunesmith/Version.h"

namespace {

constexpr const char* kHelp =
    "Usage: tunesmith [OPTION]... [FOLDER | FILE...]\n"
    "\n"
    "Renames MP3 files after their tags by a name mask and edits their ID3v1 and ID3v2 tags, in\n"
    "a window that looks like a file explorer.\n"
    "\n"
    "The window shows FOLDER, or the folder of the FILEs with those files selected and the first\n"
    "loaded into the tag editor (of several, the first folder or the first file's folder counts,\n"
    "and the files given in it are selected). Without either it starts in the start folder of its\n"
    "settings, else in the music folder, else in the home folder. An argument that names neither\n"
    "a folder nor a file is named in a message. One copy runs per user: a second start hands its\n"
    "FOLDER or FILEs to the running window, or only brings it to the front, and ends. The\n"
    "settings are kept in $XDG_CONFIG_HOME/tunesmith/tsm.ini (~/.config/tunesmith/tsm.ini), or\n"
    "in tsm.ini beside the program when that file is there, or when the program is not installed\n"
    "and may write its folder.\n"
    "\n"
    "Options:\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "  --quit-when-shown  end as soon as the main window has been shown (to time the start);\n"
    "                     an argument that names neither a folder nor a file goes to the\n"
    "                     standard error then\n"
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

    // What Qt left of the command line: our option and the folders and files to show, a file URL
    // (of a launcher that hands over URLs) as its path.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quit-when-shown") == 0) continue;
        std::string argument = argv[i];
        if (argument.starts_with("file:"))
            if (const auto path = tsm::platform::localPath(QUrl(QString::fromLocal8Bit(argv[i]))))
                argument = path->native();
        arguments.push_back(std::move(argument));
    }
    std::error_code noFolder;
    const std::filesystem::path workingFolder = std::filesystem::current_path(noFolder);

    tsm::platform::QtDialogs dialogs;
    tsm::platform::setDialogs(&dialogs);

    tsm::Global::State& state = tsm::Global::state();
    if (tsm::Global::Main({.playerInBackground = true}) ==
        tsm::Global::StartResult::AnotherCopyRunning) {
        const bool handed = tsm::platform::SingleInstance::askRunningCopy(
            state.instanceLock.socketPath(), {workingFolder, arguments});
        // The running window shows what was handed to it; a bare second start says why it ends.
        if (handed && !arguments.empty()) return 0;
        tsm::platform::dialogs().message(
            QString::fromUtf8(tsm::Global::kAlreadyRunningText.data(),
                              static_cast<qsizetype>(tsm::Global::kAlreadyRunningText.size())),
            QString::fromUtf8(tsm::Global::kAlreadyRunningTitle.data(),
                              static_cast<qsizetype>(tsm::Global::kAlreadyRunningTitle.size())),
            tsm::platform::Icon::Information, tsm::platform::Buttons::Ok);
        return 0;
    }
    state.startRequest = tsm::Global::openRequest(arguments, workingFolder);
    if (quitWhenShown) {
        for (const std::string& unusable : state.startRequest.unusable)
            std::fprintf(stderr, "tunesmith: neither a folder nor a file: %s\n", unusable.c_str());
        state.startRequest.unusable.clear();
    }

    std::unique_ptr<tsm::mainwindow::frmMain> window;
    // Requests of other starts that come before the window is shown wait for it.
    std::vector<tsm::platform::SingleInstance::Request> waiting;
    bool shown = false;
    tsm::platform::SingleInstance instance(
        state.instanceLock.socketPath(),
        [&](const tsm::platform::SingleInstance::Request& request) {
            if (!window || !shown)
                waiting.push_back(request);
            else
                window->otherStart(request.workingFolder, request.arguments);
        });

    auto makeWindow = [&] {
        if (!window)
            window = std::make_unique<tsm::mainwindow::frmMain>(
                state, tsm::settings::Environment::current());
    };
    auto* splash = new tsm::frmSplash([&] {
        makeWindow();
        window->show();
        shown = true;
        if (quitWhenShown) {
            QTimer::singleShot(0, &app, [] { QApplication::quit(); });
            return;
        }
        for (const tsm::platform::SingleInstance::Request& request : std::exchange(waiting, {}))
            window->otherStart(request.workingFolder, request.arguments);
    });
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    // The main window is built, hidden, while the splash is up (once the window system has had
    // a moment to draw the splash); the splash's timer shows it.
    QTimer::singleShot(20, &app, makeWindow);

    // SIGTERM quits as closing the window does (its settings saved), and a batch job going on
    // stops as with Cancel.
    tsm::platform::TerminationRequest termination([&window] {
        if (window) window->close();
        QApplication::exit(0);
    });
    const int status = QApplication::exec();
    window.reset();
    return status;
}
