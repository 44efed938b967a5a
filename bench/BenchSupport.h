#pragma once
// Shared pieces of the benchmark programs: the corpus file list, a message sink that counts, a
// stopwatch, the "RESULT" lines that bench/run_bench.py collects, and the read and the save of one
// file done exactly as the tag editor does them with our library.
//
// A RESULT line is one measurement as space-separated key=value pairs after "RESULT":
//   RESULT kind=read contender=tunesmith files=2000 bytes=5712345678 seconds=0.061 ...
// Values never contain blanks.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metadata/Messages.h"

namespace tsm::bench {

struct CorpusFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
};

// Every *.mp3 file under the folder, sorted by path.
std::vector<CorpusFile> listMp3Files(const std::filesystem::path& root);
std::uint64_t totalBytes(const std::vector<CorpusFile>& files);

// Counts the messages the tag classes show; the first one is kept for the report.
class CountingSink final : public MessageSink {
public:
    void show(const Message& message) override;
    int count() const { return m_count; }
    const std::string& first() const { return m_first; }

private:
    int m_count = 0;
    std::string m_first;
};

// Makes the folder (mode 0700) and makes it the program's private temporary folder.
void useTemporaryFolder(const std::filesystem::path& folder);

class Stopwatch {
public:
    Stopwatch();
    double seconds() const;

private:
    std::int64_t m_start;
};

double median(std::vector<double> values);

// What a read gives, in the form every contender can produce, for the agreement check.
struct StreamFacts {
    std::string title, artist, album, year, track, genre, comment;
    int durationSeconds = 0;
    int bitrate = 0;
    int sampleRate = 0;
};

// The read of one file: ID3v2, ID3v1, the MPEG header searched from the end of the tag, then
// every property; the picture is parsed, and with `pictureFile` also written to its picture
// file, as the tag editor has it when it shows a file. False when the ID3v2 read failed or no
// frame header was found. `checksum` grows with what was read, so that nothing is optimised away.
bool readWithTunesmith(const std::filesystem::path& path, StreamFacts& facts,
                       std::uint64_t& checksum, bool pictureFile);

// The read above followed by the two-stage save with a new title: ID3v2 first, then ID3v1 (or
// its removal when the file had none). False when any step failed.
bool saveWithTunesmith(const std::filesystem::path& path, std::string_view newTitle);

// The title every contender of the save comparison writes into the file with this index.
std::string benchTitle(std::size_t index);

// Prints one RESULT line to stdout.
void printResult(const std::vector<std::pair<std::string, std::string>>& fields);
std::string formatSeconds(double seconds);

}  // namespace tsm::bench
