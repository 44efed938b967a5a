#include "SaveStages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "base/Messages.h"
#include "SaveJournal.h"
#include "TagFile.h"

namespace tsm::save {

namespace {

struct PendingCopy {
    std::filesystem::path file;    // the current tag file as it was named
    std::filesystem::path target;  // the file itself, every link resolved
    std::filesystem::path copy;
    FileInfo copyInfo;
    FileInfo original;
    std::uint64_t headSize = 0;
    // No copy: the head goes into the file itself at stage 2, through this handle.
    bool inPlace = false;
    SharedBytes head;
    ScopedFile writable;
    std::vector<KnownBytes> known;  // the file's bytes as stage 1 read them
    // The file's change stamp, when it had settled before stage 1 read it (else 0): while the
    // stamp stays, so do the bytes read.
    std::uint64_t stamp = 0;
};

bool sameFile(const FileInfo& a, const FileInfo& b) {
    return a.device == b.device && a.inode == b.inode;
}
bool sameFile(const FileInfo& a, const journal::Entry& b) {
    return a.device == b.device && a.inode == b.inode;
}

// The known bytes that hold all of [offset, offset + size), if any.
const KnownBytes* knownAt(std::span<const KnownBytes> known, std::uint64_t offset,
                          std::size_t size) {
    for (const KnownBytes& k : known)
        if (k.bytes && offset >= k.offset && offset - k.offset + size <= k.bytes->size())
            return &k;
    return nullptr;
}

}  // namespace

ByteView knownBytes(std::span<const KnownBytes> known, std::uint64_t offset, std::size_t size) {
    const KnownBytes* k = knownAt(known, offset, size);
    if (!k) return {};
    return k->bytes->view().subspan(static_cast<std::size_t>(offset - k->offset), size);
}

namespace {

std::optional<PendingCopy> g_pending;
std::optional<std::filesystem::path> g_failedFile;  // stage 1 failed for this file and said so
// Saves begun and files changed, counted (saveSteps).
std::atomic<std::uint64_t> g_saveSteps{0};

struct CreatedCopy {
    std::filesystem::path path;
    FileSystem::Handle handle;
};

Result<CreatedCopy> createCopy(FileSystem& fs, const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const std::string base = target.filename().string();
    bool shortNames = false;
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::string name;
        if (shortNames)
            name = ".tunesmith-" + randomNamePart() + ".temp";
        else
            name = attempt == 0 ? base + ".temp" : base + "." + randomNamePart() + ".temp";
        const std::filesystem::path path = folder / name;
        auto created = fs.createExclusive(path);
        if (created.ok()) return CreatedCopy{path, *created};
        if (created.error().code == ENAMETOOLONG && !shortNames) {
            shortNames = true;
            continue;
        }
        if (created.error().code != EEXIST) return created.error();
    }
    return systemError(EEXIST, folder / (base + ".temp"));
}

void showAccessDenied(const std::filesystem::path& file) {
    const std::string text = "Не удалось звписать тег в файл " + file.string() +
                             " !\r\nВозможно, файл используется другим приложением.";
    showMessage({text, text, kProgramTitle, MessageIcon::Critical});
}

void showFailure(const Error& error) {
    showMessage({error.description, error.description, kProgramTitle, MessageIcon::None});
}

void dropPending(FileSystem& fs) {
    if (g_pending && !g_pending->inPlace) (void)fs.remove(g_pending->copy);
    g_pending.reset();
}

// The file as the copy would be: the planned head over its first bytes. Writes are collected
// instead of made; every other call goes to the real file system. Reads where stage 1 knows the
// file's bytes take them from there.
class PlannedFile final : public FileSystem {
public:
    PlannedFile(FileSystem& real, Handle file, ByteView head, std::span<const KnownBytes> known)
        : m_real(real), m_file(file), m_head(head), m_known(known) {}

    struct Write {
        std::uint64_t offset;
        SharedBytes bytes;
    };
    std::vector<Write>& writes() { return m_writes; }

