// Files tagged by other programs: see WildTags.h.

#include "WildTags.h"

#include <cstdio>
#include <string>
#include <utility>

#include "support/Mp3Builder.h"
#include "support/TestSupport.h"

namespace tsm::test::peers {

namespace fs = std::filesystem;

namespace {

// -------------------------------------------------------------------------------------------
// Running the peers

bool need(const char* command, const char* package) {
    // A missing program is a test failure, not a skip. ADD_FAILURE does not leave the function, so
    // callers have to stop on false themselves.
    if (haveCommand(command)) return true;
    ADD_FAILURE() << "this fixture is made by " << command << ": install the Debian package "
                  << package;
    return false;
}

// The output is kept and shown just when the command fails. Commands that end in 2>&1 get their
// error messages into that report too.
bool run(const std::string& command) {
    std::string output;
    const int status = runCommand(command, &output);
    if (status != 0) ADD_FAILURE() << command << "\nexited with " << status << ":\n" << output;
    return status == 0;
}

// lame's audio alone, which the peers then tag.
bool lameFile(const fs::path& file) {
    if (!need("lame", "lame")) return false;
    const fs::path audio = encodedAudio(kPlainCbr);
    if (audio.empty()) return false;
    // The peers write into the file they are given, so each fixture gets a copy and the encoded
    // audio stays as lame made it. Overwriting lets a fixture be made again at the same path.
    fs::copy_file(audio, file, fs::copy_options::overwrite_existing);
    return true;
}

// Empty bytes mean that there is no audio; handFile turns that into its own false.
Bytes lameAudio() {
    const fs::path audio = encodedAudio(kPlainCbr);
    return audio.empty() ? Bytes{} : readFile(audio);
}

// Files a peer reads its input from, beside the fixture and removed with this object.
class Inputs {
public:
    // The path is kept as a string so that a suffix is added to the whole file name: song.mp3 with
    // .cover.png gives song.mp3.cover.png in the same folder.
    explicit Inputs(const fs::path& file) : m_base(file.string()) {}
    ~Inputs() {
        // The error_code form of remove_all keeps the destructor from throwing on a file it can't
        // remove. It also takes a folder with whatever a peer put into it.
        std::error_code ec;
        for (const fs::path& p : m_made) fs::remove_all(p, ec);
    }
    // A copy would remove the same files when it went out of scope, perhaps before the peer had
    // read them.
    Inputs(const Inputs&) = delete;
    Inputs& operator=(const Inputs&) = delete;

