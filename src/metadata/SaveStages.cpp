#include "SaveStages.h"

#include <cerrno>
#include <chrono>

#include "SaveBatch.h"
#include "SaveCommit.h"
#include "SaveCopy.h"
#include "SavePlan.h"
#include "TagFile.h"
#include "TagFileState.h"
#include "base/Clock.h"
#include "base/Messages.h"

namespace tsm::save {

// A save under way: the file open and locked and read; from stage 1 on, the head planned from the
// read, and for a rewrite the copy.
struct PendingSave {
    std::filesystem::path file;    // the current tag file as it was named
    std::filesystem::path target;  // the file itself, every link resolved
    ScopedFile handle;
    FileInfo info;  // as it was once locked
    std::shared_ptr<const FileRead> read;
    bool planned = false;  // stage 1 done
    HeadPlan head;
    std::optional<Copy> copy;

    PendingSave() = default;
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;
    ~PendingSave() {
        if (copy) dropCopy(fileSystem(), *copy);
    }
};

namespace {

// A lock held by another save is waited for this long at most, a little at a time.
constexpr std::chrono::seconds kLockWait{5};
constexpr std::chrono::milliseconds kLockPoll{2};

void showAccessDenied(const std::filesystem::path& file) {
    const std::string text = "Не удалось звписать тег в файл " + file.string() +
                             " !\r\nВозможно, файл используется другим приложением.";
    showMessage({text, text, kProgramTitle, MessageIcon::Critical});
}

void showFailure(const Error& error) {
    showMessage({error.description, error.description, kProgramTitle, MessageIcon::None});
}

Error refusal(const std::string& russian, const std::string& english) {
    showMessage({russian, english, kProgramTitle, MessageIcon::Critical});
    Error e;
    e.description = english;
    e.reported = true;
    return e;
}

bool accessDenied(const Error& e) {
    return e.code == EACCES || e.code == EPERM;
}

// Shows the failure of a stage as the tag classes show it, once.
Error shown(const std::filesystem::path& file, Error error) {
    if (error.reported) return error;
    if (accessDenied(error) || error.code == EWOULDBLOCK)
        showAccessDenied(file);
    else
        showFailure(error);
    error.reported = true;
    return error;
}

// The file opened for writing where the name leads to it, never through a link: the target of
// a link is saved, so a link is resolved first.
struct Opened {
    std::filesystem::path target;
    ScopedFile handle;
};
Result<Opened> openForSave(FileSystem& fs, const std::filesystem::path& file) {
    auto opened = fs.openWithInfo(file, FileSystem::Open::ReadWrite);
    if (opened.ok()) return Opened{file, std::move(opened->file)};
    auto resolved = fs.resolveLinks(file);
    if (!resolved.ok()) return opened.error();
    if (*resolved == file) return opened.error();
    auto again = fs.openWithInfo(*resolved, FileSystem::Open::ReadWrite);
    if (!again.ok()) return again.error();
    return Opened{*resolved, std::move(again->file)};
}

// Takes the file's lock, waiting for another save of ours that holds it: a held save of the
// batch is committed, and before waiting for anyone else the batch hands on the group it
// gathers, so that no file of it waits with this one. Gives the file as it is once locked.
Result<FileInfo> lockForSave(FileSystem& fs, Opened& file) {
    TagFileState& state = tagFileState();
    const std::uint64_t deadline =
        currentClock().now() +
        static_cast<std::uint64_t>(std::chrono::nanoseconds(kLockWait).count());
    for (int reopened = 0;;) {
        auto locked = fs.tryLock(file.handle.get());
        if (!locked.ok()) return locked.error();
        if (!*locked) {
            auto info = fs.info(file.handle.get());
            if (!info.ok()) return info.error();
            if (state.batch && state.batch->settle(*info)) continue;
            if (state.batch) state.batch->handOver();
            if (currentClock().now() >= deadline) return systemError(EWOULDBLOCK, file.target);
            currentClock().sleepFor(kLockPoll);
            continue;
        }
        // The save that held the lock may have put a copy in the file's place: the name must
        // still lead to the file locked.
        auto named = fs.infoAt(file.target);
        if (!named.ok()) return named.error();
        auto info = fs.info(file.handle.get());
        if (!info.ok()) return info.error();
        if (sameFile(*named, *info)) return info;
        if (++reopened > 8) return systemError(ESTALE, file.target);
        auto again = fs.openReadWrite(file.target);
        if (!again.ok()) return again.error();
        file.handle = ScopedFile(*again);
    }
}

// Opens and locks the file for its save, and reads it unless `reuse` stands for it.
Result<std::shared_ptr<PendingSave>> openSave(FileSystem& fs, const std::filesystem::path& file,
                                              const std::shared_ptr<const FileRead>& reuse) {
    if (file.empty()) {
        Error e;
        e.code = ENOENT;
        e.description = "No file is loaded to save.";
        return e;
    }
    auto opened = openForSave(fs, file);
    if (!opened.ok()) return opened.error();
    auto info = lockForSave(fs, *opened);
    if (!info.ok()) return info.error();
    auto save = std::make_shared<PendingSave>();
    save->file = file;
    save->target = opened->target;
    save->handle = std::move(opened->handle);
    save->info = *info;
    if (reuse && readStandsFor(*reuse, *info)) {
        save->read = reuse;
    } else {
        auto fresh = readFileTags(fs, save->handle.get(), *info);
        if (!fresh.ok()) return fresh.error();
        save->read = std::make_shared<const FileRead>(std::move(*fresh));
    }
    return save;
}

Result<void> stage1(FileSystem& fs, const std::filesystem::path& file, const RenderTag& render) {
    TagFileState& state = tagFileState();
    // A save begun by the read in a batch goes on with the file it holds locked.
    std::shared_ptr<PendingSave> pending = std::move(state.pending);
    state.pending.reset();
    if (!pending || pending->planned || pending->file.native() != file.native()) {
        const bool lastRead = state.read && state.readPath.native() == file.native();
        auto opened = openSave(fs, file, lastRead ? state.read : nullptr);
        if (!opened.ok()) return opened.error();
        pending = std::move(*opened);
    }
    // A file of another user: only root may give a copy back to its owner, and a change in
    // place would need a journal its owner's recovery does not trust.
    const bool own = pending->info.owner == fs.userId();
    if (!own && fs.userId() != 0) return systemError(EACCES, file);

    const FileRead& read = *pending->read;
    auto head = planHead(read, render(read), own);
    if (!head.ok()) {
        if (head.error().code == kDamagedTag)
            return refusal("Тег ID3v2 файла " + file.string() +
                               " повреждён: его размер не меньше самого файла, и начало звука не "
                               "найдено. Файл не изменён.",
                           "The ID3v2 tag of " + file.string() +
                               " is damaged: it claims to be as large as the file or larger, and "
                               "the start of the audio cannot be found. The file was not changed.");
        return refusal("Тег ID3v2 для файла " + file.string() +
                           " получается больше 256 МБ и не может быть записан. Файл не изменён.",
                       "The ID3v2 tag for " + file.string() +
                           " would be 256 MB or larger and cannot be written. The file was not "
                           "changed.");
    }
    if (!head->inPlace) {
        auto copy = writeCopy(fs, pending->target, pending->handle.get(), read.file, head->head,
                              head->padding, head->audioStart);
        if (!copy.ok()) return copy.error();
        pending->copy = std::move(*copy);
    }
    pending->head = std::move(*head);
    pending->planned = true;
    state.pending = std::move(pending);
    return {};
}

}  // namespace

Result<void> beginSave(const RenderTag& render) {
    FileSystem& fs = fileSystem();
    TagFileState& state = tagFileState();
    const std::filesystem::path file = state.path;
    state.stage1Reported = false;
    auto done = stage1(fs, file, render);
    if (done.ok()) return done;
    state.stage1Reported = true;
    return shown(file, std::move(done.error()));
}

Result<void> finishSave(const RenderRecord& render) {
    FileSystem& fs = fileSystem();
    TagFileState& state = tagFileState();
    std::shared_ptr<PendingSave> pending = std::move(state.pending);
    state.pending.reset();
    const std::filesystem::path file = state.path;
    if (!pending || !pending->planned || pending->file.native() != file.native()) {
        Error e = systemError(ENOENT, file.string() + ".temp");
        if (state.stage1Reported) {
            e.reported = true;
            return e;
        }
        return shown(file, std::move(e));
    }
    if (state.id3v1Error) {
        Error e = *state.id3v1Error;
        e.description = "The ID3v1 tag of " + file.string() +
                        " could not be read, so it cannot be saved; the file was not changed (" +
                        e.description + ")";
        return shown(file, std::move(e));
    }
    // The read no longer stands for the file once it changes.
    if (state.readPath.native() == file.native()) state.read.reset();

    const FileRead& read = *pending->read;
    Commit save;
    save.file = pending->file;
    save.target = pending->target;
    save.info = read.file;
    const SavePlan plan = planSave(read, std::move(pending->head), render(read));
    if (pending->copy) {
        if (auto f = finishCopy(fs, *pending->copy, std::get<CopyEnd>(plan), read.file); !f.ok())
            return shown(file, f.error());
        save.copy = std::move(pending->copy);
        pending->copy.reset();
    } else {
        save.change = std::get<InPlaceChange>(plan);
        if (save.change.regions.empty()) return {};
    }
    save.handle = std::move(pending->handle);
    pending.reset();

    if (state.batch) {
        state.batch->hold(std::move(save));
        return {};
    }
    std::vector<Commit> group;
    group.push_back(std::move(save));
    Flushes flushes;
    CommitOutcome outcome = commitSaves(fs, group, flushes);
    for (const Error& e : outcome.messages) showFailure(e);
    if (outcome.failed[0]) return *outcome.failed[0];
    return {};
}

std::shared_ptr<const FileRead> pendingRead(const std::filesystem::path& path) {
    const TagFileState& state = tagFileState();
    if (!state.pending || state.pending->file.native() != path.native()) return nullptr;
    return state.pending->read;
}

Result<std::shared_ptr<const FileRead>> readToSave(const std::filesystem::path& path) {
    TagFileState& state = tagFileState();
    state.pending.reset();
    auto opened = openSave(fileSystem(), path, nullptr);
    if (!opened.ok()) return opened.error();
    state.pending = std::move(*opened);
    return state.pending->read;
}

bool settleHeldSave(const FileInfo& file) {
    Committer* batch = tagFileState().batch;
    return batch && batch->settle(file);
}

Batch::Batch() {
    if (tagFileState().batch) return;
    m_committer = std::make_unique<Committer>(fileSystem());
    tagFileState().batch = m_committer.get();
}

Batch::~Batch() {
    if (!m_committer) return;
    m_committer->finishAll();
    tagFileState().batch = nullptr;
}

void Batch::finish() {
    if (tagFileState().batch) tagFileState().batch->finishAll();
}

std::vector<Batch::Failure> Batch::takeFailures() {
    if (!tagFileState().batch) return {};
    return tagFileState().batch->takeFailures();
}

}  // namespace tsm::save
