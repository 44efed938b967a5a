/*
 * Runs long jobs on a thread of their own, one at a time, while the GUI thread keeps turning an
 * event loop. StartJob() arms a short timer; tick() then prepares the work on the GUI thread,
 * runWork() hands it to a WorkThread and waits, and tick() shows the outcome. Progress crosses
 * over through ProgressReporter, which the GUI thread polls, while a message blocks the job until
 * it has been closed. Cancelling is a shared flag that the work must look at itself. An accepted
 * preview hands its request to the rename that follows.
 */
#include "mainwindow/Jobs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <condition_variable>
#include <exception>
#include <iostream>
#include <system_error>
#include <thread>

#include "mainwindow/Captions.h"
#include "platform/Dialogs.h"
#include "rename/ComposeName.h"
#include "rename/MaskModel.h"
#include "rename/RenameJournal.h"

namespace tsm::mainwindow {

namespace fs = std::filesystem;

namespace {

// Progress is polled at this interval, so the window is repainted about ten times a second however
// often the job reports.
constexpr int kRefreshMilliseconds = 100;

// Calls its function on the GUI thread when woken from any thread.
class Waker final : public QObject {
public:
    explicit Waker(std::function<void()> onWake) : m_onWake(std::move(onWake)) {}
    // postEvent() may be called from any thread and takes ownership of the event; Qt delivers it
    // in the thread this object lives in, so a Waker must be created on the GUI thread.
    void wake() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        m_onWake();
        return true;
    }

private:
    std::function<void()> m_onWake;
};

// Runs a job's work on a thread of its own while the GUI thread turns an event loop, and carries
// the tag code's messages from that thread to the GUI thread; it is the message sink while it
// lives.
class WorkThread final : public MessageSink {
public:
    // Must be constructed on the GUI thread, because the thread ID noted here is how show() tells
    // its two kinds of caller apart.
    explicit WorkThread(MessageSink* gui) : m_gui(gui), m_guiThread(std::this_thread::get_id()) {
        setMessageSink(this);
    }
    ~WorkThread() override {
        // The thread uses this object's members, so it must have ended before they are destroyed
        // and before the sink is put back.
        if (m_thread.joinable()) m_thread.join();
        setMessageSink(m_gui);
    }
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;

    // Runs `work` and returns when it has ended, calling `everyTick` on the way. When the event
    // loop is ended from outside (the application quits, and no loop turns any more), `cancel` is
    // set and the file at hand is waited for here, its messages shown from here.
    void run(const std::function<void()>& work, const std::function<void()>& everyTick,
             std::atomic<bool>& cancel) {
        QTimer ticker;
        ticker.setInterval(kRefreshMilliseconds);
        // With m_waker as the context, the connection also ends with it. The captured reference
        // stays valid because the ticker dies when run() returns.
        QObject::connect(&ticker, &QTimer::timeout, &m_waker, [&everyTick] { everyTick(); });
        // Without a thread of its own (the system refuses one) the work runs here, unpainted.
        try {
            // Capturing work by reference is sound only because run() joins the thread before it
            // returns.
            m_thread = std::thread([this, &work] {
                work();
                {
                    std::lock_guard lock(m_mutex);
                    m_done = true;
                }
                m_changed.notify_all();
                // Posted rather than calling quit() here: should the work end before exec()
                // starts, the event waits in the queue and ends the loop as soon as it turns,
                // whereas an early quit() would have no effect.
                m_waker.wake();
            });
        } catch (const std::system_error&) {
            // Messages from the work now arrive on the GUI thread, where show() displays them
            // directly; waiting for that same thread would never end.
            work();
            return;
        }
        ticker.start();
        m_loop.exec();
        ticker.stop();

        std::unique_lock lock(m_mutex);
        // The loop has ended but the work has not, so the loop was stopped from outside.
        if (!m_done) cancel = true;
        while (!m_done) {
            // The job may be blocked in show() with no event loop left to serve it, so waiting for
            // m_done alone could hang; messages are served here too.
            m_changed.wait(lock, [this] { return m_done || m_message.has_value(); });
            if (m_message) {
                // deliver() locks the same mutex, which is not recursive, so it must be released
                // around the call.
                lock.unlock();
                deliver();
                lock.lock();
            }
        }
        lock.unlock();
        m_thread.join();
    }

