/*
 * Gives tests a folder of their own, a recorder of messages, file and byte helpers and a way to
 * run shell commands. TempDir and RecordingSink work through process-wide settings: a constructor
 * replaces whatever was installed before, and the sink's destructor installs null, not the earlier
 * sink, so sinks should not overlap. The file helpers build on one another, and
 * leaveInterruptedSave combines them with the save journal to stage a half-finished save.
 */
#include "TestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "base/TempFolder.h"
#include "metadata/SaveJournal.h"

namespace tsm::test {

TempDir::TempDir() {
    const char* base = std::getenv("TSM_TEST_TMPDIR");
    // An empty TSM_TEST_TMPDIR counts as unset.
    std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        auto candidate = root / ("tsm-test-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(rd() % 1000000));
        std::error_code ec;
        // create_directory gives false for a name that already exists, so a folder left by another
        // run is never adopted; the loop draws another number, up to 100 times.
        if (std::filesystem::create_directory(candidate, ec)) {
            m_path = candidate;
            break;
        }
    }
    if (m_path.empty()) throw std::runtime_error("cannot make a temporary folder");
    // privateFolder() is derived from m_path, so this has to follow the loop. The explicit mode
    // gives 0700 whatever the umask.
    std::filesystem::create_directory(privateFolder());
    std::filesystem::permissions(privateFolder(), std::filesystem::perms::owner_all);
    setTemporaryFolder(privateFolder());
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

RecordingSink::RecordingSink() {
    setMessageSink(this);
}
RecordingSink::~RecordingSink() {
    setMessageSink(nullptr);
}

std::vector<std::string> RecordingSink::texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.textRussian);
    return out;
}

// The views only borrow their bytes, often from temporaries of the caller's expression, so they
// are copied here before that expression ends.
Bytes concat(std::initializer_list<ByteView> parts) {
    Bytes out;
    for (ByteView p : parts) append(out, p);
    return out;
}

// The file must hold at least 1024 bytes, as the journal region copies that many from its start.
// The region covers bytes 0 to 1023, but only 0 to 511 become '#', so the file ends up with one
// new sector and one old one.
Bytes leaveInterruptedSave(const std::filesystem::path& path) {
    const Bytes before = readFile(path);
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    constexpr std::size_t kChanged = 2 * journal::kSector;
    EXPECT_GE(before.size(), kChanged);
    journal::Entry entry;
    entry.fileName = path.filename().string();
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    entry.sizeBefore = entry.sizeAfter = before.size();
    entry.regions.push_back(
        {0, Bytes(before.begin(), before.begin() + kChanged), Bytes(kChanged, '#')});
    // The journal is written and closed while the file still has its old contents, so it exists
    // before the damage it describes.
    auto written = journal::create(posixFileSystem(), path.parent_path(), std::span(&entry, 1));
    EXPECT_TRUE(written.ok());
    if (written.ok()) {
        EXPECT_TRUE(written->file.close().ok());
    }
    Bytes half = before;
    std::fill_n(half.begin(), journal::kSector, '#');
    // Truncating and rewriting the existing file keeps its inode, so the device and inode in the
    // journal entry still match it.
    writeFile(path, half);
    return before;
}

// A file that cannot be opened gives an empty buffer, the same as an empty file.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, ByteView bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& path, std::string_view text) {
    writeFile(path, asBytes(text));
}

std::vector<std::string> listFolder(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (!e.is_directory()) out.push_back(e.path().filename().string());
    // The directory iterator has no defined order; sorting lets tests compare against a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

// The bytes 0F A0 give "0F A0", and with max 1 they give "0F ...".
std::string hex(ByteView bytes, std::size_t max) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        if (i) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    if (bytes.size() > max) out += " ...";
    return out;
}

::testing::AssertionResult bytesEqual(ByteView expected, ByteView actual) {
    const std::size_t n = std::min(expected.size(), actual.size());
    std::size_t i = 0;
    while (i < n && expected[i] == actual[i]) ++i;
    // The loop stops at i == n when one buffer is a prefix of the other; the sizes then decide,
    // and the offset reported is the shorter one's length.
    if (i == n && expected.size() == actual.size()) return ::testing::AssertionSuccess();
    // Shows up to 24 bytes starting 8 before the difference: one at offset 20 prints from 12, one
    // at offset 3 prints from 0.
    const std::size_t from = i >= 8 ? i - 8 : 0;
    auto around = [&](ByteView b) {
        return hex(b.subspan(std::min(from, b.size()),
                             std::min<std::size_t>(24, b.size() - std::min(from, b.size()))));
    };
    return ::testing::AssertionFailure()
           << "buffers differ at offset " << i << " (sizes " << expected.size() << " and "
           << actual.size() << ")\n  expected from " << from << ": " << around(expected)
           << "\n  actual   from " << from << ": " << around(actual);
}

// Returns -1 when the pipe cannot be opened or the shell did not exit normally. The appended
// redirection binds to the last command only, so in "a; b" the errors of a are not captured.
int runCommand(const std::string& command, std::string* output) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer{};
    std::string text;
    // The output is read to its end even if the caller does not want it, so the command cannot
    // block on a full pipe.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        text.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::filesystem::path buildPath(const std::string& relative) {
    const char* dir = std::getenv("TSM_BUILD_DIR");
    return std::filesystem::path(dir && *dir ? dir : TSM_BUILD_DIR) / relative;
}

std::filesystem::path sourcePath(const std::string& relative) {
    const char* dir = std::getenv("TSM_SOURCE_DIR");
    return std::filesystem::path(dir && *dir ? dir : TSM_SOURCE_DIR) / relative;
}

bool haveCommand(const std::string& name) {
    return runCommand("command -v " + shellQuote(name) + " >/dev/null") == 0;
}

void setEnv(const char* name, const char* value) {
    // NOLINTBEGIN(concurrency-mt-unsafe): see the contract in the header.
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
    // NOLINTEND(concurrency-mt-unsafe)
}

}  // namespace tsm::test
