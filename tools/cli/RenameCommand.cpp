// tunesmith-cli rename: renames MP3 files after their tags by the name mask, through the same
// engine as the window (RenameFiles), with the mask of the settings file or one given on the
// command line.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <iostream>
#include <map>
#include <set>

#include "CliSupport.h"
#include "Commands.h"
#include "MaskOptions.h"
#include "base/Unicode.h"
#include "metadata/TagFile.h"
#include "rename/RenameFiles.h"
#include "rename/RenameJournal.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsLocation.h"

namespace tsm::cli {

namespace {

namespace fs = std::filesystem;
using rename::Field;

constexpr const char* kCommand = "rename";

// The parsed command line. An unset optional leaves the choice to the settings file, so "not
// given" must stay distinct from an empty value: an empty separator is a choice of its own.
struct RenameOptions {
    std::optional<fs::path> settingsFile;
    std::optional<std::vector<Field>> mask;
    std::optional<std::string> separator;
    std::optional<CodePageId> codePage;
    std::optional<rename::NameCase> nameCase;
    std::vector<rename::Replacement> replacements;
    bool recursive = false;
    bool dryRun = false;
    // --undo: the batch's number in the list (1 the newest), 0 for the last one not undone.
    std::optional<std::size_t> undo;
    bool list = false;
    std::vector<std::string> paths;
};

std::string caseKeywords() {
    std::string text;
    for (rename::NameCase c : rename::everyNameCase())
        text += (text.empty() ? "" : ", ") + std::string(rename::nameCaseKeyword(c));
    return text;
}

// "C=TEXT" as a replacement; a message for a usage error. The character may be "=" itself.
std::optional<std::string> parseReplacement(const std::string& text, rename::Replacement& out) {
    // The first "=" after the character splits the text: "a=b=c" replaces "a" by "b=c", and "==x"
    // replaces "=" by "x". A lone "=x" finds no second "=" and is refused.
    const std::size_t eq = text.find('=', text.starts_with('=') ? 1 : 0);
    if (eq == std::string::npos) return "--replace takes C=TEXT, not '" + validUtf8(text) + "'";
    const std::string from = text.substr(0, eq), to = text.substr(eq + 1);
    // The split leaves at least one byte in `from`, so the decoded text below has a first
    // character to take. `out` is written only once the pair has passed this check.
    if (auto problem = rename::replacementProblem(from, to, false); !problem.empty())
        return "--replace " + validUtf8(text) + ": " + problem;
    out.from = unicode::decodeUtf8(from).front();
    out.to = to;
    return std::nullopt;
}

// Gives an exit status when the command must stop on a usage error, and nothing when the options
// can be used. A repeated option with a value overrides the earlier one, while each --replace adds
// to the list.
std::optional<int> parseRenameArguments(const std::vector<std::string>& args,
                                        RenameOptions& options, std::ostream& err) {
    auto usage = [&err](const std::string& message) { return usageError(err, kCommand, message); };
    ArgumentCursor cursor(args);
    while (auto arg = cursor.next()) {
        if (!cursor.isOption(*arg)) {
            options.paths.push_back(*arg);
            continue;
        }
        const std::string name = ArgumentCursor::optionName(*arg);
        // The second comparison refuses a value on a plain flag: "--recursive=yes" matches no
        // branch and ends as an unknown option.
        if (name == "--recursive" && name == *arg) {
            options.recursive = true;
        } else if (name == "--dry-run" && name == *arg) {
            options.dryRun = true;
        } else if (name == "--settings") {
            const auto value = cursor.value(*arg);
            if (!value || value->empty()) return usage("--settings needs a FILE");
            options.settingsFile = *value;
        } else if (name == "--mask") {
            const auto value = cursor.value(*arg);
            if (!value) return usage("--mask needs a list of fields");
            std::vector<Field> fields;
            if (auto message = parseMask(*value, fields)) return usage(*message);
            options.mask = std::move(fields);
        } else if (name == "--codepage") {
            const auto value = cursor.value(*arg);
            if (!value) return usage("--codepage needs a NAME");
            options.codePage = CodePage::fromName(*value);
            if (!options.codePage) return usage("unknown code page '" + *value + "'");
        } else if (name == "--separator") {
            const auto value = cursor.value(*arg);
            if (!value) return usage("--separator needs a TEXT");
            options.separator = *value;
        } else if (name == "--case") {
            const auto value = cursor.value(*arg);
            if (!value) return usage("--case needs a MODE");
            options.nameCase = rename::nameCaseFromKeyword(*value);
            if (!options.nameCase)
                return usage("unknown letter case '" + validUtf8(*value) +
                             "' (cases: " + caseKeywords() + ")");
        } else if (name == "--replace") {
            const auto value = cursor.value(*arg);
            if (!value) return usage("--replace needs C=TEXT");
            rename::Replacement r;
            if (auto message = parseReplacement(*value, r)) return usage(*message);
            options.replacements.push_back(std::move(r));
        } else if (name == "--undo") {
            // The number is read only after "=", and no following argument is consumed: in "--undo
            // 3" the 3 becomes a PATH, which is refused further down. Zero is refused as a number,
            // since it already stands for the last batch not undone.
            options.undo = 0;
            if (name != *arg) {
                const std::string number = arg->substr(name.size() + 1);
                const auto n = settings::parseInteger(number);
                if (!n || *n < 1 || *n > static_cast<long long>(rename::kKeptBatches))
                    return usage("--undo=N takes a number from 1 to " +
                                 std::to_string(rename::kKeptBatches) + " of --undo --list, not '" +
                                 validUtf8(number) + "'");
                options.undo = static_cast<std::size_t>(*n);
            }
        } else if (name == "--list" && name == *arg) {
            options.list = true;
        } else {
            return usage("unknown option '" + *arg + "'");
        }
    }
    // Combinations are checked after the loop, when all arguments are known, so "--list --undo"
    // works as well as "--undo --list".
    if (options.list && !options.undo) return usage("--list goes with --undo");
    if (options.undo) {
        if (!options.paths.empty()) return usage("--undo takes no PATH");
        if (options.mask || options.separator || options.codePage || options.nameCase ||
            !options.replacements.empty() || options.recursive)
            return usage("--undo goes with --list, --dry-run and --settings only");
        if (options.list && (*options.undo != 0 || options.dryRun))
            return usage("--undo --list goes with no number and no --dry-run");
        return std::nullopt;
    }
    if (options.paths.empty()) return usage("no PATH given");
    if (options.settingsFile) {
        // With the error code given, a path that cannot be examined counts as no regular file and
        // ends in the usage message rather than an exception.
        std::error_code ec;
        if (!fs::is_regular_file(*options.settingsFile, ec))
            return usage("settings file '" + validUtf8(options.settingsFile->string()) +
                         "' does not exist");
    }
    return std::nullopt;
}

// A name the engine renames: ending in exactly "mp3" or "MP3".
bool isMp3Name(const std::string& name) {
    // No dot is asked for and mixed case is refused: "xmp3" passes, "song.Mp3" does not.
    return name.size() >= 3 && (name.ends_with("mp3") || name.ends_with("MP3"));
}

// One run of the engine: a folder, or the files given of one folder.
struct Job {
    fs::path folder;         // as given; "." for files given without a folder
    bool bareNames = false;  // files given without a folder: printed by their names alone
    bool selectedFiles = false;
    // A set, so a file given twice is selected once.
    std::set<std::string> names;  // the selected files' names
    // Filled by planJobs for a job of files, but left empty there for a folder job, whose list
    // runRename reads later.
    std::vector<rename::ListItem> items;
};

// Where a PATH points, symbolic links resolved: the folder itself, or a file's folder. A file's
// own link is not resolved, since the rename renames the link.
fs::path folderKey(const fs::path& folder) {
    std::error_code ec;
    // Resolving needs a folder that can be reached; otherwise the absolute path, tidied as text,
    // serves as the key. Two spellings of one folder get the same key through the first way, even
    // across a symbolic link.
    fs::path key = fs::canonical(folder, ec);
    return ec ? fs::absolute(folder, ec).lexically_normal() : key;
}

// Whether the run of one of the folders, with the subfolders, takes the MP3 files of the folder
// `inner`: one of them lies above it, with no hidden folder on the way.
bool insideOneOf(const fs::path& inner, const std::set<fs::path>& folders) {
    // Climbs from `inner` to the root, testing the parent at each step, so a folder does not lie
    // inside itself. With /music given, /music/jazz/live is found at the second step.
    // /music/.old/live is not, unless /music/.old was given too: its parent is tested before its
    // own name is reached.
    for (fs::path p = inner; p.has_relative_path(); p = p.parent_path()) {
        if (p.filename().string().starts_with('.')) return false;
        if (folders.count(p.parent_path())) return true;
    }
    return false;
}

// The jobs of the PATHs, in the order first given; a message for a usage error. A PATH that a
// folder PATH covers is left out, so that no file is handled twice and a dry run predicts the
// real one.
std::optional<std::string> planJobs(const RenameOptions& options, bool onlyMp3,
                                    std::vector<Job>& jobs) {
    // Both maps hold places in `jobs`, so that vector must only grow until the covered jobs are
    // dropped at the end.
    std::map<fs::path, std::size_t> folderJobs, fileJobs;  // by folder key
    std::map<std::size_t, std::set<std::string>> listed;   // the listed names of a file job
    for (const std::string& text : options.paths) {
        const fs::path path(text);
        std::error_code ec;
        // Does not throw. A path that is simply absent and one that cannot be examined, for
        // instance behind a closed folder, both fail the test below; only the second is reported
        // with the system's reason.
        const fs::file_status status = fs::status(path, ec);
        if (!fs::exists(status)) {
            if (ec && ec != std::errc::no_such_file_or_directory)
                return "'" + validUtf8(text) + "': " + ec.message();
            return "'" + validUtf8(text) + "' does not exist";
        }
        if (fs::is_directory(status)) {
            // A folder given again under another spelling adds no job, and the first spelling is
            // the one used for its paths.
            if (folderJobs.try_emplace(folderKey(path), jobs.size()).second)
                jobs.push_back({path, false, false, {}, {}});
            continue;
        }
        if (!fs::is_regular_file(status))
            return "'" + validUtf8(text) + "' is neither a file nor a folder";
        // "song.mp3" has no parent path and is looked up in "."; "./song.mp3" has one and is
        // printed with it.
        const bool bare = !path.has_parent_path();
        const fs::path folder = bare ? fs::path(".") : path.parent_path();
        const std::string name = path.filename().string();
        // The offered value is the place the next job will get; when the folder already has a job,
        // its old place is kept and the file joins it. For a/1.mp3, b, a/2.mp3 the places are 0, 1
        // and 0 again.
        const auto [at, added] = fileJobs.try_emplace(folderKey(folder), jobs.size());
        if (added) {
            // The folder is read once, at its first file, and the names go into a set, so a long
            // list of files from one folder needs neither another reading nor a search through the
            // items.
            jobs.push_back({folder, bare, true, {}, rename::folderItems(folder, onlyMp3)});
            for (const rename::ListItem& item : jobs.back().items)
                listed[at->second].insert(item.text);
        }
        // The name must be among the items the engine is handed, or it could not be marked as
        // selected below.
        if (!listed[at->second].count(name) || !isMp3Name(name))
            return "'" + validUtf8(text) + "' is not an MP3 file (its name must end in " +
                   (onlyMp3 ? "\".mp3\" or \".MP3\")" : "\"mp3\" or \"MP3\")");
        jobs[at->second].names.insert(name);
    }
    std::set<fs::path> folders;
    for (const auto& entry : folderJobs) folders.insert(entry.first);
    std::vector<bool> keep(jobs.size(), true);
    // A folder under another given one is covered only when subfolders are taken; without
    // --recursive both keep their own run.
    if (options.recursive)
        for (const auto& [key, job] : folderJobs) keep[job] = !insideOneOf(key, folders);
    // A file is covered by its own folder in either mode, and by a folder further up only with
    // --recursive: "music music/jazz/a.mp3" then leaves just the job of music.
    for (const auto& [key, job] : fileJobs)
        keep[job] = !folders.count(key) && !(options.recursive && insideOneOf(key, folders));
    std::vector<Job> kept;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (keep[i]) kept.push_back(std::move(jobs[i]));
    jobs = std::move(kept);
    // Selection waits until all PATHs are read, since a later one may add a name to an earlier
    // job. Folder jobs have no items yet and pass through unchanged.
    for (Job& job : jobs)
        for (rename::ListItem& item : job.items) item.selected = job.names.count(item.text) > 0;
    return std::nullopt;
}

// How many MP3 files the engine will visit for the job, for the progress bar.
std::size_t filesOfJob(const Job& job, bool recursive, bool onlyMp3) {
    // The items must be filled before the call, as runRename does. A job of files counts its
    // selected ones alone, even with --recursive, since such a job does not enter subfolders.
    auto count = [](const std::vector<rename::ListItem>& items, bool selectedOnly) {
        std::size_t n = 0;
        for (const rename::ListItem& item : items)
            if (isMp3Name(item.text) && (!selectedOnly || item.selected)) ++n;
        return n;
    };
    if (job.selectedFiles) return count(job.items, true);
    std::size_t n = count(job.items, false);
    if (recursive) {
        rename::RenameObserver quiet;
        for (const fs::path& sub : rename::allSubfolders(job.folder, quiet))
            n += count(rename::folderItems(sub, onlyMp3), false);
    }
    return n;
}

// "[#########...........]  812/2000" on one line of a terminal, redrawn as files are done.
class ProgressBar {
public:
    // `sharesTerminal`: standard output goes to the same terminal, so the bar gives way to each
    // line printed there.
    ProgressBar(std::ostream& err, bool shown, bool sharesTerminal)
        : m_err(err), m_shown(shown), m_sharesTerminal(sharesTerminal) {}