    Result<std::size_t> readAt(Handle file, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override {
        if (file != m_file) return m_real.readAt(file, offset, buffer);
        Result<std::size_t> got = buffer.size();
        if (const ByteView known = knownBytes(m_known, offset, buffer.size()); !known.empty())
            std::copy(known.begin(), known.end(), buffer.begin());
        else
            got = m_real.readAt(file, offset, buffer);
        if (!got.ok()) return got;
        for (std::size_t i = 0; i < *got && offset + i < m_head.size(); ++i)
            buffer[i] = m_head[static_cast<std::size_t>(offset + i)];
        for (const Write& w : m_writes)
            for (std::size_t i = 0; i < *got; ++i)
                if (offset + i >= w.offset && offset + i < w.offset + w.bytes.size())
                    buffer[i] = w.bytes[static_cast<std::size_t>(offset + i - w.offset)];
        return got;
    }
    Result<void> writeAt(Handle file, std::uint64_t offset, ByteView bytes) override {
        if (file != m_file) return m_real.writeAt(file, offset, bytes);
        m_writes.push_back({offset, Bytes(bytes.begin(), bytes.end())});
        return {};
    }

    Result<Handle> openRead(const std::filesystem::path& p) override { return m_real.openRead(p); }
    Result<Handle> openReadWrite(const std::filesystem::path& p) override {
        return m_real.openReadWrite(p);
    }
    Result<Handle> createExclusive(const std::filesystem::path& p) override {
        return m_real.createExclusive(p);
    }
    Result<FileInfo> info(Handle f) override { return m_real.info(f); }
    // The copy may lose its last bytes (an ID3v1 record removed): the change then cuts the file.
    Result<void> truncate(Handle f, std::uint64_t size) override {
        if (f != m_file) return m_real.truncate(f, size);
        if (!m_writes.empty() || (m_truncatedTo && size > *m_truncatedTo))
            return systemError(ENOTSUP, "a save in place");
        m_truncatedTo = size;
        return {};
    }
    const std::optional<std::uint64_t>& truncatedTo() const { return m_truncatedTo; }
    Result<void> copyRange(Handle from, std::uint64_t fromOffset, std::uint64_t length, Handle to,
                           std::uint64_t toOffset) override {
        return unsupported(to, [&] {
            return m_real.copyRange(from, fromOffset, length, to, toOffset);
        });
    }
    Result<void> sync(Handle f) override { return m_real.sync(f); }
    Result<void> copyOwnerAndMode(Handle f, const FileInfo& like) override {
        return m_real.copyOwnerAndMode(f, like);
    }
    Result<void> close(Handle f) override { return m_real.close(f); }
    Result<void> rename(const std::filesystem::path& from,
                        const std::filesystem::path& to) override {
        return m_real.rename(from, to);
    }
    Result<void> remove(const std::filesystem::path& p) override { return m_real.remove(p); }
    Result<void> syncDirectory(const std::filesystem::path& p) override {
        return m_real.syncDirectory(p);
    }
    Result<std::filesystem::path> resolveLinks(const std::filesystem::path& p) override {
        return m_real.resolveLinks(p);
    }

private:
    // Only writes of bytes can be collected.
    template <typename Call>
    Result<void> unsupported(Handle f, Call call) {
        if (f == m_file) return systemError(ENOTSUP, "a save in place");
        return call();
    }

    FileSystem& m_real;
    Handle m_file;
    ByteView m_head;
    std::span<const KnownBytes> m_known;
    std::vector<Write> m_writes;
    std::optional<std::uint64_t> m_truncatedTo;
};

// How many bytes two buffers begin with alike.
std::size_t commonPrefix(ByteView a, ByteView b) {
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t kStep = 256;
    std::size_t i = 0;
    while (i + kStep <= n && std::memcmp(a.data() + i, b.data() + i, kStep) == 0) i += kStep;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// How many bytes two buffers of one size end with alike.
std::size_t commonSuffix(ByteView a, ByteView b) {
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t kStep = 256;
    std::size_t i = 0;
    while (i + kStep <= n &&
           std::memcmp(a.data() + a.size() - i - kStep, b.data() + b.size() - i - kStep, kStep) == 0)
        i += kStep;
    while (i < n && a[a.size() - i - 1] == b[b.size() - i - 1]) ++i;
    return i;
}

// A part of the bytes for a journal's region: sharing their buffer, unless it is a small part of
// a large one, which is copied instead of keeping all of it alive.
SharedBytes regionPart(const SharedBytes& bytes, std::size_t from, std::size_t to) {
    if ((to - from) * 4 < bytes.ownerSize())
        return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                     bytes.begin() + static_cast<std::ptrdiff_t>(to));
    return bytes.part(from, to - from);
}

// The journal's regions for the planned head and the collected writes, each with the bytes the
// file holds there now (those stage 1 read, where it kept them); a region that changes nothing is
// left out.
Result<journal::Entry> plannedChange(FileSystem& fs, FileSystem::Handle file, const FileInfo& info,
                                     const std::filesystem::path& target, const SharedBytes& head,
                                     std::span<const KnownBytes> known,
                                     const std::vector<PlannedFile::Write>& writes,
                                     const std::optional<std::uint64_t>& truncatedTo) {
    journal::Entry entry;
    entry.fileName = target.filename().string();
    entry.device = info.device;
    entry.inode = info.inode;
    entry.sizeBefore = entry.sizeAfter = info.size;
    auto add = [&](std::uint64_t offset, const SharedBytes& bytes) -> Result<void> {
        entry.sizeAfter = std::max(entry.sizeAfter, offset + bytes.size());
        const std::size_t there =
            offset < info.size ? static_cast<std::size_t>(
                                     std::min<std::uint64_t>(bytes.size(), info.size - offset))
                               : 0;
        SharedBytes before;
        if (const KnownBytes* k = knownAt(known, offset, there)) {
            before = SharedBytes(k->bytes, k->bytes->size(), k->bytes->view())
                         .part(static_cast<std::size_t>(offset - k->offset), there);
        } else if (there > 0) {
            auto now = std::make_shared<ReadBuffer>(there);
            if (auto r = readExactly(fs, file, offset, now->span()); !r.ok()) return r.error();
            before = SharedBytes(now, there, now->view());
        }
        // Only the bytes that differ: a new tag mostly begins as the old one did, and a region
        // that stays within the file ends as it did.
        std::size_t from = commonPrefix(before, bytes), to = bytes.size(), toBefore = before.size();
        if (before.size() == bytes.size()) {
            to -= commonSuffix(before.view().subspan(from), bytes.view().subspan(from));
            toBefore = to;
        }
        if (from == to && from == toBefore) return {};
        entry.regions.push_back(
            {offset + from, regionPart(before, from, toBefore), regionPart(bytes, from, to)});
        return {};
    };
    if (auto a = add(0, head); !a.ok()) return a.error();
    for (const PlannedFile::Write& w : writes)
        if (auto a = add(w.offset, w.bytes); !a.ok()) return a.error();
    if (truncatedTo && *truncatedTo < info.size) {
        // The bytes cut off, kept as a region with no new bytes.
        const std::uint64_t offset = *truncatedTo;
        const std::size_t there = static_cast<std::size_t>(info.size - offset);
        SharedBytes before;
        if (const KnownBytes* k = knownAt(known, offset, there)) {
            before = SharedBytes(k->bytes, k->bytes->size(), k->bytes->view())
                         .part(static_cast<std::size_t>(offset - k->offset), there);
        } else {
            auto now = std::make_shared<ReadBuffer>(there);
            if (auto r = readExactly(fs, file, offset, now->span()); !r.ok()) return r.error();
            before = SharedBytes(now, there, now->view());
        }
        entry.regions.push_back({offset, std::move(before), SharedBytes{}});
        entry.sizeAfter = offset;
    }
    return entry;
}

}  // namespace

Result<void> writeCopy(const PlanFunction& plan, std::optional<OpenedFile> given) {
    ++g_saveSteps;
    FileSystem& fs = fileSystem();
    std::filesystem::path file = currentTagFile();
    dropPending(fs);
    g_failedFile.reset();

    std::optional<std::filesystem::path> copyPath;
    ScopedFile copy;
    auto fail = [&](Error error) -> Result<void> {
        copy.reset();
        if (copyPath) (void)fs.remove(*copyPath);
        if (!error.reported) {
            if (error.code == EACCES || error.code == EPERM)
                showAccessDenied(file);
            else
                showFailure(error);
            error.reported = true;
        }
        g_failedFile = file;
        return error;
    };

    if (file.empty()) {
        Error e;
        e.code = ENOENT;
        e.description = "No file is loaded to save.";
        return fail(e);
    }
    // Opened for writing where that is allowed, since a save in place goes on with the same
    // handle; a file that may not be written (read-only, on a file system that refuses) is read
    // and saved through the copy. The save goes to the target of a symbolic link, which the open
    // for writing refuses to go through: the links are resolved only when it fails.
    std::optional<std::filesystem::path> target;
    ScopedFile source;
    bool writable = false;
    Result<FileInfo> info = FileInfo{};
    if (given) {
        target = file;
        source = std::move(given->file);
        writable = true;
        info = given->info;
    } else {
        auto opened = fs.openReadWrite(file);
        if (opened.ok()) {
            target = file;
        } else {
            auto resolved = fs.resolveLinks(file);
            if (!resolved.ok()) return fail(resolved.error());
            target = std::move(*resolved);
            if (*target != file) opened = fs.openReadWrite(*target);
        }
        if (opened.ok()) {
            source = ScopedFile(*opened);
            writable = true;
        } else if (opened = fs.openRead(*target); opened.ok()) {
            source = ScopedFile(*opened);
        } else {
            return fail(opened.error());
        }
        info = fs.info(source.get());
    }
    if (!info.ok()) return fail(info.error());
    if (finishHeldSaveOf(*info)) info = fs.info(source.get());
    if (!info.ok()) return fail(info.error());
    const std::uint64_t stamp = settled(*info) ? info->changed : 0;
    auto planned = plan(fs, source.get(), *info);
    if (!planned.ok()) return fail(planned.error());
    if (planned->inPlace && writable) {
        const std::uint64_t headSize = planned->head.size();
        g_pending = PendingCopy{.file = std::move(file),
                                .target = std::move(*target),
                                .original = *info,
                                .headSize = headSize,
                                .inPlace = true,
                                .head = std::move(planned->head),
                                .writable = std::move(source),
                                .known = std::move(planned->known),
                                .stamp = stamp};
        return {};
    }

    auto created = createCopy(fs, *target);
    if (!created.ok()) return fail(created.error());
    copyPath = created->path;
    copy = ScopedFile(created->handle);

    if (auto w = fs.writeAt(copy.get(), 0, planned->head); !w.ok()) return fail(w.error());
    if (planned->audioStart < info->size) {
        auto c = fs.copyRange(source.get(), planned->audioStart, info->size - planned->audioStart,
                              copy.get(), planned->head.size());
        if (!c.ok()) return fail(c.error());
    }
    auto copyInfo = fs.info(copy.get());
    if (!copyInfo.ok()) return fail(copyInfo.error());
    if (auto closed = copy.close(); !closed.ok()) return fail(closed.error());
    source.reset();

    g_pending = PendingCopy{std::move(file), std::move(*target), std::move(*copyPath), *copyInfo,
                            *info, planned->head.size()};
    return {};
}

namespace {

// A change planned in place, with the file open for writing.
struct OpenChange {
    std::filesystem::path file;    // as the save named it
    std::filesystem::path folder;  // where the file itself is
    ScopedFile handle;
    journal::Entry entry;
};

// The journal of the changes of one folder.
struct FolderJournal {
    std::filesystem::path folder;
    std::vector<std::size_t> changes;
    std::vector<journal::Entry> entries;  // in the order of `changes`
    std::optional<journal::Written> written;
    bool needed = false;  // a file could not be put back: the journal must stay
};

// Makes changes in place: a journal for each folder's changes, all of them flushed together, then
// the changes, all flushed together, then the journals removed. What failed for each change,
// marked as reported: the messages for them are added to `messages`, to be shown by the caller (a
// journal that cannot be written fails its folder's changes with one message).
std::vector<std::optional<Error>> makeChanges(FileSystem& fs, std::vector<OpenChange>& changes,
                                              std::vector<Error>& messages) {
    std::vector<std::optional<Error>> failed(changes.size());
    std::vector<FolderJournal> journals;
    std::vector<std::pair<std::size_t, std::size_t>> entryOf(changes.size());  // journal, entry
    for (std::size_t i = 0; i < changes.size(); ++i) {
        auto j = std::find_if(journals.begin(), journals.end(),
                              [&](const FolderJournal& f) { return f.folder == changes[i].folder; });
        if (j == journals.end()) j = journals.insert(journals.end(), {changes[i].folder});
        entryOf[i] = {static_cast<std::size_t>(j - journals.begin()), j->entries.size()};
        j->changes.push_back(i);
        j->entries.push_back(std::move(changes[i].entry));
    }
    auto failFolder = [&](FolderJournal& j, Error error) {
        messages.push_back(error);
        error.reported = true;
        for (std::size_t i : j.changes) failed[i] = error;
        if (j.written) {
            (void)fs.remove(j.written->path);
            j.written.reset();
        }
    };

    // The journals, whole on the disk with their folders' entries before any file changes.
    for (FolderJournal& j : journals) {
        auto written = journal::create(fs, j.folder, j.entries);
        if (written.ok())
            j.written = std::move(*written);
        else
            failFolder(j, written.error());
    }
    std::vector<FileSystem::Handle> handles;
    std::vector<std::filesystem::path> folders;
    std::vector<FolderJournal*> owners;
    for (FolderJournal& j : journals)
        if (j.written) {
            handles.push_back(j.written->file.get());
            folders.push_back(j.folder);
            owners.push_back(&j);
        }
    const std::vector<Result<void>> journalsFlushed = fs.syncAll(handles, folders);
    for (std::size_t k = 0; k < owners.size(); ++k) {
        const Result<void>& file = journalsFlushed[k];
        const Result<void>& folder = journalsFlushed[owners.size() + k];
        if (!file.ok() || !folder.ok())
            failFolder(*owners[k], (file.ok() ? folder : file).error());
    }

    // From here on a failure puts the file's old bytes back; when even that fails, the journal
    // stays and the next look at the folder does it.
    auto entry = [&](std::size_t i) -> journal::Entry& {
        return journals[entryOf[i].first].entries[entryOf[i].second];
    };
    auto undo = [&](std::size_t i, Error error) {
        if (!journal::rollBack(fs, changes[i].handle.get(), entry(i)).ok())
            journals[entryOf[i].first].needed = true;
        messages.push_back(error);
        error.reported = true;
        failed[i] = std::move(error);
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (failed[i]) continue;
        bool written = true;
        for (const journal::Region& r : entry(i).regions) {
            if (r.after.empty()) continue;
            if (auto w = fs.writeAt(changes[i].handle.get(), r.offset, r.after); !w.ok()) {
                undo(i, w.error());
                written = false;
                break;
            }
        }
        if (written && entry(i).sizeAfter < entry(i).sizeBefore)
            if (auto t = fs.truncate(changes[i].handle.get(), entry(i).sizeAfter); !t.ok())
                undo(i, t.error());
    }
    handles.clear();
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (!failed[i]) {
            handles.push_back(changes[i].handle.get());
            which.push_back(i);
        }
    const std::vector<Result<void>> flushed = fs.syncAll(handles, {});
    for (std::size_t k = 0; k < which.size(); ++k)
        if (!flushed[k].ok()) undo(which[k], flushed[k].error());
    // Flushed: whatever closing says, the files are the new ones now.
    for (OpenChange& c : changes) (void)c.handle.close();
    // A journal that cannot be removed finds its files wholly new next time and is dropped then.
    // It stays open (and locked) until it is gone, so that no look at its folder meanwhile takes
    // it for one left behind.
    for (FolderJournal& j : journals)
        if (j.written && !j.needed) (void)fs.remove(j.written->path);
    for (FolderJournal& j : journals)
        if (j.written) (void)j.written->file.close();
    return failed;
}

// The saves in place that the open batch holds.
struct HeldSave {
    std::filesystem::path file, target;
    ScopedFile handle;
    journal::Entry entry;
    std::uint64_t stamp = 0;  // as PendingCopy's
};

// What finishing a group of held saves came to: the failed files, their errors marked as
// reported, and the messages to show for them, in order.
struct GroupOutcome {
    std::vector<Batch::Failure> failures;
    std::vector<Error> messages;
};

// Work handed to the batch's threads. Whoever waits for a job that no thread has begun runs it
// itself, so that waiting never depends on a thread being free (or on one being had at all).
class Job {
public:
    explicit Job(std::function<void()> work) : m_work(std::move(work)) {}

