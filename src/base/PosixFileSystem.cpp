/*
 * Carries out file access with POSIX and Linux calls and turns failed calls into Error values that
 * hold the errno code and a path. fileSystem() hands out the object installed by setFileSystem, or
 * else a single POSIX instance, and ScopedFile closes its handle through whichever is current.
 * Existing files are opened through checkRegular, so those handles refer to regular files. Reads
 * and writes go by handle and offset; the sync calls then flush the data, and the rename, exchange
 * and link calls put a file under its name. The FileSystem methods at the end are fallbacks for
 * file systems that do not override them.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <sys/statfs.h>
#ifdef __linux__
#include <sys/utsname.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <random>

#include "Clock.h"
#include "FileSystem.h"

namespace tsm {

namespace {

// File systems by their statfs type.
constexpr long kExtFileSystem = 0xEF53;  // ext2, ext3, ext4
constexpr long kXfs = 0x58465342;
constexpr long kBtrfs = 0x9123683E;
constexpr long kF2fs = 0xF2F52010;
constexpr long kBcachefs = 0xCA451A4E;
constexpr long kTmpfs = 0x01021994;

// The object's only fields are the small cache of finelyStamped and the mutex that guards it, so
// threads can share one instance.
class PosixFileSystem final : public FileSystem {
public:
    bool allowsThreads() const override { return true; }

    // Gives the soft limit, capped by the base class's answer, which also stands in for an
    // unlimited one.
    std::size_t openFilesLimit() const override {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
        if (limit.rlim_cur == RLIM_INFINITY) return FileSystem::openFilesLimit();
        return static_cast<std::size_t>(
            std::min<rlim_t>(limit.rlim_cur, FileSystem::openFilesLimit()));
    }

    // The effective user, which makePrivateFolder also compares with a folder's owner.
    std::uint32_t userId() const override { return ::geteuid(); }

    // The result is meant for restoreOpenFilesLimit: 0 says that the limit could not be read, and
    // the restore then does nothing. The limit belongs to the whole process, not to this object.
    std::size_t raiseOpenFilesLimit(std::size_t count) override {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
        const std::size_t before = limit.rlim_cur == RLIM_INFINITY
                                       ? FileSystem::openFilesLimit()
                                       : static_cast<std::size_t>(limit.rlim_cur);
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < count) {
            // A soft limit may go no higher than the hard one: with 1024 soft, 4096 hard and a
            // count of 10000 it becomes 4096. A refused change is ignored, since openFilesLimit is
            // asked again below.
            limit.rlim_cur = limit.rlim_max == RLIM_INFINITY
                                 ? static_cast<rlim_t>(count)
                                 : std::min(limit.rlim_max, static_cast<rlim_t>(count));
            (void)::setrlimit(RLIMIT_NOFILE, &limit);
        }
        // A handle given the number just below `count` makes the table that large, and closing
        // it leaves the table so: the kernel never shrinks it.
        const std::size_t highest = std::min(count, openFilesLimit());
        // Numbers start at 0, so the highest usable one is highest - 1. F_DUPFD_CLOEXEC takes the
        // lowest free number from there on, so unlike dup2 it cannot close a handle already in
        // use.
        if (highest >= 2) {
            // O_PATH asks for no read access to the folder; the handle only serves to be
            // duplicated.
            const int any = ::open("/", O_PATH | O_CLOEXEC);
            if (any >= 0) {
                const int far = ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(highest - 1));
                if (far >= 0) ::close(far);
                ::close(any);
            }
        }
        return before;
    }

    void restoreOpenFilesLimit(std::size_t previous) override {
        struct rlimit limit {};
        if (previous == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
        if (limit.rlim_cur == static_cast<rlim_t>(previous)) return;
        limit.rlim_cur = static_cast<rlim_t>(previous);
        (void)::setrlimit(RLIMIT_NOFILE, &limit);
    }

    Result<Handle> openRead(const std::filesystem::path& path) override {
        // O_NONBLOCK keeps a FIFO from blocking the open; it is then refused by its type.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return systemError(errno, path);
        return checkRegular(fd, path);
    }

    // O_NOFOLLOW makes the open fail when the last part of the path is a link, so nothing is
    // written through one. resolveLinks gives the path to use instead.
    Result<Handle> openReadWrite(const std::filesystem::path& path) override {
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
        if (fd < 0) return systemError(errno, path);
        return checkRegular(fd, path);
    }

    Result<Handle> openReadNoLinks(const std::filesystem::path& path) override {
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
        if (fd < 0) return systemError(errno, path);
        return checkRegular(fd, path);
    }

    // O_EXCL fails with EEXIST on a taken name, a dangling link included, so the file is new and
    // needs no checkRegular. Mode 0600 keeps other users out until copyOwnerAndMode sets the final
    // rights.
    Result<Handle> createExclusive(const std::filesystem::path& path) override {
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return systemError(errno, path);
        return fd;
    }

    Result<Handle> createUnnamed(const std::filesystem::path& folder) override {
#ifdef O_TMPFILE
        // The file disappears when its handle is closed unless linkUnnamed names it first; adding
        // O_EXCL here would forbid that link. The parent of a bare file name is an empty path,
        // which open refuses, hence ".".
        const int fd =
            ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            // EISDIR and EOPNOTSUPP: kernels and file systems without such files.
            const int err = errno == EISDIR || errno == EOPNOTSUPP ? ENOTSUP : errno;
            // The base class gives the same ENOTSUP, so one test covers both kinds of file system.
            return systemError(err, folder);
        }
        return fd;
#else
        return systemError(ENOTSUP, folder);
#endif
    }

    Result<void> linkUnnamed(Handle file, const std::filesystem::path& path) override {
        // Only a process that may read any file may link one by its handle; anyone may through
        // the handle's entry in /proc.
        if (::linkat(file, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return {};
        // linkat reports the missing privilege as ENOENT, so that code does not end the attempt
        // here. Others, such as EEXIST for a taken name, are final.
        if (errno != ENOENT && errno != EPERM) return systemError(errno, path);
        const std::string self = "/proc/self/fd/" + std::to_string(file);
        // The /proc entry is itself a link; without AT_SYMLINK_FOLLOW the call would try to link
        // that entry and not the open file.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return {};
        return systemError(errno, path);
    }

    Result<FileInfo> info(Handle file) override {
        struct stat st {};
        if (::fstat(file, &st) != 0) return systemError(errno, descriptorPath(file));
        return toInfo(st);
    }

    // Follows links and opens nothing, so it needs no read permission on the file and also answers
    // for folders, where the base version has to open the path.
    Result<FileInfo> infoAt(const std::filesystem::path& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return systemError(errno, path);
        return toInfo(st);
    }

    // One open and one fstat serve both the type check and the returned FileInfo. The flags must
    // stay in step with openRead, openReadWrite and openReadNoLinks.
    Result<OpenedFile> openWithInfo(const std::filesystem::path& path, Open how) override {
        // O_NONBLOCK keeps a FIFO from blocking the open; it is then refused by its type.
        int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
        flags |= how == Open::ReadWrite     ? O_RDWR | O_NOFOLLOW
                 : how == Open::ReadNoLinks ? O_RDONLY | O_NOFOLLOW
                                            : O_RDONLY;
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0) return systemError(errno, path);
        struct stat st {};
        auto checked = checkRegular(fd, path, st);
        if (!checked.ok()) return checked.error();
        // ScopedFile takes over fd only here; on the failure above checkRegular has already closed
        // it.
        return OpenedFile{ScopedFile(fd), toInfo(st)};
    }

    static FileInfo toInfo(const struct stat& st) {
        FileInfo out;
        out.size = static_cast<std::uint64_t>(st.st_size);
        out.device = static_cast<std::uint64_t>(st.st_dev);
        out.inode = static_cast<std::uint64_t>(st.st_ino);
        // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
        out.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
        out.owner = st.st_uid;
        out.group = st.st_gid;
        // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005. This is the time of
        // the last status change, which renaming or a change of mode also moves, not the
        // modification time.
        out.changed = static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1'000'000'000u +
                      static_cast<std::uint64_t>(st.st_ctim.tv_nsec);
        return out;
    }

    // The answers for the last few file systems asked about are taken again for a second (another
    // file system may get a device's number later), since every read of tags asks.
    bool finelyStamped(Handle file, const FileInfo& info) override {
        const auto device = static_cast<dev_t>(info.device);
        const auto now = std::chrono::steady_clock::now();
        {
            // The lock is not held during fstatfs, so a slow file system does not stop the other
            // threads. Two threads may then ask about one device together and both store the
            // answer, which does no harm.
            std::lock_guard lock(m_stampsMutex);
            // known marks a filled slot; without it an empty one could match a device numbered 0.
            for (const Stamps& k : m_stamps)
                if (k.known && k.device == device && now - k.when < std::chrono::seconds(1))
                    return k.fine;
        }
        struct statfs fs {};
        // A failed question is not remembered, so the next call asks again.
        if (::fstatfs(file, &fs) != 0) return false;
        constexpr long kFine[] = {kExtFileSystem, kXfs, kBtrfs, kF2fs, kBcachefs, kTmpfs};
        const long type = static_cast<long>(fs.f_type);
        // A kind that is not in the list counts as coarse, so a new file system gives false until
        // it is added.
        const bool fine = std::find(std::begin(kFine), std::end(kFine), type) != std::end(kFine);
        std::lock_guard lock(m_stampsMutex);
        // Slots are overwritten in turn, 0, 1, 2, 3 and 0 again. An expired entry may stay beside
        // a newer one for the same device, but the age test passes over it.
        m_stamps[m_nextStamps] = Stamps{device, fine, true, now};
        m_nextStamps = (m_nextStamps + 1) % m_stamps.size();
        return fine;
    }

    // Goes on until the buffer is full or the file ends, so a count below the buffer's size means
    // the end of the file and not a short read. pread leaves the handle's position alone, so reads
    // at different offsets do not disturb each other.
    Result<std::size_t> readAt(Handle file, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = ::pread(file, buffer.data() + done, buffer.size() - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0) {
                // A signal came before anything was read; the same request is made again.
                if (errno == EINTR) continue;
                return systemError(errno, descriptorPath(file));
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

    // A size beyond the present end lengthens the file, and the added bytes read as zero.
    Result<void> truncate(Handle file, std::uint64_t size) override {
        while (::ftruncate(file, static_cast<off_t>(size)) != 0) {
            if (errno != EINTR) return systemError(errno, descriptorPath(file));
        }
        return {};
    }

    // pwrite may take less than it was given, so the loop goes on from where it stopped. After an
    // error the bytes before the failing piece may already be in the file.
    Result<void> writeAt(Handle file, std::uint64_t offset, ByteView bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(file, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return systemError(errno, descriptorPath(file));
            }
            done += static_cast<std::size_t>(n);
        }
        return {};
    }

    Result<void> copyRange(Handle from, std::uint64_t fromOffset, std::uint64_t length, Handle to,
                           std::uint64_t toOffset) override {
        auto in = static_cast<off_t>(fromOffset);
        auto out = static_cast<off_t>(toOffset);
        std::uint64_t left = length;
        // The kernel copies (or shares the blocks) without the data passing through us; where it
        // cannot (other file systems, old kernels), fall back to a plain copy in large blocks.
        while (left > 0) {
            // Each call asks for at most 1 GiB, which also fits a 32-bit size_t: 2.5 GiB goes as
            // 1, 1 and 0.5 GiB when every call copies its full chunk.
            const std::size_t chunk = left > (std::uint64_t{1} << 30)
                                          ? (std::size_t{1} << 30)
                                          : static_cast<std::size_t>(left);
            // The call moves in and out forward by what it copied, so only left has to be counted
            // here.
            const ssize_t n = ::copy_file_range(from, &in, to, &out, chunk, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                // With these codes the kernel declines this way of copying. in, out and left still
                // describe what remains, so the block copy continues from there and does not start
                // over.
                if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
                    errno == EPERM)
                    return copyByBlocks(from, static_cast<std::uint64_t>(in), left, to,
                                        static_cast<std::uint64_t>(out));
                return systemError(errno, descriptorPath(to));
            }
            if (n == 0) return systemError(EIO, descriptorPath(from));  // source shrank
            left -= static_cast<std::uint64_t>(n);
        }
        return {};
    }

    Result<void> sync(Handle file) override {
        if (::fsync(file) != 0) return systemError(errno, descriptorPath(file));
        return {};
    }

    // Leaves out metadata that reading the data back does not need, such as the times; a changed
    // file size is still flushed.
    Result<void> syncData(Handle file) override {
        if (::fdatasync(file) != 0) return systemError(errno, descriptorPath(file));
        return {};
    }

    // Only starts the writing and ignores a failure. It can shorten a later flush but does not
    // replace one.
    void startWriting(Handle file) override {
#ifdef __linux__
        (void)::sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
        (void)file;
#endif
    }

    Result<void> syncFileSystem(Handle file) override {
#ifdef __linux__
        // Flushes everything on the file system that holds the file, including what other programs
        // wrote, so one call can stand for many single flushes.
        if (::syncfs(file) != 0) return systemError(errno, descriptorPath(file));
        return {};
#else
        return FileSystem::syncFileSystem(file);
#endif
    }

    Result<void> checkWritten(Handle file) override {
#ifdef __linux__
        // Waits for the writing of the file's data under way and tells whether any failed since
        // the handle was opened or last asked: no writing of its own where nothing is unwritten.
        constexpr unsigned kWait =
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
        // Offset 0 with length 0 means the whole file.
        if (::sync_file_range(file, 0, 0, kWait) != 0)
            return systemError(errno, descriptorPath(file));
#else
        (void)file;
#endif
        return {};
    }

    // Returns the device that all the files and folders share, so that one syncFileSystem call on
    // any of the files covers them all. nullopt means they have to be flushed one by one.
    std::optional<std::uint64_t> flushedTogether(
        std::span<const Handle> files, std::span<const std::filesystem::path> folders) override {
#ifdef __linux__
        // A flush of a whole file system reports the failed writes of any file from Linux 5.8 on;
        // older kernels said nothing. Network and user-space file systems are flushed file by file.
        static const bool reportsErrors = [] {
            struct utsname u {};
            int major = 0, minor = 0;
            // A release of "5.15.0-generic" reads as 5 and 15 and passes, 5.4 does not, and a text
            // that does not start with two numbers counts as too old. The answer is worked out
            // once, as the running kernel does not change.
            return ::uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2 &&
                   (major > 5 || (major == 5 && minor >= 8));
        }();
        if (!reportsErrors || files.empty()) return std::nullopt;
        struct statfs fsInfo {};
        if (::fstatfs(files.front(), &fsInfo) != 0) return std::nullopt;
        const long type = static_cast<long>(fsInfo.f_type);
        // A shorter list than the one in finelyStamped: F2FS, bcachefs and tmpfs are accepted
        // there but not here.
        if (type != kExtFileSystem && type != kXfs && type != kBtrfs) return std::nullopt;
        struct stat st {};
        if (::fstat(files.front(), &st) != 0) return std::nullopt;
        const dev_t device = st.st_dev;
        // Only the first file's kind was looked up; being on the same device settles it for the
        // others.
        for (Handle f : files.subspan(1))
            if (::fstat(f, &st) != 0 || st.st_dev != device) return std::nullopt;
        // A folder on another device would keep its new names unflushed, so it rules out the
        // common flush as well.
        for (const std::filesystem::path& folder : folders)
            if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || st.st_dev != device)
                return std::nullopt;
        return static_cast<std::uint64_t>(device);
#else
        (void)files;
        (void)folders;
        return std::nullopt;
#endif
    }

    // False means that another open of the file holds the lock; LOCK_NB keeps the call from
    // waiting for it. The lock binds only programs that use flock too, and it goes when the last
    // descriptor of this open is closed.
    Result<bool> tryLock(Handle file) override {
        while (::flock(file, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return false;
            if (errno != EINTR) return systemError(errno, descriptorPath(file));
        }
        return true;
    }

    Result<void> copyOwnerAndMode(Handle file, const FileInfo& like) override {
        struct stat st {};
        if (::fstat(file, &st) != 0) return systemError(errno, descriptorPath(file));
        // Only root may give a file away; for anyone else keeping the group is the most we can do.
        if (st.st_uid != like.owner || st.st_gid != like.group) {
            if (::fchown(file, like.owner, like.group) != 0)
                (void)::fchown(file, static_cast<uid_t>(-1), like.group);
        }
        // Has to follow fchown, because a change of owner or group can clear the setuid and setgid
        // bits.
        if (::fchmod(file, static_cast<mode_t>(like.mode & 07777)) != 0)
            return systemError(errno, descriptorPath(file));
        return {};
    }

    Result<void> close(Handle file) override {
        // Linux closes the descriptor even when close reports an error, so the file's name can
        // no longer be asked for; the error only matters after a write, which names the copy.
        if (::close(file) != 0 && errno != EINTR) return systemError(errno, "closing a file");
        return {};
    }

    // An existing file at the target is replaced in one step, so others see either the old file or
    // the new one. renameNoReplace is the call that keeps a taken name.
    Result<void> rename(const std::filesystem::path& from,
                        const std::filesystem::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) return systemError(errno, to);
        return {};
    }

    // Swaps the two names in one step, so both must exist and neither is missing at any moment.
    Result<void> exchange(const std::filesystem::path& a, const std::filesystem::path& b) override {
        if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
        // A file system without the swap is reported as EINVAL whichever code it used. ENOSYS,
        // which the base version returns, passes through unchanged.
        const int err = errno == ENOTSUP || errno == EOPNOTSUPP ? EINVAL : errno;
        return systemError(err, b);
    }

    // unlink takes away the name itself: for a link the target stays, and a folder is refused.
    Result<void> remove(const std::filesystem::path& path) override {
        if (::unlink(path.c_str()) != 0) return systemError(errno, path);
        return {};
    }

    // A new or changed name is sure to survive a crash only once its folder is flushed too, so
    // this belongs after the rename or link.
    Result<void> syncDirectory(const std::filesystem::path& folder) override {
        const int fd =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return systemError(errno, folder);
        const int rc = ::fsync(fd);
        // Saved at once, since close may change errno.
        const int err = errno;
        ::close(fd);
        // Some file systems cannot flush a folder; the rename itself is still atomic there.
        if (rc != 0 && err != EINVAL && err != EROFS && err != ENOTSUP)
            return systemError(err, folder);
        return {};
    }

    Result<std::filesystem::path> resolveLinks(const std::filesystem::path& path) override {
        // Only the file itself matters: a rename in its folder works however the folder is
        // reached, so a path that is no link is used as it is.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return systemError(errno, path);
        if (!S_ISLNK(st.st_mode)) return path;
        // Given nullptr, realpath allocates the result, which std::free must release. It follows a
        // chain of links to its end and fails when the target does not exist.
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) return systemError(errno, path);
        std::filesystem::path out(resolved);
        std::free(resolved);
        return out;
    }

    // Tries three ways in turn and moves on only where the file system lacks the present one. A
    // name found taken ends in EEXIST in each of them.
    Result<void> renameNoReplace(const std::filesystem::path& from,
                                 const std::filesystem::path& to) override {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return systemError(errno, to);
        // The file system has no such rename: a hard link fails just as surely on a taken name.
        if (::link(from.c_str(), to.c_str()) != 0) {
            if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
                return systemError(errno, to);
            // Nor links (FAT, for one): test and rename, which is all such a file system allows.
            struct stat st {};
            // lstat also finds a link whose target is gone, so such a name counts as taken.
            if (::lstat(to.c_str(), &st) == 0) return systemError(EEXIST, to);
            if (::rename(from.c_str(), to.c_str()) != 0) return systemError(errno, to);
            return {};
        }
        // The file has both names at this point, and removing the old one completes the move. If
        // that fails, the new name is taken back and the error concerns the old one.
        if (::unlink(from.c_str()) != 0) {
            const int err = errno;
            ::unlink(to.c_str());
            return systemError(err, from);
        }
        return {};
    }

    // Looks at the name itself, so a link without a target exists. ENOTDIR means that a part of
    // the path is no folder, so nothing can be there; after other errors, such as a lack of
    // permission, the answer is unknown and the error is returned.
    Result<bool> exists(const std::filesystem::path& path) override {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) return true;
        if (errno == ENOENT || errno == ENOTDIR) return false;
        return systemError(errno, path);
    }

    Result<std::vector<DirectoryEntry>> listFolder(const std::filesystem::path& folder) override {
        auto opened = openFolder(folder);
        if (!opened.ok()) return opened.error();
        DIR* dir = *opened;
        // Looking entries up relative to this handle works by bare name, even if the folder is
        // renamed during the listing.
        const int fd = ::dirfd(dir);
        std::vector<DirectoryEntry> out;
        // readdir returns null both at the end and on a failure, and only errno tells them apart.
        // It is therefore cleared here and again after each entry, where fstatat may have set it.
        errno = 0;
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            DirectoryEntry entry;
            entry.name = std::string(name);
            struct stat st {};
            // Links are not followed, so a link to a folder has isLink set and isFolder not. An
            // entry that cannot be examined, for instance because it has just been deleted, stays
            // in the list with its name alone.
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.isFolder = S_ISDIR(st.st_mode);
                entry.isLink = S_ISLNK(st.st_mode);
                if (S_ISREG(st.st_mode)) {
                    entry.size = static_cast<std::uint64_t>(st.st_size);
                    entry.device = static_cast<std::uint64_t>(st.st_dev);
                    entry.inode = static_cast<std::uint64_t>(st.st_ino);
                }
            }
            out.push_back(std::move(entry));
            errno = 0;
        }
        // closedir may change errno, so the value left by readdir is kept first.
        const int err = errno;
        ::closedir(dir);
        if (err != 0) return systemError(err, folder);
        return out;
    }

    // Takes the kind from the directory entry itself, which saves a call per entry where the file
    // system fills it in. Links to folders are left out, as with the base version over listFolder.
    Result<std::vector<std::string>> listSubfolders(const std::filesystem::path& folder) override {
        auto opened = openFolder(folder);
        if (!opened.ok()) return opened.error();
        DIR* dir = *opened;
        const int fd = ::dirfd(dir);
        std::vector<std::string> out;
        errno = 0;
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            bool folderEntry = e->d_type == DT_DIR;
            // Some file systems do not fill in the kind: ask for it.
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                folderEntry =
                    ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (folderEntry) out.emplace_back(name);
            // The fstatat above may have left an error that would look like a failed readdir.
            errno = 0;
        }
        const int err = errno;
        ::closedir(dir);
        if (err != 0) return systemError(err, folder);
        return out;
    }

private:
    static Result<DIR*> openFolder(const std::filesystem::path& folder) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return systemError(errno, folder);
        // From here on dir owns fd, and closedir closes both. Only when fdopendir fails must fd be
        // closed by hand.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            const int err = errno;
            ::close(fd);
            return systemError(err, folder);
        }
        return dir;
    }

    static Result<Handle> checkRegular(int fd, const std::filesystem::path& path) {
        struct stat st {};
        return checkRegular(fd, path, st);
    }
    // Closes fd whenever it returns an error, so the caller only passes the error on and must not
    // close it again. On success the handle stays open and st holds what fstat found, which
    // openWithInfo reuses.
    static Result<Handle> checkRegular(int fd, const std::filesystem::path& path, struct stat& st) {
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            return systemError(err, path);
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            Error e = systemError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
            // The system's text for EINVAL would not tell the user that the path is a FIFO, socket
            // or device, so it is replaced; a folder keeps the text of EISDIR.
            if (!S_ISDIR(st.st_mode)) e.description = path.string() + ": not a regular file";
            return e;
        }
        // O_NONBLOCK has no effect on a regular file, so it may stay set.
        return fd;
    }

    Result<void> copyByBlocks(Handle from, std::uint64_t fromOffset, std::uint64_t length,
                              Handle to, std::uint64_t toOffset) {
        // One block is 1 MiB, so 2.5 MiB takes two full rounds and one of half a block.
        constexpr std::size_t kBlock = std::size_t{1} << 20;
        Bytes block(kBlock);
        while (length > 0) {
            const std::size_t want = length < kBlock ? static_cast<std::size_t>(length) : kBlock;
            auto got = readAt(from, fromOffset, std::span(block.data(), want));
            if (!got.ok()) return got.error();
            // readAt stops short only at the end of the file, so the source is shorter than the
            // length asked for.
            if (*got != want) return systemError(EIO, descriptorPath(from));
            if (auto w = writeAt(to, toOffset, ByteView(block.data(), want)); !w.ok()) return w;
            fromOffset += want;
            toOffset += want;
            length -= want;
        }
        return {};
    }

    // One remembered answer of finelyStamped, valid for a second from when. The steady clock is
    // used because setting the system time does not move it.
    struct Stamps {
        dev_t device = 0;
        bool fine = false;
        bool known = false;
        std::chrono::steady_clock::time_point when;
    };
    // Guards both m_stamps and m_nextStamps.
    std::mutex m_stampsMutex;
    std::array<Stamps, 4> m_stamps{};
    std::size_t m_nextStamps = 0;

    // Finds a name for error texts when only a handle is at hand. Without a readable /proc entry
    // the text carries the descriptor's number.
    static std::filesystem::path descriptorPath(Handle file) {
        std::error_code ec;
        auto p = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(file), ec);
        return ec ? std::filesystem::path("file descriptor " + std::to_string(file)) : p;
    }
};

// Never destroyed: files that other objects close as the program ends (a save left pending in
// the current tag file's state) still find their file system.
PosixFileSystem& thePosixFileSystem() {
    // Created on the first call, and once only even if several threads arrive together.
    static PosixFileSystem* const fs = new PosixFileSystem;
    return *fs;
}
FileSystem* g_fs = nullptr;  // the one set, else the POSIX one

}  // namespace

// A fallback: ENOSYS tells the caller that this file system has no such operation, as with
// exchange, exists and listFolder below.
Result<void> FileSystem::renameNoReplace(const std::filesystem::path&,
                                         const std::filesystem::path& to) {
    return systemError(ENOSYS, to);
}

// True once the last change lies a full second back: a file changed at 5.0 s is settled from 6.0 s
// on. A change time of 0 is never settled, nor is one in the future. The clock has to count
// nanoseconds from the same start as FileInfo::changed.
bool settled(const FileInfo& file) {
    constexpr std::uint64_t kSettledAfter = 1'000'000'000;  // ns
    return file.changed != 0 && file.changed + kSettledAfter <= currentClock().now();
}

Result<FileSystem::Handle> FileSystem::createUnnamed(const std::filesystem::path& folder) {
    return systemError(ENOTSUP, folder);
}

Result<void> FileSystem::linkUnnamed(Handle, const std::filesystem::path& path) {
    return systemError(ENOTSUP, path);
}

// Flushes just this file, so a caller that relies on one flush for several files must first get a
// device from flushedTogether.
Result<void> FileSystem::syncFileSystem(Handle file) {
    return sync(file);
}

Result<void> FileSystem::exchange(const std::filesystem::path&, const std::filesystem::path& b) {
    return systemError(ENOSYS, b);
}

// Without locks each attempt succeeds, so callers need no separate case.
Result<bool> FileSystem::tryLock(Handle) {
    return true;
}

// The ScopedFile closes the handle whether or not info succeeds.
Result<FileInfo> FileSystem::infoAt(const std::filesystem::path& path) {
    auto opened = openRead(path);
    if (!opened.ok()) return opened.error();
    ScopedFile file(*opened);
    return info(file.get());
}

Result<bool> FileSystem::exists(const std::filesystem::path& path) {
    return systemError(ENOSYS, path);
}

Result<std::vector<DirectoryEntry>> FileSystem::listFolder(const std::filesystem::path& folder) {
    return systemError(ENOSYS, folder);
}

Result<std::vector<std::string>> FileSystem::listSubfolders(const std::filesystem::path& folder) {
    auto listed = listFolder(folder);
    if (!listed.ok()) return listed.error();
    std::vector<std::string> out;
    // The listing is discarded afterwards, so its names can be moved out.
    for (DirectoryEntry& e : *listed)
        if (e.isFolder) out.push_back(std::move(e.name));
    return out;
}

FileSystem& posixFileSystem() {
    return thePosixFileSystem();
}
FileSystem& fileSystem() {
    return g_fs ? *g_fs : thePosixFileSystem();
}
// The object is not owned and must live as long as it is set; nullptr brings back the POSIX one.
// Open ScopedFiles will close through the new object, so switch only while none is open.
void setFileSystem(FileSystem* fs) {
    g_fs = fs;
}

// The handle is forgotten before the call, so a failed close is not repeated by reset, and closing
// twice succeeds without doing anything.
Result<void> ScopedFile::close() {
    if (m_handle < 0) return {};
    const FileSystem::Handle h = m_handle;
    m_handle = -1;
    return fileSystem().close(h);
}

// Drops the error from closing; code that has written and needs to know calls close itself first.
void ScopedFile::reset() {
    if (m_handle >= 0) (void)close();
}

// Builds the answer from two separate calls; the ScopedFile closes the handle if info fails.
Result<OpenedFile> FileSystem::openWithInfo(const std::filesystem::path& path, Open how) {
    auto opened = how == Open::Read          ? openRead(path)
                  : how == Open::ReadNoLinks ? openReadNoLinks(path)
                                             : openReadWrite(path);
    if (!opened.ok()) return opened.error();
    ScopedFile file(*opened);
    auto info = this->info(file.get());
    if (!info.ok()) return info.error();
    return OpenedFile{std::move(file), *info};
}

Result<void> readExactly(FileSystem& fs, FileSystem::Handle file, std::uint64_t offset,
                         std::span<std::uint8_t> bytes) {
    auto got = fs.readAt(file, offset, bytes);
    if (!got.ok()) return got.error();
    // readAt reports the end of the file as a smaller count and not as an error. Here it becomes
    // one, though the bytes before the end are already in the buffer.
    if (*got != bytes.size()) {
        Error e;
        e.code = EIO;
        e.description = "unexpected end of file";
        return e;
    }
    return {};
}

std::string randomNamePart() {
    // Each thread has its own engine, so no lock is needed.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(8, 'x');
    // sizeof counts the terminating zero, so 37 - 1 leaves 36 characters and about 2.8 million
    // million names. A clash remains possible, so the name still has to be created exclusively.
    for (char& c : s) c = kChars[engine() % (sizeof kChars - 1)];
    return s;
}

Result<void> makePrivateFolder(const std::filesystem::path& folder) {
    // A folder left from an earlier run is accepted, but then has to pass the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return systemError(errno, folder);
    struct stat st {};
    // lstat does not follow links, so a link to a folder fails the S_ISDIR test.
    if (::lstat(folder.c_str(), &st) != 0) return systemError(errno, folder);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        Error e = systemError(EPERM, folder);
        e.description = folder.string() + ": not a private folder of this user";
        return e;
    }
    // An existing folder may have other rights, and the umask may have removed some from a new
    // one; both end up as 0700.
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return systemError(errno, folder);
    return {};
}

namespace {

// strerror_r in its GNU form gives a pointer to the text (in the buffer or not), in its POSIX
// form 0 and the text in the buffer.
[[maybe_unused]] const char* strerrorText(const char* text, const char* /*buffer*/) {
    return text;
}
[[maybe_unused]] const char* strerrorText(int result, const char* buffer) {
    return result == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string systemMessage(int code) {
    char buffer[256] = {};
    // The return type of strerror_r picks the matching strerrorText when compiling, and the other
    // one stays unused. The text is copied into the string before buffer goes away.
    return strerrorText(::strerror_r(code, buffer, sizeof buffer), buffer);
}

// For ENOENT the description reads like "a.mp3: No such file or directory", while code keeps the
// number for callers that compare it.
Error systemError(int code, const std::filesystem::path& path) {
    Error e;
    e.code = code;
    e.description = path.string() + ": " + systemMessage(code);
    return e;
}

}  // namespace tsm
