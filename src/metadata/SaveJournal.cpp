#include "SaveJournal.h"

#include <algorithm>
#include <cerrno>

namespace tsm::journal {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "TSMJRNL3";
// No save changes more than a tag's worth of bytes; anything larger is no journal of ours.
constexpr std::uint64_t kMaxRegionBytes = std::uint64_t{1} << 29;
// 2 GiB. This bounds the buffer recoverFolder allocates from a file's size alone, before anything
// in the file has been checked.
constexpr std::uint64_t kMaxJournalBytes = 4 * kMaxRegionBytes;
// Keeps offset plus length at or below 2^62, so the sums in sectorCount and forEachSector cannot
// wrap and the offsets also fit a signed 64-bit number.
constexpr std::uint64_t kMaxFileOffset = std::uint64_t{1} << 62;

// Appends the low `bytes` bytes of the value, lowest first: 0x0102 in two bytes becomes 02 01.
// Higher bytes are dropped without notice, so the value must fit the width.
void put(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Built by shifts, so the result is the same on machines of either byte order and `p` needs no
// alignment.
std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    return v;
}

// Spreads a change in one input bit over the whole word. Each step can be reversed, so two
// different inputs never give the same output.
std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

// A checksum that takes eight bytes a step in four independent lanes: a journal holds whole
// tags, pictures and all, and a byte at a time would cost more than writing them.
std::uint64_t checksum(ByteView bytes) {
    // The result is stored on disk, both per sector and for the whole journal. If the arithmetic
    // changed, journals already written would no longer parse, and recoverFolder would remove them
    // as cut short without restoring their files.
    constexpr std::uint64_t k1 = 0x9e3779b97f4a7c15ull, k2 = 0xc2b2ae3d27d4eb4full;
    std::uint64_t lane[4] = {k1, k2, k1 ^ k2, k1 + k2};
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    // Whole 32-byte blocks go through the lanes and the rest is folded in below: 45 bytes make one
    // block, one step of eight and five single bytes.
    for (; n >= 32; p += 32, n -= 32)
        for (int j = 0; j < 4; ++j) {
            const std::uint64_t v = lane[j] ^ (load64(p + 8 * j) * k2);
            // A rotation by 31 bits, which brings the well-mixed high bits of the product down
            // before the next multiplication.
            lane[j] = ((v << 31) | (v >> 33)) * k1;
        }
    // Starting from the length makes inputs that differ only in how many zero bytes they end with
    // start from different values.
    std::uint64_t h = bytes.size();
    for (std::uint64_t l : lane) h = mix(h ^ l) * k1;
    for (; n >= 8; p += 8, n -= 8) h = mix(h ^ load64(p));
    for (; n > 0; ++p, --n) h = (h ^ *p) * 1099511628211ull;
    return mix(h);
}

// How many sectors `size` new bytes at `offset` fall in.
std::uint64_t sectorCount(std::uint64_t offset, std::uint64_t size) {
    // Without this, size 0 at offset 0 would wrap around in the subtraction below. For 100 bytes
    // at offset 500, the last byte is at 599, so the result is 1 - 0 + 1 = 2.
    if (size == 0) return 0;
    return (offset + size - 1) / kSector - offset / kSector + 1;
}

// Calls `each(from, to)` for the part of the region in each sector, as indexes into its bytes.
template <typename Each>
void forEachSector(std::uint64_t offset, std::uint64_t size, Each each) {
    // For 100 bytes at offset 500 the calls are (0, 12) and (12, 100), since the first sector ends
    // at offset 512. The number of calls equals sectorCount for the same arguments; the stored
    // checksums are matched to sectors by that order alone.
    std::uint64_t from = 0;
    while (from < size) {
        const std::uint64_t sectorEnd = (offset + from) / kSector * kSector + kSector;
        const std::uint64_t end = std::min(size, sectorEnd - offset);
        each(static_cast<std::size_t>(from), static_cast<std::size_t>(end));
        from = end;
    }
}

// A cursor over a journal's bytes that refuses to read past the end. A refused read returns
// nothing and leaves the position where it was.
class Reader {
public:
    explicit Reader(ByteView bytes) : m_bytes(bytes) {}
    std::optional<std::uint64_t> number(int bytes) {
        // m_at never exceeds the size, so this subtraction cannot wrap. Adding `bytes` to m_at
        // instead would lose that guarantee for the large lengths take is given.
        if (m_bytes.size() - m_at < static_cast<std::size_t>(bytes)) return std::nullopt;
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t{m_bytes[m_at + static_cast<std::size_t>(i)]} << (8 * i);
        m_at += static_cast<std::size_t>(bytes);
        return value;
    }
    // Returns a view into the journal's bytes, not a copy, so it is good only as long as those
    // bytes are. The length is compared as 64 bits before it is narrowed.
    std::optional<ByteView> take(std::uint64_t length) {
        if (length > m_bytes.size() - m_at) return std::nullopt;
        const ByteView out = m_bytes.subspan(m_at, static_cast<std::size_t>(length));
        m_at += static_cast<std::size_t>(length);
        return out;
    }
    std::size_t at() const { return m_at; }

private:
    ByteView m_bytes;
    std::size_t m_at = 0;
};

}  // namespace

