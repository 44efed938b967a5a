/*
 * Carries out the browser's file commands: making a folder, cutting or copying to an internal
 * clipboard, pasting, and moving items to the trash. A paste runs in two passes: the first checks
 * and counts the items, the second copies or moves them, going down into folders and merging those
 * that exist already. A failure on one item is recorded in the outcome and the rest goes on, while
 * a cancel stops the whole paste. File contents and links are built under a temporary name beside
 * the target and renamed into place, so an unfinished copy does not appear under the final name.
 */
#include "FileCommands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "FolderKeys.h"
#include "base/FileSystem.h"
#include "base/Unicode.h"

namespace tsm::browser {

namespace fs = std::filesystem;

namespace {

// Files are copied in blocks of 1 MiB; between blocks the paste can be cancelled and reports its
// progress.
constexpr std::uint64_t kBlock = std::uint64_t{1} << 20;
constexpr int kTemporaryNameAttempts = 100;
constexpr int kCopyNameAttempts = 10000;
constexpr std::uint64_t kCountsBetweenReports = 256;
constexpr std::string_view kTemporaryPrefix = ".tsm-paste-";

// Keeps only the code and builds the text anew from the system's message for it.
Error reasonOf(int code) {
    return Error{code, systemMessage(code)};
}
int errnoOf(const std::error_code& ec) {
    return ec.default_error_condition().value();
}

// Any language other than "English" gets the Russian text.
Error says(std::string_view language, int code, std::string russian, std::string english) {
    return Error{code, language == "English" ? std::move(english) : std::move(russian)};
}

// A path such as "/music/" has an empty filename(), so the target built from it would not carry
// the item's name. The root "/" keeps its slash.
fs::path withoutFinalSlash(const fs::path& path) {
    auto text = path.native();
    while (text.size() > 1 && text.back() == fs::path::preferred_separator) text.pop_back();
    return fs::path(std::move(text));
}

enum class Kind { Missing, File, Folder, Link, Other };

struct Entry {
    // A default Entry therefore says that nothing is there, which entryAt returns for a path not
    // found.
    Kind kind = Kind::Missing;
    std::uint64_t size = 0;  // of a regular file
};

// What stands at a path, links not followed.
Result<Entry> entryAt(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    // Tested before ec, because the library may set an error for a missing path too, and a missing
    // path is an answer here, not a failure.
    if (st.type() == fs::file_type::not_found) return Entry{};
    if (ec) return reasonOf(errnoOf(ec));
    switch (st.type()) {
        case fs::file_type::regular: {
            const std::uintmax_t size = fs::file_size(path, ec);
            // A size that cannot be read counts as 0. It feeds the progress figures only; copyFile
            // asks the open file for its own size.
            return Entry{Kind::File, ec ? 0 : static_cast<std::uint64_t>(size)};
        }
        case fs::file_type::directory:
            return Entry{Kind::Folder, 0};
        case fs::file_type::symlink:
            return Entry{Kind::Link, 0};
        default:
            return Entry{Kind::Other, 0};
    }
}

// Compares the items themselves, not their spelling, and follows links. False when either cannot
// be reached.
bool sameItem(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Whether `folder` is `source` or lies anywhere inside it, however either is reached.
bool isInside(const fs::path& folder, const fs::path& source) {
    std::error_code ec;
    // The canonical path has no links left, so each parent_path() is the real parent. For /a/b/c
    // against /a the walk tests c, b, then a, and ends at the root when nothing matches.
    fs::path at = fs::canonical(folder, ec);
    if (ec) return false;
    for (;;) {
        if (sameItem(at, source)) return true;
        if (!at.has_relative_path()) return false;
        at = at.parent_path();
    }
}

// A name ending in " (copy)" or " (copy N)" counts on from the name before that mark.
std::string_view withoutCopyMark(std::string_view stem, std::string_view word) {
    const std::string mark = " (" + std::string(word);
    const std::size_t at = stem.rfind(mark);
    if (at == std::string_view::npos || stem.back() != ')') return stem;
    const std::string_view number =
        stem.substr(at + mark.size(), stem.size() - 1 - at - mark.size());
    const bool digits =
        number.size() >= 2 && number[0] == ' ' &&
        std::all_of(number.begin() + 1, number.end(), [](char c) { return c >= '0' && c <= '9'; });
    return number.empty() || digits ? stem.substr(0, at) : stem;
}

// The nth name for a copy of `name` in its own folder; a file keeps its extension last.
std::string copyName(const std::string& name, int nth, bool isFolder, std::string_view language) {
    const std::string_view word = language == "English" ? "copy" : "копия";
    // "Song.mp3" gives "Song (copy).mp3", then "Song (copy 2).mp3". A folder has no extension, so
    // "Vol.2" becomes "Vol.2 (copy)". A lone final dot stays with the stem.
    std::string extension = isFolder ? std::string() : fs::path(name).extension().native();
    if (extension == ".") extension.clear();
    const std::string_view stem =
        withoutCopyMark(std::string_view(name).substr(0, name.size() - extension.size()), word);
    std::string out(stem);
    out += " (";
    out += word;
    if (nth > 1) out += " " + std::to_string(nth);
    out += ")";
    return out + extension;
}

// The state of a single paste. run moves the outcome out, so an object serves for one run. The
// callbacks are held by reference and the language as a view, so both must outlive it.
class Paster {
public:
    Paster(ClipAction action, fs::path target, const PasteCallbacks& callbacks,
           std::string_view language)
        : m_files(fileSystem()),
          m_action(action),
          m_target(std::move(target)),
          m_callbacks(callbacks),
          m_language(language) {}

    PasteOutcome run(const std::vector<fs::path>& items);

private:
    // A folder counts as one item of 0 bytes, plus all that was counted inside it.
    struct Totals {
        std::uint64_t items = 0;
        std::uint64_t bytes = 0;
    };
    // What to do about the target name: New refuses one that exists, Replace renames over it, and
    // FreeName looks for an unused copy name beside it.
    enum class Placement { New, Replace, FreeName };

    bool stopped();
    void report(const fs::path& current);
    void finished(const Totals& totals);
    Totals count(const fs::path& path, Entry entry, bool growTotals);
    void fail(const fs::path& source, const fs::path& target, PasteProblem problem, Error error);
    Result<std::vector<std::pair<fs::path, Entry>>> listing(const fs::path& folder);

    void pasteItem(const fs::path& source, Entry entry, const Totals& totals);
    bool place(const fs::path& source, Entry entry, const fs::path& folder, const Totals* known);
    bool placeFolder(const fs::path& source, const fs::path& target, Kind there,
                     const Totals* known);
    bool placeOther(const fs::path& source, Entry entry, const fs::path& target, Kind there);
    bool copyNew(const fs::path& source, Entry entry, const fs::path& target, Placement how);
    bool moveOther(const fs::path& source, Entry entry, const fs::path& target, Placement how);
    Result<fs::path> copyOne(const fs::path& source, Entry entry, const fs::path& target,
                             Placement how, bool flush);
    bool copyFolder(const fs::path& source, const fs::path& target, Placement how,
                    const Totals* known);
    void pasteContents(const fs::path& source, const fs::path& target);
    void removeMovedFolder(const fs::path& source, const fs::path& target);
    bool removeSource(const fs::path& source, const fs::path& target);
    ReplaceAnswer ask(const fs::path& source, const fs::path& target);

    Result<fs::path> copyFile(const fs::path& source, const fs::path& target, Placement how,
                              bool flush);
    Result<fs::path> copyLink(const fs::path& source, const fs::path& target, Placement how);
    Result<fs::path> putInPlace(const fs::path& temporary, const fs::path& target, Placement how);

    // Shared by all steps below: the two members m_stop and m_replaceAll carry the user's earlier
    // answers through the recursion, and m_progress and m_outcome gather what was done.
    FileSystem& m_files;
    ClipAction m_action;
    fs::path m_target;
    const PasteCallbacks& m_callbacks;
    std::string_view m_language;
    // Empty until the user answers for all; from then on it settles each later conflict of this
    // paste without asking.
    std::optional<bool> m_replaceAll;
    // Once true it stays true. Both the cancelled callback and a Cancel answer to a conflict set
    // it.
    bool m_stop = false;
    std::uint64_t m_counted = 0;
    PasteProgress m_progress;
    PasteOutcome m_outcome;
};

bool Paster::stopped() {
    // After the first yes the callback is not asked again, so one that answers yes only once still
    // stops everything.
    if (!m_stop && m_callbacks.cancelled && m_callbacks.cancelled()) m_stop = true;
    return m_stop;
}

void Paster::report(const fs::path& current) {
    m_progress.current = current;
    if (m_callbacks.progress) m_callbacks.progress(m_progress);
}

// Credits the counted share of an item whether it was pasted, skipped or failed, so that the bars
// still move towards their totals.
void Paster::finished(const Totals& totals) {
    m_progress.itemsDone += totals.items;
    m_progress.bytesDone += totals.bytes;
}

// Counts an item and all below it. With growTotals, in the first pass, the overall totals grow as
// well; without it only the sum is wanted, to credit a folder whose contents are not gone through
// one by one. A folder holding files of 3 and 5 bytes gives 3 items and 8 bytes.
Paster::Totals Paster::count(const fs::path& path, Entry entry, bool growTotals) {
    Totals totals{1, entry.size};
    if (growTotals) {
        m_progress.itemsTotal += 1;
        m_progress.bytesTotal += entry.size;
        // A report for every 256th item shows that a long count is alive without flooding the
        // callback.
        if (++m_counted % kCountsBetweenReports == 0) report(path);
    }
    if (entry.kind != Kind::Folder || stopped()) return totals;
    auto children = listing(path);
    // An unreadable folder counts as itself alone. If pasteContents has to list it later, the
    // failure is recorded there.
    if (!children.ok()) return totals;
    for (const auto& [child, childEntry] : *children) {
        const Totals inner = count(child, childEntry, growTotals);
        totals.items += inner.items;
        totals.bytes += inner.bytes;
        if (m_stop) break;
    }
    return totals;
}

void Paster::fail(const fs::path& source, const fs::path& target, PasteProblem problem,
                  Error error) {
    m_outcome.failures.push_back({source, target, problem, std::move(error)});
}

Result<std::vector<std::pair<fs::path, Entry>>> Paster::listing(const fs::path& folder) {
    auto names = m_files.listFolder(folder);
    if (!names.ok()) return reasonOf(names.error().code);
    std::vector<std::pair<fs::path, Entry>> out;
    out.reserve(names->size());
    for (const DirectoryEntry& e : *names) {
        const fs::path path = folder / e.name;
        auto entry = entryAt(path);
        // One that went away since the listing is no longer there to paste.
        if (entry.ok() && entry->kind != Kind::Missing) out.emplace_back(path, *entry);
    }
    // Sorted by the bytes of the path, so that the order of work and of questions does not depend
    // on the file system.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first.native() < b.first.native(); });
    return out;
}

PasteOutcome Paster::run(const std::vector<fs::path>& items) {
    struct Work {
        fs::path source;
        Entry entry;
        Totals totals;
    };
    // All items are checked and counted before the first one is touched, so the totals are known
    // when the copying starts.
    std::vector<Work> work;
    for (const fs::path& item : items) {
        if (stopped()) break;
        const fs::path source = withoutFinalSlash(item);
        const fs::path target = m_target / source.filename();
        auto entry = entryAt(source);
        if (!entry.ok()) {
            fail(source, target, PasteProblem::Failed, entry.error());
        } else if (entry->kind == Kind::Missing) {
            fail(source, target, PasteProblem::SourceMissing, reasonOf(ENOENT));
        } else if (entry->kind == Kind::Folder && isInside(m_target, source)) {
            // Going on would have the copy meet its own output further down, and a folder cannot
            // be moved into itself. The test also catches a target that is the source folder
            // itself.
            fail(source, target, PasteProblem::IntoItself,
                 says(m_language, EINVAL, "Папка назначения находится внутри вставляемой папки.",
                      "The target folder is inside the folder pasted."));
        } else {
            report(source);
            work.push_back({source, *entry, count(source, *entry, true)});
        }
    }
    for (const Work& w : work) {
        if (stopped()) break;
        pasteItem(w.source, w.entry, w.totals);
    }
    // An empty path tells the observer that no item is being worked on any more.
    report({});
    m_outcome.cancelled = m_stop;
    return std::move(m_outcome);
}

void Paster::pasteItem(const fs::path& source, Entry entry, const Totals& totals) {
    const fs::path target = m_target / source.filename();
    if (!sameItem(source.parent_path(), m_target)) {
        if (place(source, entry, m_target, &totals)) m_outcome.pasted.push_back(target);
        return;
    }
    // The item is in the target folder already.
    if (m_action == ClipAction::Move) {
        // Moving an item to where it stands changes nothing on disk, yet counts as pasted and as
        // done.
        finished(totals);
        m_outcome.pasted.push_back(source);
        return;
    }
    report(source);
    if (entry.kind == Kind::Folder) {
        // copyFolder records the name it found in `pasted` and keeps the progress itself.
        copyFolder(source, target, Placement::FreeName, &totals);
        return;
    }
    // copyFile adds bytes as blocks arrive. Going back to this mark and adding the counted size
    // keeps the sum right on failure: with 10 MB counted and 4 MB copied, 10 MB are credited, not
    // 4 or 14.
    const std::uint64_t bytesBefore = m_progress.bytesDone;
    copyNew(source, entry, target, Placement::FreeName);
    m_progress.bytesDone = bytesBefore;
    finished({1, entry.size});
}

// Puts `source` into `folder` under its own name; true when it now stands there, whole or in part.
bool Paster::place(const fs::path& source, Entry entry, const fs::path& folder,
                   const Totals* known) {
    const fs::path target = folder / source.filename();
    report(source);
    auto there = entryAt(target);
    if (!there.ok()) {
        fail(source, target, PasteProblem::Failed, there.error());
        // Only top-level items bring their totals along; those met inside a folder are counted
        // now, without growing the overall totals.
        finished(known ? *known : count(source, entry, false));
        return false;
    }
    if (entry.kind == Kind::Folder) return placeFolder(source, target, there->kind, known);

    // The same correction as in pasteItem: whatever copyFile added gives way to the counted size.
    const std::uint64_t bytesBefore = m_progress.bytesDone;
    const bool placed = placeOther(source, entry, target, there->kind);
    m_progress.bytesDone = bytesBefore;
    finished({1, entry.size});
    report(source);
    return placed;
}

// Nothing there: the folder is copied or renamed as a whole. A folder there: the two are merged.
// Anything else is a conflict of kinds, recorded without asking the user.
bool Paster::placeFolder(const fs::path& source, const fs::path& target, Kind there,
                         const Totals* known) {
    if (there == Kind::Missing) {
        if (m_action == ClipAction::Copy) return copyFolder(source, target, Placement::New, known);
        // Counted before the rename, as the source path leads nowhere afterwards.
        const Totals totals = known ? *known : count(source, Entry{Kind::Folder, 0}, false);
        auto moved = m_files.renameNoReplace(source, target);
        if (moved.ok()) {
            finished(totals);
            return true;
        }
        // EXDEV means the target is on another file system, where a rename cannot work. copyFolder
        // then places the contents one by one and removes the emptied source.
        if (moved.error().code == EXDEV) return copyFolder(source, target, Placement::New, known);
        fail(source, target, PasteProblem::Failed, reasonOf(moved.error().code));
        finished(totals);
        return false;
    }
    if (there != Kind::Folder) {
        fail(source, target, PasteProblem::KindDiffers,
             says(m_language, ENOTDIR, "Здесь уже есть файл с тем же именем, что у папки.",
                  "A file of the same name as the folder is already there."));
        finished(known ? *known : count(source, Entry{Kind::Folder, 0}, false));
        return false;
    }
    // The existing folder keeps its own permissions and time; questions arise only for the files
    // inside that clash.
    pasteContents(source, target);
    // The children have credited themselves in place, which leaves the folder's own single item.
    finished({1, 0});
    if (m_action == ClipAction::Move && !m_stop) removeMovedFolder(source, target);
    return true;
}

bool Paster::placeOther(const fs::path& source, Entry entry, const fs::path& target, Kind there) {
    // With the name free there is nothing to ask. Placement::New still refuses a file that turns
    // up there before the rename.
    if (there == Kind::Missing) {
        return m_action == ClipAction::Copy ? copyNew(source, entry, target, Placement::New)
                                            : moveOther(source, entry, target, Placement::New);
    }
    if (there == Kind::Folder) {
        fail(source, target, PasteProblem::KindDiffers,
             says(m_language, EISDIR, "Здесь уже есть папка с тем же именем.",
                  "A folder of the same name is already there."));
        return false;
    }
    // sameItem follows links, so this holds for two hard links and also when one side is a link to
    // the other. POSIX rename leaves both names standing when they are one file, so a move removes
    // the source name itself. A link in the target folder that leads to the source goes on to the
    // question, since replacing it touches only the link.
    if (sameItem(source, target)) {
        // Two names of one file: the one in the target folder already is the file.
        if (entry.kind == Kind::File && there == Kind::File)
            return m_action == ClipAction::Copy || removeSource(source, target);
        // A link in place of the file it leads to would leave nothing to lead to.
        if (entry.kind == Kind::Link) {
            fail(source, target, PasteProblem::Failed,
                 says(m_language, ELOOP, "Ссылка ведёт к тому, что она заменила бы.",
                      "The link leads to the item it would replace."));
            return false;
        }
    }
    switch (ask(source, target)) {
        case ReplaceAnswer::Yes:
        case ReplaceAnswer::YesToAll:
            break;
        case ReplaceAnswer::No:
        case ReplaceAnswer::NoToAll:
            // A refusal is listed as skipped, not failed. In a move the source stays, and with it
            // the folder that holds it.
            m_outcome.skipped.push_back(source);
            return false;
        case ReplaceAnswer::Cancel:
            // Cancel ends the whole paste, not just this item; the callers see m_stop and unwind.
            m_stop = true;
            return false;
    }
    return m_action == ClipAction::Copy ? copyNew(source, entry, target, Placement::Replace)
                                        : moveOther(source, entry, target, Placement::Replace);
}

bool Paster::moveOther(const fs::path& source, Entry entry, const fs::path& target, Placement how) {
    // A rename is tried first, as it copies no data. Only EXDEV leads to copying; any other error
    // is final for this item.
    auto moved = how == Placement::Replace ? m_files.rename(source, target)
                                           : m_files.renameNoReplace(source, target);
    if (moved.ok()) return true;
    if (moved.error().code != EXDEV) {
        fail(source, target, PasteProblem::Failed, reasonOf(moved.error().code));
        return false;
    }
    // Another file system: the source goes once its copy is complete and flushed.
    auto copied = copyOne(source, entry, target, how, true);
    if (!copied.ok()) {
        // A cancelled copy also comes back as an error, ECANCELED, but is the user's wish and not
        // a failure to list.
        if (!m_stop) fail(source, target, PasteProblem::Failed, copied.error());
        return false;
    }
    return removeSource(source, target);
}

ReplaceAnswer Paster::ask(const fs::path& source, const fs::path& target) {
    // Once cancelled, nothing more is asked, nor replaced.
    if (stopped()) return ReplaceAnswer::Cancel;
    // Follows the test for a stop, so a remembered "yes to all" replaces nothing once the paste is
    // cancelled.
    if (m_replaceAll) return *m_replaceAll ? ReplaceAnswer::Yes : ReplaceAnswer::No;
    // With nobody to ask, the existing file is kept.
    if (!m_callbacks.askReplace) return ReplaceAnswer::No;
    const ReplaceAnswer answer = m_callbacks.askReplace(Conflict{source, target});
    if (answer == ReplaceAnswer::YesToAll) m_replaceAll = true;
    if (answer == ReplaceAnswer::NoToAll) m_replaceAll = false;
    return answer;
}

// A copy that replaces a file is flushed before it does.
bool Paster::copyNew(const fs::path& source, Entry entry, const fs::path& target, Placement how) {
    auto copied = copyOne(source, entry, target, how, how == Placement::Replace);
    if (copied.ok()) {
        // The name chosen is known only here. For the other placements pasteItem records the
        // target itself.
        if (how == Placement::FreeName) m_outcome.pasted.push_back(*copied);
        return true;
    }
    if (!m_stop) fail(source, target, PasteProblem::Failed, copied.error());
    return false;
}

Result<fs::path> Paster::copyOne(const fs::path& source, Entry entry, const fs::path& target,
                                 Placement how, bool flush) {
    if (entry.kind == Kind::File) return copyFile(source, target, how, flush);
    if (entry.kind == Kind::Link) return copyLink(source, target, how);
    // Reached for Kind::Other, such as a socket or a device. Opening one to read it could block or
    // never end.
    return says(m_language, EINVAL, "Это не файл, не папка и не ссылка: такое не копируется.",
                "This is no file, folder or link, and cannot be copied.");
}

// The copy is complete; a source that cannot be removed stays beside it and is reported.
bool Paster::removeSource(const fs::path& source, const fs::path& target) {
    auto removed = m_files.remove(source);
    if (!removed.ok()) {
        // Recorded as a failure, yet the result is true, because the item does stand in the target
        // folder.
        fail(source, target, PasteProblem::Failed, reasonOf(removed.error().code));
        return true;
    }
    (void)m_files.syncDirectory(source.parent_path());
    return true;
}

bool Paster::copyFolder(const fs::path& source, const fs::path& target, Placement how,
                        const Totals* known) {
    fs::path made = target;
    std::error_code ec;
    bool created = false;
    if (how == Placement::FreeName) {
        // Making the folder is itself the test for a free name, so no other program can take the
        // name between a check and its use.
        for (int nth = 1; nth <= kCopyNameAttempts && !created; ++nth) {
            made =
                target.parent_path() / copyName(target.filename().native(), nth, true, m_language);
            created = fs::create_directory(made, ec);
            // create_directory gives false without an error when a folder is there, and EEXIST
            // when something else is. Both go on to the next name; any other error ends the
            // search.
            if (!created && ec && errnoOf(ec) != EEXIST) break;
        }
    } else {
        created = fs::create_directory(target, ec);
    }
    if (!created) {
        // No error code at this point means that a folder of the name was there, hence EEXIST.
        fail(source, made, PasteProblem::Failed, reasonOf(ec ? errnoOf(ec) : EEXIST));
        finished(known ? *known : count(source, Entry{Kind::Folder, 0}, false));
        return false;
    }
    // Recorded before the contents are copied, so a copy cut short by a cancel is listed too.
    if (how == Placement::FreeName) m_outcome.pasted.push_back(made);
    pasteContents(source, made);
    // Last, as every entry made in it changed its time, and a read-only mode would have refused
    // them.
    std::error_code ignored;
    // Only the nine permission bits are taken over, without set-id or sticky bits. Failing to
    // carry over permissions or time does not fail the copy.
    const fs::file_status st = fs::status(source, ignored);
    if (!ignored) fs::permissions(made, st.permissions() & fs::perms::all, ignored);
    const auto time = fs::last_write_time(source, ignored);
    if (!ignored) fs::last_write_time(made, time, ignored);
    finished({1, 0});
    // After a stop, children may not have been handled yet, so the source folder is left alone.
    if (m_action == ClipAction::Move && !m_stop) removeMovedFolder(source, made);
    return true;
}

// The recursive step: place sends each child folder back here through placeFolder. In a move each
// child leaves the source on its own, which empties it for removeMovedFolder. An unreadable source
// folder is one failure.
void Paster::pasteContents(const fs::path& source, const fs::path& target) {
    auto children = listing(source);
    if (!children.ok()) {
        fail(source, target, PasteProblem::Failed, children.error());
        return;
    }
    for (const auto& [child, entry] : *children) {
        if (stopped()) return;
        place(child, entry, target, nullptr);
    }
}

// What a move left in a source folder (answered No, failed) keeps the folder.
void Paster::removeMovedFolder(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    // fs::remove deletes a folder only when it is empty, so items left behind cannot be lost.
    // False without an error means it was gone already.
    if (fs::remove(source, ec) || !ec) return;
    const int code = errnoOf(ec);
    if (code != ENOTEMPTY && code != EEXIST)
        fail(source, target, PasteProblem::Failed, reasonOf(code));
}

// Writes a temporary file, gives it the source's mode and time, and renames it into place last.
// With `flush` the data reaches the disk before the rename and the folder entry after it, which a
// move needs before it deletes the source.
Result<fs::path> Paster::copyFile(const fs::path& source, const fs::path& target, Placement how,
                                  bool flush) {
    auto opened = m_files.openRead(source);
    if (!opened.ok()) return reasonOf(opened.error().code);
    ScopedFile in(*opened);
    auto info = m_files.info(in.get());
    if (!info.ok()) return reasonOf(info.error().code);

    fs::path temporary;
    ScopedFile out;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !out.isOpen(); ++attempt) {
        // In the target's own folder, so that the final rename stays within one file system.
        temporary = target.parent_path() / (std::string(kTemporaryPrefix) + randomNamePart());
        auto created = m_files.createExclusive(temporary);
        if (created.ok())
            out = ScopedFile(*created);
        else if (created.error().code != EEXIST)
            return reasonOf(created.error().code);
    }
    if (!out.isOpen()) return reasonOf(EEXIST);
    // Closes and deletes the temporary file before passing the error on. Each failure between here
    // and the rename must go through it, or the file would be left behind.
    auto abandon = [&](Error error) -> Error {
        out.reset();
        (void)m_files.remove(temporary);
        return error;
    };

    // The size is the one read after opening: 2.5 MiB is copied as 1, 1 and 0.5 MiB, and an empty
    // file skips the loop.
    for (std::uint64_t offset = 0; offset < info->size;) {
        if (stopped()) return abandon(reasonOf(ECANCELED));
        const std::uint64_t length = std::min(kBlock, info->size - offset);
        auto copied = m_files.copyRange(in.get(), offset, length, out.get(), offset);
        if (!copied.ok()) return abandon(reasonOf(copied.error().code));
        offset += length;
        m_progress.bytesDone += length;
        report(source);
    }
    // The permission bits of the source; the owner stays who copies.
    auto own = m_files.info(out.get());
    if (!own.ok()) return abandon(reasonOf(own.error().code));
    // Starting from the new file's own info makes copyOwnerAndMode set the owner it has already.
    // Masking turns a mode of 04755 into 0755, so set-id bits do not pass to a file with another
    // owner.
    FileInfo like = *own;
    like.mode = info->mode & 0777;
    if (auto mode = m_files.copyOwnerAndMode(out.get(), like); !mode.ok())
        return abandon(reasonOf(mode.error().code));
    if (flush) {
        // Must come before the close, as it needs the open handle.
        if (auto synced = m_files.sync(out.get()); !synced.ok())
            return abandon(reasonOf(synced.error().code));
    }
    if (auto closed = out.close(); !closed.ok()) return abandon(reasonOf(closed.error().code));
    std::error_code ignored;
    // Set after the last write, which would have changed the time again, and before the rename, so
    // the file appears with its final time. An error here is not held against the copy.
    const auto time = fs::last_write_time(source, ignored);
    if (!ignored) fs::last_write_time(temporary, time, ignored);

    auto placed = putInPlace(temporary, target, how);
    if (!placed.ok()) return abandon(placed.error());
    if (flush) {
        // The temporary name is gone by now, so there is nothing to abandon. An error still counts
        // as failed and keeps a move from deleting its source.
        if (auto synced = m_files.syncDirectory(target.parent_path()); !synced.ok())
            return reasonOf(synced.error().code);
    }
    return placed;
}

Result<fs::path> Paster::copyLink(const fs::path& source, const fs::path& target, Placement how) {
    std::error_code ec;
    // The link's text is copied as it stands and not followed, so a link that leads nowhere can be
    // pasted too.
    const fs::path pointsTo = fs::read_symlink(source, ec);
    if (ec) return reasonOf(errnoOf(ec));
    fs::path temporary;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = target.parent_path() / (std::string(kTemporaryPrefix) + randomNamePart());
        fs::create_symlink(pointsTo, temporary, ec);
        if (!ec || errnoOf(ec) != EEXIST) break;
    }
    // Also covers running out of attempts, as ec then still holds EEXIST.
    if (ec) return reasonOf(errnoOf(ec));
    auto placed = putInPlace(temporary, target, how);
    if (!placed.ok()) (void)m_files.remove(temporary);
    return placed;
}

// Renames the finished temporary item to its final name and returns that name. On an error the
// temporary item is still there, and the caller has to remove it.
Result<fs::path> Paster::putInPlace(const fs::path& temporary, const fs::path& target,
                                    Placement how) {
    if (how == Placement::Replace) {
        if (auto renamed = m_files.rename(temporary, target); !renamed.ok())
            return reasonOf(renamed.error().code);
        return target;
    }
    if (how == Placement::New) {
        // Fails instead of overwriting when something took the name after placeOther found it
        // free.
        if (auto renamed = m_files.renameNoReplace(temporary, target); !renamed.ok())
            return reasonOf(renamed.error().code);
        return target;
    }
    // The rename that refuses to replace both tests and claims a name. If "Song (copy).mp3" is
    // taken, "Song (copy 2).mp3" is next; an error other than EEXIST ends the search.
    for (int nth = 1; nth <= kCopyNameAttempts; ++nth) {
        const fs::path name =
            target.parent_path() / copyName(target.filename().native(), nth, false, m_language);
        auto renamed = m_files.renameNoReplace(temporary, name);
        if (renamed.ok()) return name;
        if (renamed.error().code != EEXIST) return reasonOf(renamed.error().code);
    }
    return reasonOf(EEXIST);
}

}  // namespace

