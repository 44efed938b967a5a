/*
 * Writes down a batch of renames before they are made, lists the batches kept, and takes one back.
 * plan() turns files into P records held in m_pending, and its first call has create() make the
 * batch file and flush it. renamed() then adds a D record for each rename made, and finish()
 * closes the batch with an E record. Reading goes the other way: readRecords() checks lines,
 * readBatch() builds a Batch from them, and listBatches() and undoBatch() work on that. A lock on
 * the batch file, held by a running batch or an undo, keeps others off it.
 */
#include "RenameJournal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>

#include "FolderNames.h"
#include "RenameFiles.h"
#include "settings/UserDirs.h"

namespace tsm::rename {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "tunesmith-renames";
constexpr std::string_view kVersion = "1";
// create() builds names from this prefix and suffix and isBatchName() recognises them by the same
// two, so a file with another name is neither listed nor removed to make room.
constexpr std::string_view kFilePrefix = "rename-";
constexpr std::string_view kFileSuffix = ".log";
constexpr std::size_t kReadChunk = 1 << 20;

// CRC-32 (the one of zlib), eight bytes a step.
constexpr std::array<std::array<std::uint32_t, 256>, 8> kCrcTables = [] {
    // t[0][n] is the remainder of byte n alone, and t[k][n] that of byte n with k zero bytes after
    // it. This lets eight bytes be looked up separately and combined with XOR.
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    // Each table is derived from the one before it, so k must rise from 1; t[0] has to be complete
    // by now because every step looks into it.
    for (std::uint32_t n = 0; n < 256; ++n)
        for (std::size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}();

// Standard CRC-32, starting from all ones and inverted at the end, so empty input gives 0.
// "123456789" takes one eight-byte step and one single-byte step and gives cbf43926.
std::uint32_t crc32(std::string_view bytes) {
    const auto& t = kCrcTables;
    std::uint32_t c = 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        // The four bytes are put together by shifts, lowest first, so the result does not depend
        // on the byte order of the machine or on the alignment of the text.
        const std::uint32_t low =
            c ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; ++p, --n) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

constexpr char kHex[] = "0123456789abcdef";

// The bytes a field holds only as "%XX".
constexpr std::array<bool, 256> kEscaped = [] {
    // Tab and line feed separate fields and records, so neither may stand raw in a field; '%' is
    // escaped too, or a name that holds "%09" would come back as a tab. Bytes from 0x80 up stay as
    // they are, which leaves UTF-8 names readable.
    std::array<bool, 256> escaped{};
    for (int b = 0; b < 0x20; ++b) escaped[static_cast<std::size_t>(b)] = true;
    escaped[0x7F] = escaped['%'] = true;
    return escaped;
}();

bool needsEscape(char c) {
    return kEscaped[static_cast<unsigned char>(c)];
}

// Appends the field in a form that unescaped() turns back into the same bytes: "50%", a tab and
// "A" become "50%25%09A". A field without special bytes is appended whole.
void appendEscaped(std::string& out, std::string_view field) {
    bool plain = true;
    for (const char c : field) plain &= !needsEscape(c);
    if (plain) {
        out.append(field);
        return;
    }
    for (char c : field) {
        // Taken as unsigned, since a plain char may be negative and would then give an index
        // outside kHex.
        const auto b = static_cast<unsigned char>(c);
        if (needsEscape(c)) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += c;
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses appendEscaped(). A '%' without two hex digits after it gives nullopt, which makes
// recordFields() refuse the whole line.
std::optional<std::string> unescaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        // Both digits must lie within the field: in "%41" the last index is 2 and passes, while
        // "%4" stops here.
        if (i + 2 >= field.size()) return std::nullopt;
        const int high = hexValue(field[i + 1]), low = hexValue(field[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// One record: the fields, a tab, the CRC-32 of what stands before that tab, a line feed.
void appendRecord(std::string& out, std::initializer_list<std::string_view> fields) {
    // `out` may already hold other records, so the checksum is taken from this record's own start.
    const std::size_t start = out.size();
    bool first = true;
    for (std::string_view f : fields) {
        if (!first) out += '\t';
        first = false;
        appendEscaped(out, f);
    }
    const std::uint32_t sum = crc32(std::string_view(out).substr(start));
    // Exactly ten bytes: the tab, eight hex digits with the highest first, and the line feed.
    // recordFields() relies on this fixed width.
    char end[10];
    end[0] = '\t';
    for (int i = 0; i < 8; ++i) end[1 + i] = kHex[(sum >> (28 - 4 * i)) & 0xF];
    end[9] = '\n';
    out.append(end, sizeof end);
}

// Reads a decimal number without sign or spaces. Empty text, any other character and a value
// beyond 64 bits give nullopt; 20 digits are enough for the largest, 18446744073709551615.
std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t next = value * 10 + static_cast<std::uint64_t>(c - '0');
        // After a wrap past 64 bits the quotient is smaller than the value it came from, so this
        // comparison catches every overflow.
        if (next / 10 != value) return std::nullopt;
        value = next;
    }
    return value;
}

// The fields of a record line whose checksum holds; nullopt for any other line.
std::optional<std::vector<std::string>> recordFields(std::string_view line) {
    // The last tab is the one before the checksum, and the tab with its eight digits makes 9
    // characters. A line cut short fails here or at the comparison of the sums.
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos || line.size() - tab != 9) return std::nullopt;
    std::uint32_t sum = 0;
    for (char c : line.substr(tab + 1)) {
        const int v = hexValue(c);
        if (v < 0) return std::nullopt;
        sum = sum * 16 + static_cast<std::uint32_t>(v);
    }
    const std::string_view body = line.substr(0, tab);
    // The sum covers the text as written, still escaped, so it is checked before anything is
    // decoded.
    if (crc32(body) != sum) return std::nullopt;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        // The body is split at raw tabs first and each field decoded afterwards, so an escaped tab
        // inside a name does not split it. An empty body still gives one empty field, so a result
        // is never without a first field.
        const std::size_t end = std::min(body.find('\t', start), body.size());
        auto field = unescaped(body.substr(start, end - start));
        if (!field) return std::nullopt;
        fields.push_back(std::move(*field));
        if (end == body.size()) break;
        start = end + 1;
    }
    return fields;
}

// Calls `record` with the fields of every whole line of the file that reads as a record, in
// order; false when the file cannot be read or does not begin as a batch file.
bool readRecords(const fs::path& file,
                 const std::function<void(std::vector<std::string>&)>& record) {
    // Lines are gathered in `buffer` across the reads, since a chunk may end inside one. A last
    // line without its line feed is not passed on: it may be half of a record.
    FileSystem& files = fileSystem();
    auto opened = files.openRead(file);
    if (!opened.ok()) return false;
    ScopedFile handle(*opened);
    std::string buffer;
    std::uint64_t offset = 0;
    bool first = true;
    ReadBuffer chunk(kReadChunk);
    // No record is longer (a path of PATH_MAX bytes, each written as "%XX"): a longer line is
    // no record, and is not kept in memory while it goes on.
    constexpr std::size_t kLongestLine = 64 * 1024;
    bool skipping = false;
    while (true) {
        auto got = files.readAt(handle.get(), offset, chunk.span());
        if (!got.ok()) return false;
        if (*got == 0) break;
        offset += *got;
        buffer.append(reinterpret_cast<const char*>(chunk.view().data()), *got);
        std::size_t start = 0;
        for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos;
             start = end + 1) {
            // This is the end of the line that was too long; its remainder is dropped and the next
            // line is read normally again.
            if (skipping) {
                skipping = false;
                continue;
            }
            auto fields = recordFields(std::string_view(buffer).substr(start, end - start));
            if (first) {
                // The first line must be an intact header. Damaged lines further on are merely
                // passed over, so one bad record does not cost the rest of the batch.
                if (!fields || fields->size() != 2 || (*fields)[0] != kHeader) return false;
                first = false;
                continue;
            }
            if (fields) record(*fields);
        }
        // Only the unfinished line stays, to be continued by the next chunk.
        buffer.erase(0, start);
        if (buffer.size() > kLongestLine) {
            if (first) return false;
            buffer.clear();
            skipping = true;
        }
    }
    // Still `first` means that no whole line was found, as in an empty file, and that is no batch
    // file.
    return !first;
}

std::uint64_t nowNanoseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

bool isBatchName(std::string_view name) {
    return name.starts_with(kFilePrefix) && name.ends_with(kFileSuffix);
}

// Whether another open of the file holds its lock: its batch, or an undo of it, is going on.
bool lockedByOthers(const fs::path& file) {
    // The file is opened anew for the question, and the handle is given up on return. Only a clear
    // refusal of the lock counts: a file that cannot be opened, or a lock call that fails, gives
    // false.
    auto opened = fileSystem().openRead(file);
    if (!opened.ok()) return false;
    ScopedFile handle(*opened);
    auto locked = fileSystem().tryLock(handle.get());
    return locked.ok() && !*locked;
}

// What a batch file holds.
struct Batch {
    struct Planned {
        // Inode 0 means that the identity of the file is not known; an undo then goes by the name
        // alone.
        std::uint64_t device = 0, inode = 0;
        fs::path from;
        std::optional<std::string> made;  // the name given, where a D record says so
    };
    BatchInfo info;
    // Keyed by the number that plan() gave the file, so walking the map follows the order of the
    // batch.
    std::map<std::size_t, Planned> planned;
    bool ended = false, undone = false;
};

// Builds the batch from its records in file order. A record of another kind or with another number
// of fields is ignored; nullopt comes only from a file that readRecords() refuses.
std::optional<Batch> readBatch(const fs::path& file) {
    Batch batch;
    batch.info.file = file;
    std::vector<fs::path> folders;
    const bool read = readRecords(file, [&](std::vector<std::string>& f) {
        const std::string& kind = f[0];
        if (kind == "B" && f.size() == 3) {
            batch.info.began = number(f[1]).value_or(0);
            batch.info.program = f[2];
        } else if (kind == "P" && f.size() == 5) {
            const auto n = number(f[1]);
            // Without a number no D record could refer to it, and without a path there is nothing
            // to give back.
            if (!n || f[4].empty()) return;
            Batch::Planned p{number(f[2]).value_or(0), number(f[3]).value_or(0), fs::path(f[4]),
                             std::nullopt};
            const fs::path folder = p.from.parent_path();
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
            batch.planned.insert_or_assign(*n, std::move(p));
        } else if (kind == "D" && f.size() == 3) {
            const auto n = number(f[1]);
            if (!n) return;
            // A D record counts only after the P record with its number; the writer keeps that
            // order, since plan() comes before the renames.
            if (auto at = batch.planned.find(*n); at != batch.planned.end()) at->second.made = f[2];
        } else if (kind == "E") {
            batch.ended = true;
        } else if (kind == "U" && f.size() == 4) {
            batch.undone = true;
            batch.info.restored = number(f[2]).value_or(0);
            batch.info.notRestored = number(f[3]).value_or(0);
        }
    });
    if (!read) return std::nullopt;
    batch.info.planned = batch.planned.size();
    for (const auto& entry : batch.planned)
        if (entry.second.made) ++batch.info.renamed;
    batch.info.folders = std::move(folders);
    return batch;
}

BatchInfo::State stateOf(const Batch& batch, bool locked) {
    // The lock is asked first because a running batch has no E record yet and would pass for one
    // cut off. Undone comes before Done because a batch that was taken back may hold an E record
    // as well.
    if (locked) return BatchInfo::State::Running;
    if (batch.undone) return BatchInfo::State::Undone;
    return batch.ended ? BatchInfo::State::Done : BatchInfo::State::CutOff;
}

// The journal's batch files, oldest first, with their sizes.
std::vector<DirectoryEntry> batchFiles(const fs::path& folder) {
    std::vector<DirectoryEntry> out;
    auto listed = fileSystem().listFolder(folder);
    if (!listed.ok()) return out;
    for (DirectoryEntry& e : *listed)
        if (!e.isFolder && !e.isLink && isBatchName(e.name)) out.push_back(std::move(e));
    // Sorting by name is sorting by age, because create() pads the time in the name to a fixed
    // width.
    std::sort(out.begin(), out.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return out;
}

// Makes a folder of mode 0700 and, where missing, the folders above it (of mode 0700 too, as the
// XDG rules ask for the data folder); gives the folders it made, the deepest last.
Result<std::vector<fs::path>> makeFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code ec;
    // Climbs from the folder to the nearest one that exists. symlink_status does not follow links,
    // so a link counts as present even when its target is gone; the root, its own parent, ends the
    // climb.
    for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec));
         p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    std::reverse(missing.begin(), missing.end());
    // Reversed, the list runs from the top down, so each parent exists before its child is made.
    // EEXIST is no failure: another process may have made the folder in the meantime.
    for (const fs::path& p : missing)
        if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return systemError(errno, p);
    if (auto made = makePrivateFolder(folder.parent_path()); !made.ok()) return made.error();
    if (auto made = makePrivateFolder(folder); !made.ok()) return made.error();
    return missing;
}

}  // namespace

