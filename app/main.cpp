// tunesmith: start-up. Fixes the global state (one running copy, the settings file, the player,
// the user's folders, the language), installs the desktop's dialogs and shell, shows the splash
// for 100 ms and then the main window.
//
// --quit-when-shown ends the program as soon as the main window has been shown and painted
// (start-up benchmarks).

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <cstring>
#include <memory>

#include "platform/SingleInstance.h"
#include "platform/Termination.h"
#include "mainwindow/ui/frmMain.h"
#include "platform/Dialogs.h"
#include "platform/QtDialogs.h"
#include "settings/Global.h"
#include "settings/ui/frmSplash.h"

int main(int argc, char* argv[]) {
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
