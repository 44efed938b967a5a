/*
 * Gives fuzz targets a closed world to run in: a file system held in memory, or a throwaway folder
 * on disk when an environment variable asks for it. The Sandbox singleton installs a
 * fault-injecting layer over one of the two as the program's file system, and reset() must bring
 * it back to empty folders before each input. Seeding and inspecting files goes round that layer,
 * so injected faults reach only the code being fuzzed. Misuse of a handle stops the process
 * through a check, while ordinary failures such as a missing file come back as error results. The
 * helpers at the end turn fuzz bytes into text and format values for reports.
 */
#include "FuzzSupport.h"

#include "base/CodePage.h"
#include "metadata/Id3v2Format.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/Messages.h"
#include "base/TempFolder.h"

// Undefined behaviour stops the run like any other report, however the target is started.
extern "C" const char* __ubsan_default_options() {
    // Unsigned wrap-around is well defined in C++, so it is kept out of the reports.
    return "halt_on_error=1:print_stacktrace=1:silence_unsigned_overflow=1";
}

namespace tsm::fuzz {

// Does not return: abort() raises SIGABRT, which the fuzzer treats as a crash of the current
// input. Exit handlers are skipped, so a disk sandbox's folder is left behind after a failed
// check.
void failCheck(const char* file, int line, const char* condition, const std::string& detail) {
    std::fprintf(stderr, "\n==== fuzz check failed at %s:%d\n     %s\n     %s\n", file, line,
                 condition, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// ---- MemoryFileSystem

std::string MemoryFileSystem::key(const std::filesystem::path& path) {
    // The one spelling under which a path is stored and looked up. "/fuzz/music/../tmp/"
    // normalises to "/fuzz/tmp/" and then loses its slash, giving "/fuzz/tmp"; a bare "/" is kept
    // by the size test. The work is purely textual and does not depend on what exists.
    std::string k = path.lexically_normal().string();
    while (k.size() > 1 && k.back() == '/') k.pop_back();
    return k;
}

bool MemoryFileSystem::folderExists(const std::string& folderKey) const {
    // The parent_path() of a bare relative name is empty, while the current folder's key is ".",
    // so the two are made to match here.
    return m_folders.count(folderKey.empty() ? "." : folderKey) != 0;
}

void MemoryFileSystem::clear() {
    // A handle that outlives its run is a leak in the code under test, so it is reported before
    // the state is dropped.
    TSM_FUZZ_CHECK(m_handles.empty(), std::to_string(m_handles.size()) + " files left open");
    m_files.clear();
    m_folders.clear();
    // Restarts handle numbers so that an input sees the same ones whatever ran before; 0 to 2 are
    // left out, as they are the standard streams on POSIX. Inode numbers are not restarted here
    // and keep rising.
    m_nextHandle = 3;
}

void MemoryFileSystem::addFolder(const std::filesystem::path& folder) {
    std::filesystem::path p = std::filesystem::path(key(folder));
    // Adds the folder and its ancestors: "/fuzz/music" adds itself and "/fuzz". The root is its
    // own parent, so the second test ends the loop there; a relative path ends it by becoming
    // empty.
    for (; !p.empty() && p != p.parent_path(); p = p.parent_path()) m_folders.insert(p.string());
    m_folders.insert("/");
}

// Replaces any file of that name with a new node and a new inode number. A handle already open on
// the old node keeps the old bytes. The parent folder is not checked, unlike in createExclusive(),
// so callers add it first.
void MemoryFileSystem::put(const std::filesystem::path& path, ByteView bytes, std::uint32_t mode) {
    auto node = std::make_shared<Node>();
    node->data.assign(bytes.begin(), bytes.end());
    node->inode = m_nextInode++;
    node->mode = mode;
    m_files[key(path)] = std::move(node);
}

// Returns a copy, so later writes don't change it. A missing file gives nullopt, which differs
// from an empty file.
std::optional<Bytes> MemoryFileSystem::get(const std::filesystem::path& path) const {
    auto it = m_files.find(key(path));
    if (it == m_files.end()) return std::nullopt;
    return it->second->data;
}

// Finds direct children by comparing parent paths across all stored files. Subfolders are not
// reported, and an unknown folder gives an empty list rather than an error.
std::vector<std::string> MemoryFileSystem::list(const std::filesystem::path& folder) const {
    const std::string k = key(folder);
    std::vector<std::string> names;
    for (const auto& [name, node] : m_files) {
        const std::filesystem::path p(name);
        if (p.parent_path().string() == k) names.push_back(p.filename().string());
    }
    return names;
}

Result<bool> MemoryFileSystem::exists(const std::filesystem::path& path) {
    return m_files.count(key(path)) > 0 || folderExists(key(path));
}

Result<std::vector<DirectoryEntry>> MemoryFileSystem::listFolder(
    const std::filesystem::path& folder) {
    // list() cannot tell a missing folder from an empty one, so that case is settled first.
    if (!folderExists(key(folder))) return systemError(ENOENT, folder);
    std::vector<DirectoryEntry> out;
    for (const std::string& name : list(folder)) {
        const auto node = m_files.find(key(folder / name));
        out.push_back({name, false, false, node != m_files.end() ? node->second->data.size() : 0});
    }
    return out;
}

// Every operation on a handle comes through here, so using a closed or invented number ends the
// run instead of returning an error the caller might swallow. The reference holds until the handle
// is closed.
MemoryFileSystem::OpenFile& MemoryFileSystem::handle(Handle file, const char* operation) {
    auto it = m_handles.find(file);
    TSM_FUZZ_CHECK(it != m_handles.end(), std::string(operation) + " on handle " +
                                              std::to_string(file) + ", which is not open");
    return it->second;
}

Result<FileSystem::Handle> MemoryFileSystem::open(const std::filesystem::path& path,
                                                  bool writable) {
    const std::string k = key(path);
    // Only the last component is measured, and before any lookup, so an overlong name fails with
    // ENAMETOOLONG and not ENOENT.
    if (std::filesystem::path(k).filename().string().size() > kNameMax)
        return systemError(ENAMETOOLONG, path);
    // Folders are refused for reading as well as for writing.
    if (folderExists(k)) return systemError(EISDIR, path);
    auto it = m_files.find(k);
    if (it == m_files.end()) return systemError(ENOENT, path);
    const Handle h = m_nextHandle++;
    // The handle shares ownership of the node, not of its name. Renaming, replacing or removing
    // the file leaves the handle working on the same bytes, as with a POSIX descriptor.
    m_handles[h] = OpenFile{it->second, writable};
    return h;
}

Result<FileSystem::Handle> MemoryFileSystem::openRead(const std::filesystem::path& path) {
    return open(path, false);
}

Result<FileSystem::Handle> MemoryFileSystem::openReadWrite(const std::filesystem::path& path) {
    return open(path, true);
}

Result<FileSystem::Handle> MemoryFileSystem::createExclusive(const std::filesystem::path& path) {
    const std::string k = key(path);
    const std::filesystem::path p(k);
    if (p.filename().string().size() > kNameMax) return systemError(ENAMETOOLONG, path);
    // Unlike put(), this needs an existing parent folder.
    if (!folderExists(p.parent_path().string())) return systemError(ENOENT, path);
    // A file or a folder of that name blocks the creation, so existing content is never
    // overwritten here.
    if (m_files.count(k) || folderExists(k)) return systemError(EEXIST, path);
    auto node = std::make_shared<Node>();
    node->inode = m_nextInode++;
    // The file starts private to its owner; copyOwnerAndMode() can later give it another file's
    // mode.
    node->mode = 0600;
    m_files[k] = node;
    const Handle h = m_nextHandle++;
    m_handles[h] = OpenFile{node, true};
    return h;
}

Result<FileInfo> MemoryFileSystem::info(Handle file) {
    const OpenFile& f = handle(file, "info");
    FileInfo out;
    out.size = f.node->data.size();
    // One constant device puts all files on the same file system, so the inode number alone tells
    // them apart.
    out.device = 1;
    out.inode = f.node->inode;
    out.mode = f.node->mode;
    return out;
}

Result<std::size_t> MemoryFileSystem::readAt(Handle file, std::uint64_t offset,
                                             std::span<std::uint8_t> buffer) {
    const Bytes& data = handle(file, "readAt").node->data;
    // Reading at or past the end yields 0 bytes, not an error. The test also keeps the subtraction
    // below from wrapping. With 10 bytes of data, offset 8 and a buffer of 4, n is 2.
    if (offset >= data.size()) return std::size_t{0};
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), data.size() - offset));
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
    return n;
}

