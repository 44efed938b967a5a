// Reads the tags and stream facts of every file of a corpus folder, with our library, with
// TagLib's FileRef (audio properties on, Average) and with a floor program that only opens each
// file, reads its first 10 and last 128 bytes and closes it. Our library also runs as the tag
// editor loads a file, which writes the picture of the tag to its picture file. One untimed pass of
// each warms the cache; then the contenders take turns for --reps passes and the median pass is
// reported.
//
//   tsm_bench_read LIBRARY_DIR --tmp TEMP_DIR [--reps 7] [--tmpfs-tmp TMPFS_DIR]
//
// TEMP_DIR is the private temporary folder where the editor's picture files are written. With
// --tmpfs-tmp, the editor's read runs a second time with that folder (on tmpfs, as
// $XDG_RUNTIME_DIR usually is), which shows what the corpus's own file system adds.
//
// Prints RESULT lines (see BenchSupport.h): one per contender, and one with the agreement of our
// values and TagLib's with each other and with the titles in the file names.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "BenchSupport.h"

using namespace tsm::bench;

namespace {

struct Pass {
    int failures = 0;
    std::uint64_t checksum = 0;
};

Pass readAllTunesmith(const std::vector<CorpusFile>& files, std::vector<StreamFacts>* keep,
                      bool pictureFiles) {
    Pass pass;
    StreamFacts facts;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!readWithTunesmith(files[i].path, facts, pass.checksum, pictureFiles)) ++pass.failures;
        if (keep) (*keep)[i] = facts;
    }
    return pass;
}

Pass readAllTags(const std::vector<CorpusFile>& files, std::vector<StreamFacts>* keep) {
    return readAllTunesmith(files, keep, false);
}

Pass readAllAsEditor(const std::vector<CorpusFile>& files, std::vector<StreamFacts>* keep) {
    return readAllTunesmith(files, keep, true);
}

Pass readAllTagLib(const std::vector<CorpusFile>& files, std::vector<StreamFacts>* keep) {
    Pass pass;
    for (std::size_t i = 0; i < files.size(); ++i) {
        TagLib::FileRef ref(files[i].path.c_str(), true, TagLib::AudioProperties::Average);
        if (ref.isNull() || !ref.tag() || !ref.audioProperties()) {
            ++pass.failures;
            continue;
        }
        const TagLib::Tag* tag = ref.tag();
        const TagLib::AudioProperties* audio = ref.audioProperties();
        StreamFacts facts;
        facts.title = tag->title().to8Bit(true);
        facts.artist = tag->artist().to8Bit(true);
        facts.album = tag->album().to8Bit(true);
        facts.year = std::to_string(tag->year());
        facts.track = std::to_string(tag->track());
        facts.genre = tag->genre().to8Bit(true);
        facts.comment = tag->comment().to8Bit(true);
        facts.durationSeconds = audio->lengthInSeconds();
        facts.bitrate = audio->bitrate();
        facts.sampleRate = audio->sampleRate();
        const int channels = audio->channels();
        pass.checksum = pass.checksum * 31 + facts.title.size() + facts.artist.size() +
                        facts.album.size() + facts.genre.size() + facts.comment.size() +
                        static_cast<std::uint64_t>(facts.durationSeconds + facts.bitrate +
                                                   facts.sampleRate + channels);
        if (keep) (*keep)[i] = std::move(facts);
    }
    return pass;
}

Pass readAllFloor(const std::vector<CorpusFile>& files, std::vector<StreamFacts>*) {
    Pass pass;
    std::array<unsigned char, 128> buffer{};
    for (const auto& file : files) {
        const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ++pass.failures;
            continue;
        }
        struct stat st {};
        bool ok = ::pread(fd, buffer.data(), 10, 0) == 10 && ::fstat(fd, &st) == 0;
        pass.checksum += buffer[3];
        ok = ok && ::pread(fd, buffer.data(), 128, st.st_size - 128) == 128;
        pass.checksum += buffer[0];
        if (::close(fd) != 0 || !ok) ++pass.failures;
    }
    return pass;
}

// "TT - Title.mp3" holds the title the corpus generator gave the file.
std::string titleFromFileName(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    const std::size_t dash = stem.find(" - ");
    return dash == std::string::npos ? stem : stem.substr(dash + 3);
}

int leadingNumber(const std::string& s) {
    return std::atoi(s.c_str());
}

