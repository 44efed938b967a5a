// The about box offscreen: its texts and their places, the logo from "logo.tmp", how it closes,
// and cmdSysInfo with a scripted system, the message box answered by ScriptedDialogs, and once
// with a real program found on PATH.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "extras/AboutTexts.h"
#include "extras/Banners.h"
#include "extras/SysInfo.h"
#include "extras/ui/frmAbout.h"
#include "platform/Dialogs.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"

namespace tsm::extras {
namespace {

namespace fs = std::filesystem;

// Labels are looked up before buttons, and a name that is neither yields a marker text with the
// name in it. A renamed control therefore shows up as a readable mismatch instead of a null
// pointer crash.
std::string textOf(const frmAbout& box, const char* name) {
    if (auto* l = box.findChild<QLabel*>(name)) return l->text().toStdString();
    if (auto* b = box.findChild<QPushButton*>(name)) return b->text().toStdString();
    return "<no control " + std::string(name) + ">";
}

// Positions are mapped to the box's own coordinates, so controls under different parent widgets
// can be compared with one another. A missing control gives a null rectangle.
QRect placeOf(const frmAbout& box, const char* name) {
    auto* w = box.findChild<QWidget*>(name);
    return w ? QRect(w->mapTo(&box, QPoint(0, 0)), w->size()) : QRect();
}

// GoogleTest builds a new fixture for each test, so a test may remove or change banner files
// without affecting the next one.
class AboutBoxTest : public ::testing::Test {
protected:
    // The files must exist before a box is made, because the logo is picked up during
    // construction. A fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(writeBannerFiles(dir.privateFolder())); }