// XDG_DATA_HOME where the environment gives it, else .local/share in the home folder: for a home
// of /home/u that makes /home/u/.local/share/tunesmith/renames.
fs::path journalFolder(const settings::Environment& env) {
    const auto data = env.absolutePath("XDG_DATA_HOME");
    const fs::path base = data ? *data : settings::homeFolder(env) / ".local" / "share";
    return base / "tunesmith" / "renames";
}

// ---- RenameJournal -----------------------------------------------------------------------------

RenameJournal::RenameJournal(fs::path folder, std::string program)
    : m_folder(std::move(folder)), m_program(std::move(program)) {}

// finish() does its work once, so an earlier call by the owner does no harm. A process that is
// killed never gets here, and its batch, without an E record, is listed as cut off.
RenameJournal::~RenameJournal() {
    finish();
}

// Called by plan() with the first P records already in m_pending. It makes room, creates and locks
// the file, and returns success only after the records and the folder entries are synced; plan()
// clears up after a failure.
Result<void> RenameJournal::create() {
    auto made = makeFolders(m_folder);
    if (!made.ok()) return made.error();
    // Room for this batch among the ones kept.
    std::vector<DirectoryEntry> old = batchFiles(m_folder);
    // Batches are removed from the oldest on until fewer than kKeptBatches remain, which leaves a
    // place for the new one, and their sizes add up to no more than kKeptBytes. One that is locked
    // or cannot be removed stays, so the totals may remain above the limits.
    std::uint64_t bytes = 0;
    for (const DirectoryEntry& e : old) bytes += e.size;
    std::size_t kept = old.size();
    for (const DirectoryEntry& e : old) {
        if (kept < kKeptBatches && bytes <= kKeptBytes) break;
        const fs::path path = m_folder / e.name;
        if (lockedByOthers(path)) continue;
        if (fileSystem().remove(path).ok()) {
            --kept;
            bytes -= std::min(bytes, e.size);
        }
    }

    std::string name(kFilePrefix);
    const std::string stamp = std::to_string(nowNanoseconds());
    // Zeros in front bring the time to 19 digits so that names sort by age: "5" would get 18 of
    // them. The process id tells apart two processes that start at the same nanosecond.
    name += std::string(stamp.size() < 19 ? 19 - stamp.size() : 0, '0') + stamp;
    name += "-" + std::to_string(::getpid()) + std::string(kFileSuffix);
    const fs::path path = m_folder / name;
    auto created = fileSystem().createExclusive(path);
    if (!created.ok()) return created.error();
    // The lock belongs to this handle, so the handle has to stay open as long as the batch runs.
    // Its result is ignored: a file system without locks does not stop the batch.
    m_handle = ScopedFile(*created);
    // Set only once the file is ours, as plan() removes m_file when a later step here fails; if
    // the creation itself fails, the name stays empty and nothing is removed.
    m_file = path;
    (void)fileSystem().tryLock(m_handle.get());
    std::string head;
    appendRecord(head, {kHeader, kVersion});
    appendRecord(head, {"B", std::to_string(nowNanoseconds()), m_program});
    // The header goes in front of the P records that are already waiting, because readRecords()
    // refuses a file that begins with anything else.
    m_pending.insert(0, head);
    if (auto written = writePending(true); !written.ok()) return written;
    // The file's entry on the disk too, and those of the folders made for it, deepest first.
    if (auto synced = fileSystem().syncDirectory(m_folder); !synced.ok()) return synced;
    for (auto it = made->rbegin(); it != made->rend(); ++it)
        if (auto synced = fileSystem().syncDirectory(it->parent_path()); !synced.ok())
            return synced;
    return {};
}