    bool shown() const { return m_shown; }
    bool sharesTerminal() const { return m_sharesTerminal; }
    void setTotal(std::size_t total) { m_total = total; }
    void step() {
        ++m_done;
        // An unknown total counts as 0 percent, and the cap covers files that appear after the
        // count was made.
        const std::size_t percent =
            m_total ? std::min<std::size_t>(m_done * 100 / m_total, 100) : 0;
        // Redrawing only at a new percentage keeps the terminal output small: of 2000 files, every
        // 20th moves the bar. The last file and a bar that was cleared for a printed line force a
        // redraw as well.
        if (percent != m_percent || m_done == m_total || !m_drawn) draw();
        m_percent = percent;
    }
    void draw() {
        if (!m_shown) return;
        constexpr std::size_t kWidth = 30;
        // Integer division rounds down, so 812 of 2000 fills 812 * 30 / 2000 = 12 of the 30
        // places. The carriage return writes over the earlier bar, and as the count only grows, no
        // old characters stay behind it.
        const std::size_t filled = m_total ? std::min(m_done * kWidth / m_total, kWidth) : 0;
        m_err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "]  "
              << m_done << '/' << m_total << std::flush;
        m_drawn = true;
    }
    void clear() {
        // A bar that is not to be shown is never marked as drawn, so this writes no control codes
        // to a file or pipe.
        if (!m_drawn) return;
        m_err << "\r\033[K" << std::flush;
        m_drawn = false;
    }

private:
    std::ostream& m_err;
    bool m_shown;
    bool m_sharesTerminal;
    bool m_drawn = false;
    std::size_t m_total = 0, m_done = 0, m_percent = 0;
};

// The tag code's messages, printed off the progress bar's line.
class BarSink final : public MessageSink {
public:
    // Takes over the messages for as long as it lives, and hands them back to the inner sink at
    // the end. Both references must outlive it, so runRename declares the bar and the stream sink
    // first.
    BarSink(StreamSink& inner, ProgressBar& bar) : m_inner(inner), m_bar(bar) {
        setMessageSink(this);
    }
    ~BarSink() override { setMessageSink(&m_inner); }
    // A copy would put the inner sink back in its destructor while the original is still in use.
    BarSink(const BarSink&) = delete;
    BarSink& operator=(const BarSink&) = delete;

