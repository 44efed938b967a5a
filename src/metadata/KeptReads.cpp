#include "KeptReads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "SaveStages.h"
#include "clsID3v1.h"
#include "clsID3v2.h"

namespace tsm {

namespace {

constexpr std::uint64_t kRecordSize = clsID3v1::kRecordSize;

struct Kept {
    std::filesystem::path path;
    FileInfo file;  // as it was when read
    std::shared_ptr<const OldTag> old;
    ScopedFile writable;  // the file, when the read opened it for writing too
    Bytes headRoom;       // for the new tag, when the reader made it ready (takeKeptHeadRoom)
    // When the file of that name was last seen to be so (steady clock, ns; 0: not by this
    // thread), and the count of save steps then.
    std::int64_t seenAt = 0;
    std::uint64_t stepsThen = 0;
};
thread_local Kept t_keptRead;

std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void markSeen(Kept& kept) {
    kept.seenAt = steadyNow();
    kept.stepsThen = save::saveSteps();
}

// The reads of one look at a file (its ID3v2 tag, its ID3v1 record, the stream's first frame)
// follow each other at once: a read that comes within this time of the file's name being looked
// at, with no step of a save since (save::saveSteps), takes what that look saw. A change by
// another program in between is then seen as one made just after the look.
bool seenJustNow(const Kept& kept) {
    constexpr std::int64_t kLook = 1'000'000;  // ns
    return kept.seenAt != 0 && kept.stepsThen == save::saveSteps() &&
           steadyNow() - kept.seenAt < kLook;
}

// The bytes the tag read takes in the file, header included: what a new tag in its place takes.
// None for a large tag, whose save reserves its own.
std::size_t headRoomFor(const OldTag& old) {
    constexpr std::uint64_t kLargest = std::uint64_t{1} << 20;
    if (!old.header || old.header->size == 0) return 0;
    const std::uint64_t room = id3v2::kHeaderSize + std::uint64_t{old.header->size} +
                               (old.header->footer() ? id3v2::kHeaderSize : 0);
    return room <= kLargest ? static_cast<std::size_t>(room) : 0;
}

// Whether a read of the file as `file` gives it may be kept.
bool mayKeep(const FileInfo& file, const OldTag& old) {
    return old.bytes && old.bytes->size() <= kMaxKeptReadBytes && settled(file);
}

// The same name, as given: the reads are asked for by the names they were read under.
bool sameName(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.native() == b.native();
}

// Tags that follow the first one at once (left by a tagger that put a new tag before the old
// one) are read as part of it.
Result<void> readTagsAfter(FileSystem& fs, FileSystem::Handle file, std::uint64_t length,
                           OldTag& old) {
    std::uint64_t end = id3v2::tagSpan(*old.header);
    for (int n = 0; n < id3v2::kMostTagsInARow && end + id3v2::kHeaderSize <= length; ++n) {
        std::array<std::uint8_t, id3v2::kHeaderSize> head;
        if (const ByteView known = old.bytes->view(); end + head.size() <= known.size())
            std::copy_n(known.begin() + static_cast<std::ptrdiff_t>(end), head.size(), head.begin());
        else if (auto r = readExactly(fs, file, end, head); !r.ok())
            return r.error();
        const std::optional<id3v2::Header> next = id3v2::followingTag(head, length - end);
        if (!next) break;
        Bytes area(next->size);
        if (auto r = readExactly(fs, file, end + id3v2::kHeaderSize, area); !r.ok())
            return r.error();
        const id3v2::Tag following = id3v2::parseTag(*next, area);
        if (following.damaged) break;
        id3v2::mergeTag(*old.tag, following, id3v2::tagSpan(*next));
        end += id3v2::tagSpan(*next);
    }
    return {};
}

}  // namespace

Result<std::shared_ptr<const OldTag>> readOldTag(FileSystem& fs, FileSystem::Handle file,
                                                 std::uint64_t length, bool withLast,
                                                 bool withValues) {
    // One read takes the header and, for most files, the whole tag.
    constexpr std::uint64_t kFirstRead = 8192;
    // Past the tag's end, what the save looks at first: where the audio begins.
    constexpr std::uint64_t kAfterTag = 512;
    auto old = std::make_shared<OldTag>();
    auto done = [&]() -> Result<std::shared_ptr<const OldTag>> {
        if (withLast && length >= kRecordSize) {
            const std::uint64_t at = length - kRecordSize;
            auto last = std::make_shared<ReadBuffer>(kRecordSize);
            if (old->bytes && at + kRecordSize <= old->bytes->size()) {
                std::copy_n(old->bytes->view().begin() + static_cast<std::ptrdiff_t>(at),
                            kRecordSize, last->span().begin());
            } else if (auto r = readExactly(fs, file, at, last->span()); !r.ok()) {
                return r.error();
            }
            old->last = std::move(last);
        }
        return std::shared_ptr<const OldTag>(std::move(old));
    };
    if (length < id3v2::kHeaderSize) return done();
    auto first = std::make_shared<ReadBuffer>(
        static_cast<std::size_t>(std::min(length, kFirstRead)));
    if (auto r = readExactly(fs, file, 0, first->span()); !r.ok()) return r.error();
    old->bytes = first;
    old->header = id3v2::parseHeader(first->view());
    if (!old->header || old->header->size == 0) return done();
    // Never more than the file holds, whatever the header claims.
    const std::size_t areaSize = static_cast<std::size_t>(
        std::min<std::uint64_t>(old->header->size, length - id3v2::kHeaderSize));
    if (id3v2::kHeaderSize + areaSize > first->size()) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(length, id3v2::kHeaderSize + areaSize + kAfterTag));
        auto whole = std::make_shared<ReadBuffer>(want);
        std::copy_n(first->view().begin(), first->size(), whole->span().begin());
        auto got = fs.readAt(file, first->size(), whole->span().subspan(first->size()));
        if (!got.ok()) return got.error();
        whole->shrink(first->size() + *got);
        old->bytes = whole;
    }
    const ByteView area = old->bytes->view().subspan(id3v2::kHeaderSize);
    old->tag = id3v2::parseTag(*old->header, area.first(std::min(area.size(), areaSize)));
    if (auto more = readTagsAfter(fs, file, length, *old); !more.ok()) return more.error();
    if (withValues) old->values = interpretTag(*old->tag);
    return done();
}

