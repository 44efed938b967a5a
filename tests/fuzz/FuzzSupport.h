#pragma once
// What the fuzz targets share: an in-memory file system, so that the file-based entry points of
// the tag code run without touching the disk; over it the tests' file system that fails the Nth
// file operation (support/FaultyFileSystem.h); a sandbox with a music folder and a private
// temporary folder that is emptied before every input; and a check that stops the run with a
// message, which libFuzzer reports as a crash.
//
// With TSM_FUZZ_DISK set to a folder (say /dev/shm), the targets use the POSIX file system on
// real files instead, in a fresh folder made under it and removed at exit; fuzz_save_disk does
// so always, under the system's temporary folder unless TSM_FUZZ_DISK names another.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/FileSystem.h"
#include "support/FaultyFileSystem.h"

namespace tsm::fuzz {

[[noreturn]] void failCheck(const char* file, int line, const char* condition,
                            const std::string& detail);

#define TSM_FUZZ_CHECK(condition, detail)                                                   \
    do {                                                                                    \
        if (!(condition)) ::tsm::fuzz::failCheck(__FILE__, __LINE__, #condition, (detail)); \
    } while (false)

// Files and folders in memory. Stricter than a real file system where that finds bugs: any use
// of a handle that is not open (a double close, a read after close) and a write through a handle
// opened for reading stop the run, and so does a file growing past kMaxFileSize, which no input
// of a few kilobytes can need.
class MemoryFileSystem final : public FileSystem {
public:
    static constexpr std::uint64_t kMaxFileSize = std::uint64_t{64} << 20;
    static constexpr std::size_t kNameMax = 255;

    void clear();
    void addFolder(const std::filesystem::path& folder);
    void put(const std::filesystem::path& path, ByteView bytes, std::uint32_t mode = 0644);
    std::optional<Bytes> get(const std::filesystem::path& path) const;
    // The names of the files directly in the folder, sorted.
    std::vector<std::string> list(const std::filesystem::path& folder) const;
    std::size_t openHandles() const { return m_handles.size(); }

    Result<Handle> openRead(const std::filesystem::path& path) override;
    Result<Handle> openReadWrite(const std::filesystem::path& path) override;
    Result<Handle> createExclusive(const std::filesystem::path& path) override;
    Result<FileInfo> info(Handle file) override;
    Result<std::size_t> readAt(Handle file, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override;
    Result<void> writeAt(Handle file, std::uint64_t offset, ByteView bytes) override;
    Result<void> truncate(Handle file, std::uint64_t size) override;
    Result<void> copyRange(Handle from, std::uint64_t fromOffset, std::uint64_t length, Handle to,
                           std::uint64_t toOffset) override;
    Result<void> sync(Handle file) override;
    Result<void> copyOwnerAndMode(Handle file, const FileInfo& like) override;
    Result<void> close(Handle file) override;
    Result<void> rename(const std::filesystem::path& from,
                        const std::filesystem::path& to) override;
    Result<void> remove(const std::filesystem::path& path) override;
    Result<void> syncDirectory(const std::filesystem::path& folder) override;
    Result<std::filesystem::path> resolveLinks(const std::filesystem::path& path) override;
    Result<bool> exists(const std::filesystem::path& path) override;
    Result<std::vector<DirectoryEntry>> listFolder(const std::filesystem::path& folder) override;

private:
    struct Node {
        Bytes data;
        std::uint64_t inode = 0;
        std::uint32_t mode = 0644;
    };
    struct OpenFile {
        std::shared_ptr<Node> node;
        bool writable = false;
    };

    static std::string key(const std::filesystem::path& path);
    Result<Handle> open(const std::filesystem::path& path, bool writable);
    OpenFile& handle(Handle file, const char* operation);
    bool folderExists(const std::string& folderKey) const;

    std::map<std::string, std::shared_ptr<Node>> m_files;
    std::set<std::string> m_folders;
    std::map<Handle, OpenFile> m_handles;
    Handle m_nextHandle = 3;
    std::uint64_t m_nextInode = 1;
};

// The world of one fuzz target: the file system the tag code uses, a music folder for the file
// under test and the program's temporary folder. Set up on first use: it also installs a message
// sink that discards every message.
class Sandbox {
public:
    static Sandbox& get();

    // Empties both folders and takes back the failure planned, ready for the next input.
    void reset();
    // Stops the run when a file is still open: every entry point must close what it opened.
    void checkNoOpenFiles() const;

    const std::filesystem::path& musicFolder() const { return m_music; }
    const std::filesystem::path& temporaryFolder() const { return m_temporary; }
    // Fails the Nth call of any kind (failAtCall), over the sandbox's file system.
    test::FaultyFileSystem& faults() { return *m_faults; }
    bool onDisk() const { return !m_root.empty(); }

    void writeFile(const std::filesystem::path& path, ByteView bytes, std::uint32_t mode = 0644);
    std::optional<Bytes> readFile(const std::filesystem::path& path) const;
    std::vector<std::string> list(const std::filesystem::path& folder) const;

private:
    Sandbox();
    std::vector<std::string> openFiles() const;

    std::filesystem::path m_root;  // empty in memory
    std::filesystem::path m_music;
    std::filesystem::path m_temporary;
    MemoryFileSystem m_memory;
    std::unique_ptr<test::FaultyFileSystem> m_faults;
};

// Valid UTF-8 of up to maxChars characters drawn from a fixed alphabet: ASCII, Cyrillic,
// Latin-1 letters, characters that only some code pages hold, CJK and a character outside the
// BMP. Never begins or ends with a blank and is never empty.
std::string sampleText(ByteView seed, std::size_t maxChars);

// Text that may be anything, invalid UTF-8 included.
std::string rawText(FuzzedDataProvider& data, std::size_t maxBytes);

std::string hex(ByteView bytes, std::size_t max = 64);

// Whether another ID3v2 header follows the file's first tag (after its footer, if any): the
// program reads tags in a row as one.
bool tagFollows(ByteView file);
std::string shown(std::string_view text);
// The text as a read shows it once written: under the automatic code page, Unicode text that is
// mojibake of Cyrillic is shown repaired.
std::string shownOnceWritten(const std::string& text);

}  // namespace tsm::fuzz
