#pragma once
// The main window as the program starts it, for the widget tests: Global::Main in a temporary
// home fixes a fresh state from the settings on disk, the command line's request is taken as
// the program takes it, and frmMain opens over one volume, the home's root, so that the tree
// shows nothing of the machine. Any window held before is closed first; the window must go
// before the state it was given.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mainwindow/ui/frmMain.h"
#include "support/TempHome.h"

namespace tsm::test {

inline mainwindow::frmMain& startMainWindow(const TempHome& home,
                                            std::unique_ptr<Global::State>& state,
                                            std::unique_ptr<mainwindow::frmMain>& window,
                                            Global::OpenRequest request = {}) {
    window.reset();
    state = std::make_unique<Global::State>();
    EXPECT_EQ(Global::Main(*state, home.programFolder(), home.env), Global::StartResult::Started);
    state->startRequest = std::move(request);
    browser::Volume volume;
    volume.path = volume.mountPoint = home.root();
    volume.label = "Test";
    window = std::make_unique<mainwindow::frmMain>(*state, home.env,
                                                   std::vector<browser::Volume>{volume});
    return *window;
}

}  // namespace tsm::test
