#pragma once
// Helpers shared by the test executables: a temporary folder per test, a message sink that
// records what the tag code would show, the tag code page for one test, byte comparisons that
// print the first differing offset, and file helpers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/CodePage.h"
#include "base/Messages.h"

namespace tsm::test {

// A fresh folder for one test, removed afterwards. It also becomes the tag code's private
// temporary folder (its "private" subfolder), so no test writes picture files elsewhere.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    std::filesystem::path privateFolder() const { return m_path / "private"; }

private:
    std::filesystem::path m_path;
};

// Records every message instead of printing it; installed for its lifetime.
class RecordingSink final : public MessageSink {
public:
    RecordingSink();
    ~RecordingSink() override;
    void show(const Message& message) override { messages.push_back(message); }
    std::vector<std::string> texts() const;
    void clear() { messages.clear(); }

    std::vector<Message> messages;
};

// Sets the tag code page for its lifetime and puts back the one before.
class ScopedTagCodePage {
public:
    explicit ScopedTagCodePage(CodePageId id) : m_previous(tagCodePage().id()) {
        setTagCodePage(id);
    }
    ~ScopedTagCodePage() { setTagCodePage(m_previous); }
    ScopedTagCodePage(const ScopedTagCodePage&) = delete;
    ScopedTagCodePage& operator=(const ScopedTagCodePage&) = delete;

private:
    CodePageId m_previous;
};

// Byte buffers for test cases: the parts joined, and a string literal with its embedded zero
// bytes (bytesOf("a\0b") has three bytes).
Bytes concat(std::initializer_list<ByteView> parts);
inline Bytes bytesOf(std::string_view s) {
    return toBytes(s);
}
template <std::size_t N>
Bytes bytesOf(const char (&literal)[N]) {
    return Bytes(literal, literal + N - 1);
}

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, ByteView bytes);
void writeFile(const std::filesystem::path& path, std::string_view text);
// Leaves the file as a save in place killed half-way would: a journal of a change to its first
// two sectors (1 KiB) beside it, and the first of them changed. Gives the file's bytes before.
Bytes leaveInterruptedSave(const std::filesystem::path& path);
// The files of a folder, by name, without subfolders.
std::vector<std::string> listFolder(const std::filesystem::path& folder);

std::string hex(ByteView bytes, std::size_t max = 64);
// Equal byte buffers, or a failure naming the first differing offset with the bytes around it.
::testing::AssertionResult bytesEqual(ByteView expected, ByteView actual);

// Runs a shell command, giving its exit status; its output is kept in `output` when given.
int runCommand(const std::string& command, std::string* output = nullptr);
// Quotes a path for a POSIX shell.
std::string shellQuote(const std::string& s);
// Where the build keeps a program of this project (tunesmith-cli, ...), and the source tree;
// the environment variables TSM_BUILD_DIR and TSM_SOURCE_DIR override the configured places.
std::filesystem::path buildPath(const std::string& relative);
std::filesystem::path sourcePath(const std::string& relative);
bool haveCommand(const std::string& name);

// Sets a variable of this process's environment, or unsets it for a null `value`. Only while the
// test runs no thread of its own: the environment is not safe to change while another thread
// reads it.
void setEnv(const char* name, const char* value);

}  // namespace tsm::test
