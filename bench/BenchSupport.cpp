/*
 * Gives the benchmarks their file lists, clocks and cost counters, the reads and saves they time,
 * and the check of the files afterwards. A run lists the files, takes a RunCost and a Stopwatch
 * just before the work, asks both for their differences after it, and hands the collected key and
 * value pairs to printResult. The Tunesmith save goes through the program's current-file state,
 * shared by its tag objects, so it sets that state up by reading first and resets it at the end.
 * The output check compares only the audio between the tags, since the tags are meant to differ
 * from the originals.
 */
#include "BenchSupport.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tstring.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>

#include "base/TempFolder.h"
#include "metadata/MPEGHeader.h"
#include "metadata/SaveJournal.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"
#include "support/ForwardingFileSystem.h"

namespace tsm::bench {

// Matches the extension exactly, so "a.MP3" is passed over. The sizes are taken here, so
// totalBytes still gives the size of the input after a save has changed the files. A root that
// cannot be opened throws.
std::vector<CorpusFile> listMp3Files(const std::filesystem::path& root) {
    std::vector<CorpusFile> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".mp3") continue;
        files.push_back({entry.path(), entry.file_size()});
    }
    // Directory iteration has no defined order; sorting by path makes repeated runs take the files
    // in the same sequence.
    std::sort(files.begin(), files.end(),
              [](const CorpusFile& a, const CorpusFile& b) { return a.path < b.path; });
    return files;
}

// Keeps the order of the list and skips empty lines. A listed path that does not exist throws from
// file_size, while a list that cannot be opened gives no files.
std::vector<CorpusFile> listedFiles(const std::filesystem::path& listFile) {
    std::vector<CorpusFile> files;
    std::ifstream list(listFile);
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) files.push_back({line, std::filesystem::file_size(line)});
    return files;
}

std::uint64_t totalBytes(const std::vector<CorpusFile>& files) {
    std::uint64_t sum = 0;
    for (const auto& f : files) sum += f.size;
    return sum;
}

// Only the first message's text is kept; later ones just raise the count.
void CountingSink::show(const Message& message) {
    if (m_count++ == 0) m_first = message.textEnglish;
}

void useTemporaryFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    setTemporaryFolder(folder);
}

// Keeps the raw tick count of the steady clock, which changes to the system time do not move.
Stopwatch::Stopwatch() : m_start(std::chrono::steady_clock::now().time_since_epoch().count()) {}

double Stopwatch::seconds() const {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    using Period = std::chrono::steady_clock::period;
    // The ticks become a double before the period is applied, left to right. With a nanosecond
    // clock 2,500,000 ticks give 2,500,000 * 1 / 1,000,000,000 = 0.0025; dividing num by den first
    // would give an integer 0.
    return static_cast<double>(now - m_start) * Period::num / Period::den;
}

namespace {

double secondsOf(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// The machine's steal time so far, summed over its processors, from the first line of
// /proc/stat ("cpu  user nice system idle iowait irq softirq steal ..."), in clock ticks.
double stealSeconds() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    unsigned long long value = 0, steal = 0;
    if (!(stat >> cpu) || cpu != "cpu") return 0;
    // Each number read overwrites the last, so after eight of them the steal column is what
    // remains.
    for (int i = 0; i < 8 && stat >> value; ++i) steal = value;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<double>(steal) / static_cast<double>(ticks) : 0;
}

}  // namespace

// A snapshot of the running totals of the process and the machine. It means something only as a
// difference, so it has to be constructed right before the work to be measured.
RunCost::RunCost() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    m_user = secondsOf(usage.ru_utime);
    m_system = secondsOf(usage.ru_stime);
    m_minorFaults = usage.ru_minflt;
    m_steal = stealSeconds();
}

// Takes a second snapshot and subtracts this one. Calling it later than the end of the work counts
// whatever ran in between. The steal time is the whole machine's, the other three are the
// process's own, all its threads together.
std::vector<std::pair<std::string, std::string>> RunCost::fields() const {
    const RunCost now;
    return {{"cpu_user", formatSeconds(now.m_user - m_user)},
            {"cpu_system", formatSeconds(now.m_system - m_system)},
            {"minor_faults", std::to_string(now.m_minorFaults - m_minorFaults)},
            {"steal", formatSeconds(now.m_steal - m_steal)}};
}

// Takes the values by copy, so sorting leaves the caller's order alone. {3, 1, 2} gives 2, {4, 1,
// 3, 2} gives (2 + 3) / 2 = 2.5, and no values give 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace {

