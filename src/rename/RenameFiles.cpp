#include "RenameFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
#include <optional>
#include <system_error>

#include "FolderNames.h"
#include "RenameJournal.h"
#include "base/FileSystem.h"
#include "base/Numeric.h"
#include "base/Unicode.h"
#include "settings/SettingsKeys.h"

namespace tsm::rename {

namespace {

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    const auto fa = unicode::foldCase(a), fb = unicode::foldCase(b);
    // Names that differ only in letter case are ordered by their bytes, so "A.mp3" comes before
    // "a.mp3" and the order does not depend on how the folder was listed.
    return fa != fb ? fa < fb : a < b;
}

bool isMp3Name(std::string_view name) {
    return name.size() >= 3 && (name.ends_with("mp3") || name.ends_with("MP3"));
}

bool isMp3(const std::filesystem::path& path) {
    const std::string& whole = path.native();
    return isMp3Name(std::string_view(whole).substr(whole.rfind('/') + 1));
}

// Unlike listSizeText this has no form in bytes: a 300-byte file gives "0 КБ" here and "300 байт"
// there. It supplies the prefix for subfolder files, which have no list item.
std::string kilobytesText(std::uint64_t bytes) {
    const double k = roundHalfEven(static_cast<double>(bytes) / 1024.0);
    return std::to_string(static_cast<std::uint64_t>(k)) + " КБ";
}

// One MP3 file the batch takes, in the order it takes them.
struct Visit {
    const std::filesystem::path* item = nullptr;  // a list item's path, or
    std::filesystem::path own;                    // a subfolder's file
    std::string prefix;                           // the size text put before a taken name
    std::uint64_t device = 0, inode = 0;          // as the listing told them

    const std::filesystem::path& path() const { return item ? *item : own; }
};

// The folder part of a path as the batch makes them ("folder/name"), without its last "/".
std::string_view folderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view()
                                      : std::string_view(path).substr(0, slash);
}

class Batch {
public:
    Batch(const RenameOptions& options, const MaskModel& mask, const MaskSource& source,
          RenameObserver& observer)
        : m_options(options),
          m_mask(mask),
          m_source(source),
          m_observer(observer),
          m_journal(options.dryRun ? nullptr : options.journal),
          m_names(options.dryRun) {}

    // Whether the batch stops here: cancelled, or its journal could not be written.
    bool stopping() {
        if (!m_summary.journalFailure.empty()) return true;
        if (m_options.cancel && m_options.cancel->load()) {
            m_summary.cancelled = true;
            return true;
        }
        return false;
    }

    // The files the batch will take after those expected so far: a list item's (which outlives
    // the batch), or one of a subfolder.
    void expect(const ListItem& item) {
        Visit& v = m_visits.emplace_back();
        v.item = &item.path;
        v.prefix = std::string(trimBlanks(item.sizeText));
        v.device = item.device;
        v.inode = item.inode;
    }
    void expect(std::filesystem::path path, const DirectoryEntry& entry) {
        Visit& v = m_visits.emplace_back();
        v.own = std::move(path);
        v.prefix = kilobytesText(entry.size);
        v.device = entry.device;
        v.inode = entry.inode;
    }
    void setJob(std::size_t job) { m_job = job; }

    // Starts writing the plan of the whole batch, every file expected, into the journal and to
    // the disk; no file is renamed before it is there. Where the file system takes calls from
    // several threads it goes on on a thread of its own, and the files are composed meanwhile,
    // so that its flush costs the batch only what composing does not cover.
    void startPlan() {
        if (!m_journal) return;
        m_intents.reserve(m_visits.size());
        for (const Visit& v : m_visits) m_intents.push_back({v.path().native(), v.device, v.inode});
        if (fileSystem().allowsThreads()) {
            try {
                m_plan =
                    std::async(std::launch::async, [this] { return m_journal->plan(m_intents); });
                return;
            } catch (const std::system_error&) {
            }
        }
        takePlan(m_journal->plan(m_intents));
    }