    // Runs the work unless it was begun elsewhere.
    void run() {
        if (m_begun.exchange(true)) return;
        try {
            m_work();
        } catch (...) {
            m_thrown = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            m_done.store(true, std::memory_order_release);
        }
        m_ended.notify_all();
    }

    bool done() const { return m_done.load(std::memory_order_acquire); }

    // Runs the work here when it has not begun, else waits for it; rethrows what it threw.
    void wait() {
        run();
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [this] { return done(); });
        if (m_thrown) std::rethrow_exception(m_thrown);
    }

private:
    std::function<void()> m_work;
    std::atomic<bool> m_begun{false}, m_done{false};
    std::exception_ptr m_thrown;
    std::mutex m_mutex;
    std::condition_variable m_ended;
};

// The threads that finish a batch's groups and their parts, started as they are first needed
// and kept until the batch ends: a thread started and ended for each group and part would give
// the process's memory map a change at each end (its stack let go of), which every processor
// running one of its threads must be told of, and which holds up the threads' page faults.
class Workers {
public:
    explicit Workers(std::size_t most) : m_most(most) {}
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    ~Workers() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

    // Queues the job for a thread; one is started when none is free and there may be more. A job
    // that could not be queued (no memory) is run by whoever waits for it.
    void post(const std::shared_ptr<Job>& job) noexcept {
        std::lock_guard lock(m_mutex);
        try {
            m_queue.push_back(job);
        } catch (...) {
            return;
        }
        if (m_idle < m_queue.size() && m_threads.size() < m_most) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (...) {
                // No thread to be had: the job is run by a thread when one is free, or by
                // whoever waits for it.
            }
        }
        m_wake.notify_one();
    }

private:
    void serve() {
        std::unique_lock lock(m_mutex);
        while (true) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            --m_idle;
            if (m_queue.empty()) return;  // stopping
            std::shared_ptr<Job> job = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            job->run();
            job.reset();
            lock.lock();
        }
    }

    const std::size_t m_most;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_stop = false;
};

