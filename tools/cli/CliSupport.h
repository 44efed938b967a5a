#pragma once
// What the commands of tunesmith-cli share: the message sink that prints the tag code's messages,
// the process-wide settings a command changes only for its own run, reading a file as the tag
// editor reads it, and the shapes of command-line arguments.

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/CodePage.h"
#include "base/Messages.h"
#include "base/Result.h"
#include "metadata/MPEGHeader.h"
#include "metadata/SaveJournal.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"

namespace tsm::cli {

inline constexpr const char* kProgramName = "tunesmith-cli";

enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// True when the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty begins with "ru".
bool russianFromEnvironment();

// Prints every message as "title: text" (a CR LF in the text as a line break) to a stream, in
// Russian or English, and counts them. Installed for its lifetime; afterwards the tag code's
// default sink is back.
class StreamSink final : public MessageSink {
public:
    StreamSink(std::ostream& err, bool russian);
    ~StreamSink() override;
    StreamSink(const StreamSink&) = delete;
    StreamSink& operator=(const StreamSink&) = delete;

    void show(const Message& message) override;
    int count() const { return m_count; }

private:
    std::ostream& m_err;
    bool m_russian;
    int m_count = 0;
};

// Sets the tag code page, when one is given, for its lifetime.
class ScopedCodePage {
public:
    explicit ScopedCodePage(std::optional<CodePageId> id);
    ~ScopedCodePage();
    ScopedCodePage(const ScopedCodePage&) = delete;
    ScopedCodePage& operator=(const ScopedCodePage&) = delete;

private:
    CodePageId m_previous;
};

// One file as the tag editor reads it: the ID3v2 tag, the ID3v1 tag, then the first MPEG frame
// header searched from the end of the tag (clsID3v2::streamSearchStart). The file becomes the
// current tag file.
struct FileTags {
    clsID3v2 v2;
    clsID3v1 v1;
    MPEGHeader mpeg;
    bool mpegFound = false;
};
// An error when the ID3v2 reading fails (no such file, a folder, a FIFO, ...); `tags` then holds
// nothing of the file.
Result<void> readAsEditor(const std::filesystem::path& path, FileTags& tags);

// Makes no file the current tag file.
void forgetCurrentFile();

// Tells on `err` which files a save interrupted earlier had left half-written and were put back.
void reportRecovery(std::ostream& err, const journal::Recovery& recovery, bool russian);
// Settles what interrupted saves left in the folder of each file given, once a folder, and tells
// of it.
class InterruptedSaves {
public:
    InterruptedSaves(std::ostream& err, bool russian) : m_err(err), m_russian(russian) {}
    void settleFolderOf(const std::filesystem::path& file);

private:
    std::ostream& m_err;
    bool m_russian;
    std::set<std::filesystem::path> m_settled;
};

// Text as valid UTF-8, each malformed sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// Walks the arguments of a command: options ("--name", "--name VALUE", "--name=VALUE") until
// "--", and the rest as operands.
class ArgumentCursor {
public:
    explicit ArgumentCursor(const std::vector<std::string>& args) : m_args(args) {}

    // The next argument, skipping the "--" that ends the options; nullopt after the last.
    std::optional<std::string> next();
    // Whether the argument that next() just gave is an option: it begins with "-" (a lone "-"
    // is an operand) and options have not ended.
    bool isOption(const std::string& arg) const;
    // The option's name without "=VALUE".
    static std::string optionName(const std::string& arg);
    // The value of an option that takes one: after "=", else the next argument; nullopt when
    // there is none.
    std::optional<std::string> value(const std::string& arg);

private:
    bool atEnd() const { return m_index >= m_args.size(); }

    const std::vector<std::string>& m_args;
    std::size_t m_index = 0;
    bool m_optionsEnded = false;
};

// True when the arguments ask for help ("-h" or "--help" before any "--").
bool asksForHelp(const std::vector<std::string>& args);

// Prints "tunesmith-cli: message" and the hint to the command's help; gives kExitUsage.
int usageError(std::ostream& err, std::string_view command, std::string_view message);

}  // namespace tsm::cli