    // The next MP3 file expected.
    void renameNext() {
        if (m_next >= m_visits.size()) return;
        const std::size_t index = m_next++;
        const Visit& visit = m_visits[index];
        const std::filesystem::path& path = visit.path();
        m_now = path;
        const std::size_t limit = limitOf(path);
        auto composed = composedOf(index);
        const bool stays =
            composed.ok() && (composed->native() == path.native() || *composed == path);
        if (composed.ok() && !stays && !planWritten()) {
            m_observer.fileDone(path, path);
            return;
        }
        if (!composed.ok()) {
            skip(path, Skipped::Why::NotComposed, composed.error().description);
        } else if (stays) {
            ++m_summary.unchanged;
        } else if (!tryRename(path, *composed, index)) {
            // A composed name always ends in ".mp3".
            const std::string name = composed->filename().native();
            const std::filesystem::path sized =
                composed->parent_path() /
                fitName(visit.prefix + " - " + name.substr(0, name.size() - 4), ".mp3", limit);
            if (tryRename(path, sized, index))
                m_summary.sized.push_back(m_summary.renames.size() - 1);
            else if (!m_refused)
                skip(path, Skipped::Why::NamesTaken, {});
        }
        m_refused = false;
        m_observer.fileDone(path, m_now);
    }

    RenameSummary finish() {
        (void)planWritten();
        return std::move(m_summary);
    }
    // Files of the folder that a save left half-written are put back before any is renamed: a
    // renamed file would no longer be found by its journal.
    void settle(const std::filesystem::path& folder) {
        journal::Recovery r = journal::recoverFolder(folder);
        for (auto& f : r.restored) m_summary.recovered.restored.push_back(std::move(f));
        for (auto& f : r.changed) m_summary.recovered.changed.push_back(std::move(f));
        for (auto& f : r.untrusted) m_summary.recovered.untrusted.push_back(std::move(f));
    }
    void skipped(Skipped s) { m_summary.skipped.push_back(std::move(s)); }

private:
    Result<std::filesystem::path> compose(std::size_t index) {
        const std::filesystem::path& path = m_visits[index].path();
        return ComposeName(path, m_mask, m_source, m_options.style, limitOf(path));
    }

    // The visit's name, composed ahead or now.
    Result<std::filesystem::path> composedOf(std::size_t index) {
        if (!m_ahead.empty() && m_ahead.front().first == index) {
            auto composed = std::move(m_ahead.front().second);
            m_ahead.pop_front();
            return composed;
        }
        return compose(index);
    }

    // Whether the plan is on the disk, waiting for it when it is still being written and
    // composing the next files meanwhile. False when it could not be written.
    bool planWritten() {
        if (m_plan.valid()) {
            std::size_t next = m_ahead.empty() ? m_next : m_ahead.back().first + 1;
            while (next < m_visits.size() &&
                   m_plan.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
                   !(m_options.cancel && m_options.cancel->load())) {
                m_ahead.emplace_back(next, compose(next));
                ++next;
            }
            takePlan(m_plan.get());
        }
        return m_summary.journalFailure.empty();
    }

    void takePlan(const Result<std::size_t>& written) {
        if (!written.ok()) m_summary.journalFailure = written.error().description;
    }

    std::size_t limitOf(const std::filesystem::path& file) {
        const std::string_view folder = folderPart(file.native());
        if (m_limit == 0 || folder != m_limitFolder) {
            m_limitFolder = folder;
            m_limit = nameLimit(file.parent_path());
        }
        return m_limit;
    }

    // True when renamed. A name that is taken (or is taken in the meantime) gives false; a
    // rename that the system refuses skips the file.
    bool tryRename(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::size_t planned) {
        // The rename itself tells a taken name (EEXIST), as no rename replaces a file: no look
        // at the name first.
        if (m_refused) return false;
        auto done = m_names.rename(from, to);
        if (done.ok()) {
            m_now = to;
            ++m_summary.renamed;
            m_summary.renames.emplace_back(from, to);
            if (m_journal) m_journal->renamed(planned, to);
            return true;
        }
        if (done.error().code != EEXIST) {
            skip(from, Skipped::Why::Refused, done.error().description);
            m_refused = true;
        }
        return false;
    }

