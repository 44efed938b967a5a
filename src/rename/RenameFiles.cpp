#include "RenameFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>

#include "metadata/FileSystem.h"
#include "metadata/Numeric.h"
#include "metadata/Unicode.h"
#include "settings/SettingsKeys.h"

namespace tsm::rename {

namespace {

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    const auto fa = unicode::foldCase(a), fb = unicode::foldCase(b);
    return fa != fb ? fa < fb : a < b;
}

bool isMp3(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (name.size() < 3) return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - 3);
    return tail == "mp3" || tail == "MP3";
}

// The names the batch sees: the real folder, or, in a dry run, the real folder as the renames
// so far would have left it.
class Names {
public:
    explicit Names(bool dryRun) : m_dryRun(dryRun) {}

    bool taken(const std::filesystem::path& path) {
        if (m_dryRun) {
            if (m_added.count(path)) return true;
            if (m_removed.count(path)) return false;
        }
        auto there = fileSystem().exists(path);
        return there.ok() && *there;  // a test that fails counts as free; the rename then tells
    }

    Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) {
        if (!m_dryRun) return fileSystem().renameNoReplace(from, to);
        if (taken(to)) return systemError(EEXIST, to);
        m_added.erase(from);
        m_removed.insert(from);
        m_removed.erase(to);
        m_added.insert(to);
        return {};
    }

private:
    bool m_dryRun;
    std::set<std::filesystem::path> m_added, m_removed;
};

class Batch {
public:
    Batch(const RenameJob& job, const MaskModel& mask, const MaskSource& source,
          RenameObserver& observer)
        : m_job(job), m_mask(mask), m_source(source), m_observer(observer), m_names(job.dryRun) {}

    bool cancelled() const { return m_job.cancel && m_job.cancel->load(); }

    // One MP3 file; `prefix` is the size text put before a taken name.
    void renameOne(const std::filesystem::path& path, const std::string& prefix) {
        m_now = path;
        auto composed = ComposeName(path, m_mask, m_source);
        if (!composed.ok()) {
            skip(path, Skipped::Why::NotComposed, composed.error().description);
        } else if (*composed == path) {
            ++m_summary.unchanged;
        } else if (!tryRename(path, *composed)) {
            const std::filesystem::path prefixed =
                composed->parent_path() / (prefix + " - " + composed->filename().string());
            if (!tryRename(path, prefixed) && !m_refused)
                skip(path, Skipped::Why::NamesTaken, {});
        }
        m_refused = false;
        m_observer.fileDone(path, m_now);
    }

    RenameSummary finish() { return std::move(m_summary); }
    // Files of the folder that a save left half-written are put back before any is renamed: a
    // renamed file would no longer be found by its journal.
    void settle(const std::filesystem::path& folder) {
        journal::Recovery r = journal::recoverFolder(folder);
        for (auto& f : r.restored) m_summary.recovered.restored.push_back(std::move(f));
        for (auto& f : r.changed) m_summary.recovered.changed.push_back(std::move(f));
        for (auto& f : r.untrusted) m_summary.recovered.untrusted.push_back(std::move(f));
    }
    void markCancelled() { m_summary.cancelled = true; }
    void skipped(Skipped s) { m_summary.skipped.push_back(std::move(s)); }

private:
    // True when renamed. A name that is taken (or is taken in the meantime) gives false; a
    // rename that the system refuses skips the file.
    bool tryRename(const std::filesystem::path& from, const std::filesystem::path& to) {
        if (m_refused || m_names.taken(to)) return false;
        auto done = m_names.rename(from, to);
        if (done.ok()) {
            m_now = to;
            ++m_summary.renamed;
            m_summary.renames.emplace_back(from, to);
            return true;
        }
        if (done.error().code != EEXIST) {
            skip(from, Skipped::Why::Refused, done.error().description);
            m_refused = true;
        }
        return false;
    }

    void skip(const std::filesystem::path& path, Skipped::Why why, std::string detail) {
        m_summary.skipped.push_back({path, why, std::move(detail)});
    }

    const RenameJob& m_job;
    const MaskModel& m_mask;
    const MaskSource& m_source;
    RenameObserver& m_observer;
    Names m_names;
    RenameSummary m_summary;
    bool m_refused = false;         // the file at hand was refused a rename
    std::filesystem::path m_now;    // the file at hand's path, once renamed its new one
};

std::string kilobytesText(std::uint64_t bytes) {
    const double k = roundHalfEven(static_cast<double>(bytes) / 1024.0);
    return std::to_string(static_cast<std::uint64_t>(k)) + " КБ";
}

// A folder that could not be listed, as a batch reports it.
Skipped unreadableFolder(const std::filesystem::path& folder, const Error& error) {
    return {folder, error.code == ENAMETOOLONG ? Skipped::Why::PathTooLong : Skipped::Why::Unreadable,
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
            if (n.size() < 4 || unicode::foldCase(std::string_view(n).substr(n.size() - 4)) != U".mp3")
                continue;
        }
        files.push_back(std::move(e));
    }
    std::sort(files.begin(), files.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        return lessIgnoringCase(a.name, b.name);
    });
    return files;
}