namespace {

// A region carries its new bytes or, when it was parsed from the current form, only their
// checksums and count. Empty checksums mean that `after` itself gives the size, which is 0 for a
// region without new bytes.
std::uint64_t newSize(const Region& r) {
    return r.afterSums.empty() ? r.after.size() : r.afterSize;
}

// The order and widths here must match parseEntry, and the sizes added up in renderInto must cover
// them.
void renderEntry(Bytes& out, const Entry& entry) {
    put(out, entry.fileName.size(), 4);
    append(out, entry.fileName);
    put(out, entry.device, 8);
    put(out, entry.inode, 8);
    put(out, entry.sizeBefore, 8);
    put(out, entry.sizeAfter, 8);
    put(out, entry.regions.size(), 4);
    for (const Region& r : entry.regions) {
        put(out, r.offset, 8);
        put(out, r.before.size(), 8);
        put(out, newSize(r), 8);
        append(out, r.before);
        // A region that came from a journal has no new bytes to sum, so its checksums are written
        // out again as they are.
        if (!r.afterSums.empty()) {
            for (std::uint64_t sum : r.afterSums) put(out, sum, 8);
            continue;
        }
        const ByteView after(r.after);
        // Cut at the file's sector boundaries, not at every 512 bytes of the region, because
        // parseEntry works out the number of checksums from the offset and length.
        forEachSector(r.offset, after.size(), [&](std::size_t from, std::size_t to) {
            put(out, checksum(after.subspan(from, to - from)), 8);
        });
    }
}

std::optional<Entry> parseEntry(Reader& in) {
    Entry e;
    const auto nameLength = in.number(4);
    if (!nameLength) return std::nullopt;
    const auto name = in.take(*nameLength);
    const auto device = in.number(8), inode = in.number(8), before = in.number(8),
               after = in.number(8), count = in.number(4);
    if (!name || !device || !inode || !before || !after || !count) return std::nullopt;
    e.fileName.assign(name->begin(), name->end());
    e.device = *device;
    e.inode = *inode;
    e.sizeBefore = *before;
    e.sizeAfter = *after;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto offset = in.number(8), oldLength = in.number(8), newLength = in.number(8);
        // A region must lie within what a file can hold.
        if (!offset || !oldLength || !newLength || *oldLength > kMaxRegionBytes ||
            *newLength > kMaxRegionBytes || *offset > kMaxFileOffset - kMaxRegionBytes)
            return std::nullopt;
        const auto oldBytes = in.take(*oldLength);
        if (!oldBytes) return std::nullopt;
        Region r{*offset, Bytes(oldBytes->begin(), oldBytes->end()), {}};
        if (*newLength > 0) {
            r.afterSize = *newLength;
            for (std::uint64_t k = sectorCount(*offset, *newLength); k > 0; --k) {
                const auto sum = in.number(8);
                if (!sum) return std::nullopt;
                r.afterSums.push_back(*sum);
            }
        }
        e.regions.push_back(std::move(r));
    }
    // A name that is not a plain name in the folder is no journal of ours.
    if (e.fileName.empty() || e.fileName == "." || e.fileName == ".." ||
        e.fileName.find('/') != std::string::npos || e.fileName.find('\0') != std::string::npos)
        return std::nullopt;
    return e;
}

}  // namespace

