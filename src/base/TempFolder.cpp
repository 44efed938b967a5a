/*
 * Picks the process's private folder on first use and writes files into it. A new file is staged
 * under a random hidden name in the same folder and renamed to the wanted name once it is fully
 * written and closed. Before any writing, the code looks for a file that holds the bytes already,
 * first through a one-entry memory kept per thread, then by reading the file. The same memory lets
 * takeKnownTemporaryFile hand the bytes back without reading the file, as long as its recorded
 * info still matches.
 */
#include "TempFolder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "FileSystem.h"

namespace tsm {

namespace {

// Empty means not chosen yet. temporaryFolder stores a folder here only on success, so a failed
// attempt is made again at the next call.
std::filesystem::path g_temporaryFolder;

// Candidates go from best to last resort. For user 1000 without a usable XDG_RUNTIME_DIR they are
// /tmp/tunesmith-1000, then tunesmith-1000- plus a random part. Relative paths in the environment
// are passed over, as they would depend on the current directory.
Result<std::filesystem::path> makeDefaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        std::filesystem::path folder = std::filesystem::path(runtime) / "tunesmith";
        if (makePrivateFolder(folder).ok()) return folder;
    }
    std::filesystem::path base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/') base = tmp;
    const std::string name = "tunesmith-" + std::to_string(::geteuid());
    std::filesystem::path folder = base / name;
    if (makePrivateFolder(folder).ok()) return folder;
    // Someone else holds the usual name: take a fresh one rather than share theirs.
    for (int attempt = 0; attempt < 20; ++attempt) {
        folder = base / (name + "-" + randomNamePart());
        if (auto made = makePrivateFolder(folder); made.ok()) return folder;
    }
    return makePrivateFolder(folder).error();
}

}  // namespace

void setTemporaryFolder(const std::filesystem::path& folder) {
    g_temporaryFolder = folder;
}

Result<std::filesystem::path> temporaryFolder() {
    if (g_temporaryFolder.empty()) {
        auto made = makeDefaultFolder();
        if (!made.ok()) return made.error();
        g_temporaryFolder = *made;
    }
    return g_temporaryFolder;
}

namespace {

struct KnownFile {
    std::filesystem::path path;
    FileInfo file;  // as it was when found holding the bytes
    SharedBytes bytes;
};
// One entry per thread: a later match replaces it, and an empty path means nothing is remembered.
thread_local KnownFile t_known;

// Whether the open file holds these bytes, read a piece at a time.
bool holds(FileSystem& fs, FileSystem::Handle file, ByteView bytes) {
    // 150,000 bytes are compared in pieces of 65,536, 65,536 and 18,928. This proves only that the
    // file begins with the bytes, so the caller compares the sizes first.
    constexpr std::size_t kPiece = 64 * 1024;
    thread_local ReadBuffer piece(kPiece);
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::span<std::uint8_t> into =
            piece.span().first(std::min(kPiece, bytes.size() - at));
        if (!readExactly(fs, file, at, into).ok() ||
            !std::equal(into.begin(), into.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)))
            return false;
    }
    return true;
}

Result<std::filesystem::path> writeTemporary(std::string_view name, ByteView bytes,
                                             const SharedBytes* remember) {
    auto folder = temporaryFolder();
    if (!folder.ok()) return folder.error();
    FileSystem& fs = fileSystem();
    const std::filesystem::path target = *folder / std::string(name);
    // Showing a file again finds its picture file there already: one that holds these bytes is
    // left as it is.
    if (remember && t_known.path.native() == target.native()) {
        // Matching info and equal bytes in memory spare reading the file again.
        auto now = fs.infoAt(target);
        if (now.ok() && unchangedSince(t_known.file, *now) &&
            sameBytes(t_known.bytes.view(), bytes))
            return target;
    }
    if (auto opened = fs.openRead(target); opened.ok()) {
        ScopedFile existing(*opened);
        auto info = fs.info(existing.get());
        if (info.ok() && info->size == bytes.size() && holds(fs, existing.get(), bytes)) {
            // Later calls judge by the file's info alone, so the file is remembered only when both
            // of these checks hold.
            if (remember && settled(*info) && fs.finelyStamped(existing.get(), *info))
                t_known = {target, *info, *remember};
            return target;
        }
    }
    // The file of this name is about to be replaced, so what is remembered of it must go first.
    if (t_known.path.native() == target.native()) t_known = {};
    std::filesystem::path staging;
    Result<FileSystem::Handle> created = Error{};
    for (int attempt = 0; attempt < 20; ++attempt) {
        staging = *folder / ("." + randomNamePart() + ".part");
        created = fs.createExclusive(staging);
        // Only a name already taken is worth another try; a different error would come back each
        // time.
        if (created.ok() || created.error().code != EEXIST) break;
    }
    if (!created.ok()) return created.error();
    ScopedFile file(*created);
    auto written = fs.writeAt(file.get(), 0, bytes);
    // A write error may surface only at close, so both results count before the rename.
    auto closed = file.close();
    if (written.ok() && closed.ok()) {
        // Renaming over an existing file makes ext4 write the new one out at once; with the old
        // one gone first, the picture stays in the page cache like any new file.
        (void)fs.remove(target);
        if (auto renamed = fs.rename(staging, target); renamed.ok())
            return target;
        else
            written = renamed;
    }
    (void)fs.remove(staging);
    // A failed rename was stored in `written`, so the close error is returned only when nothing
    // else failed.
    return written.ok() ? closed.error() : written.error();
}

}  // namespace

Result<std::filesystem::path> writeTemporaryFile(std::string_view name, ByteView bytes) {
    return writeTemporary(name, bytes, nullptr);
}

Result<std::filesystem::path> writeTemporaryFile(std::string_view name, const SharedBytes& bytes) {
    return writeTemporary(name, bytes.view(), &bytes);
}

std::optional<SharedBytes> takeKnownTemporaryFile(const std::filesystem::path& path) {
    if (t_known.path.empty() || t_known.path.native() != path.native()) return std::nullopt;
    // Forgotten before the check, so the bytes are let go even when the file turns out to have
    // changed. Asking for another path leaves the memory alone.
    KnownFile known = std::move(t_known);
    t_known = {};
    auto now = fileSystem().infoAt(path);
    if (!now.ok() || !unchangedSince(known.file, *now)) return std::nullopt;
    return std::move(known.bytes);
}

}  // namespace tsm