int barMaximum(std::size_t count) { return count > 1 ? static_cast<int>(count) - 1 : 1; }

}  // namespace

RenameScope RenameScope::fromSettings(const std::filesystem::path& settingsFile) {
    RenameScope scope;
    scope.renameAll =
        settings::readBoolean(settingsFile, settings::keys::RenameAll).value_or(true);
    scope.subfolders = settings::readFlag(settingsFile, settings::keys::SubDir);
    scope.onlyMp3 = settings::readFlag(settingsFile, settings::keys::OnlyMP3);
    return scope;
}

std::string listSizeText(std::uint64_t bytes) {
    const double k = roundHalfEven(static_cast<double>(bytes) / 1024.0);
    if (k == 0) return std::to_string(bytes) + " байт";
    return std::to_string(static_cast<std::uint64_t>(k)) + " КБ";
}

std::vector<ListItem> folderItems(const std::filesystem::path& folder, bool onlyMp3) {
    std::vector<ListItem> items;
    for (const DirectoryEntry& e : filesOf(folder, onlyMp3))
        items.push_back({folder / e.name, e.name, listSizeText(e.size), false});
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
    Batch batch(job, mask, source, observer);
    if (job.scope.renameAll) {
        if (job.scope.subfolders) {
            const bool onlyMp3 = job.scope.onlyMp3;
            std::vector<Skipped> unreadable;
            const auto folders = allSubfolders(job.folder, observer, &unreadable);
            // A folder that cannot be listed is told of, never silently left out.
            for (const Skipped& s : unreadable) batch.skipped(s);
            for (std::size_t f = 0; f < folders.size(); ++f) {
                observer.folderBar(0, barMaximum(folders.size()), static_cast<int>(f));
                observer.folderText(folders[f].string());
                batch.settle(folders[f]);
                std::optional<Error> failure;
                const auto files = filesOf(folders[f], onlyMp3, &failure);
                if (failure && std::none_of(unreadable.begin(), unreadable.end(),
                                            [&](const Skipped& s) { return s.file == folders[f]; }))
                    batch.skipped(unreadableFolder(folders[f], *failure));
                for (std::size_t i = 0; i < files.size(); ++i) {
                    if (batch.cancelled()) {
                        batch.markCancelled();
                        return batch.finish();
                    }
                    observer.fileBar(0, barMaximum(files.size()), static_cast<int>(i));
                    observer.fileText(files[i].name);
                    const std::filesystem::path path = folders[f] / files[i].name;
                    if (isMp3(path)) batch.renameOne(path, kilobytesText(files[i].size));
                }
            }
        }
    } else {
        observer.scanText("");
    }
    // The list's files (all of them, or the selected ones), with the folder bar standing full.
    observer.folderBar(0, 1, 1);
    observer.folderText(job.folder.string());
    batch.settle(job.folder);
    for (std::size_t i = 0; i < job.items.size(); ++i) {
        if (batch.cancelled()) {
            batch.markCancelled();
            return batch.finish();
        }
        const ListItem& item = job.items[i];
        observer.fileText(item.text);
        observer.fileBar(1, static_cast<int>(job.items.size()), static_cast<int>(i + 1));
        if ((job.scope.renameAll || item.selected) && isMp3(item.path))
            batch.renameOne(item.path, std::string(trimBlanks(item.sizeText)));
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

std::string completionText(const RenameSummary& summary, std::string_view language) {
    const bool ru = language == "Russian";
    std::string text;
    if (summary.cancelled) {
        text = ru ? "Прервано: переименовано " + std::to_string(summary.renamed) +
                        ", без изменений " + std::to_string(summary.unchanged) +
                        ", пропущено " + std::to_string(summary.skipped.size())
                  : "Cancelled: " + std::to_string(summary.renamed) + " renamed, " +
                        std::to_string(summary.unchanged) + " unchanged, " +
                        std::to_string(summary.skipped.size()) + " skipped";
    } else {
        text = "Готово";
    }
    if (!summary.recovered.empty())
        text += "\n" + journal::recoveryText(summary.recovered, ru);
    if (summary.skipped.empty()) return text;
    constexpr std::size_t kShown = 3;
    text += "\n";
    text += ru ? "Пропущено файлов: " : "Files skipped: ";
    text += std::to_string(summary.skipped.size());
    for (std::size_t i = 0; i < summary.skipped.size() && i < kShown; ++i) {
        text += i == 0 ? " (" : "; ";
        text += summary.skipped[i].file.filename().string() + ": " +
                skippedReason(summary.skipped[i], language);
    }
    if (summary.skipped.size() > kShown) text += "; …";
    text += ")";
    return text;
}

}  // namespace tsm::rename
