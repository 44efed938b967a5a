// Saves a new title into every file of a list, with one contender, and times the whole loop.
//
//   tsm_bench_save CONTENDER --list FILE_LIST --tmp TEMP_DIR [--title-prefix TEXT]
//                  [--root DIR --originals DIR]
//
// FILE_LIST holds one path a line; the file on line i (from 0) gets the title benchTitle(i, TEXT)
// ("Saved title 00000" and on without --title-prefix). Contenders:
//   tunesmith          our save, preceded by the read, exactly as the tag editor does them: in
//                      place with its journal when the new tag fits in the old one's room, else
//                      through a copy renamed over the file; every flush made
//   tunesmith-nosync   the same save with the file system's flushes doing nothing
//                      (FlushesOff); the product code is the same
//   tunesmith-batch    the same saves in one batch (save::Batch), as the batch tag write and
//                      the command-line tool's tag command over many files make them: the
//                      saves journalled and flushed together
//   tunesmith-batch-nosync  the same without flushes
//   taglib             TagLib's MPEG::File, ID3v2 saved as version 2.3, written in place
//   floor              a copy of the whole file beside it, flushed, renamed over it, folder
//                      flushed: the least that a save through a complete copy costs
//   floor-nosync       the same copy and rename without the two flushes
//   inplace-floor      the least a save in place costs: the ID3v2 tag (as its header gives its
//                      size) and the last 128 bytes read and written back where they are, no
//                      journal, no flush
//   inplace-floor-sync the same with one flush of the file
//   verify             no save: reads every file back with TagLib and counts the titles that
//                      match; with --root and --originals also the files whose audio is the
//                      original's (the same relative path under the originals' folder) and the
//                      journals and copies left in the folders
// Prints one RESULT line (see BenchSupport.h). The caller times the flush of what a contender
// left unwritten (a sync after the run) and gives every contender a fresh copy of the corpus.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tstring.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "metadata/SaveStages.h"
#include "metadata/clsID3v2.h"

using namespace tsm::bench;