    void skip(const std::filesystem::path& path, Skipped::Why why, std::string detail) {
        m_summary.skipped.push_back({path, why, std::move(detail), m_job});
    }

    const RenameOptions& m_options;
    const MaskModel& m_mask;
    const MaskSource& m_source;
    RenameObserver& m_observer;
    RenameJournal* m_journal;
    FolderNames m_names;
    RenameSummary m_summary;
    std::vector<Visit> m_visits;
    std::size_t m_next = 0;
    std::vector<RenameJournal::Intent> m_intents;  // the plan, while it is written
    std::future<Result<std::size_t>> m_plan;
    std::deque<std::pair<std::size_t, Result<std::filesystem::path>>> m_ahead;
    std::size_t m_job = 0;
    std::string m_limitFolder;
    std::size_t m_limit = 0;
    bool m_refused = false;       // the file at hand was refused a rename
    std::filesystem::path m_now;  // the file at hand's path, once renamed its new one
};

// A folder that could not be listed, as a batch reports it.
Skipped unreadableFolder(const std::filesystem::path& folder, const Error& error) {
    return {folder,
            error.code == ENAMETOOLONG ? Skipped::Why::PathTooLong : Skipped::Why::Unreadable,
            error.description};
}

std::vector<DirectoryEntry> filesOf(const std::filesystem::path& folder, bool onlyMp3,
                                    std::optional<Error>* failure = nullptr) {
    auto listed = fileSystem().listFolder(folder);
    std::vector<DirectoryEntry> files;
    if (!listed.ok()) {
        if (failure) *failure = listed.error();
        return files;
    }
    for (DirectoryEntry& e : *listed) {
        if (e.isFolder) continue;
        if (onlyMp3) {
            const std::string& n = e.name;
            if (n.size() < 4 ||
                unicode::foldCase(std::string_view(n).substr(n.size() - 4)) != U".mp3")
                continue;
        }
        files.push_back(std::move(e));
    }
    // Each name folded once, not at every comparison.
    std::vector<std::pair<std::u32string, std::size_t>> keys;
    keys.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        keys.emplace_back(unicode::foldCase(files[i].name), i);
    std::sort(keys.begin(), keys.end(), [&files](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : files[a.second].name < files[b.second].name;
    });
    std::vector<DirectoryEntry> sorted;
    sorted.reserve(files.size());
    for (const auto& key : keys) sorted.push_back(std::move(files[key.second]));
    return sorted;
}

// How many of the files skipped a message names.
constexpr std::size_t kShownFiles = 3;

int barMaximum(std::size_t count) {
    return count > 1 ? static_cast<int>(count) - 1 : 1;
}

}  // namespace

RenameScope RenameScope::fromSettings(const std::filesystem::path& settingsFile) {
    RenameScope scope;
    scope.renameAll = settings::readBoolean(settingsFile, settings::keys::RenameAll).value_or(true);
    scope.subfolders = settings::readFlag(settingsFile, settings::keys::SubDir);
    scope.onlyMp3 = settings::readFlag(settingsFile, settings::keys::OnlyMP3);
    return scope;
}

std::string listSizeText(std::uint64_t bytes) {
    const double k = roundHalfEven(static_cast<double>(bytes) / 1024.0);
    // Halves round to even, so 512 bytes is 0.5, rounds to 0 and shows as "512 байт", while 513
    // bytes shows as "1 КБ". Both 1536 and 2560 bytes give "2 КБ".
    if (k == 0) return std::to_string(bytes) + " байт";
    return std::to_string(static_cast<std::uint64_t>(k)) + " КБ";
}

std::vector<ListItem> folderItems(const std::filesystem::path& folder, bool onlyMp3) {
    std::vector<ListItem> items;
    for (const DirectoryEntry& e : filesOf(folder, onlyMp3))
        items.push_back({folder / e.name, e.name, listSizeText(e.size), false, e.device, e.inode});
    return items;
}

