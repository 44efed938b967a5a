#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <csignal>
#include <map>
#include <span>

#include "CliSupport.h"
#include "Commands.h"
#include "MaskOptions.h"
#include "base/FileSystem.h"
#include "editor/MpegAudio.h"
#include "editor/TagsFromNames.h"
#include "metadata/GenreList.h"
#include "metadata/SaveStages.h"
#include "settings/SettingsLocation.h"

namespace tsm::cli {

namespace {

using Text = std::optional<std::string>;

// The fields given for one tag; nullopt: not given, keep what the file holds.
struct Changes {
    Text title, artist, album, year, track, comment;
    std::optional<int> genre;
    // ID3v2 only.
    Text genreUser, composer, original, copyright, encoded, url, lyrics, albumArtist, disc;
    // Set by every KEY=VALUE, even one with an empty value. It lets save create a tag that the
    // file does not have yet.
    bool any = false;
};

// Ties a key to the member that stores it, so that addChange needs one loop for all text fields.
// The genre has no entry because its value is turned into a number first.
struct TextKey {
    std::string_view name;
    Text Changes::*member;
    bool v2Only;
};

constexpr TextKey kTextKeys[] = {
    {"title", &Changes::title, false},
    {"artist", &Changes::artist, false},
    {"album", &Changes::album, false},
    {"year", &Changes::year, false},
    {"track", &Changes::track, false},
    {"comment", &Changes::comment, false},
    {"genre-user", &Changes::genreUser, true},
    {"composer", &Changes::composer, true},
    {"original", &Changes::original, true},
    {"copyright", &Changes::copyright, true},
    {"encoded", &Changes::encoded, true},
    {"url", &Changes::url, true},
    {"lyrics", &Changes::lyrics, true},
    {"album-artist", &Changes::albumArtist, true},
    {"disc", &Changes::disc, true},
};

struct TagOptions {
    Changes v1, v2;
    bool removeV1 = false, removeV2 = false, removePicture = false, fixEncoding = false;
    std::optional<std::string> picture;
    std::optional<CodePageId> codePage;
    std::vector<std::string> files;
    // Tags from the files' names.
    bool fromName = false, dryRun = false;
    std::optional<std::vector<rename::Field>> mask;
    std::optional<std::string> separator;
    std::optional<std::filesystem::path> settingsFile;
    std::optional<editor::NameTags> into;
};

// "v2", "v1", "v1,v2" or "v2,v1".
std::optional<editor::NameTags> parseInto(const std::string& value) {
    if (value == "v2") return editor::NameTags{true, false};
    if (value == "v1") return editor::NameTags{false, true};
    if (value == "v1,v2" || value == "v2,v1") return editor::NameTags{true, true};
    return std::nullopt;
}

// A genre-list position: digits from 0 to 256 (149 and up for genre numbers beyond the list), or
// a genre name in any letter case. An empty value is position 0, no genre.
std::optional<int> parseGenre(const std::string& value) {
    if (value.empty()) return 0;
    int position = -1;
    const char* end = value.data() + value.size();
    if (auto [ptr, ec] = std::from_chars(value.data(), end, position);
        ec == std::errc{} && ptr == end)
        return position >= 0 && position <= kMaxGenrePosition ? std::optional<int>(position)
                                                              : std::nullopt;
    return genrePositionByName(value);
}

// Stores KEY=VALUE of --v1 or --v2; a message for a usage error.
std::optional<std::string> addChange(Changes& changes, bool v2, const std::string& assignment) {
    const std::string option = v2 ? "--v2" : "--v1";
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos) return option + " needs KEY=VALUE, not '" + assignment + "'";
    const std::string key = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    changes.any = true;
    if (key == "genre") {
        changes.genre = parseGenre(value);
        if (!changes.genre) return "unknown genre '" + value + "' (a position 0-256 or a name)";
        return std::nullopt;
    }
    for (const TextKey& k : kTextKeys) {
        if (k.name != key || (k.v2Only && !v2)) continue;
        changes.*k.member = value;
        return std::nullopt;
    }
    return "unknown key '" + key + "' for " + option;
}

std::optional<int> parseTagArguments(const std::vector<std::string>& args, TagOptions& options,
                                     std::ostream& err) {
    auto usage = [&err](const std::string& message) { return usageError(err, "tag", message); };
    ArgumentCursor cursor(args);
    while (auto arg = cursor.next()) {
        if (!cursor.isOption(*arg)) {
            options.files.push_back(*arg);
            continue;
        }
        const std::string name = ArgumentCursor::optionName(*arg);
        const bool bare = name == *arg;
        if (name == "--v1" || name == "--v2" || name == "--picture" || name == "--codepage" ||
            name == "--mask" || name == "--separator" || name == "--settings" || name == "--into") {
            const auto value = cursor.value(*arg);
            if (!value) return usage(name + " needs a value");
            if (name == "--mask") {
                std::vector<rename::Field> fields;
                if (auto problem = parseMask(*value, fields)) return usage(*problem);
                options.mask = std::move(fields);
            } else if (name == "--separator") {
                options.separator = *value;
            } else if (name == "--settings") {
                if (value->empty()) return usage("--settings needs a FILE");
                options.settingsFile = *value;
            } else if (name == "--into") {
                options.into = parseInto(*value);
                if (!options.into)
                    return usage("--into takes v2, v1 or v1,v2, not '" + *value + "'");
            } else if (name == "--picture") {
                if (value->empty()) return usage("--picture needs a file");
                options.picture = *value;
            } else if (name == "--codepage") {
                options.codePage = CodePage::fromName(*value);
                if (!options.codePage) return usage("unknown code page '" + *value + "'");
            } else {
                const bool v2 = name == "--v2";
                if (auto problem = addChange(v2 ? options.v2 : options.v1, v2, *value))
                    return usage(*problem);
            }
        } else if (bare && name == "--remove-v1") {
            options.removeV1 = true;
        } else if (bare && name == "--remove-v2") {
            options.removeV2 = true;
        } else if (bare && name == "--remove-picture") {
            options.removePicture = true;
        } else if (bare && name == "--fix-encoding") {
            options.fixEncoding = true;
        } else if (bare && name == "--from-name") {
            options.fromName = true;
        } else if (bare && name == "--dry-run") {
            options.dryRun = true;
        } else {
            return usage("unknown option '" + *arg + "'");
        }
    }
    if (options.picture && options.removePicture)
        return usage("--picture and --remove-picture exclude each other");
    if (options.removeV1 && options.v1.any)
        return usage("--remove-v1 with a field of --v1: remove the tag or change it");
    if (options.removeV2 && (options.v2.any || options.picture || options.fixEncoding))
        return usage(
            "--remove-v2 with a field of --v2, --picture or --fix-encoding: remove the tag or "
            "change it");
    const bool changes = options.v1.any || options.v2.any || options.removeV1 || options.removeV2 ||
                         options.picture || options.removePicture || options.fixEncoding;
    const bool nameOptions =
        options.dryRun || options.mask || options.separator || options.settingsFile || options.into;
    if (options.fromName && changes)
        return usage("--from-name takes the fields from the names: no other change goes with it");
    if (!options.fromName && nameOptions)
        return usage("--mask, --separator, --settings, --into and --dry-run go with --from-name");
    if (options.settingsFile) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*options.settingsFile, ec))
            return usage("settings file '" + validUtf8(options.settingsFile->string()) +
                         "' does not exist");
    }
    if (options.files.empty()) return usage("no FILE given");
    return std::nullopt;
}