namespace {
void dropLater(Kept&& kept);
}  // namespace

void keepRead(const std::filesystem::path& path, const FileInfo& file,
              std::shared_ptr<const OldTag> old, ScopedFile writable) {
    dropLater(std::move(t_keptRead));
    if (mayKeep(file, *old)) {
        t_keptRead = {path, file, std::move(old), std::move(writable)};
        markSeen(t_keptRead);
    } else
        t_keptRead = {};
}

Bytes takeKeptHeadRoom(const std::filesystem::path& path) {
    if (!sameName(t_keptRead.path, path)) return {};
    return std::exchange(t_keptRead.headRoom, Bytes{});
}

std::optional<save::OpenedFile> takeKeptWritable(const std::filesystem::path& path) {
    if (!t_keptRead.writable.isOpen() || !sameName(t_keptRead.path, path)) return std::nullopt;
    ScopedFile file = std::move(t_keptRead.writable);
    auto now = fileSystem().info(file.get());
    if (!now.ok() || !unchangedSince(t_keptRead.file, *now)) return std::nullopt;
    return save::OpenedFile{std::move(file), *now};
}

std::shared_ptr<const OldTag> keptReadOf(const FileInfo& file) {
    if (!t_keptRead.old || !unchangedSince(t_keptRead.file, file)) return nullptr;
    return t_keptRead.old;
}

struct TagReadAhead::State {
    // Files read ahead of the owner, at most. The owner wakes a reader every half of them, not
    // at each file: waking a thread that sleeps costs the owner's thread a system call and
    // another processor an interrupt, far more on a virtual machine than on bare metal.
    static constexpr std::size_t kAhead = 64;
    // Bytes held by the reads done and not yet taken, at most: files with large tags are read
    // ahead less far, and a folder of them never holds hundreds of megabytes.
    static constexpr std::uint64_t kAheadBytes = std::uint64_t{16} << 20;
    // Three, so that the reading keeps ahead of an owner that does little more with each file
    // than read it and save it: fewer fall behind now and then.
    static constexpr std::size_t kReaders = 3;