    fs::path file(const std::string& suffix, ByteView bytes) {
        const fs::path p = m_base + suffix;
        writeFile(p, bytes);
        m_made.push_back(p);
        return p;
    }
    // The folder is recorded as a whole, so files that a peer creates in it later need no entry of
    // their own.
    fs::path folder(const std::string& suffix) {
        const fs::path p = m_base + suffix;
        fs::create_directories(p);
        m_made.push_back(p);
        return p;
    }

private:
    std::string m_base;
    std::vector<fs::path> m_made;
};

// Paths go into shell command lines through this, so that spaces and quotes in them stay part of
// one argument.
std::string q(const fs::path& p) {
    return shellQuote(p.string());
}

// -------------------------------------------------------------------------------------------
// mutagen's tags

json text(const char* id, int enc, const std::vector<std::string>& values) {
    return json{{"id", id}, {"encoding", enc}, {"text", values}};
}
// The text is a list of one value here, while lyrics passes a plain string: a COMM frame may be
// given several texts, a USLT frame has one.
json comment(int enc, const char* lang, const char* desc, const std::string& value) {
    return json{
        {"id", "COMM"}, {"encoding", enc}, {"lang", lang}, {"desc", desc}, {"text", {value}}};
}
json lyrics(int enc, const char* lang, const char* desc, const std::string& value) {
    return json{{"id", "USLT"}, {"encoding", enc}, {"lang", lang}, {"desc", desc}, {"text", value}};
}
json people(const char* id, int enc, const std::vector<std::vector<std::string>>& pairs) {
    return json{{"id", id}, {"encoding", enc}, {"people", pairs}};
}

// The leading space is part of the value, here and in the next text; comparisons after a round
// trip depend on it.
const char* const kItunNorm =
    " 00000A2B 00000B3C 00003A1D 00003C2E 0001F4A0 0001F4A0 00007FFF 00007FFF 00000000 00000000";
const char* const kItunSmpb =
    " 00000000 00000210 000007A4 0000000000015D9C 00000000 00000000 00000000 00000000";

// What every mutagen fixture carries beside its texts, comments and lyrics: frames the editor
// does not show, and the front cover.
void addCarried(json& frames, int enc, bool cyrillic) {
    // The cyrillic flag has to agree with the encoding. Encoding 0 is ISO-8859-1 and cannot hold
    // Cyrillic, so the fixture that uses it passes false and gets the English words.
    frames.push_back(text("TPE2", enc, {cyrillic ? "Кино" : "Kino"}));
    frames.push_back(text("TPOS", enc, {"1/2"}));
    frames.push_back(
        json{{"id", "TXXX"}, {"encoding", enc}, {"desc", "CATALOGNUMBER"}, {"text", {"MEL-1988"}}});
    // POPM, PRIV and UFID have no text encoding byte, so no encoding is passed for them.
    frames.push_back(
        json{{"id", "POPM"}, {"email", "rating@example.org"}, {"rating", 196}, {"count", 42}});
    // Binary contents travel as hex digits, since a JSON string can't hold arbitrary bytes.
    frames.push_back(json{{"id", "PRIV"},
                          {"owner", "WM/MediaClassPrimaryID"},
                          {"data_hex", "bc7d60d1e3e34b40ff00ffe0ffff"}});
    frames.push_back(
        json{{"id", "UFID"},
             {"owner", "http://musicbrainz.org"},
             {"data_hex", hexString(toBytes("5ba0a3a8-7f51-4b5e-bb2c-5d1f1e1c1d1e"))}});
    frames.push_back(
        json{{"id", "WXXX"}, {"encoding", enc}, {"desc", ""}, {"url", "http://example.org/kino"}});
    // Picture type 3 is the front cover.
    frames.push_back(json{{"id", "APIC"},
                          {"encoding", enc},
                          {"mime", "image/png"},
                          {"type", 3},
                          {"desc", cyrillic ? "Обложка" : "Cover"},
                          {"data_hex", hexString(pictureBytes(true, 3000))}});
}

// Several comments and lyrics: two without a description (the second in "rus"), those of
// iTunes, the copy of an ID3v1 comment and one of another tagger.
void addCommentsAndLyrics(json& frames, int enc, bool cyrillic) {
    // The two comments without a description differ in language alone, and the others in
    // description. That keeps them separate frames: a reader that looks at just one of the two
    // parts would confuse them.
    frames.push_back(comment(enc, "eng", "", cyrillic ? "Комментарий" : "The comment"));
    frames.push_back(comment(enc, "rus", "",
                             cyrillic ? "Второй комментарий, по-русски" : "Second comment (rus)"));
    frames.push_back(comment(enc, "eng", "iTunNORM", kItunNorm));
    frames.push_back(comment(enc, "eng", "iTunSMPB", kItunSmpb));
    frames.push_back(comment(enc, "eng", "ID3v1 Comment", "From the ID3v1 record"));
    frames.push_back(comment(enc, "eng", "Songs-DB_Custom1",
                             cyrillic ? "Поле другой программы" : "Another tagger's field"));
    frames.push_back(lyrics(enc, "eng", "",
                            cyrillic ? "Первая строка\nВторая строка" : "First line\nSecond line"));
    frames.push_back(
        lyrics(enc, "rus", "", cyrillic ? "Другие слова, подлиннее" : "Other words, in rus"));
    // This one shares its language with the first lyrics and is told apart by its description.
    frames.push_back(lyrics(enc, "eng", "Verse", "Verse one"));
}

bool mutagenFile(const fs::path& file, int version, const json& frames) {
    if (!lameFile(file)) return false;
    if (!haveMutagen()) {
        ADD_FAILURE() << "this fixture is made by mutagen: install the Debian package "
                         "python3-mutagen (for /usr/bin/python3)";
        return false;
    }
    // Version is the minor number: 3 writes ID3v2.3, 4 writes ID3v2.4. The frames passed in must
    // suit it, as TYER belongs to 2.3 and TDRC to 2.4.
    return mutagenWrite(file, json{{"version", version}, {"padding", 300}, {"frames", frames}});
}

bool mutagenV23Latin1(const fs::path& file) {
    constexpr int enc = 0;
    // In 2.3 the date is spread over three frames: TYER 1988, TDAT 1705 as day and month, and TIME
    // 1345 as hour and minute, together 1988-05-17 13:45. TCON "(150)" is a genre given by its
    // number in brackets.
    json frames = json::array({
        text("TIT2", enc, {"Star called Sun"}),
        // Bytes above 0x7F under encoding 0, read in the code page as something else.
        text("TPE1", enc, {"Café Müller"}),
        text("TALB", enc, {"Blood type"}),
        text("TRCK", enc, {"3/12"}),
        text("TCOM", enc, {"Viktor Tsoi"}),
        text("TYER", enc, {"1988"}),
        text("TDAT", enc, {"1705"}),
        text("TIME", enc, {"1345"}),
        text("TORY", enc, {"1987"}),
        text("TCON", enc, {"(150)"}),
        people("IPLS", enc, {{"producer", "Yuri Aizenshpis"}, {"engineer", "Andrei Tropillo"}}),
    });
    addCommentsAndLyrics(frames, enc, false);
    addCarried(frames, enc, false);
    return mutagenFile(file, 3, frames);
}

bool mutagenV23Utf16(const fs::path& file) {
    // Encoding 1 is UTF-16 with a byte order mark, the one Unicode encoding that 2.3 offers; 2 and
    // 3 came with 2.4.
    constexpr int enc = 1;
    // TCON here joins a genre number and a text that refines it. The ℗ in TCOP is not in
    // ISO-8859-1 either, so this frame needs UTF-16 for more than its Cyrillic.
    json frames = json::array({
        text("TIT2", enc, {"Звезда по имени Солнце"}),
        text("TPE1", enc, {"Кино"}),
        text("TALB", enc, {"Группа крови"}),
        text("TRCK", enc, {"3/12"}),
        text("TCOM", enc, {"Виктор Цой"}),
        text("TCOP", enc, {"℗ 1988 Мелодия"}),
        text("TYER", enc, {"1988"}),
        text("TCON", enc, {"(17)Русский рок"}),
    });
    addCommentsAndLyrics(frames, enc, true);
    addCarried(frames, enc, true);
    if (!mutagenFile(file, 3, frames)) return false;
    // Most files that old carry an ID3v1 record too, here in Windows-1251.
    Bytes bytes = readFile(file);
    // An ID3v1 record is the last 128 bytes of a file, so it is appended after mutagen has
    // finished. Its titles are bytes of Windows-1251, one for each letter, and differ from the
    // longer ID3v2 title, which shows from which tag a value was read.
    append(bytes, id3v1Record(V1{.title = "\xC7\xE2\xE5\xE7\xE4\xE0",  // Звезда
                                 .artist = "\xCA\xE8\xED\xEE",         // Кино
                                 .album = "Gruppa krovi",
                                 .year = "1988",
                                 .comment = "v1",
                                 .track = 3,
                                 .genre = 17}));
    writeFile(file, bytes);
    return true;
}

bool mutagenV24Utf8(const fs::path& file) {
    constexpr int enc = 3;
    // In 2.4 one text frame may hold several values, as TPE1 and TCON do here. One TDRC replaces
    // the three date frames of 2.3, and IPLS is split into TIPL for the production and TMCL for
    // the musicians.
    json frames = json::array({
        text("TIT2", enc, {"Звезда по имени Солнце"}),
        text("TPE1", enc, {"Кино", "Виктор Цой"}),
        text("TALB", enc, {"Группа крови"}),
        text("TRCK", enc, {"3/12"}),
        text("TDRC", enc, {"2019-05-17T13:45"}),
        text("TDOR", enc, {"2018"}),
        text("TCON", enc, {"Rock", "Pop"}),
        people("TIPL", enc, {{"producer", "Юрий Айзеншпис"}, {"engineer", "Андрей Тропилло"}}),
        people("TMCL", enc, {{"guitar", "Юрий Каспарян"}, {"vocals", "Виктор Цой"}}),
        text("TSOP", enc, {"Kino"}),
        text("TSO2", enc, {"Kino"}),
        text("TSOA", enc, {"Gruppa krovi"}),
    });
    addCommentsAndLyrics(frames, enc, true);
    addCarried(frames, enc, true);
    return mutagenFile(file, 4, frames);
}

bool mutagenV24Utf16be(const fs::path& file) {
    constexpr int enc = 2;
    // TCON holds a bare 150, the 2.4 way to give a genre by number, without the brackets of 2.3.
    json frames = json::array({
        text("TIT2", enc, {"Пачка сигарет"}),
        text("TPE1", enc, {"Кино"}),
        text("TALB", enc, {"Звезда по имени Солнце"}),
        text("TDRC", enc, {"2019-05-17"}),
        text("TCON", enc, {"150"}),
        // mutagen writes the shorter of two frames first: the comment in "rus" comes first.
        comment(enc, "rus", "", "Коротко"),
        comment(enc, "eng", "", "A longer comment in English, after the Russian one"),
        comment(enc, "eng", "iTunNORM", kItunNorm),
        lyrics(enc, "rus", "", "Слова"),
        lyrics(enc, "eng", "Translation", "Words"),
    });
    // Added after the comments and lyrics above, which replace the shared set of
    // addCommentsAndLyrics so that the order of the two comments without a description can be
    // reversed.
    addCarried(frames, enc, true);
    return mutagenFile(file, 4, frames);
}

// -------------------------------------------------------------------------------------------
// eyeD3, id3v2 (id3lib), ffmpeg, kid3-cli

bool eyed3File(const fs::path& file, const char* version) {
    if (!lameFile(file) || !need("eyeD3", "eyed3")) return false;
    // The cover and the lyrics must exist while eyeD3 runs. They are removed when this object goes
    // out of scope, after run has returned.
    Inputs in(file);
    const fs::path cover = in.file(".cover.png", pictureBytes(true, 2000));
    const fs::path words = in.file(".lyrics.txt", toBytes("Первая строка\nSecond line\n"));
    // Colons separate the parts of an argument: 'iTunes:iTunNORM:eng' is text, description and
    // language. The same lyrics file is passed twice, once plain and once with the description
    // Verse in "rus", which makes two USLT frames of equal text.
    return run(std::string("eyeD3 --quiet --no-color ") + version +
               " -t 'Звезда' -a 'Кино' -A 'Группа крови' -b 'Кино' -n 3 -N 12 -d 1 -D 2"
               " -G Rock --recording-date 2019-05-17T13:45 --orig-release-date 2018"
               " --release-date 2019-06-01"
               " -c 'Комментарий' --add-comment 'iTunes:iTunNORM:eng'"
               " --add-comment 'Другой:Songs-DB_Custom1:rus'"
               " --add-comment 'From v1:ID3v1 Comment:eng'"
               " --add-lyrics " +
               q(words) + " --add-lyrics " + q(words.string() + ":Verse:rus") +
               " --user-text-frame 'CATALOG:MEL-1988' --text-frame 'TSOP:Kino'"
               " --add-image " +
               q(cover.string() + ":FRONT_COVER:Обложка") +
               " --add-popularity 'rating@example.org:196:42' " + q(file) + " 2>&1");
}

// A fixture's maker is called with the path alone, so small functions like this one fix the
// version for the shared one.
bool eyed3V24(const fs::path& file) {
    return eyed3File(file, "--to-v2.4");
}

bool eyed3V23(const fs::path& file) {
    return eyed3File(file, "--to-v2.3");
}

// The shell joins 'iTunNORM':'…':'eng' into one argument of description, text and language, and
// the quotes keep the leading space of the text. The first -c has neither description nor
// language. Genre 17 is passed as a number and TRCK as track and total.
bool id3libV23(const fs::path& file) {
    if (!lameFile(file) || !need("id3v2", "id3v2")) return false;
    // In a UTF-8 locale id3lib stores "Ü" as its ISO-8859-1 byte.
    return run(
        "LC_ALL=C.UTF-8 id3v2 -t 'Title' -a 'Artist Ü' -A 'Album' -y 2019 -T 3/12 -g 17"
        " -c 'A comment' -c 'iTunNORM':'" +
        std::string(kItunNorm) +
        "':'eng'"
        " --TPE2 'Band' --TCOM 'Composer' --TXXX 'CATALOG:MEL-1988' " +
        q(file));
}

bool ffmpegFile(const fs::path& file, const char* version) {
    if (!lameFile(file) || !need("ffmpeg", "ffmpeg")) return false;
    // ffmpeg can't write to the file it reads, so it writes a second one beside it. The name ends
    // in .mp3 because ffmpeg chooses the output format by the extension.
    const fs::path out = file.string() + ".ffmpeg.mp3";
    // -c copy leaves the audio as lame encoded it and rewrites the container and tags alone.
    // -nostdin keeps ffmpeg off the input of the test process, and -y replaces a file left from an
    // earlier run instead of asking.
    if (!run(std::string("ffmpeg -nostdin -v error -y -i ") + q(file) + " -c copy -id3v2_version " +
             version +
             " -metadata title='Звезда' -metadata artist='Кино' -metadata album='Album'"
             " -metadata date=2019-05-17 -metadata track=3/12 -metadata genre=Rock"
             " -metadata comment='Комментарий' -metadata album_artist=Band -metadata disc=1/2"
             " -metadata CATALOG=MEL-1988 " +
             q(out)))
        return false;
    // Both names are in one folder, so this replaces the untagged copy in a single step.
    fs::rename(out, file);
    return true;
}

bool ffmpegV23(const fs::path& file) {
    return ffmpegFile(file, "3");
}

bool ffmpegV24(const fs::path& file) {
    return ffmpegFile(file, "4");
}

bool kid3File(const fs::path& file, const char* version) {
    if (!lameFile(file) || !need("kid3-cli", "kid3-cli")) return false;
    // kid3-cli keeps its settings in the home folder: one of its own, with the version asked.
    Inputs in(file);
    const fs::path home = in.folder(".kid3-home");
    const fs::path cover = in.file(".cover.png", pictureBytes(true, 2000));
    // Both HOME and XDG_CONFIG_HOME point into the fixture's folder, so the settings of whoever
    // runs the tests are neither read nor changed. The version is set first, before any tag is.
    // The picture command is quoted twice: q for kid3-cli, which splits its commands itself, and
    // shellQuote around that for the shell.
    return run("HOME=" + q(home) + " XDG_CONFIG_HOME=" + q(home / ".config") +
               " QT_QPA_PLATFORM=offscreen kid3-cli -c " +
               shellQuote(std::string("config Tag.id3v2Version ") + version) +
               " -c \"set title 'Звезда'\" -c \"set artist 'Кино'\" -c \"set album 'Album'\""
               " -c \"set date 2019-05-17\" -c \"set track 3/12\" -c \"set genre Rock\""
               " -c \"set comment 'Комментарий'\" -c \"set 'album artist' Band\""
               " -c \"set CATALOG MEL-1988\" -c \"set rating 196\""
               " -c \"set lyrics 'Первая строка'\""
               " -c " +
               shellQuote("set picture:" + q(cover) + " 'Обложка'") + " " + q(file) + " 2>&1");
}

// The argument is the value of kid3's setting, not a version number: 0 chooses 2.3, and 1 below
// chooses 2.4.
bool kid3V23(const fs::path& file) {
    return kid3File(file, "0");
}

bool kid3V24(const fs::path& file) {
    return kid3File(file, "1");
}

// -------------------------------------------------------------------------------------------
// Bytes made by hand

Bytes latin1(std::string_view utf8) {
    // The ISO-8859-1 bytes of text within it.
    Bytes out;
    // Handles characters up to U+00FF, which take at most two bytes in UTF-8. For é, C3 A9: C3 &
    // 1F is 3, shifted by six C0, and A9 & 3F is 29, together E9. Characters beyond that range
    // would lose their high bits.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // A lead byte at the very end has no partner, so it is copied as it is instead of reading
        // past the text.
        if (c < 0x80 || i + 1 == utf8.size()) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<std::uint8_t>(
                ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
            // Skips the second byte of the pair, which is already used.
            ++i;
        }
    }
    return out;
}

// The result holds the bytes unchanged and need not be UTF-8; the fields of V1 take strings.
std::string asText(ByteView b) {
    return std::string(b.begin(), b.end());
}

// Lays out a file as tag, audio, trailing tags. Either end may be empty: the ID3v1 fixtures pass a
// builder with nothing in it, the ID3v2 ones leave out the last argument.
bool handFile(const fs::path& file, const Mp3Builder& before, const Bytes& after = {}) {
    const Bytes audio = lameAudio();
    if (audio.empty()) return false;
    Bytes bytes = before.bytes();
    append(bytes, audio);
    append(bytes, after);
    writeFile(file, bytes);
    return true;
}

// TIT2 is in both tags with different texts, which shows which of the two a reader takes. TALB and
// TXXX are in the second alone, so they vanish if a save keeps just the first. The zero byte in
// TXXX separates its description from its value.
bool twoTags(const fs::path& file) {
    return handFile(
        file,
        Mp3Builder()
            .id3v2(3, {frame3("TIT2", text0("First title")), frame3("TPE1", text0("First artist"))})
            .id3v2(3,
                   {frame3("TALB", text0("Second album")), frame3("TIT2", text0("Second title")),
                    frame3("TXXX", concat({text0("SECOND"), tsm::test::bytesOf("\0"),
                                           toBytes("from the second tag")}))},
                   64));
}

// The title is in UTF-16 and the artist in ISO-8859-1, so one small tag covers both encodings of
// 2.3.
Bytes smallTag() {
    return Mp3Builder()
        .id3v2(3, {frame3("TIT2", textUtf16("Песня")), frame3("TPE1", text0("Artist"))}, 100)
        .build();
}

// Shifts the bytes out one by one, so the result doesn't depend on the byte order of the machine.
void appendLittleEndian32(Bytes& out, std::uint32_t n) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(n >> shift));
}