namespace {

std::vector<std::filesystem::path> subfoldersOf(const std::filesystem::path& folder,
                                                std::vector<Skipped>* unreadable) {
    std::vector<std::filesystem::path> out;
    auto listed = fileSystem().listSubfolders(folder);
    if (!listed.ok()) {  // a folder that cannot be read adds nothing
        if (unreadable) unreadable->push_back(unreadableFolder(folder, listed.error()));
        return out;
    }
    for (const std::string& name : *listed)
        if (!name.starts_with('.')) out.push_back(folder / name);
    return out;
}

}  // namespace

std::vector<std::filesystem::path> subfolders(const std::filesystem::path& folder) {
    return subfoldersOf(folder, nullptr);
}

std::vector<std::filesystem::path> allSubfolders(const std::filesystem::path& folder,
                                                 RenameObserver& observer,
                                                 std::vector<Skipped>* unreadable) {
    auto less = [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return lessIgnoringCase(a.string() + "/", b.string() + "/");
    };
    std::vector<std::filesystem::path> list = subfoldersOf(folder, unreadable);
    std::sort(list.begin(), list.end(), less);
    observer.scanText("Сканирование вложенных папок... ");
    // The list grows while it is walked: a folder's subfolders sort right after it, so every
    // folder is visited once, in the order of the sorted paths.
    for (std::size_t i = 0; i < list.size(); ++i) {
        observer.folderText(list[i].string());
        for (std::filesystem::path& sub : subfoldersOf(list[i], unreadable))
            list.insert(std::upper_bound(list.begin(), list.end(), sub, less), std::move(sub));
        observer.folderBar(0, static_cast<int>(list.size()), static_cast<int>(i + 1));
    }
    observer.scanText("Сканирование вложенных папок... Выполнено");
    observer.folderBar(0, static_cast<int>(list.size()), static_cast<int>(list.size()));
    observer.folderText("");
    return list;
}

RenameSummary RenameFiles(const RenameJob& job, const MaskModel& mask, const MaskSource& source,
                          RenameObserver& observer) {
    RenameOptions options;
    options.dryRun = job.dryRun;
    options.cancel = job.cancel;
    return RenameFiles(std::span<const RenameJob>(&job, 1), options, mask, source, observer);
}

RenameSummary RenameFiles(std::span<const RenameJob> jobs, const RenameOptions& options,
                          const MaskModel& mask, const MaskSource& source,
                          RenameObserver& observer) {
    Batch batch(options, mask, source, observer);
    // First every job's folders and files, each folder settled, so that the plan of the whole
    // batch is written down before its first rename and files can be composed ahead.
    struct Listed {
        std::filesystem::path folder;
        std::vector<DirectoryEntry> files;
    };
    std::vector<std::vector<Listed>> listed(jobs.size());
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const RenameJob& job = jobs[j];
        if (job.scope.renameAll && job.scope.subfolders) {
            std::vector<Skipped> unreadable;
            std::vector<std::filesystem::path> folders =
                allSubfolders(job.folder, observer, &unreadable);
            // A folder that cannot be listed is told of, never silently left out.
            for (const Skipped& s : unreadable) batch.skipped(s);
            for (std::filesystem::path& folder : folders) {
                batch.settle(folder);
                Listed& l = listed[j].emplace_back(Listed{std::move(folder), {}});
                std::optional<Error> failure;
                l.files = filesOf(l.folder, job.scope.onlyMp3, &failure);
                if (failure && std::none_of(unreadable.begin(), unreadable.end(),
                                            [&](const Skipped& s) { return s.file == l.folder; }))
                    batch.skipped(unreadableFolder(l.folder, *failure));
                for (const DirectoryEntry& e : l.files)
                    if (isMp3Name(e.name)) batch.expect(l.folder / e.name, e);
            }
        }
        batch.settle(job.folder);
        for (const ListItem& item : job.items)
            if ((job.scope.renameAll || item.selected) && isMp3(item.path)) batch.expect(item);
    }

    batch.startPlan();
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const RenameJob& job = jobs[j];
        batch.setJob(j);
        observer.jobStarted(j);
        if (!job.scope.renameAll) observer.scanText("");
        const std::vector<Listed>& folders = listed[j];
        for (std::size_t f = 0; f < folders.size(); ++f) {
            observer.folderBar(0, barMaximum(folders.size()), static_cast<int>(f));
            observer.folderText(folders[f].folder.string());
            const auto& files = folders[f].files;
            for (std::size_t i = 0; i < files.size(); ++i) {
                if (batch.stopping()) return batch.finish();
                observer.fileBar(0, barMaximum(files.size()), static_cast<int>(i));
                observer.fileText(files[i].name);
                if (isMp3Name(files[i].name)) batch.renameNext();
            }
        }
        // The list's files (all of them, or the selected ones), with the folder bar standing
        // full.
        observer.folderBar(0, 1, 1);
        observer.folderText(job.folder.string());
        for (std::size_t i = 0; i < job.items.size(); ++i) {
            if (batch.stopping()) return batch.finish();
            const ListItem& item = job.items[i];
            observer.fileText(item.text);
            observer.fileBar(1, static_cast<int>(job.items.size()), static_cast<int>(i + 1));
            if ((job.scope.renameAll || item.selected) && isMp3(item.path)) batch.renameNext();
        }
    }
    return batch.finish();
}