// Writes at m_size, the end of what was written so far. The size and the buffer change only after
// success, so records that could not be written stay and the next call tries them at the same
// place.
Result<void> RenameJournal::writePending(bool flush) {
    if (!m_pending.empty()) {
        const ByteView bytes(reinterpret_cast<const std::uint8_t*>(m_pending.data()),
                             m_pending.size());
        if (auto written = fileSystem().writeAt(m_handle.get(), m_size, bytes); !written.ok())
            return written;
        m_size += m_pending.size();
        m_pending.clear();
    }
    // Syncs even when nothing was pending, which also covers groups that renamed() wrote without a
    // flush.
    if (flush) return fileSystem().syncData(m_handle.get());
    return {};
}

// Returns the number of the first file; the others follow it one by one, so with a result of 10
// the third file is 12, the number renamed() expects for it. No file may be renamed before this
// has succeeded.
Result<std::size_t> RenameJournal::plan(std::span<const Intent> files) {
    const auto failed = [this](Error e) {
        // A failure is kept: every later plan() is refused as well, so a batch cannot go on with a
        // gap in its journal.
        m_failed = true;
        e.description = "the rename journal: " + e.description;
        return e;
    };
    if (m_failed || m_finished) {
        Error e;
        e.code = EIO;
        e.description = "the rename journal cannot be written";
        return e;
    }
    const std::size_t first = m_planned;
    m_pending.reserve(m_pending.size() + files.size() * 128);
    for (const Intent& file : files) {
        std::uint64_t device = file.device, inode = file.inode;
        // Looked up now because the file still has its old name. If that fails, 0 0 is written,
        // and the undo takes whatever file has the recorded name.
        if (inode == 0) {
            auto info = fileSystem().infoAt(fs::path(file.path));
            device = info.ok() ? info->device : 0;
            inode = info.ok() ? info->inode : 0;
        }
        // Absolute, so that the undo finds it from any folder.
        std::string absolute;
        if (!file.path.starts_with('/')) {
            // The current folder is read at the first relative path and kept for the later ones.
            // With /m as the folder, "./a/b.mp3" is written as "/m/a/b.mp3".
            if (m_folderNow.empty()) {
                std::error_code ec;
                m_folderNow = fs::current_path(ec).native();
            }
            std::string_view relative = file.path;
            while (relative.starts_with("./")) relative.remove_prefix(2);
            absolute = m_folderNow + "/" + std::string(relative);
        }
        appendRecord(m_pending, {"P", std::to_string(m_planned++), std::to_string(device),
                                 std::to_string(inode), absolute.empty() ? file.path : absolute});
    }
    // The file appears with the first plan() and not with the object, so a journal that is never
    // given files leaves nothing on the disk.
    if (!m_handle.isOpen()) {
        if (auto created = create(); !created.ok()) {
            // The handle is dropped before the file is removed, and m_file is cleared so that
            // nothing refers to it; renamed() and finish() then see no open handle and leave the
            // disk alone.
            m_handle.reset();
            if (!m_file.empty()) (void)fileSystem().remove(m_file);
            m_file.clear();
            return failed(created.error());
        }
        return first;
    }
    if (auto written = writePending(true); !written.ok()) return failed(written.error());
    return first;
}