// A picture file the tag can take: a JPEG or PNG picture by its first bytes, the kinds the tag
// names its pictures by and every reader shows (the window turns other kinds into a JPEG copy
// first). The reason when it is not; nothing when it is, or when it cannot be read (each save
// then tells why).
std::optional<std::string> notJpegOrPng(const std::string& picture) {
    static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    FileSystem& fs = fileSystem();
    auto opened = fs.openRead(picture);
    if (!opened.ok()) return std::nullopt;
    ScopedFile file(*opened);
    std::array<std::uint8_t, sizeof kPng> first{};
    auto got = fs.readAt(file.get(), 0, first);
    if (!got.ok()) return std::nullopt;
    const ByteView start(first.data(), *got);
    auto begins = [start](std::span<const std::uint8_t> signature) {
        return start.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), start.begin());
    };
    if (begins(kJpeg) || begins(kPng)) return std::nullopt;
    return picture +
           (*got == 0 ? ": the picture file is empty"
                      : ": the picture is neither a JPEG nor a PNG file") +
           "; no file was changed";
}

// An empty string is still a given value: "title=" replaces the old title with an empty one, and
// only nullopt keeps the old.
std::string given(const Text& change, std::string old) {
    return change ? *change : std::move(old);
}

// Saves one file. The values of each kept tag are handed back as read, with the given ones in
// their place; the two stages always both run once the first has been tried.
class FileSaver {
public:
    // Keeps references to all three arguments, so they must outlive the saver.
    FileSaver(const TagOptions& options, StreamSink& sink, std::ostream& err)
        : m_options(options), m_sink(sink), m_err(err) {}