// ---- New folder

bool isNameTaken(std::string_view name, const std::vector<std::string>& itemTexts) {
    // Case is ignored, so "MUSIC" is taken when "Music" is shown, even where the file system would
    // allow both.
    const std::u32string folded = unicode::foldCase(name);
    return std::any_of(itemTexts.begin(), itemTexts.end(),
                       [&](const std::string& text) { return unicode::foldCase(text) == folded; });
}

Result<fs::path> createFolder(const fs::path& shownFolder, std::string_view name,
                              std::string_view language) {
    // "/" would reach into another folder, and a NUL would cut the name short in system calls. The
    // search set gives its length, 2, because a plain literal would end at its NUL.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return says(language, EINVAL,
                    "Такое имя папке дать нельзя: оно не может быть пустым, «.» или «..», и в нём "
                    "не может быть «/» и нулевого символа.",
                    "A folder cannot have this name: it cannot be empty, \".\" or \"..\", nor "
                    "hold \"/\" or a NUL character.");
    const fs::path folder = shownFolder / std::string(name);
    std::error_code ec;
    // Makes the last level only: a shown folder that has vanished gives an error and is not made
    // again.
    if (fs::create_directory(folder, ec)) return folder;
    // Nothing made and no error: a folder of that name was there.
    return reasonOf(ec ? errnoOf(ec) : EEXIST);
}