// Takes in only the length and the first byte, which keeps the cost small beside the read being
// timed: from 0, "abc" gives 3 + 97 = 100, and so does "axy". The multiplication makes the order
// of the values count. The cast keeps bytes above 127 from being sign-extended.
std::uint64_t mix(std::uint64_t checksum, const std::string& s) {
    return checksum * 1099511628211ull + s.size() + (s.empty() ? 0u : std::uint8_t(s.front()));
}

std::uint64_t mix(std::uint64_t checksum, std::int64_t n) {
    return checksum * 1099511628211ull + static_cast<std::uint64_t>(n);
}

// Valid only once v2 has read the file, as the search for the first MPEG header starts from what
// that read found.
std::int64_t headerStart(const clsID3v2& v2) {
    return v2.streamSearchStart();
}

}  // namespace

// Reads both tags and the MPEG header, then passes the values through the checksum so that the
// results of all getters are used. The facts are filled even when a read fails; the return value
// is true only if the ID3v2 read succeeded and a header was found. An ID3v1 failure does not
// affect it.
bool readWithTunesmith(const std::filesystem::path& path, StreamFacts& facts,
                       std::uint64_t& checksum, bool pictureFile) {
    clsID3v2 v2;
    const auto v2Read = v2.set_FileName(path);
    clsID3v1 v1;
    v1.set_FileName(path);
    MPEGHeader m;
    const auto found = m.LoadHeader(path, headerStart(v2));

    facts.title = v2.tTitle();
    facts.artist = v2.tArtist();
    facts.album = v2.tAlbum();
    facts.year = v2.tYear();
    facts.track = v2.tTrack();
    facts.comment = v2.cComment();
    facts.genre = v2.tGenreUser();
    for (const std::string& s : {facts.title, facts.artist, facts.album, facts.year, facts.track,
                                 facts.comment, facts.genre, v2.tComposer(), v2.tOriginal(),
                                 v2.tCopyright(), v2.tEncoded(), v2.iText(), v2.wUrl()})
        checksum = mix(checksum, s);
    // The picture is parsed either way; the editor also has it written to its picture file.
    if (const auto& picture = v2.picture()) {
        // Only the type and size of the picture are mixed in, not its bytes.
        checksum = mix(checksum, picture->mime);
        checksum = mix(checksum, static_cast<int>(picture->data.size()));
    }
    if (pictureFile) checksum = mix(checksum, v2.PictureIN().string());
    checksum = mix(checksum, v2.nGenreStandart());
    checksum = mix(checksum, v2.version());

    for (const std::string& s :
         {v1.sTitle(), v1.sArtist(), v1.sAlbum(), v1.tYear(), v1.sComment(), v1.sTrack()})
        checksum = mix(checksum, s);
    checksum = mix(checksum, v1.sGenre());
    checksum = mix(checksum, v1.HasID3V1f());

    facts.durationSeconds = m.Duration();
    facts.bitrate = m.Bitrate();
    facts.sampleRate = m.Frequency();
    for (const std::string& s : {m.Version(), m.Layer(), m.Mode(), m.EmphasisText()})
        checksum = mix(checksum, s);
    checksum = mix(checksum, m.Bitrate());
    checksum = mix(checksum, m.Frequency());
    checksum = mix(checksum, m.Duration());
    // Packs four flags into one number, a bit each: CRC and VBR alone give 1 + 8 = 9.
    checksum = mix(checksum, m.CRC() + 2 * m.Copyright() + 4 * m.Original() + 8 * m.VBR());
    checksum = mix(checksum, m.Emphasis());
    checksum = mix(checksum, m.HeaderLocation());

    return v2Read.ok() && found.ok() && *found;
}