    // True when the file was read, saved, and took every value given.
    bool save(const std::string& file) {
        m_file = file;
        m_rejected = false;
        FileTags read;
        if (auto r = readAsEditor(file, read); !r.ok()) {
            forgetCurrentFile();
            return fail(r.error().description);
        }
        // The read found no frame header: the file may be no MP3 file at all.
        if (auto refusal = read.mpegFound ? std::nullopt : editor::notMpegAudio(file, read.v2)) {
            forgetCurrentFile();
            showMessage(*refusal);
            return false;
        }
        const bool keepV2 =
            !m_options.removeV2 && (read.v2.HasID3V2f() || m_options.v2.any || m_options.picture);
        const bool keepV1 = !m_options.removeV1 && (read.v1.HasID3V1f() || m_options.v1.any);
        // Fixing the text encoding alone leaves a file with nothing to fix as it is.
        m_fixed = m_options.fixEncoding && keepV2 ? read.v2.misreadFields().size() : 0;
        if (m_options.fixEncoding && m_fixed == 0 && !changesGiven()) {
            forgetCurrentFile();
            return true;
        }

        clsID3v2 s2;
        clsID3v1 s1;
        s2.set_fixTextEncoding(m_options.fixEncoding);
        if (keepV2) {
            if (auto problem = prepareV2(s2, read.v2)) {
                forgetCurrentFile();
                return fail(*problem + "; the file was not changed");
            }
        }
        const Result<void> stage1 = keepV2 ? s2.Save() : s2.SaveWithoutTag();
        if (keepV1) prepareV1(s1, read.v1);
        const Result<void> stage2 = keepV1 ? s1.Save() : s1.SaveWithoutTag();
        forgetCurrentFile();

        if (!stage1.ok() || !stage2.ok()) {
            for (const Result<void>* stage : {&stage1, &stage2})
                if (!stage->ok() && !stage->error().reported) report(stage->error().description);
            return fail("saving failed");
        }
        if (m_rejected) return fail("saved, but a value given was rejected (see above)");
        return true;
    }

    // The fields the last save fixed the text encoding of (0 for a failed save).
    std::size_t fixed() const { return m_fixed; }

private:
    bool changesGiven() const {
        const TagOptions& o = m_options;
        return o.v1.any || o.v2.any || o.picture || o.removePicture || o.removeV1 || o.removeV2;
    }

    // A problem that must stop the save, or nullopt.
    std::optional<std::string> prepareV2(clsID3v2& s, clsID3v2& old) {
        const Changes& c = m_options.v2;
        s.set_cComment(given(c.comment, old.cComment()));
        s.set_tGenreUser(given(c.genreUser, old.tGenreUser()));
        s.set_nGenreStandart(c.genre.value_or(old.nGenreStandart()));
        s.set_tAlbum(given(c.album, old.tAlbum()));
        s.set_tArtist(given(c.artist, old.tArtist()));
        s.set_tComposer(given(c.composer, old.tComposer()));
        s.set_tCopyright(given(c.copyright, old.tCopyright()));
        s.set_tEncoded(given(c.encoded, old.tEncoded()));
        s.set_tOriginal(given(c.original, old.tOriginal()));
        s.set_tTitle(given(c.title, old.tTitle()));
        s.set_tTrack(given(c.track, old.tTrack()));
        s.set_tYear(given(c.year, old.tYear()));
        s.set_wUrl(given(c.url, old.wUrl()));
        s.set_iText(given(c.lyrics, old.iText()));
        s.set_tAlbumArtist(given(c.albumArtist, old.tAlbumArtist()));
        s.set_tDisc(given(c.disc, old.tDisc()));

        if (m_options.removePicture) {
            (void)s.set_PictureIN("");
            return std::nullopt;
        }
        if (m_options.picture) {
            auto picture = s.set_PictureIN(*m_options.picture);
            if (picture.ok()) return std::nullopt;
            report(picture.error().description);
            m_rejected = true;
        }
        // The old picture, handed over as it was read.
        s.takePictureOf(old);
        return std::nullopt;
    }