    // From the job's thread: waits until the GUI thread has shown the message and it is closed.
    void show(const Message& message) override {
        if (std::this_thread::get_id() == m_guiThread) {
            showHere(message);
            return;
        }
        std::unique_lock lock(m_mutex);
        m_message = message;
        m_waker.wake();
        // The event reaches the GUI thread while a loop turns, the notification while run() waits
        // on the condition variable; either way deliver() is reached.
        m_changed.notify_all();
        // deliver() empties m_message once the box is closed, and that is the signal to go on.
        m_changed.wait(lock, [this] { return !m_message.has_value(); });
    }

private:
    // On the GUI thread: a message to show, or the work has ended.
    void woken() {
        deliver();
        bool done = false;
        {
            std::lock_guard lock(m_mutex);
            done = m_done;
        }
        // Quits after the lock is released, and after any waiting message has been delivered.
        if (done) m_loop.quit();
    }

    void deliver() {
        // The flag is touched on the GUI thread only and so needs no lock. An open box can turn an
        // event loop of its own, through which woken() may come back here.
        if (m_delivering) return;  // a wake-up while the message box is open
        std::optional<Message> message;
        {
            std::lock_guard lock(m_mutex);
            // The message is copied and then shown without the lock, while m_message stays set:
            // clearing it now would let the job run on before the box is closed.
            message = m_message;
        }
        if (!message) return;
        m_delivering = true;
        showHere(*message);
        m_delivering = false;
        {
            std::lock_guard lock(m_mutex);
            m_message.reset();
        }
        m_changed.notify_all();
    }

    void showHere(const Message& message) {
        if (m_gui)
            m_gui->show(message);
        else
            std::cerr << message.title << ": " << message.textEnglish << '\n';
    }

    MessageSink* m_gui;
    std::thread::id m_guiThread;
    Waker m_waker{[this] { woken(); }};
    QEventLoop m_loop;
    bool m_delivering = false;
    std::thread m_thread;
    // Guards m_message and m_done, the two fields that both threads use.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Message> m_message;  // waiting to be shown, from the job's thread
    bool m_done = false;
};

}  // namespace

// ---- ProgressReporter ------------------------------------------------------------------------

template <typename Change>
void ProgressReporter::update(Change change) {
    // The change and the flag are set under one lock, so takeChanged() cannot see half an update.
    // Several calls between two polls merge: after fileBar values 1, 2 and 3 the GUI thread gets
    // only the state with 3.
    std::lock_guard lock(m_mutex);
    change(m_state);
    m_changed = true;
}

void ProgressReporter::folderBar(int minimum, int maximum, int value) {
    update([&](ProgressState& s) { s.folderBar = {minimum, maximum, value}; });
}

void ProgressReporter::fileBar(int minimum, int maximum, int value) {
    update([&](ProgressState& s) { s.fileBar = {minimum, maximum, value}; });
}

void ProgressReporter::scanText(std::string_view text) {
    update([&](ProgressState& s) { s.scan = text; });
}

void ProgressReporter::folderText(std::string_view text) {
    update([&](ProgressState& s) { s.folder = text; });
}

void ProgressReporter::fileText(std::string_view text) {
    update([&](ProgressState& s) { s.file = text; });
}

// Hands out the whole state, not just the changed part, and clears the flag; nullopt tells the
// caller that nothing needs repainting.
std::optional<ProgressState> ProgressReporter::takeChanged() {
    std::lock_guard lock(m_mutex);
    if (!m_changed) return std::nullopt;
    m_changed = false;
    return m_state;
}

// ---- The rename job's input ------------------------------------------------------------------