// An APEv2 tag with header and footer: each 32 bytes ("APETAGEX", version 2000, the size of the
// items and the footer, the item count, flags), UTF-8 items between them.
Bytes apeTag(const std::vector<std::pair<std::string, std::string>>& items) {
    Bytes body;
    for (const auto& [key, value] : items) {
        // The size counts bytes, not letters: "Кино" gives 8. With its size, flags, key and zero
        // byte, the Artist item of apeBeforeV1 takes 4 + 4 + 6 + 1 + 8 = 23 bytes.
        appendLittleEndian32(body, static_cast<std::uint32_t>(value.size()));
        appendLittleEndian32(body, 0);
        append(body, toBytes(key));
        body.push_back(0);
        append(body, toBytes(value));
    }
    auto headerOrFooter = [&](std::uint32_t flags) {
        Bytes b = toBytes("APETAGEX");
        appendLittleEndian32(b, 2000);
        // The footer counts in this size but the header doesn't. The three items of apeBeforeV1
        // take 23 bytes each, 69 in all, so the field says 101 while the whole tag is 133 bytes
        // long.
        appendLittleEndian32(b, static_cast<std::uint32_t>(body.size() + 32));
        appendLittleEndian32(b, static_cast<std::uint32_t>(items.size()));
        appendLittleEndian32(b, flags);
        // Eight reserved zero bytes after the 24 written so far complete the 32.
        b.resize(b.size() + 8, 0);
        return b;
    };
    constexpr std::uint32_t kHasHeader = 0x80000000u, kIsHeader = 0x20000000u;
    // Both blocks say that the tag has a header, and the first also marks itself as that header. A
    // reader coming from the end of the file relies on the footer's flag to know that 32 more
    // bytes lie before the items.
    return concat({headerOrFooter(kHasHeader | kIsHeader), body, headerOrFooter(kHasHeader)});
}

