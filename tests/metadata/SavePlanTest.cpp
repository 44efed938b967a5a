// The read of a file as a value (FileRead.h) and the plan of a save made from it (SavePlan.h),
// from bytes built in memory: where the audio begins, what is held, what a save writes where.

#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>

#include "metadata/FileRead.h"
#include "metadata/SavePlan.h"
#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm {
namespace {

using test::bytesEqual;
using test::frame3;
using test::Mp3Builder;
using test::MpegSpec;
using test::tagHeader;
using test::text0;

// A file of these bytes (`zeros` zero bytes between `head` and `tail`), read through the one
// handle 0; nothing else is there.
class BytesFile final : public FileSystem {
public:
    // With `zeros` a file can be hundreds of megabytes long while memory holds just its two ends.
    // With the defaults the file is `head` alone.
    explicit BytesFile(Bytes head, std::uint64_t zeros = 0, Bytes tail = {})
        : m_head(std::move(head)), m_zeros(zeros), m_tail(std::move(tail)) {}

    Result<FileInfo> info(Handle) override {
        // The size comes from the three parts, so it agrees with where `readAt` stops. The device
        // and inode are fixed numbers, since there is only one file to tell apart.
        FileInfo i;
        i.size = m_head.size() + m_zeros + m_tail.size();
        i.device = 1;
        i.inode = 2;
        return i;
    }
    // Reads like a real file: the count is cut short at the end, and a read at or past the end
    // gives 0 bytes and no error. With a head of 10 bytes, 5 zeros and a tail of 4, a read of 20
    // bytes at offset 8 returns 11, filled in three turns of 2, 5 and 4 bytes.
    Result<std::size_t> readAt(Handle, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override {
        const std::uint64_t size = m_head.size() + m_zeros + m_tail.size();
        // The offset is compared first because `size - offset` is unsigned and would wrap to a
        // huge count for an offset past the end.
        const std::size_t n =
            offset >= size
                ? 0
                : static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        // Each byte from the head, the zero bytes or the tail, a part at a time.
        for (std::size_t done = 0; done < n;) {
            const std::uint64_t at = offset + done;
            std::size_t part = n - done;
            // Each turn stops at the end of the part it starts in, so the next turn picks its
            // source afresh from the new position.
            if (at < m_head.size()) {
                part = std::min<std::size_t>(part, static_cast<std::size_t>(m_head.size() - at));
                std::copy_n(m_head.begin() + static_cast<std::ptrdiff_t>(at), part,
                            buffer.begin() + static_cast<std::ptrdiff_t>(done));
            } else if (at < m_head.size() + m_zeros) {
                part = std::min<std::size_t>(
                    part, static_cast<std::size_t>(m_head.size() + m_zeros - at));
                std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(done), part, 0);
            } else {
                // No limit is needed in the tail: `n` already ends at the end of the file, so what
                // is left to read lies within `m_tail`.
                const std::size_t from = static_cast<std::size_t>(at - m_head.size() - m_zeros);
                std::copy_n(m_tail.begin() + static_cast<std::ptrdiff_t>(from), part,
                            buffer.begin() + static_cast<std::ptrdiff_t>(done));
            }
            done += part;
        }
        return n;
    }
    // Apart from `info`, `readAt` and `close`, the calls fail with ENOSYS. A read that came to
    // depend on opening, writing or renaming would get an error here rather than pass unnoticed.
    Result<Handle> openRead(const std::filesystem::path& p) override { return none(p); }
    Result<Handle> openReadWrite(const std::filesystem::path& p) override { return none(p); }
    Result<Handle> createExclusive(const std::filesystem::path& p) override { return none(p); }
    Result<void> writeAt(Handle, std::uint64_t, ByteView) override { return none("write"); }
    Result<void> truncate(Handle, std::uint64_t) override { return none("truncate"); }
    Result<void> copyRange(Handle, std::uint64_t, std::uint64_t, Handle, std::uint64_t) override {
        return none("copy");
    }
    Result<void> sync(Handle) override { return none("sync"); }
    Result<void> copyOwnerAndMode(Handle, const FileInfo&) override { return none("mode"); }
    Result<void> close(Handle) override { return {}; }
    Result<void> rename(const std::filesystem::path&, const std::filesystem::path& to) override {
        return none(to);
    }
    Result<void> remove(const std::filesystem::path& p) override { return none(p); }
    Result<void> syncDirectory(const std::filesystem::path& p) override { return none(p); }
    Result<std::filesystem::path> resolveLinks(const std::filesystem::path& p) override {
        return none(p);
    }

private:
    // Returns a bare `Error`, which converts to whichever `Result` the caller returns, so one
    // helper serves handles, paths and void alike.
    static Error none(const std::filesystem::path& what) { return systemError(ENOSYS, what); }
    Bytes m_head;
    std::uint64_t m_zeros;
    Bytes m_tail;
};

// Reads the whole tag state from bytes in memory. The file object is gone when this returns, so
// callers work from the returned value alone. A failed read is reported with EXPECT, because
// ASSERT cannot be used in a function that returns a value, and an empty `FileRead` then lets the
// caller go on.
FileRead readOf(const Bytes& bytes) {
    BytesFile fs(bytes);
    auto read = readFileTags(fs, 0, *fs.info(0));
    EXPECT_TRUE(read.ok());
    return read.ok() ? std::move(*read) : FileRead{};
}

Bytes audio(int frames = 4) {
    return Mp3Builder().mpegFrames(MpegSpec{}, frames).build();
}

// The old tag's content in most of the tests. Its last byte is the title's last letter, and the
// test of a one-byte change relies on that to compute its offset.
const Bytes kFrames = frame3("TIT2", text0("Old title"));

// A new tag as clsID3v2 hands it to the plan: ten bytes for the header, then the frames.
Bytes newTag(ByteView frames) {
    // The ten bytes stay zero here. The plan fills them in, as only it knows how much padding the
    // header's size must count.
    Bytes tag(10, 0);
    append(tag, frames);
    return tag;
}

// Each row is one file and the offset at which its audio should be found. The rows differ in
// whether the tag's declared size can be believed: it may stop short of old zero bytes, reach into
// the audio, or run past the end of the file.
TEST(FileRead, FindsWhereTheAudioBegins) {
    struct Row {
        const char* name;
        Bytes file;
        // Empty where the start of the audio cannot be told, which is a different answer from 0, a
        // file that begins with audio.
        std::optional<std::uint64_t> audioStart;
    };
    const Bytes frames = kFrames;
    // The ten header bytes, the frames and 100 bytes of padding: where a sound tag of these rows
    // ends.
    const std::uint64_t tagEnd = 10 + frames.size() + 100;
    // The declared size counts from after the ten header bytes. With a size of the frames plus 600
    // and 50 zero bytes, the tag claims 550 bytes of audio, and the start expected is 10 + frames
    // + 50, not the tag's declared end.
    auto covering = [&](std::uint32_t size, std::size_t zeros) {
        // A tag whose size covers audio frames: its frames, zero bytes, then audio.
        return Mp3Builder().raw(tagHeader(3, size)).raw(frames).zeros(zeros).raw(audio()).build();
    };
    // A frame id followed by size bytes far too large for the tag, so the frames cannot be
    // followed past this point, and it is not padding either.
    const Bytes junk = test::bytesOf("TPE1\xff\xff\xf0\x00junk");
    // Zero bytes after a tag are passed over only when audio or a record follows them: 99 zeros
    // before "xyz" leave the start at the tag's own end. Damaged frames keep the declared end if
    // audio lies there, but give no start if the file ends there.
    const Row rows[] = {
        {"no tag", audio(), 0},
        {"a tag and its padding", Mp3Builder().id3v2(3, {frames}, 100).raw(audio()).build(),
         tagEnd},
        {"old zero bytes after the tag, then audio",
         Mp3Builder().id3v2(3, {frames}, 100).zeros(99).raw(audio()).build(), tagEnd + 99},
        {"old zero bytes after the tag, then the record",
         Mp3Builder().id3v2(3, {frames}, 100).zeros(99).id3v1({}).build(), tagEnd + 99},
        {"zero bytes after the tag, then other bytes",
         Mp3Builder().id3v2(3, {frames}, 100).zeros(99).raw(test::bytesOf("xyz")).build(), tagEnd},
        {"an empty header", Mp3Builder().raw(tagHeader(3, 0)).raw(audio()).build(), 10},
        {"a size that covers audio frames right after the frames",
         covering(static_cast<std::uint32_t>(frames.size() + 600), 0), 10 + frames.size()},
        {"a size that covers zero bytes and audio frames",
         covering(static_cast<std::uint32_t>(frames.size() + 600), 50), 10 + frames.size() + 50},
        {"a size that ends with the file, covering audio",
         covering(static_cast<std::uint32_t>(frames.size() + audio().size()), 0),
         10 + frames.size()},
        {"a size past the end of the file, covering audio",
         covering(static_cast<std::uint32_t>(frames.size() + 100000), 7), 10 + frames.size() + 7},
        {"damaged frames inside the tag: the tag's own",
         Mp3Builder()
             .raw(tagHeader(3, static_cast<std::uint32_t>(frames.size() + junk.size() + 30)))
             .raw(frames)
             .raw(junk)
             .zeros(30)
             .raw(audio())
             .build(),
         10 + frames.size() + junk.size() + 30},
        {"a tag that ends with the file, all padding: no audio",
         Mp3Builder().id3v2(3, {frames}, 100).build(), tagEnd},
        {"a tag that ends with the file, damaged frames and no audio",
         Mp3Builder()
             .raw(tagHeader(3, static_cast<std::uint32_t>(frames.size() + junk.size())))
             .raw(frames)
             .raw(junk)
             .build(),
         std::nullopt},
        {"a size past the end and no audio",
         Mp3Builder().raw(tagHeader(3, 5000)).raw(frames).raw(junk).build(), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FileRead read = readOf(row.file);
        EXPECT_EQ(read.audioStart, row.audioStart);
        // Every byte before the audio that is not zero is held.
        if (read.audioStart) {
            // The held parts leave out runs of zero bytes, so `bytesBeforeAudio` has to put them
            // back at the right offsets for the comparison with the file to match.
            const std::size_t n = static_cast<std::size_t>(*read.audioStart);
            EXPECT_TRUE(bytesEqual(ByteView(row.file).first(n), read.bytesBeforeAudio(0, n)));
        }
    }
}

TEST(FileRead, ARecordIsOnlyOneAfterTheAudioBegins) {
    const Bytes record = test::id3v1Record({.title = "v1"});
    // The letters "TAG" at the end of a tag that ends with the file are the tag's own; after
    // audio that the tag's size covers, they are a record.
    Bytes inTag = Mp3Builder().raw(tagHeader(3, 300)).raw(kFrames).build();
    // 310 is the ten header bytes plus the declared 300, so the tag ends exactly with the file.
    // The record's bytes then go to offset 182, inside the tag.
    inTag.resize(310, 'x');
    std::copy(record.begin(), record.end(), inTag.end() - 128);
    EXPECT_FALSE(hasRecord(readOf(inTag)));
    // The declared size takes in the record too, so here as well the tag ends exactly with the
    // file. What makes the difference is the audio found after the frames.
    const Bytes afterAudio =
        Mp3Builder()
            .raw(tagHeader(3, static_cast<std::uint32_t>(kFrames.size() + audio().size() + 128)))
            .raw(kFrames)
            .raw(audio())
            .raw(record)
            .build();
    EXPECT_TRUE(hasRecord(readOf(afterAudio)));
    EXPECT_TRUE(
        hasRecord(readOf(Mp3Builder().id3v2(3, {kFrames}, 20).raw(audio()).raw(record).build())));
    // With its last byte gone the file is 127 bytes long, too short for a record even though it
    // starts like one.
    EXPECT_FALSE(hasRecord(readOf(Bytes(record.begin(), record.end() - 1))));

    // A record's bytes that look like a frame header are no audio: a tag that claims more than
    // the file holds, with no audio after its frames, hides no record.
    Bytes lookalike = record;
    const Bytes frameHeader = test::mpegHeaderBytes(MpegSpec{});
    // Offset 100 is well inside the 128 bytes, so a search for audio that did not stop at the
    // record would find this header and take the record's own bytes for audio.
    std::copy(frameHeader.begin(), frameHeader.end(), lookalike.begin() + 100);
    const FileRead damaged = readOf(Mp3Builder()
                                        .raw(tagHeader(3, 5000))
                                        .raw(kFrames)
                                        .raw(test::bytesOf("junk"))
                                        .raw(lookalike)
                                        .build());
    EXPECT_FALSE(damaged.audioStart);
    EXPECT_TRUE(hasRecord(damaged));

    // A tag in a row ends before the record: one that would end in it is audio, so that a record
    // appended by a save leaves the file read as before.
    const Bytes second = Mp3Builder().raw(tagHeader(3, 200)).raw(kFrames).build();  // cut short
    // The second tag declares 200 bytes but brings only its frames, so its declared range runs on
    // into the record.
    const Bytes appended = Mp3Builder().id3v2(3, {kFrames}).raw(second).raw(record).build();
    const FileRead read = readOf(appended);
    // The audio starts at the second tag's header, right after the first tag. Were the second one
    // accepted as a tag, it would swallow the record and the next check would fail.
    EXPECT_EQ(read.audioStart, 10 + kFrames.size());
    EXPECT_TRUE(hasRecord(read));
}

// Padding is scanned, never held: a tag that declares 256 MB of it costs a few kilobytes.
TEST(FileRead, HoldsNoPadding) {
    // The declared size is 2^28 - 1, the largest that the header's four 7-bit bytes can express.
    // The zeros are that size less the frames, so the tag ends exactly where the audio begins, at
    // 268,435,465.
    BytesFile fs(Mp3Builder().raw(tagHeader(3, (1u << 28) - 1)).raw(kFrames).build(),
                 (std::uint64_t{1} << 28) - 1 - kFrames.size(), audio());
    auto read = readFileTags(fs, 0, *fs.info(0));
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read->tag);
    EXPECT_EQ(read->tag->frames.size(), 1u);
    EXPECT_EQ(read->audioStart, std::uint64_t{10} + (1u << 28) - 1);
    std::size_t held = 0;
    for (const FileRead::Part& p : read->parts) held += p.bytes.size();
    // The limit of 2 MiB is loose on purpose: it leaves room for the read's block sizes but is far
    // below the 256 MiB of padding.
    EXPECT_LT(held, std::size_t{2} << 20);
    EXPECT_LT(read->heldEnd(), 2u << 20);
    // A save in place writes its frames and the zero bytes up to the old frames' end, no more.
    auto head = save::planHead(*read, newTag(frame3("TIT2", text0("A new title"))), true);
    ASSERT_TRUE(head.ok());
    EXPECT_TRUE(head->inPlace);
    const auto change = std::get<save::InPlaceChange>(save::planSave(*read, std::move(*head), {}));
    // A region carries the old bytes as well as the new, so both are counted.
    std::size_t written = 0;
    for (const journal::Region& r : change.regions) written += r.after.size() + r.before.size();
    EXPECT_LT(written, 1024u);
}

TEST(SavePlan, ANewTagThatFitsGoesInPlaceAndWritesOnlyWhatDiffers) {
    const Bytes record = test::id3v1Record({.title = "Old", .artist = "Same"});
    const Bytes file = Mp3Builder().id3v2(3, {kFrames}, 200).raw(audio()).raw(record).build();
    const FileRead read = readOf(file);
    const Bytes frames = frame3("TIT2", text0("Old titlE"));  // one byte differs
    auto head = save::planHead(read, newTag(frames), true);
    ASSERT_TRUE(head.ok());
    ASSERT_TRUE(head->inPlace);
    // An in-place save never moves the audio: the new tag takes up the old one's whole room,
    // padding included.
    EXPECT_EQ(head->audioStart, 10 + kFrames.size() + 200);
    Bytes newRecord = record;
    newRecord[3] = 'N';  // the record's title changes its first letter
    const auto change =
        std::get<save::InPlaceChange>(save::planSave(read, std::move(*head), newRecord));
    EXPECT_EQ(change.sizeBefore, file.size());
    EXPECT_EQ(change.sizeAfter, file.size());
    // Two regions also show that the ten header bytes came out the same: the frames are as long as
    // before and the tag still fills the same room, so the size in the header is unchanged.
    ASSERT_EQ(change.regions.size(), 2u);
    const std::size_t at = 10 + kFrames.size() - 1;
    EXPECT_EQ(change.regions[0].offset, at);
    EXPECT_TRUE(bytesEqual(change.regions[0].before.view(), test::bytesOf("e")));
    EXPECT_TRUE(bytesEqual(change.regions[0].after.view(), test::bytesOf("E")));
    // The record starts 128 bytes before the end and its title at byte 3, after "TAG", hence 125.
    EXPECT_EQ(change.regions[1].offset, file.size() - 125);
    EXPECT_TRUE(bytesEqual(change.regions[1].before.view(), test::bytesOf("O")));
    EXPECT_TRUE(bytesEqual(change.regions[1].after.view(), test::bytesOf("N")));

    // The same tag and record again change nothing.
    auto same = save::planHead(read, newTag(kFrames), true);
    ASSERT_TRUE(same.ok());
    EXPECT_TRUE(std::get<save::InPlaceChange>(save::planSave(read, std::move(*same), record))
                    .regions.empty());
}

TEST(SavePlan, TheRecordIsWrittenOverAppendedOrCutInPlace) {
    const Bytes record = test::id3v1Record({.title = "v1"});
    const Bytes with = Mp3Builder().id3v2(3, {kFrames}, 200).raw(audio()).raw(record).build();
    const Bytes without = Mp3Builder().id3v2(3, {kFrames}, 200).raw(audio()).build();
    // Saves the file's own frames again, so the tag adds no region and whatever regions come back
    // are due to the record alone. `std::get` throws if the plan is a copy, which fails the test.
    auto plan = [](const Bytes& file, std::optional<Bytes> newRecord) {
        const FileRead read = readOf(file);
        auto head = save::planHead(read, newTag(kFrames), true);
        EXPECT_TRUE(head.ok() && head->inPlace);
        return std::get<save::InPlaceChange>(save::planSave(read, std::move(*head), newRecord));
    };
    const auto appended = plan(without, record);
    EXPECT_EQ(appended.sizeAfter, without.size() + 128);
    ASSERT_EQ(appended.regions.size(), 1u);
    // An append is a region at the old end of the file with nothing before it, and a cut is the
    // mirror image: old bytes with nothing after. The sizes before and after carry the change of
    // length.
    EXPECT_EQ(appended.regions[0].offset, without.size());
    EXPECT_TRUE(appended.regions[0].before.empty());
    EXPECT_TRUE(bytesEqual(appended.regions[0].after.view(), record));

    const auto cut = plan(with, std::nullopt);
    EXPECT_EQ(cut.sizeAfter, with.size() - 128);
    ASSERT_EQ(cut.regions.size(), 1u);
    EXPECT_EQ(cut.regions[0].offset, with.size() - 128);
    EXPECT_TRUE(bytesEqual(cut.regions[0].before.view(), record));
    EXPECT_TRUE(cut.regions[0].after.empty());

    EXPECT_TRUE(plan(without, std::nullopt).regions.empty());

    // Records appended one after another all go, or the one before would show.
    const Bytes older = test::id3v1Record({.title = "older"});
    const Bytes stacked = test::concat({with, older});
    const auto cutAll = plan(stacked, std::nullopt);
    // Both records go, 256 bytes, which brings the file back to the length it had without any. The
    // single region keeps them in file order, the older-titled one last.
    EXPECT_EQ(cutAll.sizeAfter, without.size());
    ASSERT_EQ(cutAll.regions.size(), 1u);
    EXPECT_EQ(cutAll.regions[0].offset, without.size());
    EXPECT_TRUE(bytesEqual(cutAll.regions[0].before.view(), test::concat({record, older})));
}

TEST(SavePlan, ATagWithoutRoomIsRewrittenWithPaddingForTheNextSaves) {
    struct Row {
        const char* name;
        Bytes file;
        bool withTag;
        bool mayChangeInPlace;
        // What the plan should decide, as opposed to `mayChangeInPlace`, which is what the caller
        // allows. Both room and permission are needed.
        bool inPlace;
        // Where the plan takes the kept bytes from, which need not be where the read found the
        // audio. An empty header is left in front of the audio, at 0, when a new tag is written,
        // but skipped, at 10, when the tag is removed.
        std::uint64_t audioStart;
        // Checked only for a copy. A tag that would have fitted keeps the old room, 20 bytes of
        // padding here; one that does not fit, or is new, gets what `paddingFor` gives.
        std::uint64_t padding;
    };
    const Bytes big = frame3("TIT2", text0(std::string(500, 't')));
    const Bytes tagged = Mp3Builder().id3v2(3, {kFrames}, 20).raw(audio()).build();
    // The old tag from its header to the end of its padding, which is also where the audio of
    // `tagged` begins.
    const std::uint64_t room = 10 + kFrames.size() + 20;
    const Bytes empty = Mp3Builder().raw(tagHeader(3, 0)).raw(audio()).build();
    const Row rows[] = {
        {"no room", tagged, true, true, false, room, id3v2::paddingFor(big.size())},
        {"room, but another user's file", tagged, true, false, false, room,
         room - 10 - kFrames.size()},
        {"no tag: the record alone changes", audio(), false, true, true, 0, 0},
        {"no tag, none before: rewritten", audio(), true, true, false, 0,
         id3v2::paddingFor(kFrames.size())},
        {"the tag removed", tagged, false, true, false, room, 0},
        {"an empty header kept as audio", empty, true, true, false, 0,
         id3v2::paddingFor(kFrames.size())},
        {"an empty header removed", empty, false, true, false, 10, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FileRead read = readOf(row.file);
        // The row is picked by its name, so renaming it would quietly give it the small tag, which
        // fits.
        const bool bigTag = std::string_view(row.name) == "no room";
        std::optional<Bytes> tag;
        // An empty optional asks for no tag at all, which is not the same as a tag without frames.
        if (row.withTag) tag = newTag(bigTag ? big : kFrames);
        auto head = save::planHead(read, tag, row.mayChangeInPlace);
        ASSERT_TRUE(head.ok());
        EXPECT_EQ(head->inPlace, row.inPlace);
        EXPECT_EQ(head->audioStart, row.audioStart);
        if (head->inPlace) continue;
        EXPECT_EQ(head->padding, row.padding);
        if (row.withTag) {
            const auto header = id3v2::parseHeader(head->head);
            ASSERT_TRUE(header);
            // The header's size leaves out its own ten bytes but counts the padding, though the
            // padding is not part of `head->head`. If the two disagreed, a reader would look for
            // the audio in the wrong place.
            EXPECT_EQ(header->size + 10, head->head.size() + head->padding);
        }
        // Taken before the head is moved into `planSave`, after which its bytes can no longer be
        // relied on.
        const std::size_t headSize = head->head.size();
        const auto end =
            std::get<save::CopyEnd>(save::planSave(read, std::move(*head), std::nullopt));
        // The copy is the new head, the padding, then the old file from `audioStart` on. For the
        // removed empty header, ten bytes of the old file are left out.
        EXPECT_EQ(end.copySize, headSize + row.padding + (row.file.size() - row.audioStart));
        EXPECT_FALSE(end.recordAt);
        EXPECT_FALSE(end.cutTo);
    }
}

TEST(SavePlan, ACopyEndsWithTheRecordAsTheFileDid) {
    const Bytes record = test::id3v1Record({.title = "v1"});
    const Bytes with = Mp3Builder().id3v2(3, {kFrames}).raw(audio()).raw(record).build();
    const Bytes without = Mp3Builder().id3v2(3, {kFrames}).raw(audio()).build();
    const Bytes big = frame3("TIT2", text0(std::string(500, 't')));
    // The 500-letter title does not fit into a tag that has no padding, so each plan here is a
    // copy even though changing in place is allowed.
    auto plan = [&](const Bytes& file, std::optional<Bytes> newRecord) {
        const FileRead read = readOf(file);
        auto head = save::planHead(read, newTag(big), true);
        EXPECT_TRUE(head.ok() && !head->inPlace);
        return std::get<save::CopyEnd>(save::planSave(read, std::move(*head), newRecord));
    };
    Bytes newRecord = record;
    newRecord[3] = 'N';
    const auto over = plan(with, newRecord);
    // `copySize` still includes the old record, copied along with the audio. The first three
    // bytes, "TAG", are equal, so writing starts at byte 3 of the record and goes on to its end,
    // 125 bytes, instead of only the one letter that differs.
    EXPECT_EQ(over.recordAt, over.copySize - 125);
    EXPECT_TRUE(bytesEqual(over.record, ByteView(newRecord).subspan(3)));
    const auto appended = plan(without, newRecord);
    // With no old record in the copy, the new one goes whole after its last byte.
    EXPECT_EQ(appended.recordAt, appended.copySize);
    EXPECT_TRUE(bytesEqual(appended.record, newRecord));
    const auto cut = plan(with, std::nullopt);
    EXPECT_EQ(cut.cutTo, cut.copySize - 128);
    const auto cutAll = plan(test::concat({with, record, record}), std::nullopt);
    // The three records make 384 bytes. Cutting only the last would leave another record at the
    // end of the copy.
    EXPECT_EQ(cutAll.cutTo, cutAll.copySize - 3 * 128);
}

TEST(SavePlan, ATagWhoseAudioCannotBeFoundIsRefused) {
    const Bytes file =
        Mp3Builder().raw(tagHeader(3, 5000)).raw(kFrames).raw(test::bytesOf("junk")).build();
    const FileRead read = readOf(file);
    // Removing the tag is refused just as replacing it is: both need to know where the audio
    // starts, and the declared 5000 bytes run past the end of the file with no audio after the
    // frames.
    for (const bool withTag : {true, false}) {
        auto head = save::planHead(
            read, withTag ? std::optional<Bytes>(newTag(kFrames)) : std::nullopt, true);
        ASSERT_FALSE(head.ok());
        EXPECT_EQ(head.error().code, save::kDamagedTag);
    }
}

}  // namespace
}  // namespace tsm
