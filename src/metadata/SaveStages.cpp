#include "SaveStages.h"

#include <cerrno>
#include <optional>

#include "Messages.h"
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
    if (g_pending) (void)fs.remove(g_pending->copy);
    g_pending.reset();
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
    const PendingCopy pending = *g_pending;
    g_pending.reset();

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