bool apeBeforeV1(const fs::path& file) {
    // The titles differ from those of the ID3v2 tag and the ID3v1 record, so a value taken from
    // the wrong tag is noticed.
    Bytes after = apeTag({{"Title", "APE title"}, {"Artist", "Кино"}, {"Album", "APE album"}});
    append(after,
           id3v1Record(V1{.title = "Song", .artist = "Artist", .year = "2001", .genre = 17}));
    return handFile(file, Mp3Builder().raw(smallTag()), after);
}

Bytes lyrics3v2() {
    // Fields of a three-letter name and a five-digit size, the size of them all in six digits.
    auto field = [](std::string_view name, std::string_view value) {
        // Room for five digits and the terminator. The field IND with the value 10 becomes
        // IND0000210.
        char size[6];
        std::snprintf(size, sizeof size, "%05zu", value.size());
        return std::string(name) + size + std::string(value);
    };
    const std::string body = "LYRICSBEGIN" + field("IND", "10") +
                             field("LYR", "[00:01]First line\r\n[00:05]Second line") +
                             field("ETT", "Lyrics3 title");
    // The size covers LYRICSBEGIN and the fields, but not itself or the closing LYRICS200. Here
    // that is 11 + 10 + 45 + 21 = 87, written 000087. It stands after the fields because a reader
    // finds this tag from its end.
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", body.size());
    return toBytes(body + size + "LYRICS200");
}