Result<void> MemoryFileSystem::writeAt(Handle file, std::uint64_t offset, ByteView bytes) {
    OpenFile& f = handle(file, "writeAt");
    TSM_FUZZ_CHECK(f.writable, "writeAt through a handle opened for reading");
    // Offset is tested first so that kMaxFileSize - offset cannot wrap, and the sum is never
    // formed before it is known to fit. A write beyond the limit counts as a bug in the caller and
    // stops the run before memory is allocated for it.
    TSM_FUZZ_CHECK(offset <= kMaxFileSize && bytes.size() <= kMaxFileSize - offset,
                   "a write at offset " + std::to_string(offset) + " of " +
                       std::to_string(bytes.size()) + " bytes");
    Bytes& data = f.node->data;
    const std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
    // Grows the file but never shrinks it, and fills a gap with zeros: writing 2 bytes at offset 6
    // of a 4-byte file makes it 8 bytes long, with bytes 4 and 5 zero.
    if (data.size() < end) data.resize(end, 0);
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
    return {};
}

Result<void> MemoryFileSystem::truncate(Handle file, std::uint64_t size) {
    OpenFile& f = handle(file, "truncate");
    TSM_FUZZ_CHECK(f.writable, "truncate through a handle opened for reading");
    TSM_FUZZ_CHECK(size <= kMaxFileSize, "a truncate to " + std::to_string(size) + " bytes");
    // Works both ways: a smaller size drops the tail, a larger one appends zeros.
    f.node->data.resize(static_cast<std::size_t>(size), 0);
    return {};
}

