/*
 * Moves an item into the home trash by rename alone, without copying. moveToHomeTrash makes the
 * folders, checks that item and trash share a file system, claims a free name with an info file
 * and only then renames the item. When a step after the claim fails, the info file is removed
 * again, so that no record stays without its item.
 */
#include "Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/FileSystem.h"

namespace tsm::platform {

namespace fs = std::filesystem;

namespace {

// Makes a folder and the missing ones above it, the new ones with mode 0700.
bool makeFolders(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !makeFolders(folder.parent_path()))
        return false;
    // EEXIST counts as success: another process may have made the folder since the stat above.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// write may take only part of the text, so the rest is offered again until none is left.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

fs::path userDataFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return data;
    const char* home = std::getenv("HOME");
    // Without an absolute HOME the result is "/.local/share".
    return fs::path(home && home[0] == '/' ? home : "/") / ".local" / "share";
}

std::string trashInfoPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        // Unsigned, since a negative char would index kHex out of range. The two UTF-8 bytes of
        // "é" become "%C3%A9", a space "%20".
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                           c == '/';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Result<fs::path> moveToHomeTrash(const fs::path& given, const fs::path& dataFolder) {
    const fs::path item = fs::absolute(given).lexically_normal();
    struct stat itemStat {};
    // lstat, so that a link is moved itself, even one whose target is gone.
    if (::lstat(item.c_str(), &itemStat) != 0) return systemError(errno, item);
    const fs::path trash = dataFolder / "Trash";
    const fs::path files = trash / "files";
    const fs::path info = trash / "info";
    // A plain file in a folder's place makes makeFolders fail without a failed call, so errno may
    // be 0; ENOTDIR then stands in.
    if (!makeFolders(files) || !makeFolders(info))
        return systemError(errno ? errno : ENOTDIR, trash);
    struct stat filesStat {};
    if (::stat(files.c_str(), &filesStat) != 0) return systemError(errno, files);
    // Found out before any name is claimed. QtShell::moveToTrash takes EXDEV as the sign to try
    // Qt's trash instead.
    if (filesStat.st_dev != itemStat.st_dev) return systemError(EXDEV, item);
    // The trash itself, or a folder holding it, cannot go into the trash.
    const std::string itemText = item.native() + "/";
    // The closing slashes make whole folder names match: "/home/u/.local/" begins the trash's
    // path, while "/home/u/.loc/" does not.
    if ((files.native() + "/").starts_with(itemText)) return systemError(EINVAL, item);

    const std::string name = item.filename().native();
    const std::string content = "[Trash Info]\nPath=" + trashInfoPath(item.native()) +
                                "\nDeletionDate=" + deletionDate() + "\n";
    for (int n = 1; n < 100000; ++n) {
        const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        const fs::path infoFile = info / (candidate + ".trashinfo");
        // O_EXCL makes the claim atomic: of two processes trashing "a.mp3" at once, one gets the
        // name and the other goes on to "a.mp3.2".
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return systemError(errno, infoFile);
        }
        // Synced before the rename, so the original path is on disk before the item leaves it.
        const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoFile.c_str());
            return systemError(writeError ? writeError : EIO, infoFile);
        }
        const fs::path target = files / candidate;
        // "files" may hold an item that has no info file. The rename then gives EEXIST, the claim
        // is dropped and the next number tried.
        auto moved = fileSystem().renameNoReplace(item, target);
        if (moved.ok()) return target;
        ::unlink(infoFile.c_str());
        if (moved.error().code != EEXIST) return moved.error();
    }
    return systemError(EEXIST, item);
}

}  // namespace tsm::platform