bool lyrics3BeforeV1(const fs::path& file) {
    Bytes after = lyrics3v2();
    append(after,
           id3v1Record(V1{.title = "Song", .artist = "Artist", .year = "2001", .genre = 17}));
    return handFile(file, Mp3Builder().raw(smallTag()), after);
}

bool genreFile(const fs::path& file, int major, Bytes genre) {
    // Frame headers must suit the version of the tag: 2.3 writes a frame's size as a plain number,
    // 2.4 with seven bits to a byte.
    const std::vector<Bytes> frames = {
        major == 4 ? frame4("TIT2", text0("Genres")) : frame3("TIT2", text0("Genres")),
        major == 4 ? frame4("TCON", genre) : frame3("TCON", genre)};
    return handFile(file, Mp3Builder().id3v2(major, frames, 200));
}

// Two genre references in a row, each in its own brackets, with no text after them.
bool tconNumbers(const fs::path& file) {
    return genreFile(file, 3, text0("(17)(13)"));
}

// The doubled bracket stands for one real bracket, so the genre reads "(Live) Rock" and holds no
// reference.
bool tconEscaped(const fs::path& file) {
    return genreFile(file, 3, text0("((Live) Rock"));
}

// A bracket counts as a reference just at the start of a 2.3 genre, so this one is plain text.
bool tconBracketsAfter(const fs::path& file) {
    return genreFile(file, 3, text0("Rock (Live)"));
}