RenameRequest renameRequest(const fs::path& folder, const std::vector<browser::ListRow>& rows,
                            const std::vector<int>& selected) {
    RenameRequest request{folder, {}};
    request.items.reserve(rows.size());
    // Appending an empty path gives a folder a trailing separator, "Music/Album" becoming
    // "Music/Album/", which sets it apart from a file. Items keep the order of the rows, so the
    // indices in selected apply to them directly.
    for (const browser::ListRow& row : rows)
        request.items.push_back(
            {row.isFolder ? row.path / "" : row.path, row.text, row.sizeText, false});
    // An index that is negative or past the last row is skipped, and a repeated one just sets the
    // same flag again.
    for (const int i : selected)
        if (i >= 0 && static_cast<std::size_t>(i) < request.items.size())
            request.items[static_cast<std::size_t>(i)].selected = true;
    return request;
}

// ---- Jobs ------------------------------------------------------------------------------------

Jobs::Jobs(const Global::State& state, Hooks hooks) : m_state(state), m_hooks(std::move(hooks)) {
    m_timer.setObjectName("TimerProgress");
    m_timer.setSingleShot(true);
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    // Rename and preview share renameWork() and differ only in its flag; both ignore the argument,
    // which only the undo job reads, as the path of its batch. setJob() can replace or remove
    // these entries.
    m_jobs.emplace(kRenameJob, [this](const std::string&) { return renameWork(false); });
    m_jobs.emplace(kPreviewRenameJob, [this](const std::string&) { return renameWork(true); });
    m_jobs.emplace(kUndoRenameJob, [this](const std::string& batch) { return undoWork(batch); });
}

Jobs::~Jobs() {
    m_timer.stop();
    m_cancel = true;
}

// An empty function removes the job, and StartJob() then returns false for its name.
void Jobs::setJob(std::string_view name, JobPreparation prepare) {
    if (prepare)
        m_jobs.insert_or_assign(std::string(name), std::move(prepare));
    else
        m_jobs.erase(std::string(name));
}

// Returns before any work is done: the timer starts the job from the event loop. On false nothing
// has changed, so a running job keeps its name, argument and cancel flag.
bool Jobs::StartJob(std::string_view name, std::string argument) {
    if (busy() || m_jobs.find(name) == m_jobs.end()) return false;
    m_name = std::string(name);
    m_argument = std::move(argument);
    // Cleared before the progress window is given the flag, so that a cancel of the last job does
    // not stop this one.
    m_cancel = false;
    if (m_hooks.progressWindow) m_view = m_hooks.progressWindow(name, m_state.language, m_cancel);
    m_timer.start();
    return true;
}

void Jobs::tick() {
    m_timer.stop();
    // The event loop turned during a job can bring a timer event here again; m_running keeps a
    // second run from starting inside the first.
    if (!busy() || m_running) return;
    m_running = true;
    JobResult result;
    // No exception may leave the timer's handler.
    try {
        const auto job = m_jobs.find(m_name);
        // The preparation runs here, on the GUI thread; only the JobWork it returns goes to the
        // other thread. A job removed since StartJob() gives an empty JobWork, which leaves the
        // default result.
        result = runWork(job != m_jobs.end() ? job->second(m_argument) : JobWork{});
    } catch (const std::exception& e) {
        result = {e.what(), true, std::nullopt};
    }
    // The progress view is dropped before a preview or a message box opens.
    m_view.reset();
    m_running = false;
    // Results without a rename, such as those of a preview or an undo, leave the last rename on
    // record.
    if (result.rename) m_lastRename = std::move(result.rename);

    // A preview changed nothing: the list keeps its selection for the rename from it.
    bool renameNow = false;
    if (result.preview && m_hooks.showPreview) {
        renameNow = m_hooks.showPreview(*result.preview);
    } else {
        const std::string_view language = m_state.language;
        const QString text = result.message.empty() ? qText(texts::JobDone, language)
                                                    : QString::fromStdString(result.message);
        platform::dialogs().message(
            text, qText(texts::MessageTitle, language),
            result.problems ? platform::Icon::Warning : platform::Icon::Information,
            platform::Buttons::Ok);
        if (m_hooks.sizeControls) m_hooks.sizeControls();
        if (m_hooks.refreshAll) m_hooks.refreshAll();
    }
    // Must come before StartJob() below, or the new job's name and argument would be wiped.
    m_name.clear();
    m_argument.clear();
    if (renameNow && m_previewed) {
        // renameWork() takes this request in preference to the hook, so the rename gets the very
        // rows that were previewed.
        m_requested = std::move(m_previewed);
        StartJob(kRenameJob);
    }
    m_previewed.reset();
}