namespace {

void renderInto(Bytes& out, std::span<const Entry> entries) {
    std::size_t size = kMagic.size() + 4 + 8;
    for (const Entry& e : entries) {
        // The fixed fields take 40 bytes (4 + 4 x 8 + 4), which 48 covers. The total serves only
        // to reserve memory; the bytes written do not depend on it.
        size += 48 + e.fileName.size();
        for (const Region& r : e.regions)
            size += 24 + r.before.size() + 8 * sectorCount(r.offset, newSize(r));
    }
    // Clearing keeps the capacity, which is what lets create reuse one buffer for many journals.
    out.clear();
    out.reserve(size);
    append(out, kMagic);
    put(out, entries.size(), 4);
    for (const Entry& e : entries) renderEntry(out, e);
    // The checksum is computed before put appends it, so it covers the magic, the count and the
    // entries but not itself.
    put(out, checksum(out), 8);
}

}  // namespace

Bytes render(std::span<const Entry> entries) {
    Bytes out;
    renderInto(out, entries);
    return out;
}

std::optional<std::vector<Entry>> parse(ByteView bytes) {
    if (bytes.size() < kMagic.size() + 8 || !startsWith(bytes, kMagic)) return std::nullopt;
    const ByteView body = bytes.first(bytes.size() - 8);
    Reader sum(bytes.subspan(body.size()));
    if (sum.number(8) != checksum(body)) return std::nullopt;
    Reader in(body);
    (void)in.take(kMagic.size());
    const auto count = in.number(4);
    if (!count) return std::nullopt;
    std::vector<Entry> entries;
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto e = parseEntry(in);
        if (!e) return std::nullopt;
        entries.push_back(std::move(*e));
    }
    if (in.at() != body.size()) return std::nullopt;
    return entries;
}

Result<Written> create(FileSystem& files, const fs::path& folder, std::span<const Entry> entries) {
    Bytes bytes;
    renderInto(bytes, entries);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const fs::path path = folder / (std::string(kPrefix) + randomNamePart());
        auto created = files.createExclusive(path);
        if (!created.ok()) {
            if (created.error().code == EEXIST) continue;
            return created.error();
        }
        ScopedFile journal(*created);
        // Locked before anything is in it. Where another look at the folder came first and holds
        // the new, empty journal, it drops that one, and another name serves. A file system
        // without locks only leaves the journal unguarded.
        if (auto locked = files.tryLock(journal.get()); locked.ok() && !*locked) {
            journal.reset();
            (void)files.remove(path);
            continue;
        }
        if (auto w = files.writeAt(journal.get(), 0, bytes); !w.ok()) {
            journal.reset();
            (void)files.remove(path);
            return w.error();
        }
        return Written{path, std::move(journal)};
    }
    return systemError(EEXIST, folder / kPrefix);
}

// Writing the same old bytes again gives the same result, so this may be repeated after a failure
// partway. Example: a file of 1000 bytes with a region at 900 that has 100 old and 300 new bytes
// gets its 100 bytes back and is cut from 1200 to 1000.
Result<void> rollBack(FileSystem& files, FileSystem::Handle file, const Entry& entry) {
    for (const Region& r : entry.regions)
        if (auto w = files.writeAt(file, r.offset, r.before); !w.ok()) return w.error();
    if (entry.sizeAfter != entry.sizeBefore)
        if (auto t = files.truncate(file, entry.sizeBefore); !t.ok()) return t.error();
    // The old bytes must be on the disk before the caller removes the journal, which until then is
    // the only lasting copy of them.
    return files.sync(file);
}

