#pragma once
// Jobs: the main window's deferred batch jobs, "Rename" (the batch rename of the current folder),
// "PreviewRename" (its dry run, shown before it renames), "UndoRename" (a rename of the journal
// taken back), "SaveTag" (the batch tag write, which the tag editor registers), "FixEncoding"
// (the fix of the text encoding of files of the list), "TagsFromNames" (tags from the files'
// names, as the plan shown first gives them) and "SaveSelection" (the fields changed in the tag
// editor over several files, written into each). StartJob records the job
// and shows its progress window; the timer TimerProgress runs it 10 ms later, once. The tick:
//  1. runs the job, which fills the progress window and unloads it at its end;
//  2. shows the completion message ("Готово", or the job's summary) titled "Tunesmith";
//  3. calls the window's SizeControls and then RefreshAll, after that message is closed.
// The preview shows its rows (Hooks::showPreview) in place of 2 and 3, since it changed nothing;
// when the user renames from there, the tick then starts "Rename" on the same folder and items
// (with the selection they had), which runs as above.
//
// The rename job writes its batch into the rename journal of Hooks::renameJournal, before its
// first rename (rename/RenameJournal.h), so that "UndoRename" can take it back; the job's
// argument of that is the batch's file.
//
// A job's work runs on a thread of its own while the tick turns an event loop of its own, so that
// both windows stay painted and Cancel answers even while one file takes long (a slow or stalled
// disk). The work reports to a ProgressReporter, which keeps only the latest state; the progress
// window shows it every 100 ms and once more at the end. Cancel, the progress window's close box
// and Escape stop the job between two files: the file at hand is finished first, so no file is
// left half-done, and the summary says how far the job got.
//
// While a job runs:
//  - the progress window is modal to the main window, which therefore takes no mouse or key input
//    (and no close from the window manager); StartJob refuses a second job;
//  - the tag code's messages (MessageSink) from the work are shown on the GUI thread through the
//    sink given in Hooks, and the work waits until each is closed, as it would on one thread;
//  - the work is the only user of the tag classes, whose current file is process-wide: nothing of
//    the window that runs meanwhile (painting, its timers) reads or writes a tag, and the window
//    must not start anything that does while busy() is true;
//  - when the application quits (its event loops end), the tick cancels the work and waits for
//    the file at hand before it returns.
// Jobs must outlive its tick: the window owns it and is destroyed after its event loop has ended.

#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Messages.h"
#include "browser/FileList.h"
#include "rename/RenameFiles.h"
#include "rename/RenamePreview.h"
#include "settings/Global.h"

namespace tsm::mainwindow {

// The job names.
inline constexpr std::string_view kRenameJob = "Rename";
inline constexpr std::string_view kPreviewRenameJob = "PreviewRename";
inline constexpr std::string_view kUndoRenameJob = "UndoRename";
inline constexpr std::string_view kSaveTagJob = "SaveTag";
inline constexpr std::string_view kFixEncodingJob = "FixEncoding";
inline constexpr std::string_view kTagsFromNamesJob = "TagsFromNames";
inline constexpr std::string_view kSaveSelectionJob = "SaveSelection";

// What a batch reports while it works: the folder bar `pbFolder`, the file bar `pb1` and the
// labels `lblScan`, `lblFolder`, `lblfile` (base/Progress.h). The rename engine's observer adds
// what became of each file; the batch tag write reports through the same one (fileBar and
// fileText).
using JobObserver = rename::RenameObserver;

// What the progress window shows. A bar whose maximum is not above its minimum stands full.
struct ProgressBarState {
    int minimum = 0;
    int maximum = 100;
    int value = 0;
    bool operator==(const ProgressBarState&) const = default;
};
struct ProgressState {
    ProgressBarState folderBar, fileBar;
    std::string scan, folder, file;  // UTF-8
    bool operator==(const ProgressState&) const = default;
};

// The observer a job's work reports to, on any thread; keeps the latest state for the GUI thread.
class ProgressReporter final : public JobObserver {
public:
    void folderBar(int minimum, int maximum, int value) override;
    void fileBar(int minimum, int maximum, int value) override;
    void scanText(std::string_view text) override;
    void folderText(std::string_view text) override;
    void fileText(std::string_view text) override;

    // The state, when it changed since the last call.
    std::optional<ProgressState> takeChanged();

private:
    template <typename Change>
    void update(Change change);

