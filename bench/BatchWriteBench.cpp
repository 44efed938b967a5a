// The tag editor on a folder of files: the batch tag write of one marked field, and the editor
// clicking through the files.
//
//   tsm_bench_batch CONTENDER FOLDER --tmp TEMP_DIR [--artist TEXT] [--reps N]
//                   [--originals DIR] [--list FILE_LIST]
//
// The files are every *.mp3 file under FOLDER, sorted by path, or with --list those of the list
// (one path a line, all under FOLDER), as the window hands the batch the files it lists.
// Contenders:
//   tunesmith         WriteMarkedFields over every file with the artist marked on both pages (the
//                     editor's value TEXT), the source a file outside the folder; every flush made
//   tunesmith-nosync  the same with the file system's sync() and syncDirectory() doing nothing
//                     (FlushesOff); the product code is the same
//   taglib            TagLib's MPEG::File over every file: the artist TEXT in the ID3v2 tag (saved
//                     as version 2.3) and in an ID3v1 record, added where there was none
//   verify            no write: reads every file back with TagLib and counts the files whose
//                     ID3v2 and ID3v1 artist are TEXT; with --originals also the files whose audio
//                     is that of the file at the same relative path under DIR, and the journals
//                     and copies left in the folders
//   click             no write: loadFile and the stream page's lines for every file, as the editor
//                     shows a file the user clicks (its picture file written too); the fastest of
//                     N passes
//   fromnames         tags from file names over every file as the window runs it: each name
//                     ("03 - Title.mp3") split by the mask Track, Artist with " - " (the plan
//                     shown first), then its values written into both tags (WriteFieldValues),
//                     every flush made; the plan counted in the time. The artist, which the
//                     name's title part gives, changes in every file, as it does in the batch
//   verify-names      no write: reads every file back as the program does and counts the files
//                     whose ID3v2 artist and track, and ID3v1 artist (as far as it holds it)
//                     and track, are those of the name
//   verify-read       no write: reads every file back as the program does and counts the files
//                     whose ID3v2 artist is TEXT and ID3v1 artist as much of it as the record
//                     holds (Cyrillic in the record, which TagLib reads as Latin-1)
// Prints one RESULT line (see BenchSupport.h). bench/batch_write_bench.py runs the rivals and the
// floors (tsm_bench_save) on fresh copies of the same files and times every contender as a whole
// process.

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tstring.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "base/Numeric.h"
#include "editor/StreamLines.h"
#include "editor/TagsFromNames.h"
#include "editor/WriteMarkedFields.h"
#include "metadata/TagFile.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"

using namespace tsm::bench;