    void prepareV1(clsID3v1& s, const clsID3v1& old) {
        const Changes& c = m_options.v1;
        s.set_sAlbum(given(c.album, old.sAlbum()));
        s.set_sArtist(given(c.artist, old.sArtist()));
        s.set_sComment(given(c.comment, old.sComment()));
        s.set_sGenre(c.genre.value_or(old.sGenre()));
        s.set_sTitle(given(c.title, old.sTitle()));
        // Only a value from the command line is watched. A message about the track the file
        // already held must not be taken for a rejected argument.
        if (c.track)
            watch([&] { s.set_sTrack(*c.track); });
        else
            s.set_sTrack(old.sTrack());
        // A year the setter rejects leaves the one it holds: the old year.
        s.set_tYear(old.tYear());
        if (c.year) watch([&] { s.set_tYear(*c.year); });
    }

    // Runs a setter of a given value; a message it shows means the value was rejected.
    template <typename Setter>
    void watch(Setter setter) {
        // The setters' results are not looked at here; rejection is inferred from the sink's
        // message count. If it was 2 before the call and is 3 after it, the value counts as
        // rejected. This works only while setter messages reach m_sink.
        const int before = m_sink.count();
        setter();
        if (m_sink.count() != before) m_rejected = true;
    }

    void report(const std::string& description) {
        m_err << kProgramName << ": " << validUtf8(description) << '\n';
    }

    bool fail(const std::string& why) {
        // Some descriptions already begin with the file name, which would otherwise be printed
        // twice. The result is false in both cases, so save can return this call directly.
        if (why.starts_with(m_file))
            report(why);
        else
            report(m_file + ": " + why);
        return false;
    }

    const TagOptions& m_options;
    StreamSink& m_sink;
    std::ostream& m_err;
    std::string m_file;
    bool m_rejected = false;
    std::size_t m_fixed = 0;
};

// SIGTERM taken as Cancel while the files are saved: the file at hand is finished, the saves
// held are committed, and the command ends, so that no file is left half-done or a copy beside
// it. The default handling comes back when it goes. The flag is a lock-free atomic, which a
// signal handler may set, so that the editor's batches can take it as their cancel flag.
class TerminationCancels {
public:
    TerminationCancels() {
        s_requested = false;
        struct sigaction action {};
        action.sa_handler = [](int) { s_requested = true; };
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, &m_before);
    }
    ~TerminationCancels() { ::sigaction(SIGTERM, &m_before, nullptr); }
    TerminationCancels(const TerminationCancels&) = delete;
    TerminationCancels& operator=(const TerminationCancels&) = delete;

    static bool requested() { return s_requested; }
    static const std::atomic<bool>* flag() { return &s_requested; }

private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    static inline std::atomic<bool> s_requested = false;
    struct sigaction m_before {};
};

}  // namespace