// A group of held saves finishing on the batch's threads while the batch goes on.
using FileId = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

struct RunningGroup {
    std::shared_ptr<Job> job;
    std::set<FileId> files;
    GroupOutcome outcome;
};

// Groups finishing at once: the flushes of one overlap the work of another.
constexpr std::size_t kMaxRunningGroups = 2;
// A group is split between at most this many threads, in parts of at least so many saves.
constexpr std::size_t kMostParts = 4, kLeastPart = 32;

struct HeldSaves {
    // Declared first, so that it ends last: every job is done before the threads end.
    Workers workers{kMaxRunningGroups * kMostParts + kMostParts};
    std::size_t maxSaves = 0;  // held at most, while the groups before still finish
    std::vector<HeldSave> saves;
    std::set<FileId> files;  // of the saves
    std::uint64_t bytes = 0;
    std::vector<Batch::Failure> failures;
    std::deque<std::unique_ptr<RunningGroup>> running;  // the oldest first

    bool holds(const FileInfo& info) const { return files.contains({info.device, info.inode}); }
    bool runs(const FileInfo& info) const {
        return std::any_of(running.begin(), running.end(), [&](const auto& r) {
            return r->files.contains({info.device, info.inode});
        });
    }
};

std::optional<HeldSaves> g_batch;