namespace {

bool copyWholeFile(int from, int to, std::uint64_t size) {
    loff_t in = 0, out = 0;
    while (static_cast<std::uint64_t>(in) < size) {
        const ssize_t n = ::copy_file_range(
            from, &in, to, &out, static_cast<std::size_t>(size) - static_cast<std::size_t>(in), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
    }
    return true;
}

bool saveThroughCopy(const std::filesystem::path& path, bool flush) {
    const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    struct stat st {};
    const std::filesystem::path temp = path.string() + ".floor.temp";
    int copy = -1;
    bool ok = ::fstat(source, &st) == 0;
    if (ok) copy = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ok = ok && copy >= 0 && copyWholeFile(source, copy, static_cast<std::uint64_t>(st.st_size));
    ok = ok && ::fchmod(copy, st.st_mode & 07777) == 0;
    if (flush) ok = ok && ::fsync(copy) == 0;
    if (copy >= 0 && ::close(copy) != 0) ok = false;
    ::close(source);
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (ok && flush) {
        const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = folder >= 0 && ::fsync(folder) == 0;
        if (folder >= 0) ::close(folder);
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool readAt(int file, std::vector<unsigned char>& bytes, off_t offset) {
    return ::pread(file, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
}

bool writeAt(int file, const std::vector<unsigned char>& bytes, off_t offset) {
    return ::pwrite(file, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
}

// The same bytes back where they were: the tag from its header's size (sizes use 7 bits per
// byte; a footer adds 10 bytes), then the last 128 bytes.
bool rewriteInPlace(const std::filesystem::path& path, bool flush) {
    const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) return false;
    struct stat st {};
    std::vector<unsigned char> head(10);
    bool ok = ::fstat(file, &st) == 0 && st.st_size >= 128 && readAt(file, head, 0);
    if (ok && head[0] == 'I' && head[1] == 'D' && head[2] == '3') {
        const std::size_t body = (std::size_t{head[6]} << 21) | (std::size_t{head[7]} << 14) |
                                 (std::size_t{head[8]} << 7) | head[9];
        head.resize(std::min<std::size_t>(static_cast<std::size_t>(st.st_size),
                                          10 + body + ((head[5] & 0x10) ? 10 : 0)));
        ok = readAt(file, head, 0);
    }
    std::vector<unsigned char> last(128);
    ok = ok && writeAt(file, head, 0) && readAt(file, last, st.st_size - 128) &&
         writeAt(file, last, st.st_size - 128);
    if (flush) ok = ok && ::fsync(file) == 0;
    return ::close(file) == 0 && ok;
}

struct Verified {
    int v2Ok = 0;
    int v1Files = 0;
    int v1Ok = 0;
};

Verified verifyTitle(const std::filesystem::path& path, const std::string& title) {
    Verified v;
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid()) return v;
    const TagLib::String expected(title, TagLib::String::UTF8);
    v.v2Ok = file.hasID3v2Tag() && file.ID3v2Tag()->title() == expected;
    if (file.hasID3v1Tag()) {
        v.v1Files = 1;
        v.v1Ok = file.ID3v1Tag()->title() == expected;
    }
    return v;
}

int usage() {
    std::cerr << "usage: tsm_bench_save tunesmith|tunesmith-nosync|tunesmith-batch|"
                 "tunesmith-batch-nosync|taglib|floor|floor-nosync|"
                 "inplace-floor|inplace-floor-sync|verify --list FILE_LIST --tmp TEMP_DIR "
                 "[--title-prefix TEXT] [--root DIR --originals DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string contender;
    std::string prefix(kFirstPassTitles);
    std::filesystem::path listFile, temporary, root, originals;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list" && i + 1 < argc)
            listFile = argv[++i];
        else if (arg == "--tmp" && i + 1 < argc)
            temporary = argv[++i];
        else if (arg == "--title-prefix" && i + 1 < argc)
            prefix = argv[++i];
        else if (arg == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (arg == "--originals" && i + 1 < argc)
            originals = argv[++i];
        else if (contender.empty() && arg[0] != '-')
            contender = arg;
        else
            return usage();
    }
    if (contender.empty() || listFile.empty() || temporary.empty() ||
        root.empty() != originals.empty())
        return usage();

    const std::vector<CorpusFile> listed = listedFiles(listFile);
    std::vector<std::filesystem::path> files;
    for (const CorpusFile& f : listed) files.push_back(f.path);
    const std::uint64_t bytes = totalBytes(listed);

    useTemporaryFolder(temporary);
    CountingSink sink;
    tsm::setMessageSink(&sink);

    if (contender == "verify") {
        Verified sum;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Verified v = verifyTitle(files[i], benchTitle(i, prefix));
            sum.v2Ok += v.v2Ok;
            sum.v1Files += v.v1Files;
            sum.v1Ok += v.v1Ok;
        }
        std::vector<std::pair<std::string, std::string>> fields = {
            {"kind", "verify"},
            {"files", std::to_string(files.size())},
            {"bytes", std::to_string(bytes)},
            {"v2_title_ok", std::to_string(sum.v2Ok)},
            {"v1_files", std::to_string(sum.v1Files)},
            {"v1_title_ok", std::to_string(sum.v1Ok)}};
        addOutputCheck(fields, files, root, originals);
        printResult(fields);
        return 0;
    }

    std::optional<FlushesOff> flushesOff;
    if (contender == "tunesmith-nosync" || contender == "tunesmith-batch-nosync")
        flushesOff.emplace();
    int failures = 0;
    const RunCost cost;
    Stopwatch watch;
    if (contender == "tunesmith" || contender == "tunesmith-nosync") {
        for (std::size_t i = 0; i < files.size(); ++i)
            failures += !saveWithTunesmith(files[i], benchTitle(i, prefix));
    } else if (contender == "tunesmith-batch" || contender == "tunesmith-batch-nosync") {
        // As the batch tag write and tunesmith-cli tag make them: the picture handed over from
        // the read.
        tsm::save::Batch batch;
        for (std::size_t i = 0; i < files.size(); ++i) {
            failures += !saveWithTunesmith(files[i], benchTitle(i, prefix), PictureBack::FromRead);
        }
        batch.finish();
        failures += static_cast<int>(batch.takeFailures().size());
    } else if (contender == "taglib") {
        for (std::size_t i = 0; i < files.size(); ++i)
            failures += !saveWithTagLib(files[i], TagLibField::Title, benchTitle(i, prefix), false);
    } else if (contender == "floor" || contender == "floor-nosync") {
        const bool flush = contender == "floor";
        for (const auto& f : files) failures += !saveThroughCopy(f, flush);
    } else if (contender == "inplace-floor" || contender == "inplace-floor-sync") {
        const bool flush = contender == "inplace-floor-sync";
        for (const auto& f : files) failures += !rewriteInPlace(f, flush);
    } else {
        return usage();
    }
    const double seconds = watch.seconds();
    const auto spent = cost.fields();

    std::vector<std::pair<std::string, std::string>> fields = {
        {"kind", "save"},
        {"contender", contender},
        {"files", std::to_string(files.size())},
        {"bytes", std::to_string(bytes)},
        {"seconds", formatSeconds(seconds)},
        {"failures", std::to_string(failures)},
        {"messages", std::to_string(sink.count())}};
    fields.insert(fields.end(), spent.begin(), spent.end());
    printResult(fields);
    if (sink.count() > 0) std::cerr << "first message: " << sink.first() << "\n";
    return failures == 0 ? 0 : 1;
}