bool tconV24List(const fs::path& file) {
    // The length is given because the text holds a zero byte: 4 + 1 + 3 = 8. Without it the view
    // would end at that zero and the second genre would be lost.
    return genreFile(file, 4, text0(std::string_view("Rock\0Pop", 8)));
}

// An ID3v1.1 record whose text fields end in zero bytes, as most taggers write them.
Bytes zeroPaddedRecord(const V1& v) {
    Bytes r = id3v1Record(v);
    // Zeroes the part of a field after its used bytes. The comment of v1Windows1251 has 11 bytes,
    // so offsets 108 to 124 are cleared. A text as long as its field or longer leaves nothing to
    // clear.
    auto unpad = [&r](std::size_t at, std::size_t width, std::size_t used) {
        for (std::size_t i = at + used; i < at + width; ++i) r[i] = 0;
    };
    unpad(3, 30, v.title.size());
    unpad(33, 30, v.artist.size());
    unpad(63, 30, v.album.size());
    // The comment has 28 bytes instead of 30, because in ID3v1.1 the last two hold a zero and the
    // track number. Clearing all 30 would erase the track.
    unpad(97, 28, v.comment.size());
    return r;
}

// 150 lies beyond the original ID3v1 list, which ends at 79, so its name comes from the later
// extension.
bool v1Genre150(const fs::path& file) {
    return handFile(
        file, Mp3Builder(),
        id3v1Record(V1{
            .title = "Genre 150", .artist = "Artist", .year = "2001", .track = 1, .genre = 150}));
}