Result<void> MemoryFileSystem::copyRange(Handle from, std::uint64_t fromOffset,
                                         std::uint64_t length, Handle to, std::uint64_t toOffset) {
    const Bytes& source = handle(from, "copyRange (source)").node->data;
    TSM_FUZZ_CHECK(handle(to, "copyRange (target)").writable,
                   "copyRange into a handle opened for reading");
    // Comparing with what remains avoids an overflow in fromOffset + length. For a 10-byte source,
    // offset 6 leaves 4 bytes, so a length of 5 fails, and nothing has been written by then.
    if (fromOffset > source.size() || length > source.size() - fromOffset)
        return systemError(EIO, "copy source");  // the source ended first, as POSIX reports it
    const auto first = source.begin() + static_cast<std::ptrdiff_t>(fromOffset);
    // The copy is needed because both handles may refer to one file: writeAt() may resize that
    // vector, which would invalidate iterators into it, and overlapping ranges would otherwise
    // overwrite bytes not yet copied.
    const Bytes chunk(first, first + static_cast<std::ptrdiff_t>(length));
    return writeAt(to, toOffset, chunk);
}

Result<void> MemoryFileSystem::sync(Handle file) {
    // Memory has nothing to flush, so all that is left to verify is that the handle is open.
    handle(file, "sync");
    return {};
}

Result<void> MemoryFileSystem::copyOwnerAndMode(Handle file, const FileInfo& like) {
    // The mask keeps the permission, set-id and sticky bits and drops the file type. Ownership is
    // not modelled, so only the mode changes.
    handle(file, "copyOwnerAndMode").node->mode = like.mode & 07777;
    return {};
}