// A group enough to keep the flushes few, little enough to keep the journals small and the files
// held open few. While as many groups as may be still finish, the one held grows instead of
// waiting for them, up to the most: where the disk's flushes take long, the batch flushes less
// often, in larger groups.
constexpr std::size_t kGroupSaves = 256;
constexpr std::size_t kMostHeldSaves = 2048;
constexpr std::uint64_t kMaxHeldBytes = std::uint64_t{32} << 20;
// The batch holds a group's files open, and so does each group finishing, with a journal for
// each of its folders: as many as the process may open, some left for the rest of the program.
constexpr std::size_t kLeftForOthers = 256;
constexpr std::size_t kOpenPerSave = 1 + 2 * kMaxRunningGroups;

std::size_t heldSavesAllowed(const FileSystem& fs) {
    const std::size_t limit = fs.openFilesLimit();
    const std::size_t fit = limit > kLeftForOthers ? (limit - kLeftForOthers) / kOpenPerSave : 0;
    return std::clamp<std::size_t>(fit, 8, kMostHeldSaves);
}

// Whether the open file is still the one the change was planned on: the file of that name, of
// its size, with the old bytes of every region where the change will go. Its unchanged `stamp`
// (not 0) tells that without reading them.
Result<bool> stillAsPlanned(FileSystem& fs, FileSystem::Handle file,
                            const std::filesystem::path& target, const journal::Entry& entry,
                            std::uint64_t stamp) {
    auto named = fs.infoAt(target);
    if (!named.ok()) return named.error();
    // The file held open keeps its inode from being given to another: that device and inode are
    // that file.
    if (!sameFile(*named, entry) || named->size != entry.sizeBefore) return false;
    if (stamp != 0 && named->changed == stamp) return true;
    for (const journal::Region& r : entry.regions) {
        ReadBuffer now(r.before.size());
        if (auto read = readExactly(fs, file, r.offset, now.span()); !read.ok())
            return read.error();
        if (!std::equal(r.before.begin(), r.before.end(), now.view().begin())) return false;
    }
    return true;
}

