#pragma once
// A file system that passes every call to the real one, counts them by kind, and fails (or kills
// the process at) the Nth call of a kind: the way to walk a failure over every step of a save.

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/FileSystem.h"

namespace tsm::test {

// renameNoReplace, exchange and linkUnnamed count as a Rename; createUnnamed as a Create;
// syncData, syncFileSystem and checkWritten as a Sync; listFolder and exists as a List; info and
// resolveLinks as an Info.
enum class Op { Open, Create, Read, Write, Sync, Rename, Remove, Close, Mode, List, Info, Count };
const char* opName(Op op);

class FaultyFileSystem final : public FileSystem {
public:
    // Passes the calls to `inner`; installs itself until it is destroyed.
    explicit FaultyFileSystem(FileSystem& inner = posixFileSystem());
    ~FaultyFileSystem() override;
    FaultyFileSystem(const FaultyFileSystem&) = delete;
    FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

    // Lets several threads call it at once (as a batch's commit does), the counts then taken in
    // whatever order the calls come. Off by default, for walks that count calls in their order.
    void allowThreads(bool allow) { m_threads = allow; }
    bool allowsThreads() const override { return m_threads; }
    // Reports every group of eight files and folders or more as flushed together by one flush of
    // their file system (a flush that the walks fail), as ext4 on Linux 5.8 and later does.
    void flushTogether(bool together) { m_together = together; }
    // How many files the process may hold open, as a batch is told (all it may by default).
    void setOpenFilesLimit(std::size_t limit) { m_openFilesLimit = limit; }
    std::size_t openFilesLimit() const override {
        return m_openFilesLimit ? m_openFilesLimit : FileSystem::openFilesLimit();
    }
    // Makes no file without a name (createUnnamed gives ENOTSUP), as file systems without
    // O_TMPFILE: a copy is then created under its name.
    void withoutUnnamedFiles(bool without) { m_noUnnamed = without; }

    // The nth call (1-based) of kind `op` fails with `error`.
    void failAt(Op op, int nth, int error);
    // The nth call (1-based) of any kind fails with `error`, whatever it is; a close still closes.
    void failAtCall(int nth, int error);
    // The nth call of kind `op` kills the process with SIGKILL before it runs.
    void crashAt(Op op, int nth);
    // The nth write writes its sectors up to the end of a sector near its middle (a write within
    // one sector: all of it), the nth copy the first half of its bytes; then the process is
    // killed: a write torn by a power cut.
    void crashInWrite(int nth);
    // One more failure besides those planned, without resetting the counts: a second fault in
    // the clean-up after the first.
    void alsoFailAt(Op op, int nth, int error);
    // The first write to `file` once it is opened for writing fails with `error`, wherever it
    // falls among the calls: a disk that fills up at one file of many.
    void failFirstWriteTo(const std::filesystem::path& file, int error);
    void reset();
    int count(Op op) const {
        std::lock_guard lock(m_mutex);
        return m_counts[static_cast<int>(op)];
    }
    bool fired() const {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }
    // The call that failed or was killed, by its name ("writeAt", "syncDirectory"), once one has.
    std::optional<std::string> firedCall() const {
        std::lock_guard lock(m_mutex);
        return m_firedCall;
    }

    std::uint32_t userId() const override { return m_real.userId(); }
    bool finelyStamped(Handle file, const FileInfo& info) override {
        return m_real.finelyStamped(file, info);
    }
    Result<Handle> openReadNoLinks(const std::filesystem::path& path) override;
    Result<Handle> createUnnamed(const std::filesystem::path& folder) override;
    Result<void> linkUnnamed(Handle file, const std::filesystem::path& path) override;
    Result<void> syncData(Handle file) override;
    void startWriting(Handle file) override { m_real.startWriting(file); }
    std::optional<std::uint64_t> flushedTogether(
        std::span<const Handle> files, std::span<const std::filesystem::path> folders) override;
    Result<void> syncFileSystem(Handle file) override;
    Result<void> checkWritten(Handle file) override;
    Result<void> exchange(const std::filesystem::path& a, const std::filesystem::path& b) override;

    Result<Handle> openRead(const std::filesystem::path& path) override;
    Result<Handle> openReadWrite(const std::filesystem::path& path) override;
    Result<Handle> createExclusive(const std::filesystem::path& path) override;
    Result<FileInfo> info(Handle file) override;
    Result<std::size_t> readAt(Handle file, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override;
    Result<void> writeAt(Handle file, std::uint64_t offset, ByteView bytes) override;
    // Counts as a Write.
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
    Result<void> renameNoReplace(const std::filesystem::path& from,
                                 const std::filesystem::path& to) override;
    // Counts as an Open.
    Result<FileInfo> infoAt(const std::filesystem::path& path) override;
    // Not a step of the walks: a lock changes no file.
    Result<bool> tryLock(Handle file) override { return m_real.tryLock(file); }
    Result<bool> exists(const std::filesystem::path& path) override;
    Result<std::vector<DirectoryEntry>> listFolder(const std::filesystem::path& folder) override;

private:
    // Counts a call: an error when this is the one to fail, or the write to tear.
    struct Step {
        std::optional<Error> error;
        bool torn = false;
    };
    // `call`: the function that makes the call, named by firedCall when it fails.
    Step step(Op op, const char* call);
    void fire(const char* call);  // with the lock held
    // The failure planned by failFirstWriteTo for a write to this file, once.
    std::optional<Error> takeWriteFault(Handle file);

    struct Fault {
        Op op;
        int nth;
        int error;
        bool crash;
        bool torn = false;
    };

    FileSystem& m_real;
    bool m_threads = false;
    bool m_together = false;
    bool m_noUnnamed = false;
    std::size_t m_openFilesLimit = 0;
    mutable std::mutex m_mutex;  // the counts and faults, when threads call at once
    std::array<int, static_cast<int>(Op::Count)> m_counts{};
    std::vector<Fault> m_faults;
    bool m_fired = false;
    std::optional<std::string> m_firedCall;
    struct CallFault {
        int nth;
        int error;
    };
    std::optional<CallFault> m_callFault;
    int m_calls = 0;  // of any kind, counted while m_callFault is set
    struct WriteFault {
        std::filesystem::path file;
        int error = 0;
        std::optional<Handle> handle;  // the file open for writing
    };
    std::optional<WriteFault> m_writeFault;
};

}  // namespace tsm::test
