// The deferred jobs and their progress window on the offscreen platform, over real folders of
// tagged files built in code: the rename job from StartJob to the completion message, the same
// names as the engine gives, Cancel, skipped files, the order of the job timer's tick, messages
// of the job's thread, the main window or the application closing in the middle of a job, and
// pictures of the progress window in both layouts and languages (<build>/screenshots/).

#include <gtest/gtest.h>

#include <csignal>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/FileSystem.h"
#include "mainwindow/Captions.h"
#include "mainwindow/Jobs.h"
#include "mainwindow/ui/frmProgress.h"
#include "platform/Dialogs.h"
#include "platform/Termination.h"
#include "rename/MaskModel.h"
#include "rename/RenameFiles.h"
#include "rename/RenameJournal.h"
#include "settings/SettingsKeys.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm::mainwindow {
namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using test::listFolder;
using test::readFile;
using Names = std::vector<std::string>;

QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A tagged file by "Nightfall" with this title (and album, to tell files apart), of
// `frames` MPEG frames, and a track when given.
Bytes song(std::string_view title, std::string_view album = "", int frames = 5,
           std::string_view track = "") {
    std::vector<Bytes> tags = {test::frame3("TPE1", test::textUtf16("Nightfall")),
                               test::frame3("TIT2", test::textUtf16(title))};
    if (!album.empty()) tags.push_back(test::frame3("TALB", test::textUtf16(album)));
    if (!track.empty()) tags.push_back(test::frame3("TRCK", test::text0(track)));
    return test::Mp3Builder().id3v2(3, tags, 64).mpegFrames(test::MpegSpec{}, frames).build();
}

// Every file below a folder, relative, with its bytes.
std::map<std::string, Bytes> contents(const fs::path& folder) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = readFile(e.path());
    return out;
}
// The same bytes, whatever the names: no file lost, none doubled, none cut.
std::multiset<Bytes> bytesOnly(const std::map<std::string, Bytes>& files) {
    std::multiset<Bytes> out;
    for (const auto& [name, bytes] : files) out.insert(bytes);
    return out;
}

// Turns the event loop until the condition holds; false if it still does not after a long while.
bool eventually(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 30'000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The real file system, but the nth rename waits, before it is done, until the GUI thread has
// done what the test wants done at that moment: the job's thread stands still with that file at
// hand.
class PausingFileSystem final : public test::ForwardingFileSystem {
public:
    PausingFileSystem(int nth, std::function<void()> whilePaused)
        : m_nth(nth), m_whilePaused(std::move(whilePaused)) {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] { poll(); });
        m_poll.start(1);
    }
    ~PausingFileSystem() override { release(); }

    Result<void> renameNoReplace(const fs::path& from, const fs::path& to) override {
        std::unique_lock lock(m_mutex);
        if (++m_renames == m_nth) {
            m_paused = true;
            m_changed.wait(lock, [this] { return m_released; });
        }
        lock.unlock();
        return real().renameNoReplace(from, to);
    }
    bool pausedOnce() {
        std::lock_guard lock(m_mutex);
        return m_paused;
    }

private:
    void poll() {
        {
            std::lock_guard lock(m_mutex);
            if (!m_paused || m_acted) return;
            m_acted = true;
        }
        m_poll.stop();
        m_whilePaused();
        release();
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

    int m_nth;
    std::function<void()> m_whilePaused;
    QTimer m_poll;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_renames = 0;
    bool m_paused = false, m_acted = false, m_released = false;
};

// The main window as the jobs see it: a window that, like frmMain, closes the program's other
// windows when it closes.
class Host final : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible()) w->close();
        event->accept();
    }
};

class ProgressTest : public ::testing::Test {
protected:
    ProgressTest() {
        fs::create_directory(m_music);
        rename::storeFieldSelection(m_settings, 1, 1);  // Artist
        rename::storeFieldSelection(m_settings, 2, 3);  // Title
        m_state.settingsFile = m_settings;
        m_host.resize(640, 480);
        m_host.show();
        QCoreApplication::processEvents();
    }

