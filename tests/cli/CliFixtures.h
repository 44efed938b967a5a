#pragma once
// Fixtures of the tunesmith-cli tests: MP3 files built in code, and runs of the commands in
// process.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "JsonReader.h"
#include "base/Bytes.h"

namespace tsm::test {

// A small PNG-looking picture (signature and a few chunk bytes).
Bytes pngPicture();

// Both tags and 20 silent frames. ID3v2.3 with every value the tool shows: a UTF-16 title
// "Песня о ветре", a Windows-1251 artist "Группа" (encoding 0), "(17)Live" as genre, a comment,
// the album artist "Сборник" and disc "1/2", a URL, UTF-16 lyrics of two lines, the PNG as front
// cover "cover", and a TXXX frame. ID3v1.1 with the Windows-1251 title "Песня", year 1999, track 7,
// genre 17 (Rock).
Bytes richFile();
// Its ID3v2 tag is 10 bytes of header and this many bytes after it.
std::uint32_t richTagSize();

// An ID3v2 header claiming far more bytes than the file holds, and no audio: a file every save
// refuses to touch.
Bytes damagedFile();

struct CliRun {
    int status = -1;
    std::string out, err;
};
// runCommandLine with string streams.
CliRun runCli(const std::vector<std::string>& args);

// `info --json --picture-digest FILE` flattened (the picture's digest tells whether a save kept
// it); a test failure when the command fails or the JSON is not valid.
std::map<std::string, std::string> infoOf(const std::filesystem::path& file);

// A JSON string literal for comparison with flattenJson values.
std::string quoted(const std::string& s);

// Each command line a usage error: status 2, nothing on standard output, the program named in
// the message on standard error.
void expectUsageErrors(const std::vector<std::vector<std::string>>& cases);

// The language variables set to English (LANG=C) for a test, and restored afterwards.
class EnglishEnvironment {
public:
    EnglishEnvironment();
    ~EnglishEnvironment();
    EnglishEnvironment(const EnglishEnvironment&) = delete;
    EnglishEnvironment& operator=(const EnglishEnvironment&) = delete;

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> m_saved;
};

}  // namespace tsm::test