Result<void> MemoryFileSystem::close(Handle file) {
    // Catches a double close, which erase() would silently accept.
    handle(file, "close");
    m_handles.erase(file);
    return {};
}

Result<void> MemoryFileSystem::rename(const std::filesystem::path& from,
                                      const std::filesystem::path& to) {
    const std::string f = key(from);
    const std::string t = key(to);
    if (std::filesystem::path(t).filename().string().size() > kNameMax)
        return systemError(ENAMETOOLONG, to);
    auto it = m_files.find(f);
    // Only files are searched, so trying to rename a folder ends here with ENOENT.
    if (it == m_files.end()) return systemError(ENOENT, from);
    if (!folderExists(std::filesystem::path(t).parent_path().string()))
        return systemError(ENOENT, to);
    if (folderExists(t)) return systemError(EISDIR, to);
    // Renaming a file to itself succeeds and changes nothing, as POSIX has it; a missing source
    // has already failed above.
    if (f == t) return {};
    // Takes a share of the node before erase() invalidates the iterator. The file keeps its inode
    // number, and an existing target is replaced, though handles open on the replaced file still
    // work.
    std::shared_ptr<Node> node = it->second;
    m_files.erase(it);
    m_files[t] = std::move(node);
    return {};
}

Result<void> MemoryFileSystem::remove(const std::filesystem::path& path) {
    // Drops the name only; open handles keep the node alive. A folder is not in m_files, so it
    // gives ENOENT.
    if (m_files.erase(key(path)) == 0) return systemError(ENOENT, path);
    return {};
}

Result<void> MemoryFileSystem::syncDirectory(const std::filesystem::path& folder) {
    if (!folderExists(key(folder))) return systemError(ENOENT, folder);
    return {};
}

Result<std::filesystem::path> MemoryFileSystem::resolveLinks(const std::filesystem::path& path) {
    // There are no symbolic links in memory, so the normalised path is already the resolved one.
    // As with realpath(), the path must exist.
    const std::string k = key(path);
    if (!m_files.count(k) && !folderExists(k)) return systemError(ENOENT, path);
    return std::filesystem::path(k);
}

// ---- Sandbox

namespace {

// Swallows messages so that the code under test can report problems on every input without output.
class DiscardingSink final : public MessageSink {
public:
    void show(const Message&) override {}
};

DiscardingSink g_sink;
// A copy of the sandbox's root for the exit handler, which takes no argument and runs after the
// Sandbox itself has been destroyed.
std::filesystem::path g_diskRoot;

void removeDiskRoot() {
    std::error_code ec;
    if (!g_diskRoot.empty()) std::filesystem::remove_all(g_diskRoot, ec);
}

// Deletes the contents but keeps the folder, so its permissions survive from one input to the
// next. Errors are ignored.
void emptyFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace

Sandbox& Sandbox::get() {
    // Built on the first call, which is also when the process's file system, message sink and
    // temporary folder are replaced.
    static Sandbox sandbox;
    return sandbox;
}

Sandbox::Sandbox() {
    setMessageSink(&g_sink);
    // An unset or empty variable selects the memory file system.
    if (const char* base = std::getenv("TSM_FUZZ_DISK"); base && *base) {
        std::string pattern = (std::filesystem::path(base) / "tsm-fuzz-XXXXXX").string();
        // mkdtemp() writes the unique name into the string it is given, so the pattern must be a
        // modifiable buffer and is read back afterwards.
        TSM_FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr,
                       "cannot make a folder under TSM_FUZZ_DISK=" + std::string(base));
        m_root = pattern;
        g_diskRoot = m_root;
        std::atexit(removeDiskRoot);
        m_music = m_root / "music";
        m_temporary = m_root / "tmp";
        std::filesystem::create_directories(m_music);
        std::filesystem::create_directories(m_temporary);
        // Sets exactly 0700, whatever the umask left on the new folder.
        std::filesystem::permissions(m_temporary, std::filesystem::perms::owner_all);
        m_faults = std::make_unique<test::FaultyFileSystem>(posixFileSystem());
        // Groups of saves flushed by one flush of the file system, as ext4 allows.
        m_faults->flushTogether(true);
    } else {
        m_music = "/fuzz/music";
        m_temporary = "/fuzz/tmp";
        m_faults = std::make_unique<test::FaultyFileSystem>(m_memory);
    }
    // Passes a raw pointer, while m_faults keeps ownership, so the layer must stay alive as long
    // as the program uses the file system.
    setFileSystem(m_faults.get());
    setTemporaryFolder(m_temporary);
    reset();
}