namespace {

int verify(const std::vector<std::filesystem::path>& files, const std::string& artist) {
    const TagLib::String expected(artist, TagLib::String::UTF8);
    int both = 0;
    for (const auto& path : files) {
        TagLib::MPEG::File file(path.c_str(), false);
        both += file.isValid() && file.hasID3v2Tag() && file.hasID3v1Tag() &&
                file.ID3v2Tag()->artist() == expected && file.ID3v1Tag()->artist() == expected;
    }
    return both;
}

// A mask of the corpus's names ("03 - Title.mp3") that changes the field of every file that the
// batch write it is measured against changes: the title part taken for the artist.
const tsm::rename::NameMask kNamesMask{{tsm::rename::Field::Track, tsm::rename::Field::Artist},
                                       " - "};

std::vector<tsm::editor::BatchItem> itemsOf(const std::vector<std::filesystem::path>& files) {
    std::vector<tsm::editor::BatchItem> items;
    items.reserve(files.size());
    for (const auto& f : files) items.push_back({f, f.filename().string()});
    return items;
}

// The files whose tags hold the title and track of their names.
int verifyNames(const std::vector<std::filesystem::path>& files) {
    int ok = 0;
    for (const auto& path : files) {
        const tsm::rename::NameSplit split =
            tsm::rename::SplitName(path.filename().string(), kNamesMask);
        if (!split.split() || split.values.size() != 2) continue;
        const std::string& track = split.values[0].second;
        const std::string& artist = split.values[1].second;
        // Read as the program reads them: a track the name gives as the file has it stays as it
        // was stored ("1/40" for "01").
        tsm::clsID3v2 v2;
        if (!v2.set_FileName(path).ok() || !v2.HasID3V2f()) continue;
        const std::string v2Track = v2.tTrack().substr(0, v2.tTrack().find('/'));
        const bool tagged =
            v2.tArtist() == artist && std::to_string(std::atoi(v2Track.c_str())) == track;
        // The record holds the artist in the code page, cut to its 30 bytes.
        tsm::clsID3v1 v1;
        v1.set_FileName(path);
        const std::string v1Artist(tsm::trimRightBlanks(v1.sArtist()));
        const bool record = v1.HasID3V1f() && !v1Artist.empty() && artist.starts_with(v1Artist) &&
                            v1.sTrack() == track;
        ok += tagged && record;
    }
    tsm::setCurrentTagFile({});
    return ok;
}

// The files whose artist the program reads as `artist` in both tags.
int verifyRead(const std::vector<std::filesystem::path>& files, const std::string& artist) {
    int ok = 0;
    for (const auto& path : files) {
        tsm::clsID3v2 v2;
        if (!v2.set_FileName(path).ok()) continue;
        tsm::clsID3v1 v1;
        v1.set_FileName(path);
        const std::string v1Artist(tsm::trimRightBlanks(v1.sArtist()));
        ok += v2.tArtist() == artist && v1.HasID3V1f() && !v1Artist.empty() &&
              artist.starts_with(v1Artist);
    }
    tsm::setCurrentTagFile({});
    return ok;
}

// The slowest file of a pass, and the whole pass.
struct ClickPass {
    double seconds = 0, slowest = 0;
    int failures = 0;
    std::uint64_t checksum = 0;
};

ClickPass clickThrough(const std::vector<std::filesystem::path>& files) {
    ClickPass pass;
    Stopwatch whole;
    for (const auto& path : files) {
        Stopwatch one;
        auto loaded = tsm::editor::loadFile(path);
        if (loaded.ok()) {
            for (const std::string& line : tsm::editor::streamLines(loaded->stream, "English"))
                pass.checksum += line.size();
            pass.checksum += loaded->controls.txtTitle[0].size();
        } else {
            ++pass.failures;
        }
        pass.slowest = std::max(pass.slowest, one.seconds());
    }
    pass.seconds = whole.seconds();
    tsm::setCurrentTagFile({});
    return pass;
}

int usage() {
    std::cerr << "usage: tsm_bench_batch "
                 "tunesmith|tunesmith-nosync|taglib|fromnames|verify|verify-names|verify-read|"
                 "click FOLDER "
                 "--tmp TEMP_DIR [--artist TEXT] [--reps N] [--originals DIR] "
                 "[--list FILE_LIST]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (argc - 3) % 2 != 0) return usage();
    const std::string contender = argv[1];
    const std::filesystem::path root = argv[2];
    std::filesystem::path temporary, originals, listFile;
    std::string artist = "Batch Artist";
    int reps = 3;
    for (int i = 3; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--tmp")
            temporary = argv[i + 1];
        else if (option == "--artist")
            artist = argv[i + 1];
        else if (option == "--reps")
            reps = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--originals")
            originals = argv[i + 1];
        else if (option == "--list")
            listFile = argv[i + 1];
        else
            return usage();
    }
    const std::vector<CorpusFile> corpus =
        listFile.empty() ? listMp3Files(root) : listedFiles(listFile);
    if (temporary.empty()) return usage();
    std::vector<std::filesystem::path> files;
    for (const CorpusFile& f : corpus) files.push_back(f.path);
    const std::vector<std::pair<std::string, std::string>> common = {
        {"contender", contender},
        {"files", std::to_string(files.size())},
        {"bytes", std::to_string(totalBytes(corpus))}};

    useTemporaryFolder(temporary);
    CountingSink sink;
    tsm::setMessageSink(&sink);

    if (contender == "verify") {
        auto fields = common;
        fields.insert(fields.begin(), {"kind", "verify"});
        fields.emplace_back("artist_ok", std::to_string(verify(files, artist)));
        addOutputCheck(fields, files, root, originals);
        printResult(fields);
        return 0;
    }
    if (contender == "verify-read") {
        auto fields = common;
        fields.insert(fields.begin(), {"kind", "verify"});
        fields.emplace_back("artist_ok", std::to_string(verifyRead(files, artist)));
        addOutputCheck(fields, files, root, originals);
        printResult(fields);
        return 0;
    }
    if (contender == "verify-names") {
        auto fields = common;
        fields.insert(fields.begin(), {"kind", "verify"});
        fields.emplace_back("names_ok", std::to_string(verifyNames(files)));
        addOutputCheck(fields, files, root, originals);
        printResult(fields);
        return 0;
    }
    if (contender == "click") {
        std::vector<ClickPass> passes;
        for (int r = 0; r < reps; ++r) passes.push_back(clickThrough(files));
        const ClickPass& best = *std::min_element(
            passes.begin(), passes.end(),
            [](const ClickPass& a, const ClickPass& b) { return a.seconds < b.seconds; });
        auto fields = common;
        fields.insert(fields.begin(), {"kind", "click"});
        const double perFile = files.empty() ? 0 : best.seconds / static_cast<double>(files.size());
        fields.insert(fields.end(), {{"seconds", formatSeconds(best.seconds)},
                                     {"ms_per_file", formatSeconds(perFile * 1000)},
                                     {"slowest_ms", formatSeconds(best.slowest * 1000)},
                                     {"reps", std::to_string(reps)},
                                     {"failures", std::to_string(best.failures)},
                                     {"messages", std::to_string(sink.count())},
                                     {"checksum", std::to_string(best.checksum)}});
        printResult(fields);
        return best.failures == 0 ? 0 : 1;
    }
    if (contender != "tunesmith" && contender != "tunesmith-nosync" && contender != "taglib" &&
        contender != "fromnames")
        return usage();

    int written = 0;
    std::vector<tsm::editor::BatchFailure> failed;
    double seconds = 0;
    std::optional<double> planSeconds;  // of the seconds, those of the plan of tags from names
    std::vector<std::pair<std::string, std::string>> spent;
    if (contender == "taglib") {
        const RunCost cost;
        Stopwatch watch;
        for (const auto& f : files) {
            if (saveWithTagLib(f, TagLibField::Artist, artist, true))
                ++written;
            else
                failed.push_back({f, "TagLib could not save the file"});
        }
        seconds = watch.seconds();
        spent = cost.fields();
    } else if (contender == "fromnames") {
        const std::vector<tsm::editor::BatchItem> items = itemsOf(files);
        tsm::ProgressObserver quiet;
        const RunCost cost;
        Stopwatch watch;
        const tsm::editor::NamesPlan plan =
            tsm::editor::planTagsFromNames(items, kNamesMask, tsm::editor::NameTags{true, true});
        const std::vector<tsm::editor::BatchItem> planned = plan.items();
        const std::vector<tsm::editor::FileEdit> edits = plan.edits();
        planSeconds = watch.seconds();
        tsm::editor::BatchSummary summary = tsm::editor::WriteFieldValues(planned, edits, quiet);
        seconds = watch.seconds();
        spent = cost.fields();
        written = summary.written;
        failed = std::move(summary.failed);
        for (const tsm::editor::NamedFile& f : plan.files)
            if (!f.split.split()) failed.push_back({f.item.key, "the name does not split"});
    } else {
        std::optional<FlushesOff> flushesOff;
        if (contender == "tunesmith-nosync") flushesOff.emplace();
        const std::vector<tsm::editor::BatchItem> items = itemsOf(files);
        tsm::editor::EditorControls controls;
        controls.txtArtist = {artist, artist};
        tsm::editor::Marks marks;
        marks.cArtist = {true, true};
        tsm::ProgressObserver quiet;
        const RunCost cost;
        Stopwatch watch;
        tsm::editor::BatchSummary summary =
            tsm::editor::WriteMarkedFields(items, temporary / "source.mp3", controls, marks, quiet);
        seconds = watch.seconds();
        spent = cost.fields();
        written = summary.written;
        failed = std::move(summary.failed);
    }

    auto fields = common;
    fields.insert(fields.begin(), {"kind", "batch"});
    fields.insert(fields.end(), {{"seconds", formatSeconds(seconds)},
                                 {"written", std::to_string(written)},
                                 {"failures", std::to_string(failed.size())},
                                 {"messages", std::to_string(sink.count())}});
    if (planSeconds) fields.emplace_back("plan_seconds", formatSeconds(*planSeconds));
    fields.insert(fields.end(), spent.begin(), spent.end());
    printResult(fields);
    if (!failed.empty())
        std::cerr << "first failure: " << failed[0].file << ": " << failed[0].reason << "\n";
    return failed.empty() ? 0 : 1;
}