namespace {

// Before and After need no work, Between is a mixture that must be rolled back, and Changed holds
// something that is neither old nor new.
enum class State { Before, After, Between, Changed };

Result<State> stateOf(FileSystem& files, FileSystem::Handle file, const FileInfo& info,
                      const Entry& e) {
    if (info.device != e.device || info.inode != e.inode) return State::Changed;
    const std::uint64_t low = std::min(e.sizeBefore, e.sizeAfter);
    const std::uint64_t high = std::max(e.sizeBefore, e.sizeAfter);
    if (info.size < low || info.size > high) return State::Changed;
    bool allOld = info.size == e.sizeBefore, allNew = info.size == e.sizeAfter;
    for (const Region& r : e.regions) {
        const std::uint64_t size = newSize(r);
        if (size > kMaxRegionBytes) return State::Changed;
        Bytes now(static_cast<std::size_t>(size));
        auto got = files.readAt(file, r.offset, now);
        if (!got.ok()) return got.error();
        // Whether the file holds the old bytes at [from, to): the file's own where there were
        // any, none past its old end.
        auto old = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                const bool present = i < *got;
                if (i < r.before.size() ? !present || now[i] != r.before[i] : present) return false;
            }
            return true;
        };
        std::size_t sector = 0;
        bool changed = false;
        forEachSector(r.offset, size, [&](std::size_t from, std::size_t to) {
            const bool isNew =
                to <= *got && sector < r.afterSums.size() &&
                checksum(ByteView(now).subspan(from, to - from)) == r.afterSums[sector];
            const bool isOld = old(from, to);
            changed = changed || (!isNew && !isOld);
            allNew = allNew && isNew;
            allOld = allOld && isOld;
            ++sector;
        });
        if (changed) return State::Changed;
    }
    if (allNew) return State::After;
    if (allOld) return State::Before;
    return State::Between;
}

}  // namespace

namespace {

// Yes means the journal is no longer needed for this file; NotNow keeps the journal for a later
// look.
enum class Settled { Yes, NotNow };

// Settles one file of a journal, noting what became of it.
Settled settle(FileSystem& files, const fs::path& folder, const Entry& entry, Recovery& out) {
    const fs::path path = folder / entry.fileName;
    auto exists = files.exists(path);
    // The file is gone, so there is nothing to put back. If the question itself fails, opening the
    // file below decides.
    if (exists.ok() && !*exists) return Settled::Yes;
    auto opened = files.openReadWrite(path);
    if (!opened.ok()) return Settled::NotNow;  // perhaps writable another time
    ScopedFile file(*opened);
    auto info = files.info(file.get());
    if (!info.ok()) return Settled::NotNow;
    auto state = stateOf(files, file.get(), *info, entry);
    if (!state.ok()) return Settled::NotNow;
    if (*state == State::Between) {
        // If the old bytes cannot all be put back, the journal stays, since it still holds them.
        if (!rollBack(files, file.get(), entry).ok()) return Settled::NotNow;
        out.restored.push_back(path);
    } else if (*state == State::Changed) {
        // Counts as settled: writing old bytes over another program's work would destroy it, so
        // the file is only reported.
        out.changed.push_back(path);
    }
    return file.close().ok() ? Settled::Yes : Settled::NotNow;
}

// Whether a journal is ours to trust: a plain file of the user running this, mode 0600, and every
// file it names (in this folder, never through a link) one of that user too or none at all.
bool trusted(FileSystem& files, const fs::path& folder, const FileInfo& journal,
             const std::vector<Entry>& entries) {
    const std::uint32_t user = files.userId();
    if (journal.owner != user || journal.mode != 0600) return false;
    for (const Entry& entry : entries) {
        auto named = openToRead(files, folder / entry.fileName, true);
        if (named.ok() && named->info.owner != user) return false;
        if (!named.ok() && named.error().code != ENOENT) return false;
    }
    return true;
}

}  // namespace