NewFolderOutcome newFolder(const fs::path& shownFolder, const std::vector<std::string>& itemTexts,
                           const std::function<std::optional<std::string>()>& ask,
                           const std::function<void(const std::string& name)>& taken,
                           std::string_view language) {
    NewFolderOutcome out;
    for (;;) {
        std::optional<std::string> answer = ask ? ask() : std::nullopt;
        // No answer, or an empty one, ends the command with nothing made and the outcome as it was
        // initialised.
        if (!answer || answer->empty()) return out;
        out.name = std::move(*answer);
        if (!isNameTaken(out.name, itemTexts)) break;
        if (taken) taken(out.name);
    }
    // The loop compared only the texts shown. A name taken on disk but not listed is caught here
    // and comes back as EEXIST.
    auto made = createFolder(shownFolder, out.name, language);
    if (made.ok()) {
        out.status = NewFolderStatus::Created;
        out.folder = std::move(*made);
    } else {
        out.status = NewFolderStatus::Failed;
        out.error = std::move(made.error());
    }
    return out;
}

// ---- The internal clipboard

void Clipboard::Cut(const std::vector<fs::path>& items) {
    take(items, ClipAction::Move);
}
void Clipboard::Copy(const std::vector<fs::path>& items) {
    take(items, ClipAction::Copy);
}