// Checks and changes the files of a group of held saves. Touches nothing but the file system
// and the saves given, so that it may run on a thread of its own.
GroupOutcome finishGroup(FileSystem& fs, std::vector<HeldSave> saves) {
    GroupOutcome out;
    auto failHeld = [&out](const std::filesystem::path& file, Error error) {
        if (!error.reported) {
            out.messages.push_back(error);
            error.reported = true;
        }
        out.failures.push_back({file, std::move(error)});
    };
    std::vector<OpenChange> changes;
    changes.reserve(saves.size());
    for (HeldSave& s : saves) {
        auto same = stillAsPlanned(fs, s.handle.get(), s.target, s.entry, s.stamp);
        if (!same.ok() || !*same) {
            // Another program changed the file since the save read it, or put another in its
            // place.
            failHeld(s.file, same.ok() ? systemError(ESTALE, s.target) : same.error());
            continue;
        }
        changes.push_back(
            {s.file, s.target.parent_path(), std::move(s.handle), std::move(s.entry)});
    }
    if (changes.empty()) return out;
    const std::vector<std::optional<Error>> failed = makeChanges(fs, changes, out.messages);
    ++g_saveSteps;
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (failed[i]) failHeld(changes[i].file, *failed[i]);
    return out;
}

void takeOutcome(GroupOutcome outcome) {
    for (const Error& e : outcome.messages) showFailure(e);
    for (Batch::Failure& f : outcome.failures) g_batch->failures.push_back(std::move(f));
}

// Waits for the oldest group finishing while the batch went on (finishing it here when no thread
// has begun it) and shows what became of it.
void collectOldest() {
    std::unique_ptr<RunningGroup> done = std::move(g_batch->running.front());
    g_batch->running.pop_front();
    done->job->wait();
    takeOutcome(std::move(done->outcome));
}

// Waits for every group finishing while the batch went on, if any, in their order.
void collectRunning() {
    while (!g_batch->running.empty()) collectOldest();
}

// Whether another group may be handed over to finish without waiting: the groups that have
// finished, oldest first, are shown first.
bool roomForAGroup() {
    auto& running = g_batch->running;
    while (!running.empty() && running.front()->job->done()) collectOldest();
    return running.size() < kMaxRunningGroups;
}