// Reads the file's tags, copies them field by field into fresh objects with the new title in place
// of the old, and saves those. A new field of the tag classes has to be copied here too, or the
// save would be made without it.
bool saveWithTunesmith(const std::filesystem::path& path, std::string_view newTitle,
                       PictureBack picture) {
    clsID3v2 v2;
    const bool readOk = v2.set_FileName(path).ok();
    clsID3v1 v1;
    v1.set_FileName(path);
    MPEGHeader m;
    (void)m.LoadHeader(path, headerStart(v2));
    // Without a good read there is nothing to copy back, so nothing is written.
    if (!readOk) return false;

    // s2 and s1 are never given the path: their saves go to the file that the set_FileName calls
    // above made current. No other file may be opened before both saves are done.
    clsID3v2 s2;
    clsID3v1 s1;
    s2.set_cComment(v2.cComment());
    s2.set_tGenreUser(v2.tGenreUser());
    s2.set_nGenreStandart(v2.nGenreStandart());
    s2.set_tAlbum(v2.tAlbum());
    s2.set_tArtist(v2.tArtist());
    s2.set_tComposer(v2.tComposer());
    s2.set_tCopyright(v2.tCopyright());
    s2.set_tEncoded(v2.tEncoded());
    s2.set_tOriginal(v2.tOriginal());
    s2.set_tTitle(newTitle);
    s2.set_tTrack(v2.tTrack());
    s2.set_tYear(v2.tYear());
    s2.set_wUrl(v2.wUrl());
    s2.set_iText(v2.iText());
    // The picture goes back either through the picture file that PictureIN names or straight from
    // v2 in memory; the two differ in cost.
    bool ok = true;
    if (picture == PictureBack::File)
        ok = s2.set_PictureIN(v2.PictureIN()).ok();
    else
        s2.takePictureOf(v2);
    // The save stands left of && so that it runs even when setting the picture failed; the failure
    // still shows in the result.
    ok = s2.Save().ok() && ok;

    s1.set_sAlbum(v1.sAlbum());
    s1.set_sArtist(v1.sArtist());
    s1.set_sComment(v1.sComment());
    s1.set_sGenre(v1.sGenre());
    s1.set_sTitle(newTitle);
    s1.set_sTrack(v1.sTrack());
    s1.set_tYear(v1.tYear());
    // The ID3v1 save is likewise made whatever happened before. The choice depends on v1, which
    // read the file, because s1 knows nothing of an existing record.
    ok = (v1.HasID3V1f() ? s1.Save() : s1.SaveWithoutTag()).ok() && ok;
    (void)clsID3v2().set_FileName("");
    return ok;
}

// Pads the number to five digits, so prefix "Title" and index 7 give "Title 00007". Titles of one
// prefix keep the same length up to index 99999.
std::string benchTitle(std::size_t index, std::string_view prefix) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, " %05zu", index);
    return std::string(prefix) + buffer;
}

namespace {

// Passes file operations on but answers the flushing calls at once without doing them, so a run
// with it shows the cost of the writes without the waits for the disk.
class NoFlushFileSystem final : public test::ForwardingFileSystem {
public:
    NoFlushFileSystem() { forwardOpensWithInfo(); }
    bool allowsThreads() const override { return true; }
    Result<void> sync(Handle) override { return {}; }
    Result<void> syncData(Handle) override { return {}; }
    Result<void> syncFileSystem(Handle) override { return {}; }
    Result<void> syncDirectory(const std::filesystem::path&) override { return {}; }
    void startWriting(Handle) override {}
    // No value: no common flush of these files has taken place.
    std::optional<std::uint64_t> flushedTogether(std::span<const Handle>,
                                                 std::span<const std::filesystem::path>) override {
        return std::nullopt;
    }
    Result<void> checkWritten(Handle) override { return {}; }
};

}  // namespace

// NoFlushFileSystem is known only in this file, so the object is made here. It lives as long as
// the FlushesOff, which must therefore outlive the writes it is meant for.
FlushesOff::FlushesOff() : m_fs(std::make_unique<NoFlushFileSystem>()) {}
FlushesOff::~FlushesOff() = default;

// The second argument of the file's constructor turns off reading the audio properties, which a
// tag write does not need.
bool saveWithTagLib(const std::filesystem::path& path, TagLibField field, std::string_view text,
                    bool addId3v1) {
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid()) return false;
    const TagLib::String value(std::string(text), TagLib::String::UTF8);
    auto set = [&](TagLib::Tag* tag) {
        if (field == TagLibField::Title)
            tag->setTitle(value);
        else
            tag->setArtist(value);
    };
    set(file.ID3v2Tag(true));
    // Passing true creates a missing record, so without addId3v1 a file that had none is left
    // without one.
    if (addId3v1 || file.hasID3v1Tag()) set(file.ID3v1Tag(true));
    // StripNone leaves other tags in place, and DoNotDuplicate keeps TagLib from copying fields
    // between the ID3v2 and ID3v1 tags, so only the chosen field changes.
    return file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v3,
                     TagLib::File::DoNotDuplicate);
}

