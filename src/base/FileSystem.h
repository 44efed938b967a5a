#pragma once
// The file operations of the tag code, behind one interface so that tests can fail any single
// step of a save (the Nth write, flush, rename or delete) and check that no file is lost.
// The production implementation is POSIX; a Windows one would sit beside it.
//
// Offsets and sizes are 64-bit. Every function reports failure as a value whose description
// names the file and the reason.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Result.h"

namespace tsm {

struct DirectoryEntry {
    std::string name;
    bool isFolder = false;  // a folder itself, not a link to one
    bool isLink = false;
    std::uint64_t size = 0;               // of a regular file
    std::uint64_t device = 0, inode = 0;  // of a regular file, where the listing tells them
};

struct FileInfo {
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;  // permission bits
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // When the file's bytes or attributes last changed, in nanoseconds of the system's clock (its
    // ctime); 0 where the file system does not tell. Where its stamps are fine (FileSystem::
    // finelyStamped), equal stamps of one file mean it was not written between, to the
    // resolution of the clock: a few milliseconds.
    std::uint64_t changed = 0;
};

struct OpenedFile;

// Whether the file, as `file` gives it now, last changed long enough ago (a second or more, by the
// clock of Clock.h) that its stamp tells of every change from now on, on a file system whose
// stamps are fine. Stamps move with a clock that may step by several milliseconds, so a file
// changed just now could change again without a new stamp. False without a stamp.
bool settled(const FileInfo& file);
// The same file (identity and size) with the same change stamp: not written between, to the
// resolution of the clock where stamps are fine (see settled). Never without a stamp.
inline bool unchangedSince(const FileInfo& then, const FileInfo& now) {
    return then.changed != 0 && then.changed == now.changed && then.device == now.device &&
           then.inode == now.inode && then.size == now.size;
}
inline bool sameFile(const FileInfo& a, const FileInfo& b) {
    return a.device == b.device && a.inode == b.inode;
}

class FileSystem {
public:
    using Handle = int;

    virtual ~FileSystem() = default;

    // Whether several threads may call it at once, each with handles of its own. The POSIX file
    // system allows that; most doubles of the tests, which count calls in their order, do not.
    virtual bool allowsThreads() const { return false; }
    // How many files this process may hold open at once, all of them counted.
    virtual std::size_t openFilesLimit() const { return std::size_t{1} << 20; }
    // Lets this process hold up to `count` files open where its hard limit allows (the soft one
    // is often kept at 1024 for programs that use select()), and makes its table of open files
    // that large at once: grown file by file while threads run, each step of it holds up every
    // thread that opens a file. Gives the soft limit before, for restoreOpenFilesLimit, which
    // gives it back so that programs started later do not inherit the raised one.
    virtual std::size_t raiseOpenFilesLimit(std::size_t /*count*/) { return openFilesLimit(); }
    virtual void restoreOpenFilesLimit(std::size_t /*previous*/) {}
    // The user this process acts as, who owns the files it creates.
    virtual std::uint32_t userId() const { return 0; }

    // An existing regular file, for reading. Anything else (a folder, a FIFO, a device) is refused
    // at once instead of blocking.
    virtual Result<Handle> openRead(const std::filesystem::path& path) = 0;
    // An existing regular file, for reading and writing, never through a symbolic link.
    virtual Result<Handle> openReadWrite(const std::filesystem::path& path) = 0;
    // A new file of mode 0600 that did not exist before: never an existing file or a link of that
    // name. Fails with EEXIST when the name is taken.
    virtual Result<Handle> createExclusive(const std::filesystem::path& path) = 0;
    // A new file of mode 0600 in the folder without a name, gone when closed unless linkUnnamed
    // gives it one: nothing is left behind by a process killed while writing it. ENOTSUP where the
    // file system (or the default) has no such files.
    virtual Result<Handle> createUnnamed(const std::filesystem::path& folder);
    // Gives a file made by createUnnamed a name; EEXIST when the name is taken.
    virtual Result<void> linkUnnamed(Handle file, const std::filesystem::path& path);

    virtual Result<FileInfo> info(Handle file) = 0;
    // Whether the file system of the open file stamps changes finely, with the kernel's own
    // clock (local disks do; FAT's stamps are two seconds apart, network file systems give the
    // server's time). False by default.
    // `info`: the file as info() gives it.
    virtual bool finelyStamped(Handle /*file*/, const FileInfo& /*info*/) { return false; }
    // Opens as openRead, openReadNoLinks or openReadWrite do, and tells what the file is.
    enum class Open { Read, ReadNoLinks, ReadWrite };
    virtual Result<OpenedFile> openWithInfo(const std::filesystem::path& path, Open how);
    // Reads up to buffer.size() bytes at offset; fewer only at the end of the file.
    virtual Result<std::size_t> readAt(Handle file, std::uint64_t offset,
                                       std::span<std::uint8_t> buffer) = 0;
    virtual Result<void> writeAt(Handle file, std::uint64_t offset, ByteView bytes) = 0;
    // Cuts the file, open for writing, to `size` bytes.
    virtual Result<void> truncate(Handle file, std::uint64_t size) = 0;
    // Copies length bytes from one file to another without holding them in memory.
    virtual Result<void> copyRange(Handle from, std::uint64_t fromOffset, std::uint64_t length,
                                   Handle to, std::uint64_t toOffset) = 0;
    // Flushes the file's data to the disk.
    virtual Result<void> sync(Handle file) = 0;
    // Flushes the file's bytes and size, but not times or modes that reading it does not need;
    // cheaper than sync() where the file system tells the two apart.
    virtual Result<void> syncData(Handle file) { return sync(file); }
    // Starts writing the file's changed data to the disk without waiting for it, so that the
    // flushes of many files that follow find it under way.
    virtual void startWriting(Handle /*file*/) {}
    // The file system of the files and folders, when one flush of it as a whole (syncFileSystem)
    // flushes each file's data and each folder's entries and reports a failed write of any of
    // them (ext4, XFS or Btrfs on Linux 5.8 and later); else none, and each is flushed on its own.
    virtual std::optional<std::uint64_t> flushedTogether(
        std::span<const Handle> /*files*/, std::span<const std::filesystem::path> /*folders*/) {
        return std::nullopt;
    }
    // Flushes the whole file system of the open file.
    virtual Result<void> syncFileSystem(Handle file);
    // After a flush of the whole file system made with another handle: whether the writing of this
    // file's data failed since it was opened (or last asked), which that flush may not tell.
    virtual Result<void> checkWritten(Handle /*file*/) { return {}; }
    // Takes the exclusive lock of the open file without waiting, as advice to the others that
    // take it: false when another open of the file holds it, in this program or another. The
    // lock goes with the handle's close. A file system without such locks says true.
    virtual Result<bool> tryLock(Handle file);
    // Gives the file the owner (where allowed) and permission bits of `like`.
    virtual Result<void> copyOwnerAndMode(Handle file, const FileInfo& like) = 0;
    virtual Result<void> close(Handle file) = 0;