void Sandbox::reset() {
    // The layer is reset in both modes, then the storage beneath it is emptied. In memory this
    // also fails if the last input left a file open; on disk that is found only by
    // checkNoOpenFiles().
    m_faults->reset();
    if (onDisk()) {
        emptyFolder(m_music);
        emptyFolder(m_temporary);
    } else {
        m_memory.clear();
        // clear() forgets folders along with files, so both must be added again or creating a file
        // in them would fail with ENOENT.
        m_memory.addFolder(m_music);
        m_memory.addFolder(m_temporary);
    }
}

// The files of the sandbox held open (the fuzzer's and the sanitizers' own pipes and files are
// not counted), with their names.
std::vector<std::string> Sandbox::openFiles() const {
    std::vector<std::string> out;
    // Handles in memory are not descriptors of the process; checkNoOpenFiles() counts those
    // itself.
    if (!onDisk()) return out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        // On Linux each entry links to the file behind the descriptor. A deleted file still shows
        // its old path with a suffix, so it passes the prefix test and is counted too. Entries
        // that cannot be read are skipped.
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (!ec && target.starts_with(m_root.string())) out.push_back(target);
    }
    return out;
}

void Sandbox::checkNoOpenFiles() const {
    if (onDisk()) {
        const std::vector<std::string> open = openFiles();
        std::string names;
        for (const std::string& name : open) names += " " + name;
        TSM_FUZZ_CHECK(open.empty(), std::to_string(open.size()) + " files left open:" + names);
    } else {
        TSM_FUZZ_CHECK(m_memory.openHandles() == 0,
                       std::to_string(m_memory.openHandles()) + " files left open");
    }
}

