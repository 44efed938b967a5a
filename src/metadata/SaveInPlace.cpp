#include "SaveInPlace.h"

#include <algorithm>
#include <cerrno>

#include "SaveJournal.h"

namespace tsm::save {

namespace {

// The journal of the changes of one folder.
struct FolderJournal {
    std::filesystem::path folder;
    std::vector<std::size_t> saves;       // indexes into the group
    std::vector<journal::Entry> entries;  // in the order of `saves`
    std::optional<journal::Written> written;
    bool needed = false;  // a file could not be put back: the journal must stay
};

// Whether the file held open is still the one the change was planned on: the file of its name,
// of the planned size, holding the old bytes of every region on the disk now.
Result<bool> stillAsPlanned(FileSystem& fs, const Commit& save, const journal::Entry& entry) {
    auto named = fs.infoAt(save.target);
    if (!named.ok()) return named.error();
    auto held = fs.info(save.handle.get());
    if (!held.ok()) return held.error();
    // The file held open keeps its inode from being given to another: that device and inode are
    // that file.
    if (!sameFile(*named, save.info) || !sameFile(*held, save.info) ||
        held->size != entry.sizeBefore)
        return false;
    for (const journal::Region& r : entry.regions) {
        if (r.before.empty()) continue;
        ReadBuffer now(r.before.size());
        if (auto read = readExactly(fs, save.handle.get(), r.offset, now.span()); !read.ok())
            return read.error();
        if (!std::equal(r.before.begin(), r.before.end(), now.view().begin())) return false;
    }
    return true;
}

}  // namespace

void changeInPlace(FileSystem& fs, std::vector<Commit>& group, std::span<const std::size_t> which,
                   Flushes& flushes, CommitOutcome& out) {
    auto fail = [&](std::size_t i, Error error) {
        if (!error.reported) {
            out.messages.push_back(error);
            error.reported = true;
        }
        out.failed[i] = std::move(error);
    };

    std::vector<FolderJournal> journals;
    std::vector<std::pair<std::size_t, std::size_t>> entryOf(group.size());  // journal, entry
    for (std::size_t i : which) {
        Commit& c = group[i];
        const std::filesystem::path folder = c.target.parent_path();
        auto j = std::find_if(journals.begin(), journals.end(),
                              [&](const FolderJournal& f) { return f.folder == folder; });
        if (j == journals.end()) j = journals.insert(journals.end(), FolderJournal{folder});
        entryOf[i] = {static_cast<std::size_t>(j - journals.begin()), j->entries.size()};
        j->saves.push_back(i);
        journal::Entry entry;
        entry.fileName = c.target.filename().string();
        entry.device = c.info.device;
        entry.inode = c.info.inode;
        entry.sizeBefore = c.change.sizeBefore;
        entry.sizeAfter = c.change.sizeAfter;
        entry.regions = std::move(c.change.regions);
        j->entries.push_back(std::move(entry));
    }
    auto entry = [&](std::size_t i) -> journal::Entry& {
        return journals[entryOf[i].first].entries[entryOf[i].second];
    };
    // A journal that cannot be written fails its folder's saves with one message.
    auto failFolder = [&](FolderJournal& j, Error error) {
        out.messages.push_back(error);
        error.reported = true;
        for (std::size_t i : j.saves) out.failed[i] = error;
        if (j.written) {
            (void)fs.remove(j.written->path);
            j.written.reset();
        }
    };

    // 1. The journals, whole on the disk with their folders' entries before any file changes.
    for (FolderJournal& j : journals) {
        auto written = journal::create(fs, j.folder, j.entries);
        if (written.ok())
            j.written = std::move(*written);
        else
            failFolder(j, written.error());
    }
    {
        std::vector<FileSystem::Handle> handles;
        std::vector<std::filesystem::path> folders;
        std::vector<FolderJournal*> owners;
        for (FolderJournal& j : journals)
            if (j.written) {
                handles.push_back(j.written->file.get());
                folders.push_back(j.folder);
                owners.push_back(&j);
            }
        const std::vector<Result<void>> flushed = flushes.flush(fs, handles, folders);
        for (std::size_t k = 0; k < owners.size(); ++k) {
            const Result<void>& file = flushed[k];
            const Result<void>& folder = flushed[owners.size() + k];
            if (!file.ok() || !folder.ok())
                failFolder(*owners[k], (file.ok() ? folder : file).error());
        }
    }

    // From here on a failure puts the file's old bytes back; when even that fails, the journal
    // stays and the next look at the folder does it.
    auto undo = [&](std::size_t i, Error error) {
        if (!journal::rollBack(fs, group[i].handle.get(), entry(i)).ok())
            journals[entryOf[i].first].needed = true;
        fail(i, std::move(error));
    };
    std::vector<FileSystem::Handle> handles;
    std::vector<std::size_t> written;
    for (std::size_t i : which) {
        if (out.failed[i]) continue;
        // 2. Immediately before the write: the file still as planned.
        auto same = stillAsPlanned(fs, group[i], entry(i));
        if (!same.ok() || !*same) {
            fail(i, same.ok() ? changedByAnother(group[i].file, "changed") : same.error());
            continue;
        }
        // 3. The change.
        bool done = true;
        for (const journal::Region& r : entry(i).regions) {
            if (r.after.empty()) continue;
            if (auto w = fs.writeAt(group[i].handle.get(), r.offset, r.after); !w.ok()) {
                undo(i, w.error());
                done = false;
                break;
            }
        }
        if (done && entry(i).sizeAfter < entry(i).sizeBefore) {
            if (auto t = fs.truncate(group[i].handle.get(), entry(i).sizeAfter); !t.ok()) {
                undo(i, t.error());
                done = false;
            }
        }
        if (!done) continue;
        handles.push_back(group[i].handle.get());
        written.push_back(i);
    }
    const std::vector<Result<void>> flushed = flushes.flush(fs, handles, {});
    for (std::size_t k = 0; k < written.size(); ++k)
        if (!flushed[k].ok()) undo(written[k], flushed[k].error());

    // 4. A journal that cannot be removed finds its files wholly new next time and is dropped
    // then. It stays open (and locked) until it is gone, so that no look at its folder meanwhile
    // takes it for one left behind. Flushed, the files are the new ones whatever closing says.
    for (FolderJournal& j : journals)
        if (j.written && !j.needed) (void)fs.remove(j.written->path);
    for (FolderJournal& j : journals)
        if (j.written) (void)j.written->file.close();
    for (std::size_t i : which) (void)group[i].handle.close();
}

}  // namespace tsm::save
