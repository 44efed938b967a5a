// The TagLib contender of the `tunesmith-cli info --json` benchmark (bench/info_bench.py): one
// process that reads the tags and audio properties of every file given, with TagLib's FileRef
// (audio properties on, Average), as ReadBench's TagLib contender reads them.
//
//   tsm_bench_info FILE...
//
// Prints one RESULT line (see BenchSupport.h) with the files read, those TagLib could not read
// and a checksum of what it read, so that nothing is optimised away.

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "BenchSupport.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: tsm_bench_info FILE...\n";
        return 2;
    }
    int failures = 0;
    std::uint64_t checksum = 0;
    for (int i = 1; i < argc; ++i) {
        const TagLib::FileRef ref(argv[i], true, TagLib::AudioProperties::Average);
        if (ref.isNull() || !ref.tag() || !ref.audioProperties()) {
            ++failures;
            continue;
        }
        const TagLib::Tag* tag = ref.tag();
        const TagLib::AudioProperties* audio = ref.audioProperties();
        checksum = checksum * 31 + tag->title().to8Bit(true).size() +
                   tag->artist().to8Bit(true).size() + tag->album().to8Bit(true).size() +
                   tag->genre().to8Bit(true).size() + tag->comment().to8Bit(true).size() +
                   tag->year() + tag->track() +
                   static_cast<std::uint64_t>(audio->lengthInSeconds() + audio->bitrate() +
                                              audio->sampleRate() + audio->channels());
    }
    tsm::bench::printResult({{"kind", "info"},
                             {"contender", "taglib"},
                             {"files", std::to_string(argc - 1)},
                             {"failures", std::to_string(failures)},
                             {"checksum", std::to_string(checksum)}});
    return failures == 0 ? 0 : 1;
}