    std::vector<std::filesystem::path> files;
    FileSystem* fs = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    // Where the owner has reached: it goes on without waiting for the lock (see reached()).
    std::atomic<std::size_t> reached{0};
    std::size_t next = 0;
    // The files being read, while they are; the owner asking for one waits for it (readDone
    // tells).
    std::vector<std::size_t> reading;
    std::condition_variable readDone;
    bool stop = false;
    // Room for all there may be, reserved at the start: the owner takes reads out of it and
    // frees nothing the readers allocated (see dropped).
    struct Done {
        std::size_t index;  // in `files`
        Kept read;
    };
    std::vector<Done> done;
    static constexpr std::size_t kDone = 2 * kAhead;
    std::uint64_t doneBytes = 0;  // held by `done`
    // Reads the owner no longer needs, for a reader to let go of: the readers allocated most of
    // what they hold, and free it without waiting on the allocator's lock of another thread.
    std::vector<Kept> dropped;
    std::vector<std::thread> readers;

    void run() {
        std::vector<Kept> drop;
        // A file to read, within the owner's reach (under the lock).
        const auto fileToRead = [&] {
            if (next >= files.size() || next >= reached + kAhead) return false;
            if (doneBytes >= kAheadBytes) forgetPassed();
            return doneBytes < kAheadBytes;
        };
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [&] { return stop || fileToRead(); });
            if (stop) return;
            // Files the owner has gone past it read itself: reading them too would only keep
            // the reader behind.
            if (const std::size_t at = reached.load(); next < at) next = at + 1;
            if (next >= files.size()) continue;
            const std::size_t index = next++;
            reading.push_back(index);
            const std::filesystem::path& path = files[index];
            drop.swap(dropped);
            const bool more = fileToRead();
            lock.unlock();
            // The owner wakes one reader; each wakes the next while there is more to read, so
            // that the owner's thread pays for one waking, not for all.
            if (more) wake.notify_one();
            drop.clear();
            Kept read = readOne(path);
            lock.lock();
            std::erase(reading, index);
            if (read.old) {
                if (done.size() == kDone) forget(done.begin());
                doneBytes += heldBy(read);
                done.push_back({index, std::move(read)});
            }
            readDone.notify_one();  // costs nothing when the owner is not waiting
        }
    }

    static std::uint64_t heldBy(const Kept& read) {
        return read.old->bytes->size() + read.headRoom.capacity();
    }

    // Lets go of a read done (under the lock): a reader frees it with the others dropped, once
    // the lock is let go, unless there was no room to put it there.
    std::vector<Done>::iterator forget(std::vector<Done>::iterator read) {
        doneBytes -= heldBy(read->read);
        try {
            dropped.push_back(std::move(read->read));
        } catch (...) {
        }
        return done.erase(read);
    }

    // Lets go of the reads of files the owner has gone past, which it read itself (under the
    // lock): else they would keep their bytes from the reading ahead.
    void forgetPassed() {
        const std::size_t at = reached.load();
        for (auto i = done.begin(); i != done.end();) i = i->index < at ? forget(i) : i + 1;
    }

    Kept readOne(const std::filesystem::path& path) try {
        // Opened for writing where it may be, for the save that mostly follows the read.
        bool writable = true;
        auto opened = fs->openReadWrite(path);
        if (!opened.ok()) {
            writable = false;
            opened = fs->openRead(path);
        }
        if (!opened.ok()) return {};
        ScopedFile file(*opened);
        auto info = fs->info(file.get());
        if (!info.ok() || !settled(*info)) return {};
        auto old = readOldTag(*fs, file.get(), info->size, true, true);
        if (!old.ok() || !mayKeep(*info, **old)) return {};
        Bytes headRoom;
        if (writable) {
            // Written once here, so that the pages are the process's before the save writes
            // the tag into them.
            headRoom.resize(headRoomFor(**old));
            headRoom.clear();
        }
        return {path, *info, std::move(*old), writable ? std::move(file) : ScopedFile(),
                std::move(headRoom)};
    } catch (...) {
        return {};  // the owner's own read finds out what went wrong
    }

    // Whether a read of the file of this name is done. One under way is waited for, as it is
    // mostly done sooner than the owner's own read would be; but no longer than that read takes,
    // since a reader may have to wait for a processor or the disk meanwhile.
    bool holds(const std::filesystem::path& path) {
        constexpr auto kWaitAtMost = std::chrono::microseconds(100);
        std::unique_lock lock(mutex);
        const auto underWay = [&] {
            return std::any_of(reading.begin(), reading.end(),
                               [&](std::size_t i) { return sameName(files[i], path); });
        };
        if (!readDone.wait_for(lock, kWaitAtMost, [&] { return !underWay(); })) return false;
        return std::any_of(done.begin(), done.end(),
                           [&](const Done& d) { return sameName(d.read.path, path); });
    }

    std::optional<Kept> take(const std::filesystem::path& path, const FileInfo& file) {
        std::lock_guard lock(mutex);
        for (auto i = done.begin(); i != done.end(); ++i)
            if (sameName(i->read.path, path) && unchangedSince(i->read.file, file)) {
                doneBytes -= heldBy(i->read);
                std::optional<Kept> taken(std::move(i->read));
                done.erase(i);
                return taken;
            }
        return std::nullopt;
    }
};