namespace {

// Where the audio of a file begins and ends, as checkAgainstOriginals counts it.
struct AudioRange {
    // The end is exclusive: end - start is the length of the audio.
    std::uint64_t start = 0, end = 0;
};

// Starts with the whole file and cuts off a leading ID3v2 tag, the zero bytes after it and a
// trailing ID3v1 record. The stream's position afterwards is undefined for the caller, who has to
// seek.
AudioRange audioRange(std::ifstream& in, std::uint64_t size) {
    AudioRange r{0, size};
    unsigned char header[10] = {};
    in.seekg(0);
    if (size >= 10 && in.read(reinterpret_cast<char*>(header), 10) && header[0] == 'I' &&
        header[1] == 'D' && header[2] == '3') {
        // The tag size holds seven bits a byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257. With the 10
        // header bytes the audio starts at 267, or at 277 when the flag 0x10 announces a footer.
        const std::uint64_t body = (std::uint64_t{header[6]} << 21) |
                                   (std::uint64_t{header[7]} << 14) |
                                   (std::uint64_t{header[8]} << 7) | header[9];
        // The limit keeps a tag that claims more than the file holds from putting the start past
        // the end.
        r.start = std::min(size, 10 + body + ((header[5] & 0x10) ? 10 : 0));
    }
    in.seekg(static_cast<std::streamoff>(r.start));
    // Zero padding may differ between the two files, so it is not counted as audio. At the end of
    // the file get() returns a negative value, which ends the loop too.
    for (int c; r.start < size && (c = in.get()) == 0;) ++r.start;
    // The record must lie wholly behind the start, so end never falls below start and the unsigned
    // length cannot wrap.
    if (size >= r.start + 128) {
        char record[3] = {};
        // The zero scan may have run into the end of the file, and a stream in a failed state
        // would refuse the read.
        in.clear();
        in.seekg(static_cast<std::streamoff>(size - 128));
        if (in.read(record, 3) && std::string_view(record, 3) == "TAG") r.end = size - 128;
    }
    in.clear();
    return r;
}

// A missing or unreadable file counts as different instead of throwing. The lengths are compared
// first, then the content in blocks of 1 MiB, the last one shorter; two empty ranges are equal.
bool sameAudio(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::error_code sizeA, sizeB;
    const std::uint64_t na = std::filesystem::file_size(a, sizeA);
    const std::uint64_t nb = std::filesystem::file_size(b, sizeB);
    if (!fa || !fb || sizeA || sizeB) return false;
    const AudioRange ra = audioRange(fa, na), rb = audioRange(fb, nb);
    if (ra.end - ra.start != rb.end - rb.start) return false;
    fa.seekg(static_cast<std::streamoff>(ra.start));
    fb.seekg(static_cast<std::streamoff>(rb.start));
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (std::uint64_t left = ra.end - ra.start; left > 0;) {
        const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, ba.size()));
        if (!fa.read(ba.data(), n) || !fb.read(bb.data(), n)) return false;
        if (!std::equal(ba.begin(), ba.begin() + n, bb.begin())) return false;
        left -= static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

// Pairs the files by relative path: with root /a, /a/x/1.mp3 is compared with x/1.mp3 under
// originalsRoot. The relation is worked out from the text of the paths alone, so files and root
// must be given in the same form, both absolute or both relative.
OutputCheck checkAgainstOriginals(const std::vector<std::filesystem::path>& files,
                                  const std::filesystem::path& root,
                                  const std::filesystem::path& originalsRoot) {
    OutputCheck check;
    std::set<std::filesystem::path> folders;
    for (const auto& f : files) {
        check.audioIntact += sameAudio(f, originalsRoot / f.lexically_relative(root));
        folders.insert(f.parent_path());
    }
    // The set makes a folder with many files be scanned once, so a leftover is not counted
    // repeatedly. Subfolders are looked at only if they hold files of the list themselves.
    for (const auto& folder : folders) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            check.leftovers += name.starts_with(journal::kPrefix) || name.ends_with(".temp");
        }
    }
    return check;
}

void addOutputCheck(std::vector<std::pair<std::string, std::string>>& fields,
                    const std::vector<std::filesystem::path>& files,
                    const std::filesystem::path& root, const std::filesystem::path& originalsRoot) {
    // Without originals both fields stay out of the result, which differs from a count of 0.
    if (originalsRoot.empty()) return;
    const OutputCheck check = checkAgainstOriginals(files, root, originalsRoot);
    fields.emplace_back("audio_ok", std::to_string(check.audioIntact));
    fields.emplace_back("leftovers", std::to_string(check.leftovers));
}

// Writes a line such as "RESULT kind=verify files=3". Nothing is quoted, so a value must hold no
// space if the line is to be split at spaces.
void printResult(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string line = "RESULT";
    for (const auto& [key, value] : fields) line += " " + key + "=" + value;
    std::cout << line << std::endl;
}

// Six decimals, so 0.0025 becomes "0.002500"; the number is not tied to seconds, and callers pass
// milliseconds as well.
std::string formatSeconds(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", seconds);
    return buffer;
}

}  // namespace tsm::bench