// Each Cyrillic letter is one byte here, so the title of 22 characters fits its 30-byte field. In
// UTF-8 it would need 42.
bool v1Windows1251(const fs::path& file) {
    return handFile(
        file, Mp3Builder(),
        zeroPaddedRecord(V1{.title = "\xC7\xE2\xE5\xE7\xE4\xE0 \xEF\xEE \xE8\xEC\xE5"
                                     "\xED\xE8 \xD1\xEE\xEB\xED\xF6\xE5",  // Звезда по имени Солнце
                            .artist = "\xCA\xE8\xED\xEE",  // Кино
                            .album = "\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2"
                                     "\xE8",  // Группа крови
                            .year = "1988",
                            .comment = "\xCA\xEE\xEC\xEC\xE5\xED\xF2\xE0\xF0\xE8"
                                       "\xE9",  // Комментарий
                            .track = 3,
                            .genre = 17}));
}

// latin1 turns the literals, which are UTF-8 in this source, into one byte a letter. The same
// bytes are valid Windows-1251 but read as other letters there.
bool v1Latin1(const fs::path& file) {
    return handFile(file, Mp3Builder(),
                    id3v1Record(V1{.title = asText(latin1("Café Müller")),
                                   .artist = asText(latin1("Motörhead")),
                                   .album = asText(latin1("Überall")),
                                   .year = "1980",
                                   .comment = asText(latin1("Ça va, Ørsted")),
                                   .track = 7,
                                   .genre = 9}));
}

}  // namespace