namespace {

// The owner's thread's reading ahead: no other thread takes from it.
thread_local TagReadAhead::State* t_readAhead = nullptr;

void dropLater(Kept&& kept) {
    Kept drop = std::move(kept);
    kept = {};
    if (!t_readAhead || !drop.old) return;
    std::lock_guard lock(t_readAhead->mutex);
    t_readAhead->dropped.push_back(std::move(drop));
}

}  // namespace

std::optional<KeptRead> keptReadAt(FileSystem& fs, const std::filesystem::path& path) {
    const bool kept = t_keptRead.old && sameName(t_keptRead.path, path);
    if (kept && seenJustNow(t_keptRead)) {
        if (save::finishHeldSaveOf(t_keptRead.file)) return std::nullopt;
        return KeptRead{t_keptRead.file, t_keptRead.old};
    }
    if (!kept && !(t_readAhead && t_readAhead->holds(path))) return std::nullopt;
    auto now = fs.infoAt(path);
    if (!now.ok()) return std::nullopt;
    if (save::finishHeldSaveOf(*now)) return std::nullopt;  // it has just changed
    if (kept && unchangedSince(t_keptRead.file, *now)) {
        markSeen(t_keptRead);
        return KeptRead{*now, t_keptRead.old};
    }
    if (!t_readAhead) return std::nullopt;
    auto taken = t_readAhead->take(path, *now);
    if (!taken) return std::nullopt;
    dropLater(std::move(t_keptRead));
    t_keptRead = std::move(*taken);
    markSeen(t_keptRead);
    return KeptRead{*now, t_keptRead.old};
}

TagReadAhead::TagReadAhead(std::vector<std::filesystem::path> files) {
    FileSystem& fs = fileSystem();
    if (!fs.allowsThreads() || files.size() < 2 || t_readAhead) return;
    auto state = std::make_unique<State>();
    state->files = std::move(files);
    state->fs = &fs;
    state->done.reserve(State::kDone);
    state->dropped.reserve(State::kDone);
    state->readers.reserve(State::kReaders);
    try {
        for (std::size_t i = 0; i < State::kReaders; ++i)
            state->readers.emplace_back([s = state.get()] { s->run(); });
    } catch (const std::system_error&) {
        if (state->readers.empty()) return;  // read as it comes
    }
    m_state = std::move(state);
    t_readAhead = m_state.get();
}

TagReadAhead::~TagReadAhead() {
    if (!m_state) return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.notify_all();
    for (std::thread& reader : m_state->readers) reader.join();
    t_readAhead = nullptr;
}

void TagReadAhead::reached(std::size_t index) {
    if (!m_state) return;
    m_state->reached.store(index);
    // The readers are woken every few files, not at each: they still have some read ahead
    // meanwhile. A reader that looked at the place just before it moved sleeps until then (the
    // lock taken here lets none miss this waking). One is woken, and wakes the others as it
    // finds more to read.
    if (index % (State::kAhead / 2) == 0) {
        { std::lock_guard lock(m_state->mutex); }
        m_state->wake.notify_one();
    }
}

}  // namespace tsm