void Clipboard::clear() {
    m_files.clear();
    m_action = ClipAction::Copy;
}

void Clipboard::take(const std::vector<fs::path>& items, ClipAction action) {
    // The old list goes before `items` is read, so `items` must not refer to m_files itself.
    // Nothing on disk changes until the paste, and empty paths are dropped.
    m_files.clear();
    for (const fs::path& item : items)
        if (!item.empty()) m_files.push_back(withoutFinalSlash(item));
    m_action = action;
}

// ---- Paste

PasteOutcome paste(const Clipboard& clipboard, const fs::path& targetFolder,
                   const PasteCallbacks& callbacks, std::string_view language) {
    // The clipboard is only read: a cut list is still in it after the move, and emptying it is up
    // to the caller.
    return Paster(clipboard.action(), withoutFinalSlash(targetFolder), callbacks, language)
        .run(clipboard.ClipFiles());
}

// ---- Delete

DeleteOutcome deleteItems(const std::vector<fs::path>& items,
                          const std::function<bool(std::size_t, const std::string&)>& confirm,
                          const TrashFunction& trash) {
    DeleteOutcome out;
    std::vector<fs::path> paths;
    for (const fs::path& item : items)
        if (!item.empty()) paths.push_back(withoutFinalSlash(item));
    // The question gives the number of items and the first one's name. Without a way to ask,
    // nothing is deleted, and `confirmed` is not set.
    if (paths.empty() || !confirm ||
        !confirm(paths.size(), displayText(paths.front().filename().native())))
        return out;
    out.confirmed = true;
    for (const fs::path& path : paths) {
        // Without a trash function each item fails with ENOSYS; there is no falling back to
        // deleting for good. A failure on one path does not keep the others from being tried.
        Result<void> trashed = trash ? trash(path) : Result<void>(reasonOf(ENOSYS));
        if (trashed.ok())
            out.trashed.push_back(path);
        else
            out.failures.push_back({path, std::move(trashed.error())});
    }
    return out;
}

}  // namespace tsm::browser
