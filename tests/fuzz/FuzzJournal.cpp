// Fuzz target for the journal of saves in place and the recovery that settles it. A file, a change
// of it in up to three regions (the bytes, their offsets and lengths drawn from the input), the
// journal of that change as a save writes it, and the file left as an interruption would leave
// it: each sector of every region old or new, the file's end where the interruption left it.
// Sometimes one byte of a region is changed as no save would change it (another program wrote
// to the file), and sometimes the journal is cut short, damaged, or is the raw input. Then:
//   - a whole journal of a file left wholly old or wholly new leaves it as it is; one left half
//     changed is put back byte for byte, and named as restored;
//   - a file another program wrote to is left as it is and named as changed;
//   - a journal that is not whole touches nothing;
//   - either way the journal is gone afterwards and no file stays open.
//
// Input: four option bytes, then the file's bytes and the regions' bytes, then the choices of
// old or new for the sectors.
//   0: bits 0-1 the regions (1 to 3), bits 2-3 what becomes of the journal (0, 1: whole; 2: cut
//      short or one byte changed; 3: the rest of the input is the journal), bit 4 another
//      program's write, bits 5-7 where the file's end is left when a region runs past it
//   1, 2: the file's size (little-endian, up to 4 KiB)
//   3: unused, kept so that the seeds keep their layout

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "metadata/SaveJournal.h"

