// The window as it looks on a screen of 1366 by 768 pixels: the first start without settings in
// either language, and the tag editor after a language switch. Every control that shows a text
// has the room its size hint asks for, no two controls of the editor overlap, the mask bar shows
// all five boxes and the tree its labels. Pictures go to <build>/screenshots/.
//
// The main of this executable gives the offscreen platform a 1366x768 screen, where the window,
// which the tag editor maximises, fills the screen. Run under Xvfb without a window manager
// (QT_QPA_PLATFORM=xcb, as CTest does where xvfb-run is installed) nothing maximises it, and the
// checks see the window at the size the first start gave it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/ui/FileListView.h"
#include "browser/ui/FolderTreeWidget.h"
#include "editor/ui/TagEditor.h"
#include "mainwindow/ui/Bar.h"
#include "mainwindow/ui/frmMain.h"
#include "platform/Dialogs.h"
#include "settings/SettingsKeys.h"
#include "support/MainWindowStart.h"
#include "support/Mp3Builder.h"
#include "support/TempHome.h"
#include "support/TestSupport.h"

namespace tsm::mainwindow {
namespace {

namespace fs = std::filesystem;

QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// The controls under `root` that are shown and whose text is cut: narrower or lower than their
// size hint (a box whose caption wraps: lower than it needs at its width), a tab bar too narrow
// for its tabs, a line edit lower than one line.
std::vector<std::string> cutControls(const QWidget& root) {
    std::vector<std::string> cut;
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root.window()) || w->window() != root.window()) continue;
        const QSize hint = w->sizeHint();
        bool fits = true;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
            fits = label->wordWrap() ? w->height() >= label->heightForWidth(w->width())
                                     : w->width() >= hint.width() && w->height() >= hint.height();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (button->text().isEmpty()) continue;
            fits = w->hasHeightForWidth()
                       ? w->height() >= w->heightForWidth(w->width())
                       : w->width() >= hint.width() && w->height() >= hint.height();
        } else if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QTabBar*>(w)) {
            fits = w->width() >= hint.width() && w->height() >= hint.height();
        } else if (qobject_cast<const QLineEdit*>(w) &&
                   !qobject_cast<const QComboBox*>(w->parentWidget())) {
            fits = w->height() >= hint.height();
        }
        if (!fits)
            cut.push_back(nameOf(w).toStdString() + " is " + std::to_string(w->width()) + "x" +
                          std::to_string(w->height()) + ", needs " + std::to_string(hint.width()) +
                          "x" +
                          std::to_string(w->hasHeightForWidth() ? w->heightForWidth(w->width())
                                                                : hint.height()));
    }
    return cut;
}

// Pairs of shown controls of the editor's current page (and the parts below the tab set) whose
// rectangles overlap, and controls that reach out of the editor.
std::vector<std::string> overlappingControls(const QWidget& editor) {
    std::vector<const QWidget*> controls;
    for (const QWidget* w : editor.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&editor)) continue;
        const bool control =
            qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
            qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QToolBar*>(w) ||
            qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabBar*>(w);
        if (!control) continue;
        // The parts of a control (a combo box's line edit, a toolbar's buttons) are its own.
        bool inside = false;
        for (const QWidget* up = w->parentWidget(); up && up != &editor; up = up->parentWidget())
            inside = inside || qobject_cast<const QComboBox*>(up) ||
                     qobject_cast<const QToolBar*>(up) || qobject_cast<const QPlainTextEdit*>(up) ||
                     qobject_cast<const QGroupBox*>(up) || qobject_cast<const QTabBar*>(up);
        if (!inside) controls.push_back(w);
    }
    std::vector<std::string> found;
    auto rect = [&editor](const QWidget* w) {
        return QRect(w->mapTo(&editor, QPoint(0, 0)), w->size());
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!editor.rect().contains(rect(controls[i])))
            found.push_back(nameOf(controls[i]).toStdString() + " reaches out of the editor");
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            if (rect(controls[i]).intersects(rect(controls[j])))
                found.push_back(nameOf(controls[i]).toStdString() + " overlaps " +
                                nameOf(controls[j]).toStdString());
    }
    return found;
}

class WindowLooksTest : public ::testing::Test {
protected:
    WindowLooksTest() {
        fs::create_directories(music / "Русский рок");
        test::writeFile(
            music / "07 - Кино - Звезда по имени Солнце.mp3",
            test::Mp3Builder()
                .id3v2(3, {test::frame3("TIT2", test::textUtf16("Звезда по имени Солнце")),
                           test::frame3("TPE1", test::textUtf16("Кино"))})
                .mpegFrames(test::MpegSpec{}, 40)
                .id3v1(test::V1{.title = "Zvezda", .artist = "Kino"})
                .build());
        home.writeUserDirs("XDG_MUSIC_DIR=\"$HOME/Музыка\"\n");
        fs::create_directories(out);
    }
    ~WindowLooksTest() override {
        if (state) state->saveGuard = 2;  // the settings stay as the test made them
    }

