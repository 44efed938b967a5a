#pragma once
// Shared pieces of the benchmark programs: the corpus file list, a message sink that counts, a
// stopwatch and what a run cost, the "RESULT" lines that bench/run_bench.py collects, the read
// and the save of one file done exactly as the tag editor does them with our library, that save
// with its flushes turned off, TagLib's save, and the check of what the saves left behind.
//
// A RESULT line is one measurement as space-separated key=value pairs after "RESULT":
//   RESULT kind=read contender=tunesmith files=2000 bytes=5712345678 seconds=0.061 ...
// Values never contain blanks.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/FileSystem.h"
#include "base/Messages.h"

namespace tsm::bench {

struct CorpusFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
};

// Every *.mp3 file under the folder, sorted by path.
std::vector<CorpusFile> listMp3Files(const std::filesystem::path& root);
// The files of a list, one path a line, in its order.
std::vector<CorpusFile> listedFiles(const std::filesystem::path& listFile);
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

// What a measurement cost while it ran: the processor time of the process (user, system), its
// page faults that needed no disk, and the time a virtual machine's host kept the machine's
// processors from it (steal, summed over the processors; 0 where the system does not tell).
// Printed with the RESULT line, so that a slow run shows whether it did more work or was given
// less time.
class RunCost {
public:
    RunCost();
    std::vector<std::pair<std::string, std::string>> fields() const;

private:
    double m_user = 0, m_system = 0, m_steal = 0;
    long m_minorFaults = 0;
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

// Where a save of the benchmarks takes the picture it writes back.
enum class PictureBack {
    // From its picture file, as the tag editor's Save does after its load wrote that file.
    File,
    // Handed over from the read (clsID3v2::takePictureOf), as the batch tag write and
    // tunesmith-cli tag do: no picture file.
    FromRead,
};

// The read above followed by the two-stage save with a new title: ID3v2 first, then ID3v1 (or
// its removal when the file had none). False when any step failed.
bool saveWithTunesmith(const std::filesystem::path& path, std::string_view newTitle,
                       PictureBack picture = PictureBack::File);

// The title every contender of the save comparison writes into the file with this index:
// "<prefix> 00042". A second pass over files saved once gives another prefix, so that it changes
// their tags again.
inline constexpr std::string_view kFirstPassTitles = "Saved title";
std::string benchTitle(std::size_t index, std::string_view prefix = kFirstPassTitles);

// While it lives, the tag code works on the POSIX file system with sync() and syncDirectory()
// doing nothing: our save exactly as it is, without its flushes, for the benchmarks alone.
class FlushesOff {
public:
    FlushesOff();
    ~FlushesOff();
    FlushesOff(const FlushesOff&) = delete;
    FlushesOff& operator=(const FlushesOff&) = delete;

private:
    std::unique_ptr<FileSystem> m_fs;
};

// TagLib's save of one text field: MPEG::File, the ID3v2 tag written as version 2.3 in place (the
// whole file rewritten only when the tag outgrows its room), nothing stripped or duplicated.
// With `addId3v1` an ID3v1 record is added where the file has none, as the batch tag write does;
// otherwise only an existing one gets the text. False when the file is no valid MPEG file or the
// save failed.
enum class TagLibField { Title, Artist };
bool saveWithTagLib(const std::filesystem::path& path, TagLibField field, std::string_view text,
                    bool addId3v1);

// What a run of saves left behind, against the files as they were before it (the same relative
// paths under another folder): the files whose audio is byte for byte the original's (the audio
// runs from the end of the ID3v2 tag and the zero bytes after it to the ID3v1 record or the end),
// and the save's own files left in their folders (journals, copies named "*.temp").
struct OutputCheck {
    int audioIntact = 0;
    int leftovers = 0;
};
OutputCheck checkAgainstOriginals(const std::vector<std::filesystem::path>& files,
                                  const std::filesystem::path& root,
                                  const std::filesystem::path& originalsRoot);

// Prints one RESULT line to stdout.
void printResult(const std::vector<std::pair<std::string, std::string>>& fields);
// The "audio_ok" and "leftovers" fields of checkAgainstOriginals, when originals are given.
void addOutputCheck(std::vector<std::pair<std::string, std::string>>& fields,
                    const std::vector<std::filesystem::path>& files,
                    const std::filesystem::path& root, const std::filesystem::path& originalsRoot);
std::string formatSeconds(double seconds);

}  // namespace tsm::bench