// Finishes a group split between threads where the file system allows that, so that the parts'
// work overlaps (their flushes of the whole file system are made together): the group the batch
// waits for, and a group finishing while the batch goes on, which may have grown to thousands of
// saves while the flushes lagged.
GroupOutcome finishInParts(FileSystem& fs, Workers& workers, std::vector<HeldSave> group) {
    const std::size_t parts =
        fs.allowsThreads() ? std::min(kMostParts, group.size() / kLeastPart) : 1;
    if (parts <= 1) return finishGroup(fs, std::move(group));
    std::vector<std::vector<HeldSave>> part(parts);
    for (std::size_t i = 0; i < group.size(); ++i)
        part[i * parts / group.size()].push_back(std::move(group[i]));
    std::vector<GroupOutcome> outcome(parts);
    std::vector<std::shared_ptr<Job>> jobs;
    for (std::size_t k = 0; k < parts; ++k)
        jobs.push_back(std::make_shared<Job>(
            [&, k] { outcome[k] = finishGroup(fs, std::move(part[k])); }));
    for (std::size_t k = 1; k < parts; ++k) workers.post(jobs[k]);
    // Every part is waited for before any failure is passed on: none outlives what it uses.
    std::exception_ptr thrown;
    for (const std::shared_ptr<Job>& job : jobs) {
        try {
            job->wait();
        } catch (...) {
            if (!thrown) thrown = std::current_exception();
        }
    }
    if (thrown) std::rethrow_exception(thrown);
    GroupOutcome out;
    for (std::size_t k = 0; k < parts; ++k) {
        for (Batch::Failure& f : outcome[k].failures) out.failures.push_back(std::move(f));
        for (Error& e : outcome[k].messages) out.messages.push_back(std::move(e));
    }
    return out;
}

// Finishes the held saves. `meanwhile`: the batch goes on, so the group may finish on the batch's
// threads, while the next one is gathered, where the file system allows that; the oldest of the
// groups finishing so is waited for first when there are already as many as may be. Without it,
// the group finishes here while those go on, and all of them are waited for.
void finishHeld(bool meanwhile = false) {
    if (!g_batch) return;
    if (meanwhile)
        while (g_batch->running.size() >= kMaxRunningGroups) collectOldest();
    if (g_batch->saves.empty()) {
        if (!meanwhile) collectRunning();
        return;
    }
    auto group = std::make_shared<std::vector<HeldSave>>(std::move(g_batch->saves));
    g_batch->saves.clear();
    std::set<FileId> files = std::move(g_batch->files);
    g_batch->files.clear();
    g_batch->bytes = 0;
    FileSystem& fs = fileSystem();
    Workers& workers = g_batch->workers;
    if (meanwhile && fs.allowsThreads()) {
        auto running = std::make_unique<RunningGroup>();
        running->files = std::move(files);
        running->job = std::make_shared<Job>([r = running.get(), &fs, &workers, group] {
            r->outcome = finishInParts(fs, workers, std::move(*group));
        });
        g_batch->running.push_back(std::move(running));
        workers.post(g_batch->running.back()->job);
        return;
    }
    // The groups finishing on their threads go on meanwhile (none holds a file of this one),
    // and their outcomes come first, in their order.
    GroupOutcome last;
    try {
        last = finishInParts(fs, workers, std::move(*group));
    } catch (...) {
        if (!meanwhile) collectRunning();
        throw;
    }
    if (!meanwhile) collectRunning();
    takeOutcome(std::move(last));
}

void hold(const PendingCopy& pending, ScopedFile file, journal::Entry entry) {
    for (const journal::Region& r : entry.regions)
        g_batch->bytes += r.before.ownerSize() + r.after.ownerSize();
    g_batch->files.insert({entry.device, entry.inode});
    g_batch->saves.push_back(
        {pending.file, pending.target, std::move(file), std::move(entry), pending.stamp});
    const std::size_t held = g_batch->saves.size();
    if (held >= g_batch->maxSaves || g_batch->bytes >= kMaxHeldBytes ||
        (held >= kGroupSaves && roomForAGroup()))
        finishHeld(true);
}

Result<void> changeInPlace(PendingCopy& pending, const FinishFunction& finish) {
    FileSystem& fs = fileSystem();
    ScopedFile file = std::move(pending.writable);
    auto fail = [&](Error error) -> Result<void> {
        file.reset();
        showFailure(error);
        error.reported = true;
        return error;
    };
    // Another program changed the file since stage 1 read it, or put another in its place. A
    // held save is checked for that when it is finished, just before the change.
    FileInfo info = pending.original;
    if (!g_batch) {
        auto now = fs.info(file.get());
        if (!now.ok()) return fail(now.error());
        auto named = fs.infoAt(pending.target);
        if (!named.ok()) return fail(named.error());
        if (now->size != pending.original.size || !sameFile(*named, pending.original))
            return fail(systemError(ESTALE, pending.target));
    }

    PlannedFile planned(fs, file.get(), pending.head.view(), pending.known);
    if (auto f = finish(planned, file.get(), info.size, pending.headSize); !f.ok())
        return fail(f.error());
    auto change = plannedChange(fs, file.get(), info, pending.target, pending.head,
                                pending.known, planned.writes(), planned.truncatedTo());
    if (!change.ok()) return fail(change.error());
    if (change->regions.empty()) return {};
    if (g_batch) {
        hold(pending, std::move(file), std::move(*change));
        return {};
    }

    std::vector<OpenChange> changes;
    changes.push_back(
        {pending.file, pending.target.parent_path(), std::move(file), std::move(*change)});
    std::vector<Error> messages;
    const std::vector<std::optional<Error>> failed = makeChanges(fs, changes, messages);
    for (const Error& e : messages) showFailure(e);
    if (failed[0]) return *failed[0];
    return {};
}

}  // namespace