JobResult Jobs::runWork(const JobWork& work) {
    ProgressReporter progress;
    JobResult result;
    const auto show = [&] {
        // The state is taken even without a view, so the flag is cleared either way.
        if (auto state = progress.takeChanged(); state && m_view) m_view->showProgress(*state);
    };
    {
        WorkThread thread(m_hooks.messages);
        thread.run(
            [&] {
                // No exception may end the job's thread: it would end the program.
                try {
                    if (work) result = work(progress, m_cancel);
                } catch (const std::exception& e) {
                    result = {e.what(), true, std::nullopt};
                }
            },
            show, m_cancel);
    }
    // Changes reported after the last tick would otherwise stay unshown.
    show();
    return result;
}

JobWork Jobs::renameWork(bool preview) {
    rename::RenameJob job;
    RenameRequest request;
    if (m_requested)
        request = std::move(*m_requested);
    else if (m_hooks.renameRequest)
        request = m_hooks.renameRequest();
    m_requested.reset();
    // Copied here because the request is moved from just below.
    if (preview) m_previewed = request;
    job.folder = std::move(request.folder);
    job.items = std::move(request.items);
    const fs::path settingsFile = m_state.settingsFile;
    const std::string language = m_state.language;
    job.scope = rename::RenameScope::fromSettings(settingsFile);
    rename::MaskModel mask =
        rename::MaskModel::fromBar(rename::FillMaskBar(settingsFile, language));
    rename::NameStyle style = rename::NameStyle::fromSettings(settingsFile);
    // An empty folder means that no journal is opened: a preview renames nothing, so it has
    // nothing to record.
    const fs::path journalFolder = preview ? fs::path() : m_hooks.renameJournal;
    // Settings and hooks were read above on the GUI thread and are captured by value, so the work
    // running on the other thread does not reach into this Jobs object.
    return [job = std::move(job), mask = std::move(mask), style = std::move(style), settingsFile,
            language, preview,
            journalFolder](JobObserver& progress, const std::atomic<bool>& cancel) {
        const rename::SettingsMask source(settingsFile);
        rename::RenameOptions options;
        options.dryRun = preview;
        options.cancel = &cancel;
        options.style = style;
        std::optional<rename::RenameJournal> journal;
        // Declared outside the if because options keeps a pointer to the journal, which must live
        // until RenameFiles() has returned.
        if (!journalFolder.empty()) options.journal = &journal.emplace(journalFolder, "tunesmith");
        rename::PreviewRecorder recorder(progress);
        rename::RenameObserver& observer = preview ? recorder : progress;
        rename::RenameSummary summary = rename::RenameFiles(
            std::span<const rename::RenameJob>(&job, 1), options, mask, source, observer);
        if (journal) journal->finish();
        // The text and the problem flag are taken from the summary before it is moved into the
        // result below.
        JobResult result{
            rename::completionText(summary, language, recoveryText(summary.recovered, language)),
            !summary.skipped.empty() || !summary.journalFailure.empty(), std::nullopt,
            std::nullopt};
        // A cancelled preview carries neither a preview nor a rename, so tick() shows just its
        // completion text.
        if (preview && !summary.cancelled)
            result.preview = rename::previewOf(job.folder, summary, recorder, language);
        else if (!preview)
            result.rename = std::move(summary);
        return result;
    };
}

JobWork Jobs::undoWork(const std::string& batch) {
    const std::string language = m_state.language;
    // The batch path is copied into the work, since the argument it came from belongs to Jobs and
    // is cleared when the job ends.
    return [batch = fs::path(batch), language](JobObserver& progress,
                                               const std::atomic<bool>& cancel) {
        const rename::UndoSummary summary = rename::undoBatch(batch, false, progress, &cancel);
        return JobResult{rename::undoCompletionText(summary, language),
                         !summary.notRestored.empty() || !summary.failure.empty(), std::nullopt,
                         std::nullopt};
    };
}

}  // namespace tsm::mainwindow