namespace {

bool isRandomPart(std::string_view s) {
    return s.size() == 8 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

// The file a copy of this name was made for ("F.temp", "F.XXXXXXXX.temp"), when it is one of
// those names; "" for ".tunesmith-XXXXXXXX.temp", made for a file of a name too long to tell.
std::optional<std::string> copyFor(std::string_view name,
                                   const std::vector<DirectoryEntry>& listed) {
    constexpr std::string_view kTemp = ".temp", kShort = ".tunesmith-";
    if (!name.ends_with(kTemp)) return std::nullopt;
    const std::string_view base = name.substr(0, name.size() - kTemp.size());
    if (base.starts_with(kShort) && isRandomPart(base.substr(kShort.size()))) return "";
    auto listedFile = [&](std::string_view file) {
        return std::any_of(listed.begin(), listed.end(), [&](const DirectoryEntry& e) {
            return e.name == file && !e.isFolder && !e.isLink && e.size > 0;
        });
    };
    if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos &&
                                                 isRandomPart(base.substr(dot + 1)) &&
                                                 listedFile(base.substr(0, dot)))
        return std::string(base.substr(0, dot));
    if (listedFile(base)) return std::string(base);
    return std::nullopt;
}

// Removes a copy left by a save that was killed: a plain file of this user that no save holds
// (locked), made for a file that stands beside it whole.
void removeLeftCopy(FileSystem& files, const fs::path& path) {
    auto opened = openToRead(files, path, true);
    if (!opened.ok() || opened->info.owner != files.userId()) return;
    if (auto locked = files.tryLock(opened->file.get()); !locked.ok() || !*locked) return;
    (void)files.remove(path);
}

}  // namespace

Recovery recoverFolder(const fs::path& folder) {
    FileSystem& files = fileSystem();
    Recovery out;
    auto listed = files.listFolder(folder);
    if (!listed.ok()) return out;
    for (const DirectoryEntry& item : *listed)
        if (!item.isFolder && !item.isLink && copyFor(item.name, *listed))
            removeLeftCopy(files, folder / item.name);
    for (const DirectoryEntry& item : *listed) {
        if (!item.name.starts_with(kPrefix) || item.isFolder) continue;
        const fs::path journalPath = folder / item.name;
        if (item.isLink) {
            out.untrusted.push_back(journalPath);
            continue;
        }
        // Held locked until it is settled and removed, so that no other look at the folder
        // settles it at the same time.
        auto opened = openToRead(files, journalPath, true);
        if (!opened.ok()) {
            if (opened.error().code == ELOOP) out.untrusted.push_back(journalPath);
            continue;
        }
        ScopedFile journal = std::move(opened->file);
        if (auto locked = files.tryLock(journal.get()); locked.ok() && !*locked) continue;
        std::optional<std::vector<Entry>> entries;
        if (opened->info.size <= kMaxJournalBytes) {
            Bytes bytes(static_cast<std::size_t>(opened->info.size));
            if (!readExactly(files, journal.get(), 0, bytes).ok()) continue;
            entries = parse(bytes);
        }
        if (!trusted(files, folder, opened->info, entries.value_or(std::vector<Entry>{}))) {
            out.untrusted.push_back(journalPath);
            continue;
        }
        // Cut short while it was written: no file had been touched yet.
        bool settled = true;
        if (entries)
            for (const Entry& entry : *entries)
                settled = settle(files, folder, entry, out) == Settled::Yes && settled;
        if (settled) (void)files.remove(journalPath);
    }
    return out;
}

}  // namespace tsm::journal
