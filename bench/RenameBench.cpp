// The rename benchmark's own contenders, which bench/rename_bench.py times beside tunesmith-cli:
//
//   tsm_bench_rename taglib FOLDER...   each MP3 file of each folder renamed to "Artist -
//                                       Title.mp3", artist and title read by TagLib's FileRef
//   tsm_bench_rename floor FOLDER...    each MP3 file renamed to a name made from its number,
//                                       without reading it: the listing and the renames alone
//
// Both rename without ever replacing a file (a taken name leaves the file as it is) and print one
// RESULT line (see BenchSupport.h) with the counts.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>

#include <fileref.h>
#include <tag.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

struct Counts {
    std::size_t files = 0, renamed = 0, kept = 0, failed = 0;
};

// The MP3 files of a folder in the order the system lists them: the minimum a renamer does.
std::vector<std::string> mp3Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::size_t n = std::strlen(e->d_name);
        if (n > 4 && (std::strcmp(e->d_name + n - 4, ".mp3") == 0 ||
                      std::strcmp(e->d_name + n - 4, ".MP3") == 0))
            names.emplace_back(e->d_name, n);
    }
    ::closedir(dir);
    return names;
}

// Characters a file name may not hold become "-", as our renamer does.
std::string fileNameSafe(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || std::strchr("/\\:*?<>|\"", c) != nullptr) c = '-';
    return text;
}

void renameNoReplace(const std::string& from, const std::string& to, Counts& counts) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        ++counts.renamed;
    else if (errno == EEXIST)
        ++counts.kept;
    else
        ++counts.failed;
}

void renameWithTagLib(const std::string& folder, Counts& counts) {
    for (const std::string& name : mp3Names(folder)) {
        ++counts.files;
        const std::string path = folder + "/" + name;
        std::string target;
        {
            const TagLib::FileRef file(path.c_str(), false);
            if (file.isNull() || !file.tag()) {
                ++counts.failed;
                continue;
            }
            const std::string artist = file.tag()->artist().to8Bit(true);
            const std::string title = file.tag()->title().to8Bit(true);
            if (artist.empty() && title.empty()) {
                ++counts.kept;
                continue;
            }
            target = fileNameSafe(artist + " - " + title) + ".mp3";
        }
        if (target == name)
            ++counts.kept;
        else
            renameNoReplace(path, folder + "/" + target, counts);
    }
}

void renameBare(const std::string& folder, Counts& counts) {
    for (const std::string& name : mp3Names(folder)) {
        const std::string target = folder + "/floor " + std::to_string(++counts.files) + ".mp3";
        renameNoReplace(folder + "/" + name, target, counts);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode != "taglib" && mode != "floor") || argc < 3) {
        std::cerr << "usage: tsm_bench_rename taglib|floor FOLDER...\n";
        return 2;
    }
    const tsm::bench::Stopwatch clock;
    Counts counts;
    for (int i = 2; i < argc; ++i) {
        if (mode == "taglib")
            renameWithTagLib(argv[i], counts);
        else
            renameBare(argv[i], counts);
    }
    const double seconds = clock.seconds();
    tsm::bench::printResult({{"kind", "rename"},
                             {"contender", mode},
                             {"files", std::to_string(counts.files)},
                             {"renamed", std::to_string(counts.renamed)},
                             {"kept", std::to_string(counts.kept)},
                             {"failures", std::to_string(counts.failed)},
                             {"seconds", tsm::bench::formatSeconds(seconds)}});
    return counts.failed == 0 ? 0 : 1;
}