// tag --from-name: the plan of every file (its values on standard output, the names that do not
// split on standard error), then, unless it is a dry run, its write.
int tagsFromNames(const TagOptions& options, std::ostream& out, std::ostream& err) {
    const bool russian = russianFromEnvironment();
    const std::string_view language = russian ? "Russian" : "English";
    const std::filesystem::path settingsFile =
        options.settingsFile ? *options.settingsFile
                             : settings::settingsFilePath(settings::programFolder());
    StreamSink sink(err, russian);
    ScopedCodePage codePage(options.codePage);
    rename::MaskModel model;
    StoredMask source;
    buildMask(options.mask, options.separator, settingsFile, language, model, source);
    const editor::NameTags tags =
        options.into.value_or(editor::NameTags::fromSettings(settingsFile));
    if (!tags.any())
        return usageError(err, "tag",
                          "the settings file chooses no tag for the names' values ([FromName]): "
                          "give --into");

    int status = kExitOk;
    std::vector<editor::BatchItem> items;
    for (const std::string& file : options.files) {
        const std::filesystem::path path(file);
        const std::string name = path.filename().string();
        if (!editor::isBatchMp3(name)) {
            err << kProgramName << ": " << validUtf8(file)
                << ": not an MP3 file (its name must end in \"mp3\")\n";
            status = kExitFailed;
            continue;
        }
        items.push_back({path, name});
    }
    const editor::NamesPlan plan =
        editor::planTagsFromNames(items, rename::NameMask::of(model, source), tags);
    for (const editor::NamedFile& f : plan.files) {
        const std::string shown = validUtf8(f.item.key.string());
        if (!f.split.split()) {
            err << kProgramName << ": " << shown << ": "
                << validUtf8(rename::splitReason(f.split, language)) << '\n';
            status = kExitFailed;
            continue;
        }
        out << shown << ':';
        const char* between = " ";
        for (const auto& [field, value] : f.split.values) {
            out << between << rename::fieldKeyword(field) << '=' << validUtf8(value);
            between = ", ";
        }
        out << '\n';
    }
    const int notSplit = static_cast<int>(plan.files.size()) - plan.splitCount();
    if (options.dryRun) {
        out << plan.splitCount() << " to write, " << notSplit << " not split\n";
        return status;
    }

    InterruptedSaves interrupted(err, russian);
    for (const editor::BatchItem& item : plan.items()) interrupted.settleFolderOf(item.key);
    ProgressObserver quiet;
    TerminationCancels termination;
    const editor::BatchSummary summary =
        editor::WriteFieldValues(plan.items(), plan.edits(), quiet, TerminationCancels::flag());
    for (const editor::BatchFailure& f : summary.failed)
        err << kProgramName << ": " << validUtf8(f.file.string()) << ": " << validUtf8(f.reason)
            << '\n';
    if (!summary.failed.empty()) status = kExitFailed;
    if (summary.cancelled) {
        err << kProgramName << ": interrupted: " << summary.handled << " of " << summary.total
            << " files handled, the others left as they were\n";
        status = kExitFailed;
    }
    out << summary.written << " written, " << notSplit << " not split, " << summary.failed.size()
        << " failed\n";
    return status;
}

int runTag(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (asksForHelp(args)) {
        out << tagHelp();
        return kExitOk;
    }
    TagOptions options;
    if (auto status = parseTagArguments(args, options, err)) return *status;
    if (options.fromName) return tagsFromNames(options, out, err);
    if (options.picture) {
        if (auto problem = notJpegOrPng(*options.picture)) {
            err << kProgramName << ": " << validUtf8(*problem) << '\n';
            return kExitFailed;
        }
    }

    StreamSink sink(err, russianFromEnvironment());
    ScopedCodePage codePage(options.codePage);
    FileSaver saver(options, sink, err);
    InterruptedSaves interrupted(err, russianFromEnvironment());
    int status = kExitOk;
    // The files saved in place are journalled and flushed together; a failure then is told
    // after the others.
    TerminationCancels termination;
    save::Batch batch;
    // The fields fixed in each file saved (held saves fail later, and then fixed none).
    std::map<std::string, std::size_t> fixed;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        if (TerminationCancels::requested()) {
            err << kProgramName << ": interrupted: " << i << " of " << options.files.size()
                << " files handled, the others left as they were\n";
            status = kExitFailed;
            break;
        }
        interrupted.settleFolderOf(options.files[i]);
        if (!saver.save(options.files[i]))
            status = kExitFailed;
        else if (saver.fixed() > 0)
            fixed[options.files[i]] = saver.fixed();
    }
    batch.finish();
    for (const save::Batch::Failure& f : batch.takeFailures()) {
        err << kProgramName << ": " << validUtf8(f.file.string()) << ": saving failed\n";
        fixed.erase(f.file.string());
        status = kExitFailed;
    }
    if (options.fixEncoding) {
        std::size_t fields = 0;
        for (const auto& [file, n] : fixed) fields += n;
        out << (russianFromEnvironment()
                    ? "Исправлена кодировка полей: " + std::to_string(fields) +
                          ", файлов: " + std::to_string(fixed.size())
                    : "Text encoding fixed: " + std::to_string(fields) + " fields in " +
                          std::to_string(fixed.size()) + " files")
            << '\n';
    }
    return status;
}

}  // namespace tsm::cli