// Call this after the rename has succeeded, with the number from plan(). Only the name is stored,
// as the undo looks for it in the old path's folder; for a path without a slash, npos + 1 is 0 and
// the whole text is taken.
void RenameJournal::renamed(std::size_t file, const fs::path& to) {
    if (!m_handle.isOpen()) return;
    const std::string& path = to.native();
    appendRecord(m_pending,
                 {"D", std::to_string(file), std::string_view(path).substr(path.rfind('/') + 1)});
    ++m_renamed;
    // Written as they go, in groups; not flushed (see the header).
    constexpr std::size_t kGroupBytes = 16384;
    // A failed write is not reported, since the rename is already made; the records stay pending
    // for the next group. D records lost in a crash are made up for by undoBatch(), which finds
    // the files by inode.
    if (m_pending.size() >= kGroupBytes) (void)writePending(false);
}

void RenameJournal::finish() {
    if (m_finished) return;
    // Set before anything else, so a second call, such as the destructor's, returns at once, and
    // plan() refuses further files.
    m_finished = true;
    if (!m_handle.isOpen()) return;
    // With no rename made there is nothing to take back, so the file goes instead of being listed
    // as an empty batch.
    if (m_renamed == 0) {
        m_handle.reset();
        (void)fileSystem().remove(m_file);
        return;
    }
    appendRecord(m_pending, {"E", std::to_string(m_renamed)});
    (void)writePending(false);
    (void)m_handle.close();
}