void printAgreement(const std::vector<CorpusFile>& files, const std::vector<StreamFacts>& ours,
                    const std::vector<StreamFacts>& theirs) {
    int oursTitleOk = 0, tagLibTitleOk = 0, textSame = 0, numbersSame = 0, durationClose = 0,
        bitrateClose = 0, rateSame = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const StreamFacts& a = ours[i];
        const StreamFacts& b = theirs[i];
        const std::string expected = titleFromFileName(files[i].path);
        oursTitleOk += a.title == expected;
        tagLibTitleOk += b.title == expected;
        textSame += a.title == b.title && a.artist == b.artist && a.album == b.album &&
                    a.comment == b.comment;
        numbersSame += leadingNumber(a.year) == leadingNumber(b.year) &&
                       leadingNumber(a.track) == leadingNumber(b.track);
        durationClose += std::abs(a.durationSeconds - b.durationSeconds) <= 1;
        bitrateClose += std::abs(a.bitrate - b.bitrate) <= 2;
        rateSame += a.sampleRate == b.sampleRate;
    }
    printResult({{"kind", "agreement"},
                 {"files", std::to_string(files.size())},
                 {"tunesmith_title_as_named", std::to_string(oursTitleOk)},
                 {"taglib_title_as_named", std::to_string(tagLibTitleOk)},
                 {"same_text", std::to_string(textSame)},
                 {"same_year_track", std::to_string(numbersSame)},
                 {"duration_within_1s", std::to_string(durationClose)},
                 {"bitrate_within_2k", std::to_string(bitrateClose)},
                 {"same_sample_rate", std::to_string(rateSame)}});
}

struct Contender {
    std::string name;
    std::function<Pass(const std::vector<CorpusFile>&, std::vector<StreamFacts>*)> run;
    std::filesystem::path temporary;
    std::vector<double> seconds;
    int failures = 0;
    int messages = 0;
};

int usage() {
    std::cerr << "usage: tsm_bench_read LIBRARY_DIR --tmp TEMP_DIR [--reps N] "
                 "[--tmpfs-tmp TMPFS_DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path library, temporary, tmpfsTemporary;
    int reps = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tmp" && i + 1 < argc)
            temporary = argv[++i];
        else if (arg == "--tmpfs-tmp" && i + 1 < argc)
            tmpfsTemporary = argv[++i];
        else if (arg == "--reps" && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (library.empty() && arg[0] != '-')
            library = arg;
        else
            return usage();
    }
    if (library.empty() || temporary.empty()) return usage();

    CountingSink sink;
    tsm::setMessageSink(&sink);
    const std::vector<CorpusFile> files = listMp3Files(library);
    if (files.empty()) {
        std::cerr << "no .mp3 files under " << library << "\n";
        return 1;
    }
    const std::uint64_t bytes = totalBytes(files);

    std::vector<Contender> contenders = {
        {"tunesmith", readAllTags, temporary, {}, 0, 0},
        {"tunesmith-editor", readAllAsEditor, temporary, {}, 0, 0},
        {"taglib", readAllTagLib, temporary, {}, 0, 0},
        {"floor", readAllFloor, temporary, {}, 0, 0},
    };
    if (!tmpfsTemporary.empty())
        contenders.push_back({"tunesmith-editor-tmpfs", readAllAsEditor, tmpfsTemporary, {}, 0, 0});

    // The warm-up pass also keeps what was read, for the agreement check.
    std::vector<StreamFacts> ours(files.size()), theirs(files.size());
    for (Contender& c : contenders) {
        std::vector<StreamFacts>* keep = c.name == "tunesmith" ? &ours
                                         : c.name == "taglib"  ? &theirs
                                                               : nullptr;
        useTemporaryFolder(c.temporary);
        const int before = sink.count();
        c.failures = c.run(files, keep).failures;
        c.messages = sink.count() - before;
    }

    std::uint64_t checksum = 0;
    for (int rep = 0; rep < reps; ++rep) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            Contender& c = contenders[(k + static_cast<std::size_t>(rep)) % contenders.size()];
            useTemporaryFolder(c.temporary);
            const int before = sink.count();
            Stopwatch watch;
            const Pass pass = c.run(files, nullptr);
            c.seconds.push_back(watch.seconds());
            checksum += pass.checksum;
            c.failures = std::max(c.failures, pass.failures);
            c.messages += sink.count() - before;
        }
    }

    for (const Contender& c : contenders) {
        printResult({{"kind", "read"},
                     {"contender", c.name},
                     {"files", std::to_string(files.size())},
                     {"bytes", std::to_string(bytes)},
                     {"seconds", formatSeconds(median(c.seconds))},
                     {"min", formatSeconds(*std::min_element(c.seconds.begin(), c.seconds.end()))},
                     {"max", formatSeconds(*std::max_element(c.seconds.begin(), c.seconds.end()))},
                     {"reps", std::to_string(reps)},
                     {"failures", std::to_string(c.failures)},
                     {"messages", std::to_string(c.messages)}});
    }
    printAgreement(files, ours, theirs);
    if (sink.count() > 0) std::cerr << "first message: " << sink.first() << "\n";
    std::cerr << "checksum " << checksum << "\n";
    return 0;
}