const std::vector<WildFixture>& wildFixtures() {
    // Built on the first call and kept until the process ends, so the pointers that wildFixture
    // returns stay valid. The two flags tell whether the file has an ID3v2 tag and an ID3v1
    // record, and have to be kept in step with what the maker writes. The rows with another kind
    // of tag before the ID3v1 record name it in a last value.
    static const std::vector<WildFixture> fixtures = {
        {"MutagenV23Latin1", "mutagen", true, false, mutagenV23Latin1,
         "2.3 under encoding 0 with bytes above 0x7F; TYER, TDAT, TIME, TORY, IPLS; TCON "
         "\"(150)\"; "
         "six comments (two without a description, iTunNORM, iTunSMPB, ID3v1 Comment, another "
         "tagger's); three lyrics; TXXX, POPM, PRIV, UFID, WXXX, the front cover, TPE2, TPOS"},
        {"MutagenV23Utf16", "mutagen", true, true, mutagenV23Utf16,
         "the same frames in UTF-16 and Cyrillic, TCON \"(17)Русский рок\", TCOP; an ID3v1 record "
         "in Windows-1251 added by hand"},
        {"MutagenV24Utf8", "mutagen", true, false, mutagenV24Utf8,
         "2.4 in UTF-8: TPE1 of two values, TDRC 2019-05-17T13:45, TDOR, TIPL and TMCL, TCON "
         "\"Rock\" and \"Pop\", TSOP, TSO2, TSOA, the comments, lyrics and other frames"},
        {"MutagenV24Utf16be", "mutagen", true, false, mutagenV24Utf16be,
         "2.4 in UTF-16BE: TDRC 2019-05-17, TCON \"150\", the comment without a description in "
         "\"rus\" before the one in \"eng\", lyrics in \"rus\" and with a description"},
        {"EyeD3V24", "eyeD3", true, false, eyed3V24,
         "eyeD3's 2.4: TDRC 2019-05-17T13:45, TDOR, TDRL, TSOP, "
         "comments of iTunes, of another tagger and of the ID3v1 record, two lyrics, TXXX, POPM, "
         "the front cover"},
        {"EyeD3V23", "eyeD3", true, false, eyed3V23,
         "eyeD3's 2.3 of the same: TYER, TDAT, TIME, TORY, TSOP as its own XSOP"},
        {"Id3libV23", "id3v2", true, true, id3libV23,
         "id3lib's 2.3 in ISO-8859-1, a comment of language 00 00 00, TCON \"(17)\"; its ID3v1 "
         "record padded with zero bytes"},
        {"FfmpegV23", "ffmpeg", true, false, ffmpegV23,
         "ffmpeg's 2.3: UTF-16 and ISO-8859-1 texts ending in terminators, TYER and TDAT, the "
         "comment as TXXX, TSSE"},
        {"FfmpegV24", "ffmpeg", true, false, ffmpegV24, "ffmpeg's 2.4 in UTF-8, TDRC 2019-05-17"},
        {"Kid3V23", "kid3-cli", true, false, kid3V23,
         "kid3-cli's 2.3: TYER and TDAT, POPM, TXXX, lyrics, the front cover"},
        {"Kid3V24", "kid3-cli", true, false, kid3V24, "kid3-cli's 2.4 of the same, TDRC"},
        {"TwoTags", "hand", true, false, twoTags,
         "two ID3v2.3 tags in a row: TIT2 and TPE1, then TALB, TIT2 and TXXX"},
        {"ApeBeforeV1", "hand", true, true, apeBeforeV1,
         "an APEv2 tag between the audio and the ID3v1 record", "APEv2"},
        {"Lyrics3BeforeV1", "hand", true, true, lyrics3BeforeV1,
         "a Lyrics3v2 tag between the audio and the ID3v1 record", "Lyrics3v2"},
        {"TconNumbers", "hand", true, false, tconNumbers, "TCON \"(17)(13)\""},
        {"TconEscapedBracket", "hand", true, false, tconEscaped,
         "TCON \"((Live) Rock\", the 2.3 escape of a text beginning with \"(\""},
        {"TconBracketsAfterText", "hand", true, false, tconBracketsAfter, "TCON \"Rock (Live)\""},
        {"TconV24List", "hand", true, false, tconV24List, "a 2.4 TCON of \"Rock\" and \"Pop\""},
        {"V1Genre150", "hand", false, true, v1Genre150, "an ID3v1 record of genre byte 150"},
        {"V1Windows1251", "hand", false, true, v1Windows1251,
         "an ID3v1 record in Windows-1251, padded with zero bytes"},
        {"V1Latin1", "hand", false, true, v1Latin1, "an ID3v1 record in ISO-8859-1"},
    };
    return fixtures;
}

const WildFixture* wildFixture(std::string_view name) {
    for (const WildFixture& f : wildFixtures())
        if (name == f.name) return &f;
    // An unknown name fails the test here, so a misspelt one is not passed over in silence;
    // callers still have to check for null.
    ADD_FAILURE() << "no fixture " << name;
    return nullptr;
}

bool makeWildFixture(std::string_view name, const fs::path& file) {
    const WildFixture* f = wildFixture(name);
    // For an unknown name the maker is not called and the result is false.
    return f && f->make(file);
}

::testing::AssertionResult saveWithChange(const fs::path& file, const EditorChange& edit) {
    // The values are read from the file first and all of them are handed back to the save, so a
    // field that the edit doesn't touch is written as it was read.
    const ProgramRead read = readAsProgram(file);
    TagValues v = valuesOf(read.v2);
    V1Values w = v1ValuesOf(read.v1);
    // The change may be left unset, for an edit that just removes a tag or saves the values as
    // read.
    if (edit.change) edit.change(v, w);
    // A kind of tag is asked for if the file had it and the edit doesn't remove it. A file without
    // an ID3v1 record therefore passes false for it, whatever removeV1 says.
    return saveAsProgram(v, w, read.v2.HasID3V2f() && !edit.removeV2,
                         read.v1.HasID3V1f() && !edit.removeV1);
}

}  // namespace tsm::test::peers