    std::mutex m_mutex;
    ProgressState m_state;
    bool m_changed = false;
};

// A progress window as the jobs see it; frmProgress is the window's.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    // Called on the GUI thread while the job runs and once at its end.
    virtual void showProgress(const ProgressState& state) = 0;
};

// Makes and shows the progress window of a job ("Rename" or "SaveTag") in the interface language;
// the window sets `cancel` when the user cancels. Destroying it unloads it.
using ProgressWindowFactory = std::function<std::unique_ptr<ProgressView>(
    std::string_view job, std::string_view language, std::atomic<bool>& cancel)>;

// What a job gives at its end: the completion message (empty: "Готово") and whether it reports
// files that were not done, which the message box shows with the warning icon.
struct JobResult {
    std::string message;
    bool problems = false;
    std::optional<rename::RenameSummary> rename;   // the rename job's summary
    std::optional<rename::RenamePreview> preview;  // the preview job's rows
};

// A job's work, run on the job's thread: it must not touch a widget. It reports to `progress` and
// looks at `cancel` between files.
using JobWork = std::function<JobResult(JobObserver& progress, const std::atomic<bool>& cancel)>;
// Called on the GUI thread when the job's timer fires, with the job argument: takes what the work
// needs from the window and gives the work.
using JobPreparation = std::function<JobWork(const std::string& argument)>;

// The rename job's input: the current folder as a path (the desktop's for "Desktop") and the file
// list's items in their order, with their selection.
struct RenameRequest {
    std::filesystem::path folder;
    std::vector<rename::ListItem> items;
};
// The request for the file list's rows; `selected` holds the selected rows' indexes. A folder's
// path ends in a separator, as its key does, so that the batch never takes a folder whose name
// ends in "mp3".
RenameRequest renameRequest(const std::filesystem::path& folder,
                            const std::vector<browser::ListRow>& rows,
                            const std::vector<int>& selected);

class Jobs {
public:
    struct Hooks {
        ProgressWindowFactory progressWindow;
        // The rename job's folder and items, asked when the job starts.
        std::function<RenameRequest()> renameRequest;
        // The window's SizeControls with the splitter's current left edge, and its RefreshAll.
        std::function<void()> sizeControls;
        std::function<void()> refreshAll;
        // The sink that shows the tag code's messages on the GUI thread, installed again after
        // each job; nullptr: the standard error default.
        MessageSink* messages = nullptr;
        // The folder of the rename journal (rename::journalFolder); empty: renames are not
        // written down.
        std::filesystem::path renameJournal;
        // Shows a rename's preview, on the GUI thread: true to rename as shown.
        std::function<bool(const rename::RenamePreview&)> showPreview;
    };

    // The settings file and the interface language are read from `state` at each job.
    Jobs(const Global::State& state, Hooks hooks);
    ~Jobs();
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

    // The batch tag write, given the job argument (the path of the file whose marked fields are
    // copied).
    void setSaveTagJob(JobPreparation prepare) { setJob(kSaveTagJob, std::move(prepare)); }
    // A job the window registers (kSaveTagJob, kFixEncodingJob): empty unregisters it.
    void setJob(std::string_view name, JobPreparation prepare);

    // Records the job and its argument, shows its progress window and arms TimerProgress. False
    // (and nothing done) for a job that is unknown or not registered, or while a job is busy.
    bool StartJob(std::string_view name, std::string argument = {});

    // TimerProgress's tick: runs the pending job, then the message, SizeControls and RefreshAll.
    void tick();

    bool busy() const { return !m_name.empty(); }
    bool running() const { return m_running; }
    const std::string& jobName() const { return m_name; }
    const std::string& jobArgument() const { return m_argument; }
    QTimer& TimerProgress() { return m_timer; }
    // The summary of the last rename job.
    const std::optional<rename::RenameSummary>& lastRename() const { return m_lastRename; }

private:
    JobWork renameWork(bool preview);
    JobWork undoWork(const std::string& batch);
    JobResult runWork(const JobWork& work);

    const Global::State& m_state;
    Hooks m_hooks;
    std::map<std::string, JobPreparation, std::less<>> m_jobs;
    QTimer m_timer;
    std::string m_name, m_argument;
    bool m_running = false;
    std::atomic<bool> m_cancel = false;
    std::unique_ptr<ProgressView> m_view;
    std::optional<rename::RenameSummary> m_lastRename;
    // The folder and items of the last preview, which a rename from it takes.
    std::optional<RenameRequest> m_previewed, m_requested;
};

}  // namespace tsm::mainwindow