void Sandbox::writeFile(const std::filesystem::path& path, ByteView bytes, std::uint32_t mode) {
    if (!onDisk()) {
        m_memory.put(path, bytes, mode);
        return;
    }
    {
        // The block closes the stream, which flushes its buffer, before the mode is set.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        TSM_FUZZ_CHECK(out.good(), "cannot write " + path.string());
    }
    // Applied separately because a stream creates files with default permissions cut down by the
    // umask.
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

std::optional<Bytes> Sandbox::readFile(const std::filesystem::path& path) const {
    if (!onDisk()) return m_memory.get(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Stream buffer iterators read raw bytes; formatted extraction would skip whitespace.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Sandbox::list(const std::filesystem::path& folder) const {
    if (!onDisk()) return m_memory.list(folder);
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so sorting keeps results repeatable. Unlike the memory
    // version, this list includes subfolders.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Text

std::string sampleText(ByteView seed, std::size_t maxChars) {
    // Each entry is a whole UTF-8 sequence of one to four bytes, so joining entries always gives
    // valid UTF-8. The space is listed twice to make it likelier.
    static constexpr std::string_view kAlphabet[] = {"a",
                                                     "b",
                                                     "c",
                                                     "d",
                                                     "e",
                                                     "f",
                                                     "g",
                                                     "h",
                                                     "i",
                                                     "j",
                                                     "k",
                                                     "l",
                                                     "m",
                                                     "n",
                                                     "o",
                                                     "p",
                                                     "q",
                                                     "r",
                                                     "s",
                                                     "t",
                                                     "u",
                                                     "v",
                                                     "w",
                                                     "x",
                                                     "y",
                                                     "z",
                                                     "T",
                                                     "A",
                                                     "G",
                                                     "I",
                                                     "D",
                                                     "3",
                                                     "0",
                                                     "1",
                                                     "9",
                                                     " ",
                                                     " ",
                                                     "(",
                                                     ")",
                                                     "/",
                                                     "-",
                                                     "'",
                                                     "&",
                                                     ".",
                                                     ",",
                                                     "\xd0\x90",
                                                     "\xd0\xaf",
                                                     "\xd0\xb0",
                                                     "\xd1\x8f",
                                                     "\xd0\x81",
                                                     "\xd1\x91",
                                                     "\xd0\x96",
                                                     "\xd1\x89",
                                                     "\xd2\x90",
                                                     "\xc3\xa9",
                                                     "\xc3\xbc",
                                                     "\xc3\x9f",
                                                     "\xc3\x85",
                                                     "\xc2\xa0",
                                                     "\xc2\xab",
                                                     "\xe2\x82\xac",
                                                     "\xe2\x80\x94",
                                                     "\xe2\x84\x96",
                                                     "\xc5\x93",
                                                     "\xc5\xa0",
                                                     "\xe6\x97\xa5",
                                                     "\xe6\x9c\xac",
                                                     "\xf0\x9f\x8e\xb5"};
    constexpr std::size_t kCount = std::size(kAlphabet);
    std::string out;
    std::size_t chars = 0;
    for (std::uint8_t b : seed) {
        // The limit counts alphabet entries, not bytes, so the text may take up to four times
        // maxChars in bytes.
        if (chars == maxChars) break;
        // The remainder maps any byte to an entry: with 68 entries, byte 70 gives index 2, "c".
        // The same seed always gives the same text.
        out += kAlphabet[b % kCount];
        ++chars;
    }
    while (!out.empty() && out.front() == ' ') out.erase(0, 1);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // An empty seed, a zero limit or a text of spaces alone ends up here, so callers never get an
    // empty string. Seed bytes 35, 0, 36 give " a ", which is trimmed to "a" and does not.
    if (out.empty()) out = "x";
    return out;
}

std::string rawText(FuzzedDataProvider& data, std::size_t maxBytes) {
    // In contrast to sampleText(), the result may be empty, contain NUL bytes or be invalid UTF-8.
    return data.ConsumeRandomLengthString(maxBytes);
}

// Tells whether a second ID3v2 tag starts right after the one at the front of the file. False when
// the file is too short for a header or the header does not parse.
bool tagFollows(ByteView file) {
    if (file.size() < 10) return false;
    const auto header = id3v2::parseHeader(file.first(10));
    if (!header) return false;
    // The stored size leaves out the 10-byte header. The second position tried below allows for a
    // 10-byte footer: a size of 100 means looking at 110 and 120. The sum is 64-bit, and the
    // bounds test comes before the cast.
    const std::uint64_t end = 10 + std::uint64_t{header->size};
    for (const std::uint64_t at : {end, end + 10})
        if (at + 3 <= file.size() && startsWith(file.subspan(static_cast<std::size_t>(at)), "ID3"))
            return true;
    return false;
}

// Two digits per byte, high half first. The limit counts bytes, and dots mark a cut: 49 44 33 with
// a limit of 2 gives "4944...".
std::string hex(ByteView bytes, std::size_t max) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    if (bytes.size() > max) out += "...";
    return out;
}

std::string shown(std::string_view text) {
    // The quoted part stops at 80 bytes and may split a character; the hex shows the exact bytes
    // and, being given the whole text, marks when it was cut.
    return "\"" + std::string(text.substr(0, 80)) + "\" [" + hex(asBytes(text), 80) + "]";
}

std::string shownOnceWritten(const std::string& text) {
    // Repair is tried only with the automatic code page; with a fixed one, or when there is
    // nothing to repair, the text comes back unchanged.
    if (tagCodePage().id() != CodePageId::Automatic) return text;
    return repairMojibake(text).value_or(text);
}

}  // namespace tsm::fuzz