std::optional<PlannedFileBytes> plannedInPlace(const std::filesystem::path& file) {
    if (!g_pending || !g_pending->inPlace || g_pending->file.native() != file.native())
        return std::nullopt;
    return PlannedFileBytes{g_pending->original.size, g_pending->known};
}

bool finishHeldSaveOf(const FileInfo& info) {
    if (!g_batch) return false;
    if (g_batch->holds(info)) {
        finishHeld();
        return true;
    }
    if (g_batch->runs(info)) {
        collectRunning();
        return true;
    }
    return false;
}

Result<OpenedFile> openToRead(const std::filesystem::path& path) {
    FileSystem& fs = fileSystem();
    auto opened = fs.openRead(path);
    if (!opened.ok()) return opened.error();
    ScopedFile file(*opened);
    auto info = fs.info(file.get());
    if (!info.ok()) return info.error();
    if (finishHeldSaveOf(*info)) info = fs.info(file.get());
    if (!info.ok()) return info.error();
    return OpenedFile{std::move(file), *info};
}

Batch::Batch() : m_owner(!g_batch) {
    if (!m_owner) return;
    g_batch.emplace();
    FileSystem& fs = fileSystem();
    // Room for all the batch may hold open, made at once, mostly before the reading ahead starts
    // its threads: grown as the files are opened, each step would hold up every thread opening
    // a file.
    fs.reserveOpenFiles(kMostHeldSaves * kOpenPerSave + kLeftForOthers);
    g_batch->maxSaves = heldSavesAllowed(fs);
}

Batch::~Batch() {
    if (!m_owner) return;
    finishHeld();
    g_batch.reset();
}

void Batch::finish() { finishHeld(); }

std::vector<Batch::Failure> Batch::takeFailures() {
    if (!g_batch) return {};
    collectRunning();
    return std::exchange(g_batch->failures, {});
}

std::uint64_t saveSteps() { return g_saveSteps.load(); }

Result<void> replaceWithCopy(const FinishFunction& finish) {
    // Counted as it begins and once it has changed the file (or failed to).
    struct Steps {
        Steps() { ++g_saveSteps; }
        ~Steps() { ++g_saveSteps; }
    } steps;
    FileSystem& fs = fileSystem();
    if (!g_pending || g_pending->file != currentTagFile()) {
        const std::filesystem::path file = currentTagFile();
        dropPending(fs);
        Error e = systemError(ENOENT, file.string() + ".temp");
        if (g_failedFile == file) {
            e.reported = true;
            return e;
        }
        showFailure(e);
        e.reported = true;
        return e;
    }
    PendingCopy pending = std::move(*g_pending);
    g_pending.reset();
    if (pending.inPlace) return changeInPlace(pending, finish);

    ScopedFile copy;
    auto fail = [&](Error error) -> Result<void> {
        copy.reset();
        (void)fs.remove(pending.copy);
        showFailure(error);
        error.reported = true;
        return error;
    };

    auto opened = fs.openReadWrite(pending.copy);
    if (!opened.ok()) return fail(opened.error());
    copy = ScopedFile(*opened);
    auto info = fs.info(copy.get());
    if (!info.ok()) return fail(info.error());
    if (info->device != pending.copyInfo.device || info->inode != pending.copyInfo.inode)
        return fail(systemError(ESTALE, pending.copy));
    if (auto f = finish(fs, copy.get(), info->size, pending.headSize); !f.ok())
        return fail(f.error());
    if (auto o = fs.copyOwnerAndMode(copy.get(), pending.original); !o.ok())
        return fail(o.error());
    if (auto s = fs.sync(copy.get()); !s.ok()) return fail(s.error());
    if (auto c = copy.close(); !c.ok()) return fail(c.error());
    if (auto r = fs.rename(pending.copy, pending.target); !r.ok()) return fail(r.error());
    // The file is in place; a folder that cannot be flushed only makes the rename less durable.
    if (auto d = fs.syncDirectory(pending.target.parent_path()); !d.ok()) {
        showFailure(d.error());
        Error e = d.error();
        e.reported = true;
        return e;
    }
    return {};
}

}  // namespace tsm::save
