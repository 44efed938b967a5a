#include "SaveCopy.h"

#include <algorithm>
#include <cerrno>

namespace tsm::save {

namespace {

constexpr int kMostNames = 40;

// The name for the copy's `attempt`th try: "F.temp", then "F.XXXXXXXX.temp", and for names too
// long for those ".tunesmith-XXXXXXXX.temp".
std::filesystem::path copyName(const std::filesystem::path& target, int attempt, bool shortNames) {
    const std::string base = target.filename().string();
    std::string name;
    if (shortNames)
        name = ".tunesmith-" + randomNamePart() + ".temp";
    else
        name = attempt == 0 ? base + ".temp" : base + "." + randomNamePart() + ".temp";
    return target.parent_path() / name;
}

// Tries the names one after another with `make`, which gives EEXIST for a name taken.
template <typename Make>
Result<std::filesystem::path> underAFreshName(const std::filesystem::path& target, Make make) {
    bool shortNames = false;
    for (int attempt = 0; attempt < kMostNames; ++attempt) {
        const std::filesystem::path path = copyName(target, attempt, shortNames);
        auto made = make(path);
        if (made.ok()) return path;
        if (made.error().code == ENAMETOOLONG && !shortNames) {
            shortNames = true;
            continue;
        }
        if (made.error().code != EEXIST) return made.error();
    }
    return systemError(EEXIST, target.string() + ".temp");
}

Result<void> lock(FileSystem& fs, FileSystem::Handle file, const std::filesystem::path& path) {
    auto locked = fs.tryLock(file);
    if (!locked.ok()) return locked.error();
    if (!*locked) return systemError(EAGAIN, path);  // a file of ours, just made: never
    return {};
}

// The file at the path, never through a link.
Result<FileInfo> whatIsAt(FileSystem& fs, const std::filesystem::path& path) {
    auto opened = openToRead(fs, path, true);
    if (!opened.ok()) return opened.error();
    return opened->info;
}

Error replacedMeanwhile(const std::filesystem::path& file) {
    return changedByAnother(file, "replaced, moved or removed");
}

// Puts one copy in its file's place: an error when it did not take it.
Result<void> takePlace(FileSystem& fs, Commit& save) {
    Copy& copy = *save.copy;
    if (!copy.name) {
        auto named = underAFreshName(save.target, [&](const std::filesystem::path& path) {
            return fs.linkUnnamed(copy.handle.get(), path);
        });
        if (!named.ok()) return named.error();
        copy.name = *named;
    }
    const std::filesystem::path& name = *copy.name;
    auto swapped = fs.exchange(name, save.target);
    if (swapped.ok()) {
        // What came out must be the file the save read and holds locked.
        auto out = whatIsAt(fs, name);
        if (out.ok() && sameFile(*out, save.info)) {
            (void)fs.remove(name);
            copy.name.reset();
            return {};
        }
        if (fs.exchange(name, save.target).ok())
            return out.ok() ? replacedMeanwhile(save.file) : out.error();
        // Neither name can be put back: the copy stands at the file's name, whole, and the file
        // that was there stays under the copy's.
        copy.name.reset();
        return replacedMeanwhile(save.file);
    }
    if (swapped.error().code == ENOENT) return replacedMeanwhile(save.file);
    if (swapped.error().code != EINVAL && swapped.error().code != ENOSYS) return swapped.error();
    // No exchange here: the name checked to lead to the file, just before the rename.
    auto there = whatIsAt(fs, save.target);
    if (!there.ok() || !sameFile(*there, save.info)) return replacedMeanwhile(save.file);
    if (auto r = fs.rename(name, save.target); !r.ok()) return r.error();
    copy.name.reset();
    return {};
}

}  // namespace

Result<Copy> writeCopy(FileSystem& fs, const std::filesystem::path& target,
                       FileSystem::Handle source, const FileInfo& info, ByteView head,
                       std::uint64_t padding, std::uint64_t audioStart) {
    Copy copy;
    copy.folder = target.parent_path();
    auto unnamed = fs.createUnnamed(copy.folder);
    if (unnamed.ok()) {
        copy.handle = ScopedFile(*unnamed);
    } else {
        if (unnamed.error().code != ENOTSUP) return unnamed.error();
        FileSystem::Handle created = -1;
        auto named =
            underAFreshName(target, [&](const std::filesystem::path& path) -> Result<void> {
                auto made = fs.createExclusive(path);
                if (!made.ok()) return made.error();
                created = *made;
                return {};
            });
        if (!named.ok()) return named.error();
        copy.handle = ScopedFile(created);
        copy.name = *named;
    }
    auto fail = [&](Error error) -> Result<Copy> {
        dropCopy(fs, copy);
        return error;
    };
    if (auto l = lock(fs, copy.handle.get(), copy.name.value_or(target)); !l.ok())
        return fail(l.error());
    if (auto w = fs.writeAt(copy.handle.get(), 0, head); !w.ok()) return fail(w.error());
    const std::uint64_t audioAt = head.size() + padding;
    if (padding > 0)  // the file grows by zero bytes
        if (auto t = fs.truncate(copy.handle.get(), audioAt); !t.ok()) return fail(t.error());
    if (audioStart < info.size)
        if (auto c = fs.copyRange(source, audioStart, info.size - audioStart, copy.handle.get(),
                                  audioAt);
            !c.ok())
            return fail(c.error());
    return copy;
}

Result<void> finishCopy(FileSystem& fs, Copy& copy, const CopyEnd& end, const FileInfo& like) {
    if (end.recordAt) {
        if (auto w = fs.writeAt(copy.handle.get(), *end.recordAt, end.record); !w.ok()) return w;
    } else if (end.cutTo) {
        if (auto t = fs.truncate(copy.handle.get(), *end.cutTo); !t.ok()) return t;
    }
    return fs.copyOwnerAndMode(copy.handle.get(), like);
}

void dropCopy(FileSystem& fs, Copy& copy) {
    copy.handle.reset();
    if (copy.name) (void)fs.remove(*copy.name);
    copy.name.reset();
}

void replaceWithCopies(FileSystem& fs, std::vector<Commit>& group,
                       std::span<const std::size_t> which, Flushes& flushes, CommitOutcome& out) {
    auto fail = [&](std::size_t i, Error error) {
        dropCopy(fs, *group[i].copy);
        if (!error.reported) {
            out.messages.push_back(error);
            error.reported = true;
        }
        out.failed[i] = std::move(error);
    };
    // The copies whole on the disk before any takes a file's place.
    std::vector<FileSystem::Handle> handles;
    for (std::size_t i : which) handles.push_back(group[i].copy->handle.get());
    const std::vector<Result<void>> flushed = flushes.flush(fs, handles, {}, true);
    std::vector<std::filesystem::path> folders;
    std::vector<std::vector<std::size_t>> savesOf;  // by folder
    for (std::size_t k = 0; k < which.size(); ++k) {
        const std::size_t i = which[k];
        if (!flushed[k].ok()) {
            fail(i, flushed[k].error());
            continue;
        }
        if (auto taken = takePlace(fs, group[i]); !taken.ok()) {
            fail(i, taken.error());
            continue;
        }
        const std::filesystem::path folder = group[i].target.parent_path();
        auto f = std::find(folders.begin(), folders.end(), folder);
        if (f == folders.end()) {
            folders.push_back(folder);
            savesOf.emplace_back();
            f = folders.end() - 1;
        }
        savesOf[static_cast<std::size_t>(f - folders.begin())].push_back(i);
    }
    // The renames made lasting; the files are in place whatever this says.
    const std::vector<Result<void>> folderFlushed = flushes.flush(fs, {}, folders);
    for (std::size_t k = 0; k < folders.size(); ++k) {
        if (folderFlushed[k].ok()) continue;
        Error warning = folderFlushed[k].error();
        warning.description =
            "The file was saved, but its folder could not be flushed to the "
            "disk, so that a power cut now could still undo the save: " +
            warning.description;
        out.messages.push_back(std::move(warning));
    }
    for (std::size_t i : which) {
        group[i].copy->handle.reset();
        (void)group[i].handle.close();
    }
}

}  // namespace tsm::save