    fs::path put(const std::string& relative, const Bytes& bytes) const {
        const fs::path path = m_music / relative;
        fs::create_directories(path.parent_path());
        test::writeFile(path, bytes);
        return path;
    }
    void set(const settings::Key& key, std::string_view value) const {
        settings::write(m_settings, key, value);
    }

    // The jobs of the host window; the rename job takes the music folder as the list shows it.
    Jobs::Hooks hooks() {
        Jobs::Hooks h;
        h.progressWindow = frmProgress::over(m_host);
        h.renameRequest = [this] {
            return RenameRequest{m_music, rename::folderItems(m_music, false)};
        };
        h.messages = &m_sink;
        return h;
    }
    frmProgress* progressWindow() const { return m_host.findChild<frmProgress*>("frmProgress"); }
    template <typename T>
    T* control(const char* name) const {
        frmProgress* window = progressWindow();
        return window ? window->findChild<T*>(name) : nullptr;
    }

    // Lets TimerProgress fire and its tick run to its end.
    static void finish(Jobs& jobs) {
        while (jobs.busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    const platform::ScriptedDialogs::Shown& onlyMessage() const {
        static const platform::ScriptedDialogs::Shown none;
        EXPECT_EQ(m_dialogs.shown().size(), 1u);
        return m_dialogs.shown().empty() ? none : m_dialogs.shown().back();
    }

    test::TempDir m_dir;
    fs::path m_music = m_dir / "music";
    fs::path m_settings = m_dir / "tsm.ini";
    Global::State m_state;
    test::RecordingSink m_sink;
    platform::ScriptedDialogs m_dialogs;
    Host m_host;
};

// StartJob shows the rename layout over the window, modal to it; the job fills it while it runs
// (the folder's own files too); "Готово" ends it, titled "Tunesmith", and the files have their
// names.
TEST_F(ProgressTest, ARenameJobShowsItsProgressThenGotovo) {
    for (const char* language : {"Russian", "English"}) {
        SCOPED_TRACE(language);
        fs::remove_all(m_music);
        m_dialogs.clear();
        put("a.mp3", song("One"));
        put("b.mp3", song("Two"));
        put("c.mp3", song("Три"));
        m_state.language = language;
        Jobs jobs(m_state, hooks());

        ASSERT_TRUE(jobs.StartJob(kRenameJob));
        EXPECT_EQ(jobs.jobName(), "Rename");
        EXPECT_TRUE(jobs.TimerProgress().isActive());
        EXPECT_EQ(jobs.TimerProgress().interval(), 10);
        frmProgress* window = progressWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowModality(), Qt::WindowModal);
        EXPECT_EQ(window->windowTitle(), qText(texts::RenamingTitle, language));
        for (const char* name : {"lblScan", "pbFolder", "lblFolder", "lblfile", "pb1"}) {
            ASSERT_NE(control<QWidget>(name), nullptr) << name;
            EXPECT_TRUE(control<QWidget>(name)->isVisible()) << name;
        }
        EXPECT_TRUE(control<QLabel>("lblfile")->text().isEmpty());
        EXPECT_EQ(m_host.cursor().shape(), Qt::BusyCursor);

        // With the second file at hand, the window shows it.
        PausingFileSystem paused(2, [&] {
            EXPECT_EQ(QApplication::activeModalWidget(), progressWindow());
            EXPECT_TRUE(eventually([&] { return control<QLabel>("lblfile")->text() == "b.mp3"; }));
            EXPECT_EQ(control<QProgressBar>("pb1")->minimum(), 1);
            EXPECT_EQ(control<QProgressBar>("pb1")->maximum(), 3);
            EXPECT_EQ(control<QProgressBar>("pb1")->value(), 2);
            EXPECT_EQ(control<QLabel>("lblFolder")->text(), q(m_music.string()));
            const QProgressBar* folders = control<QProgressBar>("pbFolder");
            EXPECT_EQ(folders->value(), folders->maximum());
        });
        finish(jobs);

        EXPECT_TRUE(paused.pausedOnce());
        EXPECT_EQ(progressWindow(), nullptr);
        EXPECT_NE(m_host.cursor().shape(), Qt::BusyCursor);
        EXPECT_EQ(listFolder(m_music),
                  (Names{"Nightfall - One.mp3", "Nightfall - Two.mp3", "Nightfall - Три.mp3"}));
        const auto& message = onlyMessage();
        EXPECT_EQ(message.text, "Готово");
        EXPECT_EQ(message.title, "Tunesmith");
        EXPECT_EQ(message.icon, platform::Icon::Information);
        ASSERT_TRUE(jobs.lastRename().has_value());
        EXPECT_EQ(jobs.lastRename()->renamed, 3);
        EXPECT_FALSE(jobs.busy());
    }
}

// The job and the engine alone, on two copies of one folder (subfolders, a taken name, a name
// already right, a folder named like an MP3 file among the list's rows), end with the same names.
TEST_F(ProgressTest, TheJobGivesTheNamesTheEngineGives) {
    set(keys::SubDir, "1");
    const fs::path a = m_dir / "a", b = m_dir / "b";
    for (const fs::path& folder : {a, b}) {
        m_music = folder;
        put("1.mp3", song("Blue Road", "1"));
        put("2.mp3", song("Blue Road", "2", 40));
        put("Nightfall - Two.mp3", song("Two"));
        put("sub/x.mp3", song("X"));
        put("sub/deep/y.MP3", song("Y"));
        put("sub/z.Mp3", song("Z"));
        fs::create_directories(folder / "Live.mp3");
        put("Live.mp3/w.mp3", song("W"));
    }
    const std::map<std::string, Bytes> before = contents(a);

    // The job, with the list's rows as the window has them: the folder first, then the files.
    std::vector<browser::ListRow> rows;
    browser::ListRow live;
    live.text = "Live.mp3";
    live.path = a / "Live.mp3";
    live.isFolder = true;
    rows.push_back(live);
    for (const rename::ListItem& item : rename::folderItems(a, false)) {
        browser::ListRow row;
        row.text = item.text;
        row.sizeText = item.sizeText;
        row.path = item.path;
        rows.push_back(row);
    }
    Jobs::Hooks h = hooks();
    h.renameRequest = [&] { return renameRequest(a, rows, {0}); };
    Jobs jobs(m_state, std::move(h));
    ASSERT_TRUE(jobs.StartJob(kRenameJob));
    finish(jobs);

    // The engine alone.
    rename::RenameJob job{b, rename::folderItems(b, false),
                          rename::RenameScope::fromSettings(m_settings)};
    rename::RenameObserver quiet;
    const rename::RenameSummary engine = rename::RenameFiles(
        job, rename::MaskModel::fromBar(rename::FillMaskBar(m_settings, "Russian")),
        rename::SettingsMask(m_settings), quiet);

    const std::map<std::string, Bytes> byJob = contents(a), byEngine = contents(b);
    EXPECT_EQ(byJob, byEngine);
    EXPECT_NE(byJob, before);
    EXPECT_TRUE(fs::exists(a / "Live.mp3" / "Nightfall - W.mp3"));
    ASSERT_TRUE(jobs.lastRename().has_value());
    EXPECT_EQ(jobs.lastRename()->renamed, engine.renamed);
    EXPECT_EQ(jobs.lastRename()->unchanged, engine.unchanged);
    EXPECT_EQ(jobs.lastRename()->skipped.size(), engine.skipped.size());
}

// Cancel while the first file is at hand: that file is finished, the others keep their names,
// and the message says the job was cancelled and how far it got.
TEST_F(ProgressTest, CancelStopsTheJobAfterTheFileAtHand) {
    put("a.mp3", song("One"));
    put("b.mp3", song("Two"));
    put("c.mp3", song("Three"));
    const std::map<std::string, Bytes> before = contents(m_music);
    Jobs jobs(m_state, hooks());
    ASSERT_TRUE(jobs.StartJob(kRenameJob));
    PausingFileSystem paused(1, [&] {
        QPushButton* cancel = control<QPushButton>("cmdCancel");
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Отмена");
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_EQ(cancel->text(), "Остановка...");
    });
    finish(jobs);

    EXPECT_EQ(listFolder(m_music), (Names{"Nightfall - One.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(bytesOnly(contents(m_music)), bytesOnly(before));
    EXPECT_EQ(onlyMessage().text, "Прервано: переименовано 1, без изменений 0, пропущено 0");
    EXPECT_EQ(onlyMessage().title, "Tunesmith");
    ASSERT_TRUE(jobs.lastRename().has_value());
    EXPECT_TRUE(jobs.lastRename()->cancelled);
}

// Files that could not be composed or renamed are named in the message, under the warning icon.
TEST_F(ProgressTest, SkippedFilesAreNamedInTheMessage) {
    rename::storeFieldSelection(m_settings, 1, 6);  // Track
    put("a.mp3", song("One", "", 5, "x"));
    put("b.mp3", song("Two", "", 5, "2"));
    put("c.mp3", song("Three", "", 5, "3"));
    m_state.language = "English";
    Jobs jobs(m_state, hooks());
    test::FaultyFileSystem faulty;
    faulty.failAt(test::Op::Rename, 2, EACCES);  // c.mp3's
    ASSERT_TRUE(jobs.StartJob(kRenameJob));
    finish(jobs);

    EXPECT_EQ(listFolder(m_music), (Names{"02 - Two.mp3", "a.mp3", "c.mp3"}));
    const QString text = onlyMessage().text;
    EXPECT_TRUE(text.startsWith("Готово\nFiles skipped: 2 (a.mp3: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("c.mp3: the rename failed")) << text.toStdString();
    EXPECT_EQ(onlyMessage().icon, platform::Icon::Warning);
}

// The preview: the dry run behind its own progress window, its rows shown in place of the
// message, nothing laid out or read anew; cancelled, nothing renamed; taken, the rename of the
// same folder and items, with their selection of that moment, written into the journal; and
// the undo of that batch.
TEST_F(ProgressTest, APreviewRenamesFromThereAsShownAndTheRenameIsUndone) {
    set(keys::RenameAll, "False");
    put("a.mp3", song("One"));
    put("b.mp3", song("Two"));
    put("c.mp3", song("Three"));
    const std::map<std::string, Bytes> before = contents(m_music);
    const fs::path journal = m_dir / "data" / "tunesmith" / "renames";
    int asked = 0, laidOut = 0;
    std::vector<rename::RenamePreview> shown;
    bool take = false;
    QString previewTitle;
    Jobs::Hooks h = hooks();
    h.renameRequest = [&] {
        // The list's selection as the window has it when asked: b.mp3 and c.mp3, then a.mp3,
        // and so on.
        std::vector<rename::ListItem> items = rename::folderItems(m_music, false);
        for (rename::ListItem& item : items)
            item.selected = (item.text == "a.mp3") == (asked % 2 == 1);
        ++asked;
        return RenameRequest{m_music, items};
    };
    h.sizeControls = [&] { ++laidOut; };
    h.refreshAll = [&] { ++laidOut; };
    h.renameJournal = journal;
    h.showPreview = [&](const rename::RenamePreview& preview) {
        shown.push_back(preview);
        EXPECT_EQ(progressWindow(), nullptr);
        return take;
    };
    Jobs jobs(m_state, std::move(h));

    ASSERT_TRUE(jobs.StartJob(kPreviewRenameJob));
    previewTitle = progressWindow()->windowTitle();
    finish(jobs);
    EXPECT_EQ(previewTitle, "Предпросмотр переименования...");
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].rows.size(), 2u);
    EXPECT_EQ(shown[0].rows[0].to, m_music / "Nightfall - Two.mp3");
    EXPECT_EQ(shown[0].rows[1].to, m_music / "Nightfall - Three.mp3");
    EXPECT_EQ(contents(m_music), before);
    EXPECT_TRUE(m_dialogs.shown().empty());
    EXPECT_EQ(laidOut, 0);
    EXPECT_FALSE(fs::exists(journal));

    // Taken this time: the preview shows a.mp3, and the rename that follows takes it as shown,
    // without asking the list again (which would give b.mp3 and c.mp3 now).
    take = true;
    ASSERT_TRUE(jobs.StartJob(kPreviewRenameJob));
    finish(jobs);
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(shown[1].rows.size(), 1u);
    EXPECT_EQ(shown[1].rows[0].to, m_music / "Nightfall - One.mp3");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(listFolder(m_music), (Names{"Nightfall - One.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(onlyMessage().text, "Готово");
    EXPECT_EQ(laidOut, 2);
    ASSERT_TRUE(jobs.lastRename().has_value());
    EXPECT_EQ(jobs.lastRename()->renames.size(), 1u);

    const std::vector<rename::BatchInfo> batches = rename::listBatches(journal);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].program, "tunesmith");
    EXPECT_EQ(batches[0].renamed, 1u);
    m_dialogs.clear();
    ASSERT_TRUE(jobs.StartJob(kUndoRenameJob, batches[0].file.string()));
    const QString undoTitle = progressWindow()->windowTitle();
    finish(jobs);
    EXPECT_EQ(undoTitle, "Отмена переименования...");
    EXPECT_EQ(contents(m_music), before);
    EXPECT_EQ(onlyMessage().text, "Прежние имена возвращены: 1");
    EXPECT_TRUE(onlyMessage().icon == platform::Icon::Information);
}

// The tick: the job (prepared on the GUI thread, worked on another), the message after the
// progress window is gone, then SizeControls, then RefreshAll; for both kinds of job.
TEST_F(ProgressTest, TheTickRunsTheJobThenTheMessageThenSizeControlsThenRefreshAll) {
    put("a.mp3", song("One"));
    const std::thread::id gui = std::this_thread::get_id();
    for (const std::string_view kind : {kRenameJob, kSaveTagJob}) {
        SCOPED_TRACE(std::string(kind));
        m_dialogs.clear();
        Names log;
        auto note = [&](const std::string& what) {
            log.push_back(what + ": " + std::to_string(m_dialogs.shown().size()) + " message, " +
                          (progressWindow() ? "window" : "no window"));
        };
        Jobs::Hooks h = hooks();
        h.renameRequest = [&] {
            note("job");
            return RenameRequest{m_music, rename::folderItems(m_music, false)};
        };
        h.sizeControls = [&] { note("SizeControls"); };
        h.refreshAll = [&] { note("RefreshAll"); };
        Jobs jobs(m_state, std::move(h));
        std::thread::id workedOn;
        jobs.setSaveTagJob([&](const std::string& argument) -> JobWork {
            note("job " + argument);
            EXPECT_EQ(std::this_thread::get_id(), gui);
            return [&](JobObserver& progress, const std::atomic<bool>&) {
                workedOn = std::this_thread::get_id();
                progress.fileBar(1, 1, 1);
                progress.fileText("a.mp3");
                return JobResult{};
            };
        });
        ASSERT_TRUE(jobs.StartJob(kind, kind == kSaveTagJob ? (m_music / "a.mp3").string() : ""));
        if (kind == kSaveTagJob) {
            EXPECT_EQ(progressWindow()->windowTitle(), "Запись тегов в файл...");
            EXPECT_FALSE(control<QWidget>("pbFolder")->isVisible());
            EXPECT_TRUE(control<QWidget>("pb1")->isVisible());
        }
        finish(jobs);

        const std::string job = kind == kSaveTagJob ? "job " + (m_music / "a.mp3").string() : "job";
        EXPECT_EQ(log, (Names{job + ": 0 message, window", "SizeControls: 1 message, no window",
                              "RefreshAll: 1 message, no window"}));
        EXPECT_EQ(onlyMessage().text, "Готово");
        if (kind == kSaveTagJob) {
            EXPECT_NE(workedOn, gui);
            EXPECT_NE(workedOn, std::thread::id());
        }
    }
}

TEST_F(ProgressTest, StartJobTakesOneKnownJobAtATime) {
    Jobs jobs(m_state, hooks());
    EXPECT_FALSE(jobs.StartJob("Other"));
    EXPECT_FALSE(jobs.StartJob(kSaveTagJob));  // not registered yet
    EXPECT_EQ(progressWindow(), nullptr);
    EXPECT_FALSE(jobs.busy());
    ASSERT_TRUE(jobs.StartJob(kRenameJob));
    EXPECT_FALSE(jobs.StartJob(kRenameJob));
    EXPECT_EQ(m_host.findChildren<frmProgress*>().size(), 1);
    finish(jobs);
    EXPECT_EQ(m_dialogs.shown().size(), 1u);
}

// A message the tag code shows on the job's thread is shown on the GUI thread, through the
// window's sink, and the work goes on once it is closed; afterwards that sink is installed again.
TEST_F(ProgressTest, MessagesOfTheJobsThreadAreShownOnTheGuiThread) {
    struct ThreadSink final : MessageSink {
        void show(const Message& message) override {
            shown.emplace_back(message.textEnglish, std::this_thread::get_id());
        }
        std::vector<std::pair<std::string, std::thread::id>> shown;
    } sink;
    Jobs::Hooks h = hooks();
    h.messages = &sink;
    Jobs jobs(m_state, std::move(h));
    std::size_t shownBeforeWorkWentOn = 0;
    jobs.setSaveTagJob([&](const std::string&) -> JobWork {
        return [&](JobObserver&, const std::atomic<bool>&) {
            showMessage({"сбой", "failure", "Tunesmith", MessageIcon::Critical});
            shownBeforeWorkWentOn = sink.shown.size();
            return JobResult{};
        };
    });
    ASSERT_TRUE(jobs.StartJob(kSaveTagJob, "x"));
    finish(jobs);

    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].first, "failure");
    EXPECT_EQ(sink.shown[0].second, std::this_thread::get_id());
    EXPECT_EQ(shownBeforeWorkWentOn, 1u);
    showMessage({"после", "after", "Tunesmith", MessageIcon::None});
    EXPECT_EQ(sink.shown.size(), 2u);
    setMessageSink(&m_sink);
}

// The main window closed while the second file is at hand (it closes the progress window, which
// stays and cancels instead): that file is finished, nothing is lost, the job ends.
TEST_F(ProgressTest, ClosingTheMainWindowInTheMiddleOfAJobLosesNoFile) {
    for (const char* name : {"a", "b", "c", "d"}) put(name + std::string(".mp3"), song(name));
    const std::map<std::string, Bytes> before = contents(m_music);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Jobs jobs(m_state, hooks());
    ASSERT_TRUE(jobs.StartJob(kRenameJob));
    bool stayed = false;
    PausingFileSystem paused(2, [&] {
        m_host.close();
        stayed = progressWindow() && progressWindow()->isVisible();
    });
    finish(jobs);
    QGuiApplication::setQuitOnLastWindowClosed(true);

    EXPECT_TRUE(stayed);
    EXPECT_EQ(listFolder(m_music),
              (Names{"Nightfall - a.mp3", "Nightfall - b.mp3", "c.mp3", "d.mp3"}));
    EXPECT_EQ(bytesOnly(contents(m_music)), bytesOnly(before));
    EXPECT_TRUE(jobs.lastRename()->cancelled);
}

// The application quits while a file is at hand: no event loop turns any more, yet the job
// finishes that file and ends, and no file is lost.
TEST_F(ProgressTest, QuittingTheApplicationInTheMiddleOfAJobLosesNoFile) {
    for (const char* name : {"a", "b", "c", "d", "e"}) put(name + std::string(".mp3"), song(name));
    const std::map<std::string, Bytes> before = contents(m_music);
    {
        Jobs jobs(m_state, hooks());
        ASSERT_TRUE(jobs.StartJob(kRenameJob));
        PausingFileSystem paused(2, [] { QCoreApplication::exit(0); });
        finish(jobs);
        EXPECT_TRUE(paused.pausedOnce());
        EXPECT_EQ(m_dialogs.shown().size(), 1u);
        ASSERT_TRUE(jobs.lastRename().has_value());
        EXPECT_GE(jobs.lastRename()->renamed, 2);
    }
    // Event loops turn again once the application's own loop has run.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();

    EXPECT_EQ(bytesOnly(contents(m_music)), bytesOnly(before));
    EXPECT_TRUE(fs::exists(m_music / "Nightfall - a.mp3"));
    EXPECT_TRUE(fs::exists(m_music / "Nightfall - b.mp3"));
}

// SIGTERM while a file is at hand is taken as a request to quit, as the window program takes it:
// the job finishes that file and ends, and no file is lost.
TEST_F(ProgressTest, ASigtermInTheMiddleOfAJobQuitsWithoutLosingAFile) {
    for (const char* name : {"a", "b", "c", "d", "e"}) put(name + std::string(".mp3"), song(name));
    const std::map<std::string, Bytes> before = contents(m_music);
    {
        platform::TerminationRequest termination([] { QCoreApplication::exit(0); });
        Jobs jobs(m_state, hooks());
        ASSERT_TRUE(jobs.StartJob(kRenameJob));
        PausingFileSystem paused(2, [] { ::raise(SIGTERM); });
        finish(jobs);
        EXPECT_TRUE(paused.pausedOnce());
        ASSERT_TRUE(jobs.lastRename().has_value());
        EXPECT_TRUE(jobs.lastRename()->cancelled);
        EXPECT_GE(jobs.lastRename()->renamed, 2);
    }
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();

    EXPECT_EQ(bytesOnly(contents(m_music)), bytesOnly(before));
    // Without the request SIGTERM ends the process again.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Pictures of both layouts in both languages, with texts as a job shows them, for a person to
// look at: <build>/screenshots/progress-<layout>-<language>.png. Every control lies inside the
// window, and none on another.
TEST_F(ProgressTest, RendersBothLayoutsInBothLanguages) {
    const fs::path out = fs::path(TSM_SCREENSHOT_DIR);
    fs::create_directories(out);
    ProgressState state;
    state.scan = "Сканирование вложенных папок... Выполнено";
    state.folderBar = {0, 12, 7};
    state.folder = "/home/user/Музыка/Кино/1988 - Группа крови/CD1/" + std::string(60, 'x');
    state.file = "07 - Кино - Спокойная ночь.mp3";
    state.fileBar = {0, 11, 4};
    for (const std::string_view layout : {kRenameJob, kSaveTagJob}) {
        for (const char* language : {"Russian", "English"}) {
            SCOPED_TRACE(std::string(layout) + " " + language);
            std::atomic<bool> cancel = false;
            frmProgress window(layout, language, &cancel, &m_host);
            window.showProgress(state);
            window.show();
            QCoreApplication::processEvents();

            std::vector<QRect> shown;
            for (QWidget* child : window.findChildren<QWidget*>())
                if (child->isVisible() && child->parentWidget() == &window) {
                    EXPECT_TRUE(window.rect().contains(child->geometry()))
                        << child->objectName().toStdString();
                    for (const QRect& other : shown)
                        EXPECT_FALSE(other.intersects(child->geometry()))
                            << child->objectName().toStdString();
                    shown.push_back(child->geometry());
                }
            EXPECT_EQ(shown.size(), layout == kRenameJob ? 6u : 3u);

            const QImage picture = window.grab().toImage();
            ASSERT_FALSE(picture.isNull());
            const fs::path file =
                out / ("progress-" + std::string(layout) + "-" + language + ".png");
            EXPECT_TRUE(picture.save(QString::fromStdString(file.string()))) << file;
        }
    }
}

}  // namespace
}  // namespace tsm::mainwindow
