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
    std::uint64_t size = 0;  // of a regular file
    std::uint64_t device = 0, inode = 0;  // of a regular file, where the listing tells them
};

struct FileInfo {
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;  // permission bits
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // When the file's bytes or attributes last changed, in nanoseconds of the system's clock; 0
    // where the file system does not tell, or tells only in steps too coarse to matter. Equal
    // stamps of one file mean it was not written between, to the resolution of the clock: a few
    // milliseconds.
    std::uint64_t changed = 0;
};

// Whether the file, as `file` gives it now, last changed long enough ago (a second or more) that
// its stamp tells of every change from now on. Stamps move with a clock that may step by several
// milliseconds, so a file changed just now could change again without a new stamp. False where
// the file system gives no stamps.
bool settled(const FileInfo& file);
// The same file (identity and size) with the same change stamp: not written between, to the
// resolution of the clock (see settled). Never for a file system without stamps.
inline bool unchangedSince(const FileInfo& then, const FileInfo& now) {
    return then.changed != 0 && then.changed == now.changed && then.device == now.device &&
           then.inode == now.inode && then.size == now.size;
}

class FileSystem {
public:
    using Handle = int;

    virtual ~FileSystem() = default;

    // Whether several threads may call it at once, each with handles of its own. The POSIX file
    // system allows that; the doubles of the tests, which count calls in their order, do not.
    virtual bool allowsThreads() const { return false; }
    // How many files this process may hold open at once, all of them counted.
    virtual std::size_t openFilesLimit() const { return std::size_t{1} << 20; }
    // Makes room for `count` files open at once, before they are opened: raises the number this
    // process may open towards it where it may, and prepares for that many. Only a hint: the
    // kernel grows a process's table of open files in steps, and while the process runs several
    // threads each step waits until every processor has passed a quiescent state (often 10 ms or
    // more), so that many files opened one after another are better made room for in one step.
    virtual void reserveOpenFiles(std::size_t /*count*/) {}

    // An existing regular file, for reading. Anything else (a folder, a FIFO, a device) is refused
    // at once instead of blocking.
    virtual Result<Handle> openRead(const std::filesystem::path& path) = 0;
    // An existing regular file, for reading and writing, never through a symbolic link.
    virtual Result<Handle> openReadWrite(const std::filesystem::path& path) = 0;
    // A new file of mode 0600 that did not exist before: never an existing file or a link of that
    // name. Fails with EEXIST when the name is taken.
    virtual Result<Handle> createExclusive(const std::filesystem::path& path) = 0;

    virtual Result<FileInfo> info(Handle file) = 0;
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
    // Flushes the bytes and sizes of many files, as syncData() does for each, and the entries of
    // the folders, as syncDirectory() does for each: what became of each file, then of each
    // folder, in their order. The default flushes them one by one; a file system may start the
    // writing of all of them before it waits for any, or flush them all at once.
    virtual std::vector<Result<void>> syncAll(std::span<const Handle> files,
                                              std::span<const std::filesystem::path> folders);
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

// Reads exactly bytes.size() bytes at offset or fails; a short read is a failure too.
Result<void> readExactly(FileSystem& fs, FileSystem::Handle file, std::uint64_t offset,
                         std::span<std::uint8_t> bytes);

// Error for an errno value on a path: "<path>: <reason>".
Error systemError(int code, const std::filesystem::path& path);

}  // namespace tsm

namespace tsm {

// Eight random lower-case letters and digits, for names of new files and folders.
std::string randomNamePart();

// Makes (or checks) a folder that only this user can enter: mode 0700, owned by the user, not a
// symbolic link. A folder of that name owned by someone else is refused.
Result<void> makePrivateFolder(const std::filesystem::path& folder);

}  // namespace tsm