namespace {

using namespace tsm;

constexpr std::uint64_t kSector = journal::kSector;

struct Change {
    Bytes before, after;  // the file before and after the change
    journal::Entry entry;
};

// Regions that do not overlap, in order, each within the file or running past its end.
Change plan(FuzzedDataProvider& data, Bytes file, int regions) {
    Change c;
    c.before = file;
    c.entry.fileName = "song.mp3";
    c.entry.sizeBefore = file.size();
    std::uint64_t at = 0;
    for (int i = 0; i < regions && data.remaining_bytes() > 0; ++i) {
        at += data.ConsumeIntegralInRange<std::uint64_t>(0, 2 * kSector);
        const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(1, 3 * kSector);
        Bytes after = data.ConsumeBytes<std::uint8_t>(length);
        if (after.empty()) break;
        if (at > file.size()) at = file.size();  // a region begins within the file or at its end
        journal::Region r;
        r.offset = at;
        const std::size_t kept = static_cast<std::size_t>(
            std::min<std::uint64_t>(after.size(), at < c.before.size() ? c.before.size() - at : 0));
        if (kept > 0)
            r.before = Bytes(c.before.begin() + static_cast<std::ptrdiff_t>(at),
                             c.before.begin() + static_cast<std::ptrdiff_t>(at + kept));
        r.after = after;
        if (at + after.size() > file.size()) file.resize(at + after.size());
        std::copy(after.begin(), after.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        c.entry.regions.push_back(std::move(r));
        at += after.size();
    }
    c.after = file;
    c.entry.sizeAfter = file.size();
    return c;
}

// The file as an interruption leaves it: each sector of each region old or new by the choices,
// the file cut where its end was left (a sector past the old end is there only when every sector
// before it is).
Bytes interrupted(const Change& c, FuzzedDataProvider& data, int endChoice) {
    Bytes now = c.after;
    std::uint64_t end = c.before.size();
    bool past = true;  // every sector past the old end so far is new
    for (const journal::Region& r : c.entry.regions) {
        for (std::uint64_t from = 0; from < r.after.size();) {
            const std::uint64_t sectorEnd = (r.offset + from) / kSector * kSector + kSector;
            const std::uint64_t to = std::min<std::uint64_t>(r.after.size(), sectorEnd - r.offset);
            const bool beyond = r.offset + to > c.before.size();
            const bool isNew = beyond ? past && (endChoice & 1) != 0 : data.ConsumeBool();
            if (beyond) {
                past = isNew;
                endChoice = (endChoice >> 1) | ((endChoice & 1) << 2);  // the next of 3 bits
                if (isNew) end = std::max(end, r.offset + to);
            }
            if (!isNew)
                for (std::uint64_t i = from; i < to && i < r.before.size(); ++i)
                    now[r.offset + i] = r.before[i];
            from = to;
        }
    }
    now.resize(end);
    return now;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 4) return 0;
    fuzz::Sandbox& box = fuzz::Sandbox::get();
    box.reset();
    FuzzedDataProvider data(bytes + 4, size - 4);
    const int regions = 1 + bytes[0] % 4 % 3;
    const int journalCase = (bytes[0] >> 2) & 3;
    const bool otherWrite = (bytes[0] & 0x10) != 0;
    const int endChoice = bytes[0] >> 5;
    const std::size_t fileSize = (bytes[1] | bytes[2] << 8) % 4097;

    const std::filesystem::path folder = box.musicFolder();
    const std::filesystem::path song = folder / "song.mp3";
    Bytes original = data.ConsumeBytes<std::uint8_t>(fileSize);
    original.resize(fileSize, 0x55);
    Change change = plan(data, original, regions);
    if (change.entry.regions.empty()) return 0;

    Bytes left = interrupted(change, data, endChoice);
    // Judged by the bytes: a sector whose new bytes are its old ones is both.
    const bool allOld = left == change.before, allNew = left == change.after;
    std::size_t otherAt = left.size();
    if (otherWrite) {
        // A byte of a region that is neither its old nor its new value.
        const journal::Region& r = change.entry.regions[data.ConsumeIntegralInRange<std::size_t>(
            0, change.entry.regions.size() - 1)];
        const std::size_t i = data.ConsumeIntegralInRange<std::size_t>(0, r.after.size() - 1);
        if (r.offset + i < left.size()) {
            otherAt = static_cast<std::size_t>(r.offset + i);
            const std::uint8_t old = i < r.before.size() ? r.before[i] : 0;
            std::uint8_t other = static_cast<std::uint8_t>(left[otherAt] + 1);
            while (other == old || other == r.after[i]) ++other;
            left[otherAt] = other;
        }
    }
    box.writeFile(song, left);
    {
        auto opened = fileSystem().openRead(song);
        TSM_FUZZ_CHECK(opened.ok(), "the file opens");
        ScopedFile file(*opened);
        auto info = fileSystem().info(file.get());
        TSM_FUZZ_CHECK(info.ok(), "the file's info");
        change.entry.device = info->device;
        change.entry.inode = info->inode;
    }

    Bytes journalBytes = journal::render(std::span(&change.entry, 1));
    TSM_FUZZ_CHECK(journal::parse(journalBytes).has_value(), "a rendered journal parses");
    bool whole = true;
    if (journalCase == 2) {
        const std::size_t at = data.ConsumeIntegralInRange<std::size_t>(0, journalBytes.size() - 1);
        if (data.ConsumeBool())
            journalBytes.resize(at);
        else
            journalBytes[at] ^=
                static_cast<std::uint8_t>(1 + data.ConsumeIntegral<std::uint8_t>() % 255);
        whole = false;
    } else if (journalCase == 3) {
        journalBytes = data.ConsumeRemainingBytes<std::uint8_t>();
        whole = false;
    }
    if (!whole && journal::parse(journalBytes)) return 0;  // another whole journal, by chance
    box.writeFile(folder / ".tunesmith-journal-fuzz", journalBytes, 0600);  // as saves make it

    const journal::Recovery recovery = journal::recoverFolder(folder);
    const Bytes after = box.readFile(song).value_or(Bytes{});
    box.checkNoOpenFiles();
    TSM_FUZZ_CHECK(box.list(folder) == std::vector<std::string>{"song.mp3"},
                   "the journal is gone after the look at the folder");
    const std::string state =
        std::string(allOld   ? "old"
                    : allNew ? "new"
                             : "half changed") +
        (otherAt < left.size() ? ", written by another program at " + std::to_string(otherAt) : "");
    if (!whole || otherAt < left.size() || allOld || allNew) {
        TSM_FUZZ_CHECK(after == left, "a file " + state + " is left as it is");
        TSM_FUZZ_CHECK(recovery.restored.empty(), "nothing restored: " + state);
        const bool named = recovery.changed == std::vector<std::filesystem::path>{song};
        TSM_FUZZ_CHECK(named == (whole && otherAt < left.size()),
                       "named as changed exactly when another program wrote to it: " + state);
    } else {
        TSM_FUZZ_CHECK(after == original, "a half-changed file is put back: " + fuzz::hex(after) +
                                              " != " + fuzz::hex(original));
        TSM_FUZZ_CHECK(recovery.restored == std::vector<std::filesystem::path>{song},
                       "the file is named as restored");
    }
    return 0;
}