    // Atomically replaces `to` by `from`.
    virtual Result<void> rename(const std::filesystem::path& from,
                                const std::filesystem::path& to) = 0;
    // Atomically exchanges what the two names lead to; both must exist (ENOENT otherwise). File
    // systems that cannot do this give EINVAL or ENOSYS.
    virtual Result<void> exchange(const std::filesystem::path& a, const std::filesystem::path& b);
    virtual Result<void> remove(const std::filesystem::path& path) = 0;
    // Flushes a folder's entries, so that a rename in it survives a power cut.
    virtual Result<void> syncDirectory(const std::filesystem::path& folder) = 0;
    // The path with every symbolic link resolved; the file must exist.
    virtual Result<std::filesystem::path> resolveLinks(const std::filesystem::path& path) = 0;

    // Renames without ever replacing: fails with EEXIST when something stands at `to`, also when
    // another program puts it there at the same moment. File systems that cannot do this give
    // ENOSYS.
    virtual Result<void> renameNoReplace(const std::filesystem::path& from,
                                         const std::filesystem::path& to);
    // What stands at the path now, links followed: the way to tell that a file held open is
    // still the one of that name. The default opens it for reading.
    virtual Result<FileInfo> infoAt(const std::filesystem::path& path);
    // An existing regular file for reading, never through a symbolic link (ELOOP for a link).
    virtual Result<Handle> openReadNoLinks(const std::filesystem::path& path) {
        return openRead(path);
    }
    // Whether anything (a file, a folder, a link, even a dangling one) stands at the path.
    virtual Result<bool> exists(const std::filesystem::path& path);
    // The entries of a folder, without "." and "..", in no particular order.
    virtual Result<std::vector<DirectoryEntry>> listFolder(const std::filesystem::path& folder);
    // The names of a folder's subfolders (not links to folders), without "." and "..", in no
    // particular order. Cheaper than listFolder where the directory itself tells the kinds.
    virtual Result<std::vector<std::string>> listSubfolders(const std::filesystem::path& folder);
};

// The file system the tag code uses; the POSIX one unless a test installed another.
FileSystem& fileSystem();
// Installs a file system (not owned); nullptr restores the POSIX one.
void setFileSystem(FileSystem* fs);
FileSystem& posixFileSystem();

// Closes a handle when it goes out of scope, unless closed explicitly first.
class ScopedFile {
public:
    ScopedFile() = default;
    explicit ScopedFile(FileSystem::Handle h) : m_handle(h) {}
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    ScopedFile(ScopedFile&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }
    ScopedFile& operator=(ScopedFile&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = other.m_handle;
            other.m_handle = -1;
        }
        return *this;
    }
    ~ScopedFile() { reset(); }

    FileSystem::Handle get() const { return m_handle; }
    bool isOpen() const { return m_handle >= 0; }
    // Closes now and reports the result (a close can fail after a write).
    Result<void> close();
    void reset();

private:
    FileSystem::Handle m_handle = -1;
};

// An open file and what it is.
struct OpenedFile {
    ScopedFile file;
    FileInfo info;
};
// The file opened for reading (never through a link with `noLinks`), and what it is now.
inline Result<OpenedFile> openToRead(FileSystem& fs, const std::filesystem::path& path,
                                     bool noLinks = false) {
    return fs.openWithInfo(path, noLinks ? FileSystem::Open::ReadNoLinks : FileSystem::Open::Read);
}

// Reads exactly bytes.size() bytes at offset or fails; a short read is a failure too.
Result<void> readExactly(FileSystem& fs, FileSystem::Handle file, std::uint64_t offset,
                         std::span<std::uint8_t> bytes);

// Error for an errno value on a path: "<path>: <reason>".
Error systemError(int code, const std::filesystem::path& path);
// The system's words for an errno value, as strerror gives them ("No space left on device"), but
// safe on any thread: saves and renames report errors from threads of their own.
std::string systemMessage(int code);

}  // namespace tsm

namespace tsm {

// Eight random lower-case letters and digits, for names of new files and folders.
std::string randomNamePart();

// Makes (or checks) a folder that only this user can enter: mode 0700, owned by the user, not a
// symbolic link. A folder of that name owned by someone else is refused.
Result<void> makePrivateFolder(const std::filesystem::path& folder);

}  // namespace tsm