// ---- The list ----------------------------------------------------------------------------------

std::vector<BatchInfo> listBatches(const fs::path& folder) {
    std::vector<BatchInfo> out;
    const std::vector<DirectoryEntry> files = batchFiles(folder);
    // Walked backwards for the newest first, the order lastUndoable() depends on. A file that does
    // not read as a batch is left out.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const fs::path path = folder / it->name;
        auto batch = readBatch(path);
        if (!batch) continue;
        batch->info.state = stateOf(*batch, lockedByOthers(path));
        out.push_back(std::move(batch->info));
    }
    return out;
}

// Gives a place in the list, not a batch. Running and undone batches are passed over; nullopt
// means that none is left to take back.
std::optional<std::size_t> lastUndoable(const std::vector<BatchInfo>& batches) {
    for (std::size_t i = 0; i < batches.size(); ++i)
        if (batches[i].state == BatchInfo::State::Done ||
            batches[i].state == BatchInfo::State::CutOff)
            return i;
    return std::nullopt;
}

std::string batchTime(const BatchInfo& batch) {
    // Nanoseconds to whole seconds, the rest cut off: 1700000000123456789 becomes 1700000000. A
    // batch whose start could not be read has 0 here and shows the start of the epoch in local
    // time.
    const std::time_t seconds = static_cast<std::time_t>(batch.began / 1'000'000'000u);
    std::tm local{};
    if (!::localtime_r(&seconds, &local)) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::string batchStateText(const BatchInfo& batch, std::string_view language) {
    // Any other language than exactly "Russian" gets the English words.
    const bool ru = language == "Russian";
    switch (batch.state) {
        case BatchInfo::State::Done:
            return ru ? "готово" : "done";
        case BatchInfo::State::CutOff:
            return ru ? "прервано" : "cut off";
        case BatchInfo::State::Running:
            return ru ? "идёт" : "running";
        case BatchInfo::State::Undone:
            return ru ? "отменено" : "undone";
    }
    return {};
}

std::string batchFolders(const BatchInfo& batch) {
    if (batch.folders.empty()) return {};
    std::string text = batch.folders.front().string();
    // The first folder stands for all, with the number of the others: three folders beginning with
    // /m/a give "/m/a (+2)".
    if (batch.folders.size() > 1) text += " (+" + std::to_string(batch.folders.size() - 1) + ")";
    return text;
}

// ---- Undo --------------------------------------------------------------------------------------

UndoSummary undoBatch(const fs::path& batchFile, bool dryRun, RenameObserver& observer,
                      const std::atomic<bool>* cancel) {
    // Finds for each rename where the file is now and gives it back its old name, one file at a
    // time; a file that cannot be restored is noted and the rest go on. A batch already undone is
    // not refused: files known by inode that have their old names again count as alreadyBack.
    UndoSummary summary;
    FileSystem& files = fileSystem();
    // The batch's lock, held while it is taken back: not while it still runs, nor twice at once.
    auto opened = dryRun ? files.openRead(batchFile) : files.openReadWrite(batchFile);
    if (!opened.ok()) {
        summary.failure = opened.error().description;
        return summary;
    }
    ScopedFile handle(*opened);
    // The lock is taken before the records are read, so a batch still being written is not read
    // halfway. Only a clear refusal stops the undo; a lock call that fails does not.
    if (auto locked = files.tryLock(handle.get()); locked.ok() && !*locked) {
        summary.failure = batchFile.filename().string() + ": the rename is still going on";
        return summary;
    }
    auto batch = readBatch(batchFile);
    if (!batch) {
        summary.failure = batchFile.filename().string() + ": not a rename journal";
        return summary;
    }

    // The renames to look at, last made first.
    std::vector<const Batch::Planned*> renames;
    // In a batch with an E record, a file without a D record was not renamed. Without an E record
    // the D record may simply be missing, so every planned file is looked at.
    for (const auto& [n, p] : batch->planned)
        if (p.made || !batch->ended) renames.push_back(&p);
    // The order matters where one file took a name that another had left. After a.mp3 became x.mp3
    // and b.mp3 became a.mp3, the second must go back first, or a.mp3 is still taken when x.mp3
    // wants it.
    std::reverse(renames.begin(), renames.end());

    FolderNames names(dryRun);
    // Whether the path holds the very file that was planned. Device and inode are compared
    // together, as inode numbers are unique only within one device; with inode 0 any file there is
    // accepted.
    const auto same = [&](const fs::path& path, const Batch::Planned& p) {
        auto info = files.infoAt(path);
        if (!info.ok()) return false;
        return p.inode == 0 || (info->device == p.device && info->inode == p.inode);
    };
    // The names of a folder by the inodes of its files, read once, for the files of a batch cut
    // off whose renames were not written down.
    std::map<fs::path, std::multimap<std::uint64_t, std::string>> byInode;
    const auto namesOf = [&](const fs::path& folder) -> const auto& {
        // A folder is listed at its first use only, and one that cannot be listed stays as an
        // empty entry. The reference returned remains valid when other folders are added, because
        // map nodes do not move.
        auto [at, added] = byInode.try_emplace(folder);
        if (added)
            if (auto listed = files.listFolder(folder); listed.ok())
                for (DirectoryEntry& e : *listed)
                    if (e.inode != 0) at->second.emplace(e.inode, std::move(e.name));
        return at->second;
    };
    const int total = static_cast<int>(renames.size());
    observer.scanText("");
    observer.folderBar(0, 1, 1);
    for (int i = 0; i < total; ++i) {
        // Looked at between files, so a rename that has begun is finished before the undo stops.
        if (cancel && cancel->load()) {
            summary.cancelled = true;
            break;
        }
        const Batch::Planned& p = *renames[static_cast<std::size_t>(i)];
        const fs::path folder = p.from.parent_path();
        observer.folderText(folder.string());
        observer.fileText(p.from.filename().string());
        observer.fileBar(1, total, i + 1);
        // Where the file is now, or empty when there is nothing to rename. With a D record only
        // the recorded name is tried; without one the folder is searched, and only if the inode is
        // known and the file has left its old name.
        std::optional<fs::path> now;
        if (p.made) {
            if (same(folder / *p.made, p)) now = folder / *p.made;
        } else if (p.inode != 0 && !same(p.from, p)) {
            const auto& inFolder = namesOf(folder);
            // The listing may be older than renames this undo has made since, and several names
            // can share an inode, so each name found is checked again on the disk.
            for (auto [at, end] = inFolder.equal_range(p.inode); at != end; ++at)
                if (folder / at->second != p.from && same(folder / at->second, p)) {
                    now = folder / at->second;
                    break;
                }
        }
        if (!now) {
            // A file that is back under its old name, or never left it, needs nothing. One with a
            // D record that is at neither name is reported as moved; one without is not counted,
            // since no rename of it is known.
            if (p.inode != 0 && same(p.from, p))
                ++summary.alreadyBack;
            else if (p.made)
                summary.notRestored.push_back(
                    {folder / *p.made, p.from, NotRestored::Why::Moved, {}});
            observer.fileDone(p.from, p.from);
            continue;
        }
        auto done = names.rename(*now, p.from);
        if (done.ok()) {
            // In a dry run too, where the list tells what would be restored.
            summary.restored.emplace_back(*now, p.from);
            observer.fileDone(*now, p.from);
            continue;
        }
        // EEXIST gets a reason of its own because the user can act on it by moving the file that
        // has the old name; other errors carry the system's words.
        if (done.error().code == EEXIST)
            summary.notRestored.push_back({*now, p.from, NotRestored::Why::OldNameTaken, {}});
        else
            summary.notRestored.push_back(
                {*now, p.from, NotRestored::Why::Refused, done.error().description});
        observer.fileDone(*now, *now);
    }

    // A dry run opened the file for reading only and leaves it as it was.
    if (!dryRun) {
        std::string record;
        appendRecord(
            record, {"U", std::to_string(nowNanoseconds()), std::to_string(summary.restored.size()),
                     std::to_string(summary.notRestored.size())});
        if (auto size = files.info(handle.get()); size.ok()) {
            const ByteView bytes(reinterpret_cast<const std::uint8_t*>(record.data()),
                                 record.size());
            (void)files.writeAt(handle.get(), size->size, bytes);
        }
    }
    return summary;
}

std::string notRestoredReason(const NotRestored& item, std::string_view language) {
    const bool ru = language == "Russian";
    switch (item.why) {
        case NotRestored::Why::Moved:
            return ru ? "файла больше нет под именем, которое дало переименование"
                      : "the file no longer has the name the rename gave it";
        case NotRestored::Why::OldNameTaken:
            return ru ? "прежнее имя занято другим файлом" : "another file has the old name now";
        case NotRestored::Why::Refused:
            // This reason alone uses `detail`; undoBatch() leaves it empty for the other two.
            return (ru ? "переименование не удалось: " : "the rename failed: ") + item.detail;
    }
    return {};
}

std::string undoCompletionText(const UndoSummary& summary, std::string_view language) {
    const bool ru = language == "Russian";
    // undoBatch() sets `failure` only before its first rename, so there are no counts to show in
    // this case.
    if (!summary.failure.empty())
        return (ru ? "Переименование не отменено: " : "The rename was not undone: ") +
               summary.failure;
    std::string text = ru ? "Прежние имена возвращены: " : "Old names given back: ";
    text += std::to_string(summary.restored.size());
    if (summary.cancelled) text += ru ? " (прервано)" : " (cancelled)";
    if (summary.notRestored.empty()) return text;
    text += "\n";
    text += ru ? "Не возвращены: " : "Not given back: ";
    // firstFewText() begins with a space and a bracket, so the reasons follow the number directly:
    // "Not given back: 1 (a.mp3: …)".
    text += std::to_string(summary.notRestored.size());
    std::vector<std::pair<std::string, std::string>> reasons;
    for (const NotRestored& item : summary.notRestored)
        reasons.emplace_back(item.file.filename().string(), notRestoredReason(item, language));
    return text + firstFewText(reasons);
}

}  // namespace tsm::rename