    void show(const Message& message) override {
        m_bar.clear();
        m_inner.show(message);
        m_bar.draw();
    }

private:
    StreamSink& m_inner;
    ProgressBar& m_bar;
};

// Prints each rename as it happens and moves the progress bar. The lines reach a terminal one by
// one, a file or a pipe at least every 50 ms, without a write for each of thousands of lines.
class PrintingObserver final : public rename::RenameObserver {
public:
    PrintingObserver(std::ostream& out, ProgressBar& bar, bool lineByLine)
        : m_out(out), m_bar(bar), m_lineByLine(lineByLine) {}

    // The jobs of the batch, by their place: whether each prints its files by their names.
    void setJobs(std::vector<bool> bareNames) { m_jobBareNames = std::move(bareNames); }
    // Must come before the files of the job, as fileDone prints by the flag set here. A place
    // outside the list means whole paths.
    void jobStarted(std::size_t job) override {
        m_bareNames = job < m_jobBareNames.size() && m_jobBareNames[job];
    }
    std::string shown(const fs::path& path) const { return shown(path, m_bareNames); }
    static std::string shown(const fs::path& path, bool bareNames) {
        // Without a slash, rfind gives npos and adding 1 wraps to 0, which keeps the whole text;
        // "./song.mp3" becomes "song.mp3". The view points into the path, so a string of its own
        // is returned.
        const std::string& whole = path.native();
        const std::string_view text = bareNames
                                          ? std::string_view(whole).substr(whole.rfind('/') + 1)
                                          : std::string_view(whole);
        return unicode::isValidUtf8(text) ? std::string(text) : validUtf8(text);
    }
    void fileDone(const fs::path& from, const fs::path& to) override {
        // An unchanged file prints no line but still moves the bar.
        if (from.native() != to.native()) {
            // On a shared terminal the bar goes first, then the line is written and flushed, and
            // step() below draws the bar again because it is no longer marked as drawn.
            if (m_bar.sharesTerminal()) m_bar.clear();
            m_out << shown(from) << " -> " << shown(to) << '\n';
            const auto now = std::chrono::steady_clock::now();
            // Time is looked at only when a line is printed, so the last lines may stay in the
            // buffer until runRename flushes at its end.
            if (m_lineByLine || now - m_flushed >= std::chrono::milliseconds(50)) {
                m_out.flush();
                m_flushed = now;
            }
        }
        m_bar.step();
    }

private:
    std::ostream& m_out;
    ProgressBar& m_bar;
    bool m_lineByLine;
    std::chrono::steady_clock::time_point m_flushed = std::chrono::steady_clock::now();
    std::vector<bool> m_jobBareNames;
    bool m_bareNames = false;
};

// Prints each file given back its old name as it is, with "NEW -> OLD".
class UndoObserver final : public rename::RenameObserver {
public:
    explicit UndoObserver(std::ostream& out) : m_out(out) {}
    void fileDone(const fs::path& from, const fs::path& to) override {
        if (from != to)
            m_out << validUtf8(from.string()) << " -> " << validUtf8(to.string()) << '\n';
    }

private:
    std::ostream& m_out;
};

// "  1  2027-01-05 00:31  tunesmith-cli  12 renamed  done  /music/jazz (+2)", newest first.
void listBatches(const std::vector<rename::BatchInfo>& batches, std::string_view language,
                 std::ostream& out) {
    std::size_t programWidth = 0, renamedWidth = 0, stateWidth = 0;
    std::vector<std::string> renamed, states;
    for (const rename::BatchInfo& b : batches) {
        renamed.push_back(std::to_string(b.renamed) + " renamed");
        states.push_back(rename::batchStateText(b, language));
        programWidth = std::max(programWidth, b.program.size());
        renamedWidth = std::max(renamedWidth, renamed.back().size());
        // Measured in characters, not bytes: a Cyrillic letter takes two bytes in UTF-8 but one
        // column, and byte counts would break the alignment.
        stateWidth = std::max(stateWidth, unicode::decodeUtf8(states.back()).size());
    }
    for (std::size_t i = 0; i < batches.size(); ++i) {
        // This number is the N of --undo=N; runUndo takes 1 off it to reach the same entry.
        const std::string number = std::to_string(i + 1);
        out << std::string(number.size() < 2 ? 2 - number.size() : 0, ' ') << number << "  "
            << rename::batchTime(batches[i]) << "  " << validUtf8(batches[i].program)
            << std::string(programWidth - batches[i].program.size(), ' ') << "  "
            << std::string(renamedWidth - renamed[i].size(), ' ') << renamed[i] << "  " << states[i]
            << std::string(stateWidth - unicode::decodeUtf8(states[i]).size(), ' ') << "  "
            << validUtf8(rename::batchFolders(batches[i])) << '\n';
    }
}

// Lists the batches of the journal folder or undoes one of them. It fails as a whole when nothing
// can be undone or the undo reports a failure; files that could not be given back are named one by
// one and also make the exit status a failure.
int runUndo(const RenameOptions& options, std::string_view language, std::ostream& out,
            std::ostream& err) {
    const fs::path folder = rename::journalFolder(settings::Environment::current());
    const std::vector<rename::BatchInfo> batches = rename::listBatches(folder);
    if (options.list) {
        if (batches.empty()) out << "no renames in " << validUtf8(folder.string()) << '\n';
        listBatches(batches, language, out);
        return kExitOk;
    }
    std::optional<std::size_t> chosen = rename::lastUndoable(batches);
    // A given number takes the place of the default choice, and is held against the batches really
    // there: parsing checked only the upper limit of the list. With --undo=3 the entry at place 2
    // is taken.
    if (*options.undo != 0) {
        if (*options.undo > batches.size())
            return usageError(err, kCommand,
                              "there is no rename " + std::to_string(*options.undo) +
                                  " (--undo --list shows " + std::to_string(batches.size()) + ")");
        chosen = *options.undo - 1;
    }
    if (!chosen) {
        err << kProgramName << ": no rename to undo in " << validUtf8(folder.string()) << '\n';
        return kExitFailed;
    }
    UndoObserver observer(out);
    const rename::UndoSummary summary =
        rename::undoBatch(batches[*chosen].file, options.dryRun, observer);
    if (!summary.failure.empty()) {
        err << kProgramName << ": " << validUtf8(summary.failure) << '\n';
        return kExitFailed;
    }
    for (const rename::NotRestored& n : summary.notRestored)
        err << kProgramName << ": " << validUtf8(n.file.string()) << ": "
            << validUtf8(rename::notRestoredReason(n, language)) << '\n';
    out << summary.restored.size() << " restored, " << summary.notRestored.size()
        << " not restored\n";
    out.flush();
    return summary.notRestored.empty() ? kExitOk : kExitFailed;
}

}  // namespace

// Runs the command in stages: parse, plan the jobs, build mask and style, then hand all readable
// folders to the engine as a single batch and report. Usage errors return before any renaming
// starts. Later problems are gathered in `status`, so one bad folder or file does not keep the
// others from being handled.
int runRename(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (asksForHelp(args)) {
        out << renameHelp();
        return kExitOk;
    }
    RenameOptions options;
    if (auto status = parseRenameArguments(args, options, err)) return *status;

    const bool russian = russianFromEnvironment();
    const std::string_view language = russian ? "Russian" : "English";
    // Leaves before the settings file is looked up, since an undo needs neither mask nor style.
    if (options.undo) return runUndo(options, language, out, err);
    const fs::path settingsFile = options.settingsFile
                                      ? *options.settingsFile
                                      : settings::settingsFilePath(settings::programFolder());
    const bool onlyMp3 = settings::readFlag(settingsFile, settings::keys::OnlyMP3);
    // Tags read as the window reads them: in the settings file's code page unless one is given.
    const ScopedCodePage codePage(
        options.codePage
            ? options.codePage
            : CodePage::fromName(settings::read(settingsFile, settings::keys::TagCodePage)));

    std::vector<Job> jobs;
    if (auto message = planJobs(options, onlyMp3, jobs)) return usageError(err, kCommand, *message);

    rename::MaskModel mask;
    StoredMask source;
    buildMask(options.mask, options.separator, settingsFile, language, mask, source);

    // isatty tells about the descriptor, not about the stream passed in, so the stream must also
    // be the standard one: a caller that collects the output in a string gets no bar even when
    // started from a terminal.
    ProgressBar bar(err, &err == &std::cerr && ::isatty(STDERR_FILENO) == 1,
                    &out == &std::cout && ::isatty(STDOUT_FILENO) == 1);
    StreamSink streamSink(err, russian);
    BarSink sink(streamSink, bar);
    // The count walks the folders an extra time, which is done only when there is a bar to use it.
    if (bar.shown()) {
        std::size_t total = 0;
        for (Job& job : jobs) {
            if (!job.selectedFiles) job.items = rename::folderItems(job.folder, onlyMp3);
            total += filesOfJob(job, options.recursive, onlyMp3);
        }
        bar.setTotal(total);
        bar.draw();
    }

    // Starts from the settings file's style; the command line is laid over it, with replacements
    // applied in the order given.
    rename::NameStyle style = rename::NameStyle::fromSettings(settingsFile);
    if (options.nameCase) style.nameCase = *options.nameCase;
    for (const rename::Replacement& r : options.replacements) style.replacements.set(r.from, r.to);

    // The folders that can be read, as one batch.
    int status = kExitOk;
    std::vector<rename::RenameJob> runs;
    std::vector<bool> bareNames;
    for (Job& job : jobs) {
        // Listing a folder needs the read right, and reaching its files the search right. A folder
        // without them is reported and left out, and the rest still run.
        if (::access(job.folder.c_str(), R_OK | X_OK) != 0) {
            bar.clear();
            err << kProgramName << ": " << validUtf8(job.folder.string())
                << ": the folder cannot be read\n";
            status = kExitFailed;
            continue;
        }
        // With a bar, the items were already read for the count above and are used again here.
        if (!job.selectedFiles && !bar.shown())
            job.items = rename::folderItems(job.folder, onlyMp3);
        rename::RenameJob& run = runs.emplace_back();
        run.folder = job.folder;
        run.items = std::move(job.items);
        // A job of files turns off the first two, so --recursive has no effect on it.
        run.scope = {!job.selectedFiles, !job.selectedFiles && options.recursive, onlyMp3};
        // Pushed together with the run, so both lists share their places. Those are places in
        // `runs`, not in `jobs`: if the second of three folders cannot be read, the third becomes
        // run 1.
        bareNames.push_back(job.bareNames);
    }
    // With a bar on the same terminal each line must leave the buffer before the bar is drawn
    // again, as the two go through different streams.
    PrintingObserver observer(out, bar,
                              &out != &std::cout || ::isatty(STDOUT_FILENO) == 1 || bar.shown());
    observer.setJobs(bareNames);
    rename::RenameJournal journal(rename::journalFolder(settings::Environment::current()),
                                  kProgramName);
    rename::RenameOptions how;
    how.dryRun = options.dryRun;
    how.style = std::move(style);
    how.journal = &journal;
    rename::RenameSummary total = rename::RenameFiles(runs, how, mask, source, observer);
    journal.finish();
    reportRecovery(err, total.recovered, russian);
    // The observer remembers only the job started last, so each skipped file looks up the flag of
    // its own job. The path is replaced by its printable form, which is why the loop below prints
    // it without converting it again.
    for (rename::Skipped& s : total.skipped)
        s.file = PrintingObserver::shown(s.file, s.job < bareNames.size() && bareNames[s.job]);
    bar.clear();

    for (const rename::Skipped& s : total.skipped)
        err << kProgramName << ": " << s.file.string() << ": "
            << validUtf8(rename::skippedReason(s, language)) << '\n';
    // A single skipped file makes the exit status a failure, even when others were renamed.
    if (!total.skipped.empty()) status = kExitFailed;
    if (!total.journalFailure.empty()) {
        err << kProgramName << ": the rename stopped: " << validUtf8(total.journalFailure) << '\n';
        status = kExitFailed;
    }
    // The totals go to standard output after the reasons went to the error stream, and are printed
    // even when the journal stopped the run.
    out << total.renamed << " renamed, " << total.unchanged << " unchanged, "
        << total.skipped.size() << " skipped\n";
    out.flush();
    return status;
}

}  // namespace tsm::cli
