#include "SaveStages.h"

#include <cerrno>
#include <optional>

#include "Messages.h"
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
    // No copy: the head goes into the file itself at stage 2.
    bool inPlace = false;
    Bytes head;
};

std::optional<PendingCopy> g_pending;
std::optional<std::filesystem::path> g_failedFile;  // stage 1 failed for this file and said so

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
// instead of made; every other call goes to the real file system.
class PlannedFile final : public FileSystem {
public:
    PlannedFile(FileSystem& real, Handle file, ByteView head)
        : m_real(real), m_file(file), m_head(head) {}

    struct Write {
        std::uint64_t offset;
        Bytes bytes;
    };
    std::vector<Write>& writes() { return m_writes; }

    Result<std::size_t> readAt(Handle file, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override {
        auto got = m_real.readAt(file, offset, buffer);
        if (!got.ok() || file != m_file) return got;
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
    Result<void> truncate(Handle f, std::uint64_t size) override {
        return unsupported(f, [&] { return m_real.truncate(f, size); });
    }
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
    std::vector<Write> m_writes;
};

// The journal's regions for the planned head and the collected writes, each with the bytes the
// file holds there now; a region that changes nothing is left out.
Result<journal::Entry> plannedChange(FileSystem& fs, FileSystem::Handle file, const FileInfo& info,
                                     const std::filesystem::path& target, ByteView head,
                                     const std::vector<PlannedFile::Write>& writes) {
    journal::Entry entry;
    entry.fileName = target.filename().string();
    entry.device = info.device;
    entry.inode = info.inode;
    entry.sizeBefore = entry.sizeAfter = info.size;
    auto add = [&](std::uint64_t offset, ByteView bytes) -> Result<void> {
        journal::Region r{offset, {}, Bytes(bytes.begin(), bytes.end())};
        if (offset < info.size) {
            r.before.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(bytes.size(), info.size - offset)));
            if (auto read = readExactly(fs, file, offset, r.before); !read.ok()) return read.error();
        }
        entry.sizeAfter = std::max(entry.sizeAfter, offset + bytes.size());
        if (r.before != r.after) entry.regions.push_back(std::move(r));
        return {};
    };
    if (auto a = add(0, head); !a.ok()) return a.error();
    for (const PlannedFile::Write& w : writes)
        if (auto a = add(w.offset, w.bytes); !a.ok()) return a.error();
    return entry;
}

}  // namespace

Result<void> writeCopy(const PlanFunction& plan) {
    FileSystem& fs = fileSystem();
    const std::filesystem::path file = currentTagFile();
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
    auto target = fs.resolveLinks(file);
    if (!target.ok()) return fail(target.error());
    auto opened = fs.openRead(*target);
    if (!opened.ok()) return fail(opened.error());
    ScopedFile source(*opened);
    auto info = fs.info(source.get());
    if (!info.ok()) return fail(info.error());
    auto planned = plan(fs, source.get(), *info);
    if (!planned.ok()) return fail(planned.error());
    if (planned->inPlace) {
        // A file that may not be written in place (read-only, on a file system that refuses)
        // is saved through the copy as before.
        if (auto writable = fs.openReadWrite(*target); writable.ok()) {
            (void)fs.close(*writable);
            const std::uint64_t headSize = planned->head.size();
            g_pending = PendingCopy{file,  *target, {}, {}, *info, headSize, true,
                                    std::move(planned->head)};
            return {};
        }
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

    g_pending = PendingCopy{file, *target, *copyPath, *copyInfo, *info, planned->head.size()};
    return {};
}

namespace {

Result<void> changeInPlace(const PendingCopy& pending, const FinishFunction& finish) {
    FileSystem& fs = fileSystem();
    ScopedFile file;
    auto fail = [&](Error error) -> Result<void> {
        file.reset();
        showFailure(error);
        error.reported = true;
        return error;
    };
    auto opened = fs.openReadWrite(pending.target);
    if (!opened.ok()) return fail(opened.error());
    file = ScopedFile(*opened);
    auto info = fs.info(file.get());
    if (!info.ok()) return fail(info.error());
    // Another program changed or replaced the file since stage 1 read it.
    if (info->device != pending.original.device || info->inode != pending.original.inode ||
        info->size != pending.original.size)
        return fail(systemError(ESTALE, pending.target));

    PlannedFile planned(fs, file.get(), pending.head);
    if (auto f = finish(planned, file.get(), info->size, pending.headSize); !f.ok())
        return fail(f.error());
    auto change =
        plannedChange(fs, file.get(), *info, pending.target, pending.head, planned.writes());
    if (!change.ok()) return fail(change.error());
    if (change->regions.empty()) return {};

    const std::filesystem::path folder = pending.target.parent_path();
    auto journalPath = journal::write(fs, folder, *change);
    if (!journalPath.ok()) return fail(journalPath.error());
    // From here on a failure puts the old bytes back; when even that fails, the journal stays
    // and the next look at the folder does it.
    auto undo = [&](Error error) -> Result<void> {
        if (journal::rollBack(fs, file.get(), *change).ok()) (void)fs.remove(*journalPath);
        return fail(std::move(error));
    };
    for (const journal::Region& r : change->regions)
        if (auto w = fs.writeAt(file.get(), r.offset, r.after); !w.ok()) return undo(w.error());
    if (auto s = fs.sync(file.get()); !s.ok()) return undo(s.error());
    // Flushed: whatever closing says, the file is the new one now.
    (void)file.close();
    // A journal that cannot be removed finds the file wholly new next time and is dropped then.
    (void)fs.remove(*journalPath);
    return {};
}

}  // namespace

Result<void> replaceWithCopy(const FinishFunction& finish) {
    FileSystem& fs = fileSystem();
    const std::filesystem::path file = currentTagFile();
    if (!g_pending || g_pending->file != file) {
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
    const PendingCopy pending = std::move(*g_pending);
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