    test::TempDir dir;
    platform::ScriptedDialogs dialogs;
};

// Short texts are checked against literals, while the two long ones are compared with aboutText,
// which ties the label to the text table without repeating the wording here.
TEST_F(AboutBoxTest, ShowsTheTextsOfTheLanguageItIsMadeIn) {
    struct Row {
        const char* language;
        const char* caption;
        const char* sysInfo;
        // The first two numbers of the date change places between the two rows, so a version text
        // with the other language's order fails.
        const char* version;
    };
    for (const Row& row :
         {Row{"Russian", "О программе Tunesmith", "О системе...", "Версия 1.0.18 от 10.11.03"},
          Row{"English", "About Tunesmith", "System Info...", "Version 1.0.18 (11.10.03)"}}) {
        SCOPED_TRACE(row.language);
        frmAbout box(row.language, dir.privateFolder());
        EXPECT_EQ(box.windowTitle().toStdString(), row.caption);
        EXPECT_EQ(textOf(box, "cmdSysInfo"), row.sysInfo);
        EXPECT_EQ(textOf(box, "lblVersion"), row.version);
        EXPECT_EQ(textOf(box, "lblTitle"), "Tunesmith");
        EXPECT_EQ(textOf(box, "cmdOK"), "OK");
        for (const char* control : {"lblDescription", "lblDisclaimer"})
            EXPECT_EQ(textOf(box, control), aboutText(control, row.language).toStdString());
    }
}

TEST_F(AboutBoxTest, ControlsStandWhereTheBoxIsDrawn) {
    frmAbout box("English", dir.privateFolder());
    // The layout gives the controls their final places only once the box is shown and its events
    // have run. Rectangles read earlier could still be default ones.
    box.show();
    QCoreApplication::processEvents();
    const QRect logo = placeOf(box, "AniGIF1"), title = placeOf(box, "lblTitle"),
                version = placeOf(box, "lblVersion"), description = placeOf(box, "lblDescription"),
                line = placeOf(box, "linSeparator"), disclaimer = placeOf(box, "lblDisclaimer"),
                sysInfo = placeOf(box, "cmdSysInfo"), ok = placeOf(box, "cmdOK");
    EXPECT_EQ(logo.size(), LogoSize);
    // QRect::bottom() is top + height - 1, so a control at y 10 with height 20 has bottom 29. The
    // comparisons with LE therefore accept neighbours that touch, and right() works the same way
    // across.
    EXPECT_LE(logo.bottom(), title.top());
    EXPECT_GE(version.left(), title.right());
    EXPECT_LE(title.bottom(), description.top());
    EXPECT_LE(description.bottom(), line.top());
    EXPECT_LE(line.bottom(), disclaimer.top());
    EXPECT_LE(line.bottom(), sysInfo.top());
    EXPECT_LE(disclaimer.right(), sysInfo.left()) << "the warning at the left, the buttons right";
    EXPECT_LE(sysInfo.bottom(), ok.top());
    auto* warning = box.findChild<QLabel*>("lblDisclaimer");
    // Only the right alignment bit is tested, so the vertical alignment stays free to change.
    EXPECT_TRUE(warning->alignment() & Qt::AlignRight);
    // Inside the box, with a margin.
    EXPECT_TRUE(box.rect().contains(ok.adjusted(-2, -2, 2, 2)));
    // Unlike the OK button, the disclaimer only has to fit and needs no margin of its own.
    EXPECT_TRUE(box.rect().contains(disclaimer));
}

TEST_F(AboutBoxTest, IsAFixedDialogWithoutMinimiseOrMaximiseCentredOnTheScreen) {
    frmAbout box("Russian", dir.privateFolder());
    box.show();
    QCoreApplication::processEvents();
    const Qt::WindowFlags flags = box.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes are what make the dialog impossible to resize.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    const QPoint centre = box.screen()->availableGeometry().center();
    // One pixel of tolerance absorbs the rounding of a centre when a width or height is even.
    // Being off by one on both axes gives a length of 2 and fails.
    EXPECT_LE((box.frameGeometry().center() - centre).manhattanLength(), 1);
}

// The box is never shown here, so the movie has to be started by the constructor and not by a show
// event.
TEST_F(AboutBoxTest, PlaysTheLogoFromTheTemporaryFolder) {
    frmAbout box("Russian", dir.privateFolder());
    ASSERT_NE(box.logo(), nullptr);
    EXPECT_EQ(box.logo()->state(), QMovie::Running);
    EXPECT_EQ(box.logo()->currentImage().size(), LogoSize);
    EXPECT_GT(box.logo()->frameCount(), 1);
    // The label must play the same QMovie object that logo() returns, not a second one made from
    // the same file.
    EXPECT_EQ(box.findChild<QLabel*>("AniGIF1")->movie(), box.logo());
}

TEST_F(AboutBoxTest, WithoutTheLogoTheBoxStillWorks) {
    // SetUp has already written the logo, so it has to be removed before the box is constructed.
    fs::remove(dir.privateFolder() / "logo.tmp");
    frmAbout box("English", dir.privateFolder());
    EXPECT_EQ(box.logo(), nullptr);
    // exec() blocks, so the click is queued beforehand and delivered by the dialog's own event
    // loop. Queued after exec(), it would never be reached.
    QTimer::singleShot(0, &box, [&box] { box.findChild<QPushButton*>("cmdOK")->click(); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
}

TEST_F(AboutBoxTest, OkIsTheDefaultAndEscapeAndEnterBothClose) {
    struct Row {
        Qt::Key key;
        int result;
    };
    for (const Row& row :
         {Row{Qt::Key_Escape, QDialog::Rejected}, Row{Qt::Key_Return, QDialog::Accepted}}) {
        SCOPED_TRACE(row.key);
        frmAbout box("English", dir.privateFolder());
        // The default button is what turns Return into a click on OK. The key below is sent to the
        // box itself, not to the button.
        EXPECT_TRUE(box.findChild<QPushButton*>("cmdOK")->isDefault());
        // The key is copied into the lambda, while the box is captured by reference because it
        // outlives its own exec().
        QTimer::singleShot(0, &box, [&box, key = row.key] { QTest::keyClick(&box, key); });
        EXPECT_EQ(box.exec(), row.result);
    }
}

// ---- System information --------------------------------------------------------------------

struct StartRecorder {
    // The one program the scripted PATH holds, or nothing when no viewer is installed.
    std::optional<fs::path> found;
    // The answer that start gives for each program, so a viewer that is found but fails to launch
    // can be played too.
    bool starts = true;
    // Each attempt to start is kept here, including those that report failure.
    std::vector<fs::path> started;

    // The callbacks hold a pointer to this recorder, so it must outlive each box that is given the
    // host.
    SysInfoHost host() {
        SysInfoHost h;
        // The registry and the file check both answer no, which leaves findProgram as the only
        // source of a viewer.
        h.getKeyValue = [](std::string_view, std::string_view, std::string_view,
                           std::string& value) {
            value.clear();
            return false;
        };
        h.fileExists = [](const fs::path&) { return false; };
        h.findProgram = [this](std::string_view name) -> std::optional<fs::path> {
            // The path is returned only when its file name is the one asked for. With
            // /usr/bin/lxtask, a question about hardinfo gets nothing and the search has to go on
            // to lxtask.
            if (found && found->filename() == name) return found;
            return std::nullopt;
        };
        h.start = [this](const fs::path& program) {
            started.push_back(program);
            return starts;
        };
        return h;
    }
};

TEST_F(AboutBoxTest, SysInfoStartsTheViewerOrSaysItIsUnavailable) {
    struct Row {
        const char* name;
        std::optional<fs::path> found;
        bool starts;
        // Attempts expected for one click. The check below doubles it, since each row clicks once
        // in each of two languages.
        std::size_t startedCount;
        bool message;
    };
    for (const Row& row :
         {Row{"a viewer on PATH", "/usr/bin/hardinfo", true, 1, false},
          Row{"none", std::nullopt, true, 0, true},
          Row{"a viewer that does not start", "/usr/bin/lxtask", false, 1, true}}) {
        SCOPED_TRACE(row.name);
        // The dialogs belong to the fixture and are shared by the rows, so messages from the
        // previous row are dropped before counting.
        dialogs.clear();
        // The recorder is made outside the language loop, so it gathers the starts of both boxes.
        // For lxtask that is two attempts and also two messages, as both fail.
        StartRecorder system{row.found, row.starts, {}};
        for (const char* language : {"Russian", "English"}) {
            frmAbout box(language, dir.privateFolder());
            box.setSysInfoHost(system.host());
            box.findChild<QPushButton*>("cmdSysInfo")->click();
        }
        EXPECT_EQ(system.started.size(), 2 * row.startedCount);
        // The guard keeps the index and the dereference away from the row that has no viewer and
        // no start.
        if (row.startedCount) {
            EXPECT_EQ(system.started[0], *row.found);
        }
        ASSERT_EQ(dialogs.shown().size(), row.message ? 2u : 0u);
        for (const auto& shown : dialogs.shown()) {
            // The same text in both languages.
            EXPECT_EQ(shown.text.toStdString(), SysInfoUnavailableText);
            EXPECT_EQ(shown.title.toStdString(), "Tunesmith");
            EXPECT_EQ(shown.buttons, platform::Buttons::Ok);
        }
    }
}

TEST_F(AboutBoxTest, SysInfoRunsTheFirstViewerFoundOnTheRealPath) {
    test::TempHome home;
    const fs::path marker = home.root() / "started";
    // The script writes the path it was called by, so the marker proves both that it ran and which
    // file was picked.
    home.makeProgram(home.bin() / "gnome-system-monitor",
                     "#!/bin/sh\necho \"$0\" > '" + marker.string() + "'\n");
    frmAbout box("English", dir.privateFolder());
    box.setSysInfoHost(systemSysInfoHost(home.env));
    box.findChild<QPushButton*>("cmdSysInfo")->click();
    // The viewer is a separate process, so its output is waited for. The loop ends at the first
    // content seen, or after 100 waits of 50 ms, about 5 seconds.
    for (int i = 0; i < 100 && test::readFile(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Bytes said = test::readFile(marker);
    // The newline comes from echo in the script.
    EXPECT_EQ(std::string(said.begin(), said.end()),
              (home.bin() / "gnome-system-monitor").string() + "\n");
    EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
}  // namespace tsm::extras