std::string skippedReason(const Skipped& s, std::string_view language) {
    const bool ru = language == "Russian";
    switch (s.why) {
        case Skipped::Why::NotComposed:
            return (ru ? "имя не составлено: " : "the name could not be composed: ") + s.detail;
        case Skipped::Why::NamesTaken:
            return ru ? "новое имя и имя с размером файла заняты"
                      : "the new name and the one with the file's size are both taken";
        case Skipped::Why::Refused:
            return (ru ? "переименование не удалось: " : "the rename failed: ") + s.detail;
        case Skipped::Why::Unreadable:
            return (ru ? "папку не удалось прочитать: " : "the folder could not be read: ") +
                   s.detail;
        case Skipped::Why::PathTooLong:
            return ru ? "путь к папке длиннее, чем допускает система"
                      : "the folder's path is longer than the system allows";
    }
    return {};
}

std::string completionText(const RenameSummary& summary, std::string_view language,
                           std::string_view recovered) {
    const bool ru = language == "Russian";
    std::string text;
    if (summary.cancelled) {
        text = ru ? "Прервано: переименовано " + std::to_string(summary.renamed) +
                        ", без изменений " + std::to_string(summary.unchanged) + ", пропущено " +
                        std::to_string(summary.skipped.size())
                  : "Cancelled: " + std::to_string(summary.renamed) + " renamed, " +
                        std::to_string(summary.unchanged) + " unchanged, " +
                        std::to_string(summary.skipped.size()) + " skipped";
    } else {
        text = "Готово";
    }
    if (!summary.journalFailure.empty())
        text = (ru ? "Переименование остановлено: не удалось записать журнал переименований, "
                     "переименовано "
                   : "The rename stopped: the rename journal could not be written, renamed ") +
               std::to_string(summary.renamed) + "\n" + summary.journalFailure;
    if (!recovered.empty()) {
        text += "\n";
        text += recovered;
    }
    if (summary.skipped.empty()) return text;
    text += "\n";
    text += ru ? "Пропущено файлов: " : "Files skipped: ";
    text += std::to_string(summary.skipped.size());
    std::vector<std::pair<std::string, std::string>> reasons;
    for (std::size_t i = 0; i < summary.skipped.size() && i <= kShownFiles; ++i)
        reasons.emplace_back(summary.skipped[i].file.filename().string(),
                             skippedReason(summary.skipped[i], language));
    return text + firstFewText(reasons);
}

std::string firstFewText(const std::vector<std::pair<std::string, std::string>>& filesAndReasons) {
    std::string text;
    for (std::size_t i = 0; i < filesAndReasons.size() && i < kShownFiles; ++i)
        text +=
            (i == 0 ? " (" : "; ") + filesAndReasons[i].first + ": " + filesAndReasons[i].second;
    if (filesAndReasons.size() > kShownFiles) text += "; …";
    return text.empty() ? text : text + ")";
}

}  // namespace tsm::rename