    frmMain& start() {
        frmMain& w = test::startMainWindow(home, state, window);
        firstSize = w.size();
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        return w;
    }

    // Every check of the window's looks, on each page of the editor.
    void expectEverythingShows(frmMain& w) {
        QCoreApplication::processEvents();
        for (int box = 1; box <= 5; ++box) {
            ASSERT_NE(w.bar().maskBox(box), nullptr);
            EXPECT_TRUE(w.bar().maskBox(box)->isVisible()) << "mask box " << box;
        }
        for (QToolBar* toolbar : w.findChildren<QToolBar*>()) {
            if (auto* more = toolbar->findChild<QToolButton*>("qt_toolbar_ext_button")) {
                EXPECT_FALSE(more->isVisible()) << toolbar->objectName().toStdString() << " folds";
            }
        }
        // The tree's labels fit: nothing to scroll to sideways.
        EXPECT_EQ(w.tree().horizontalScrollBar()->maximum(), 0);
        for (int tab = 0; tab < w.editor().count(); ++tab) {
            SCOPED_TRACE("page " + std::to_string(tab));
            w.editor().setCurrentIndex(tab);
            QCoreApplication::processEvents();
            for (const std::string& problem : cutControls(w.tagEditor())) ADD_FAILURE() << problem;
            for (const std::string& problem : overlappingControls(w.tagEditor()))
                ADD_FAILURE() << problem;
        }
        w.editor().setCurrentIndex(editor::TabId3v2);
        for (const std::string& problem : cutControls(*w.menuWidget())) ADD_FAILURE() << problem;
        for (QToolBar* toolbar : w.findChildren<QToolBar*>())
            for (const std::string& problem : cutControls(*toolbar)) ADD_FAILURE() << problem;
    }

    void picture(QWidget& widget, const std::string& name) {
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The pictures of a run under Xvfb beside those of the offscreen run.
        const QString platform = QGuiApplication::platformName();
        const std::string suffix = platform == "offscreen" ? "" : "-" + platform.toStdString();
        const fs::path file = out / (name + suffix + ".png");
        EXPECT_TRUE(image.save(QString::fromStdString(file.string()))) << file;
    }

    void loadTheSong(frmMain& w) {
        for (int i = 0; i < w.list().count(); ++i)
            if (w.list().row(i).text.ends_with(".mp3")) {
                w.list().selectRow(i);
                w.ItemClick(i);
            }
    }

    test::TempHome home;
    const fs::path music = home.home() / "Музыка";
    const fs::path out = fs::path(TSM_SCREENSHOT_DIR);
    platform::ScriptedDialogs dialogs;
    std::unique_ptr<Global::State> state;
    std::unique_ptr<frmMain> window;
    QSize firstSize;
};

TEST_F(WindowLooksTest, TheFirstStartShowsEveryControlWholeInEitherLanguage) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const char* locale : {"ru_RU.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_FALSE(fs::exists(home.settingsFile()));
        home.env.set("LANG", locale);
        frmMain& w = start();
        const double dpi = w.dpi();
        // Larger than the designed 8000 by 5000 twips, which crushed the editor, and on the
        // screen whole.
        EXPECT_GT(firstSize.width(), twipsToPixels(8000, dpi));
        EXPECT_GT(firstSize.height(), twipsToPixels(5000, dpi));
        EXPECT_TRUE(screen.contains(QRect(w.normalGeometry().topLeft(), firstSize)));
        // The tree wider than the designed 2500 twips where its labels ask for it.
        EXPECT_GE(w.splitterPosition(), 2500);
        loadTheSong(w);
        expectEverythingShows(w);
        w.editor().setCurrentIndex(editor::TabId3v2);
        picture(w, std::string("first-start-") + std::string(w.language()));
        window.reset();
    }
}

TEST_F(WindowLooksTest, AfterALanguageSwitchTheEditorIsLaidOutAgain) {
    settings::write(home.settingsFile(), settings::keys::Language, "English");
    frmMain& w = start();
    loadTheSong(w);
    expectEverythingShows(w);
    for (const char* language : {"Russian", "English"}) {
        SCOPED_TRACE(language);
        w.bar().tool(std::string("ID_") + language)->trigger();
        ASSERT_EQ(w.language(), language);
        expectEverythingShows(w);
        // The batch box's caption wraps onto a second line in Russian: Save stands below it.
        const QWidget& forAll = *w.findChild<QCheckBox*>("chkForAll");
        const QWidget& save = *w.findChild<QWidget*>("cmdSave");
        EXPECT_GE(forAll.height(), forAll.heightForWidth(forAll.width()));
        EXPECT_GT(save.y(), forAll.geometry().bottom());
        w.editor().setCurrentIndex(editor::TabId3v2);
        picture(w.tagEditor(), std::string("editor-after-switch-to-") + language);
    }
}

}  // namespace
}  // namespace tsm::mainwindow
