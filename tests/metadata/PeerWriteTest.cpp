// The tags we write, read back by TagLib and by mutagen: Latin, Cyrillic and Windows-1252 text,
// frames far longer than 127 bytes, pictures, and the ID3v1 record as code-page bytes.

#include <gtest/gtest.h>

#include <attachedpictureframe.h>
#include <commentsframe.h>
#include <id3v1tag.h>
#include <id3v2header.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <textidentificationframe.h>
#include <unsynchronizedlyricsframe.h>
#include <urllinkframe.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PeerSupport.h"
#include "base/CodePage.h"
#include "support/TestSupport.h"

namespace tsm::test::peers {
namespace {

namespace fs = std::filesystem;

// An absent field is given as an empty string, a year or track of 0, or genre byte 255. The
// mutagen half of the ID3v1 test turns each of these into "this key must be missing".
struct V1Bytes {  // the ID3v1 record we expect, as code-page bytes
    std::string title, artist, album, comment;
    int year = 0;
    int track = 0;
    int genreByte = 255;
};

// One row of the suite: what to write and what each reader must report. `values` goes into the
// ID3v2 tag and `v1` into the ID3v1 record independently, so the two may hold different text, as
// LongFrames does with a Cyrillic title in one and a Latin title in the other. The cases use
// designated initialisers, which C++ accepts only in declaration order, so moving a member breaks
// them.
struct WriteCase {
    const char* name;
    CodePageId codePage;
    TagValues values;  // `picture` is a file name in the test's folder, or empty
    // Chooses both the kind of picture made in SetUp and the MIME type both readers must report;
    // it has no effect when `values.picture` is empty.
    bool pictureIsPng = true;
    std::size_t pictureSize = 0;
    V1Values v1;
    bool nonAsciiAsUtf16;     // text frames with more than ASCII come out as UTF-16
    // Differs from `genreFrame` because TagLib resolves the number: "(17)Indie" is read as "Rock
    // Indie". It is compared as a string in every case, so a case without a genre needs "" here,
    // not a null pointer.
    const char* taglibGenre;  // TagLib's reading of our genre frame
    const char* genreFrame;   // the genre frame's text; nullptr: no genre frame
    V1Bytes v1Bytes;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// output instead of the struct's raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

// The encoding byte of a text frame we write.
int expectedEncoding(const WriteCase& c, std::string_view text) {
    // The text is UTF-8, where every byte of a character outside ASCII has its top bit set, so one
    // such byte is enough to tell.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char ch) { return (ch & 0x80) == 0; });
    // In ID3v2.3 encoding 1 is UTF-16 and 0 is ISO-8859-1. The choice is made for each text: in
    // CyrillicText the title gives 1 but the year "1988" gives 0. A case whose other characters
    // all fit Latin-1, like the "©" of LatinText, sets the flag to false and expects 0 throughout.
    return c.nonAsciiAsUtf16 && !ascii ? 1 : 0;
}

// GoogleTest builds a new fixture for each test and each case, so every test reads a file freshly
// tagged by SetUp and cannot be affected by another test's reading.
class OurTagsReadByPeers : public ::testing::TestWithParam<WriteCase> {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT in SetUp keeps GoogleTest from running the test body, so the
        // tests may rely on the song being there and tagged.
        if (!haveCommand("lame")) GTEST_SKIP() << "needs lame (package lame)";
        const WriteCase& c = GetParam();
        // Set before tagFile writes the tags, and kept in a member rather than a local so that it
        // outlives SetUp and covers the test body too.
        m_codePage.emplace(c.codePage);
        const fs::path encoded = encodedAudio(kPlainCbr);
        ASSERT_FALSE(encoded.empty());
        // The tags are written to a copy in the test's own folder, which leaves the encoded file
        // itself as it was.
        fs::copy_file(encoded, m_song);
        m_values = c.values;
        if (!c.values.picture.empty()) {
            // The writer needs a full path to open the picture, while the case holds only the bare
            // name. The tests compare the picture frame's description with that bare name, so a
            // temporary folder's path that got into the tag would fail them.
            m_values.picture = m_dir / c.values.picture.string();
            m_picture = pictureBytes(c.pictureIsPng, c.pictureSize);
            writeFile(m_values.picture, m_picture);
        }
        // Checked with ASSERT because the readers' results would mean nothing for a file that was
        // not tagged.
        ASSERT_TRUE(tagFile(m_song, m_values, c.v1));
        EXPECT_TRUE(m_sink.messages.empty());
    }

    // The text frames we write and the values they must hold.
    std::vector<std::pair<const char*, std::string>> textFrames() const {
        // Empty values stay in the list: the TagLib test uses them to check that no frame was
        // written for them. The mutagen test skips them and relies on its final comparison of
        // keys.
        return {
            {"TIT2", m_values.title},    {"TPE1", m_values.artist},    {"TALB", m_values.album},
            {"TYER", m_values.year},     {"TRCK", m_values.track},     {"TCOM", m_values.composer},
            {"TOPE", m_values.original}, {"TCOP", m_values.copyright}, {"TENC", m_values.encoded}};
    }

    // Declared first, so it is destroyed last, after the folder and the sink.
    std::optional<ScopedTagCodePage> m_codePage;
    TempDir m_dir;
    RecordingSink m_sink;
    // The initialiser uses `m_dir`, so `m_dir` must stay declared above this member.
    fs::path m_song = m_dir / "song.mp3";
    TagValues m_values;
    // Stays empty when the case has no picture; the tests take that as the sign that no APIC frame
    // may exist.
    Bytes m_picture;
};

TEST_P(OurTagsReadByPeers, TagLibReadsTheSameValues) {
    const WriteCase& c = GetParam();
    // The second argument tells TagLib not to read the audio properties, which these tests do not
    // use.
    TagLib::MPEG::File file(m_song.c_str(), false);
    // With false TagLib does not create a missing tag, so a file without one gives a null pointer
    // and fails the next check.
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->header()->majorVersion(), 3u);
    EXPECT_EQ(utf8(tag->title()), m_values.title);
    EXPECT_EQ(utf8(tag->artist()), m_values.artist);
    EXPECT_EQ(utf8(tag->album()), m_values.album);
    // std::stoi throws on an empty string, so every case must have a year and a track. It stops at
    // the first character that is not a digit, so the track "7/12" is compared as 7 here; the
    // whole text is compared with the TRCK frame below.
    EXPECT_EQ(tag->year(), static_cast<unsigned>(std::stoi(m_values.year)));
    EXPECT_EQ(tag->track(), static_cast<unsigned>(std::stoi(m_values.track)));
    EXPECT_EQ(utf8(tag->genre()), c.taglibGenre);
    // TagLib takes the comment without a description, else the first: ours is the only one.
    EXPECT_EQ(utf8(tag->comment()), m_values.comment);

    for (const auto& [id, value] : textFrames()) {
        SCOPED_TRACE(id);
        // TagLib shows a 2.3 year frame as TDRC.
        auto* frame = onlyFrame<TagLib::ID3v2::TextIdentificationFrame>(
            *tag, std::string_view(id) == "TYER" ? "TDRC" : id);
        // Checks both directions: a value must have its frame, and an empty value must have none.
        // Past this line a null frame is the expected result, and the loop goes on to the next
        // one.
        ASSERT_EQ(frame != nullptr, !value.empty());
        if (!frame) continue;
        EXPECT_EQ(utf8(frame->toString()), value);
        EXPECT_EQ(frame->textEncoding(),
                  expectedEncoding(c, value) == 1 ? TagLib::String::UTF16 : TagLib::String::Latin1);
    }

    // Every case has a comment, so unlike the lyrics, address and picture this frame is required
    // without a condition.
    auto* comment = onlyFrame<TagLib::ID3v2::CommentsFrame>(*tag, "COMM");
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->language(), TagLib::ByteVector("eng"));
    EXPECT_EQ(utf8(comment->description()), kOurCommentDescription);
    EXPECT_EQ(utf8(comment->text()), m_values.comment);

    auto* lyrics = onlyFrame<TagLib::ID3v2::UnsynchronizedLyricsFrame>(*tag, "USLT");
    ASSERT_EQ(lyrics != nullptr, !m_values.lyrics.empty());
    if (lyrics) {
        EXPECT_EQ(lyrics->language(), TagLib::ByteVector("eng"));
        EXPECT_EQ(utf8(lyrics->description()), "");
        EXPECT_EQ(utf8(lyrics->text()), m_values.lyrics);
    }

    auto* url = onlyFrame<TagLib::ID3v2::UserUrlLinkFrame>(*tag, "WXXX");
    ASSERT_EQ(url != nullptr, !m_values.url.empty());
    if (url) {
        EXPECT_EQ(utf8(url->description()), "");
        EXPECT_EQ(utf8(url->url()), m_values.url);
    }

    auto* picture = onlyFrame<TagLib::ID3v2::AttachedPictureFrame>(*tag, "APIC");
    // Compared with the bytes made in SetUp, so a case without a picture also proves that no empty
    // picture frame is written.
    ASSERT_EQ(picture != nullptr, !m_picture.empty());
    if (picture) {
        EXPECT_EQ(utf8(picture->mimeType()), c.pictureIsPng ? "image/png" : "image/jpeg");
        EXPECT_EQ(picture->type(), TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        EXPECT_EQ(utf8(picture->description()), c.values.picture.string());
        EXPECT_TRUE(bytesEqual(m_picture, bytesOf(picture->picture())));
    }
    // Counts the frames rather than reading one: a second genre frame fails the case, and so does
    // a genre frame where none is expected, since the list is then not empty.
    EXPECT_EQ(tag->frameListMap()["TCON"].size(), c.genreFrame ? 1u : 0u);
}

TEST_P(OurTagsReadByPeers, MutagenReadsTheSameFrames) {
    // Skips this test alone; TagLib's reading of the same file is a test of its own and still
    // runs.
    if (!haveMutagen()) GTEST_SKIP() << "needs mutagen for /usr/bin/python3 (python3-mutagen)";
    const WriteCase& c = GetParam();
    json view = mutagenView(m_song);
    ASSERT_TRUE(view.contains("id3v2") && view["id3v2"].is_object());
    json& v2 = view["id3v2"];
    EXPECT_EQ(v2["version"], json::array({2, 3, 0}));
    EXPECT_GE(v2["padding"].get<std::size_t>(), clsID3v2::kMinimumPadding);
    EXPECT_EQ(v2["unknown"], json::array());

    // Collects the key of every frame the case should produce. The comparison at the end is of
    // whole sets, so a frame too many fails the test just as a missing one does.
    std::set<std::string> expectedKeys;
    for (const auto& [id, value] : textFrames()) {
        if (value.empty()) continue;
        SCOPED_TRACE(id);
        expectedKeys.insert(id);
        // Asserted before the lookups because [] on a JSON object that can be modified adds a
        // missing key, which would then turn up among the keys collected at the end.
        ASSERT_TRUE(v2["frames"].contains(id));
        // Mutagen gives a text frame's content as a list, and it must have exactly one element: a
        // value such as "7/12" has to come back in one piece.
        EXPECT_EQ(v2["frames"][id]["text"], json::array({value}));
        EXPECT_EQ(v2["frames"][id]["encoding"], expectedEncoding(c, value));
    }
    // Mutagen's key for a comment is the frame id, the description and the language joined by
    // colons.
    const std::string commentKey = std::string("COMM:") + kOurCommentDescription + ":eng";
    expectedKeys.insert(commentKey);
    ASSERT_TRUE(v2["frames"].contains(commentKey));
    EXPECT_EQ(v2["frames"][commentKey]["text"], json::array({m_values.comment}));
    EXPECT_EQ(v2["frames"][commentKey]["encoding"], expectedEncoding(c, m_values.comment));
    if (c.genreFrame) {
        expectedKeys.insert("TCON");
        // Mutagen's `text` is the frame's text as written, with the number not yet turned into a
        // name: "(17)Indie" here, where TagLib's genre() gives "Rock Indie".
        EXPECT_EQ(v2["frames"]["TCON"]["text"], json::array({c.genreFrame}));
    }
    if (!m_values.lyrics.empty()) {
        // The nothing between the two colons is the empty description. The text of this frame is a
        // plain string, not a list as in the T frames.
        expectedKeys.insert("USLT::eng");
        EXPECT_EQ(v2["frames"]["USLT::eng"]["text"], m_values.lyrics);
        EXPECT_EQ(v2["frames"]["USLT::eng"]["encoding"], expectedEncoding(c, m_values.lyrics));
    }
    if (!m_values.url.empty()) {
        expectedKeys.insert("WXXX:");
        EXPECT_EQ(v2["frames"]["WXXX:"]["url"], m_values.url);
    }
    if (!m_picture.empty()) {
        // The description is part of the key, for example "APIC:cover.png", so finding the key
        // also proves the description.
        const std::string key = "APIC:" + c.values.picture.string();
        expectedKeys.insert(key);
        ASSERT_TRUE(v2["frames"].contains(key));
        const json& apic = v2["frames"][key];
        EXPECT_EQ(apic["mime"], c.pictureIsPng ? "image/png" : "image/jpeg");
        // Picture type 3 is the front cover, the value TagLib names FrontCover.
        EXPECT_EQ(apic["type"], 3);
        EXPECT_EQ(apic["data"], hexString(m_picture));
    }
    std::set<std::string> keys;
    for (const auto& [key, frame] : v2["frames"].items()) keys.insert(key);
    EXPECT_EQ(keys, expectedKeys);
}

TEST_P(OurTagsReadByPeers, TagLibAndMutagenReadTheId3v1Record) {
    const V1Bytes& e = GetParam().v1Bytes;
    TagLib::MPEG::File file(m_song.c_str(), false);
    TagLib::ID3v1::Tag* tag = file.ID3v1Tag(false);
    ASSERT_NE(tag, nullptr);
    // Both read ID3v1 text as ISO-8859-1: the code-page bytes are what must match.
    EXPECT_EQ(tag->title().to8Bit(false), e.title);
    EXPECT_EQ(tag->artist().to8Bit(false), e.artist);
    EXPECT_EQ(tag->album().to8Bit(false), e.album);
    // TagLib keeps the blank padding of a 30-byte ID3v1.0 comment.
    std::string comment = tag->comment().to8Bit(false);
    // For a comment of blanks alone find_last_not_of returns npos, and adding 1 wraps it to 0, so
    // the whole string is erased. The 29-character Cyrillic comment loses the one blank that fills
    // its 30-byte field.
    comment.erase(comment.find_last_not_of(' ') + 1);
    EXPECT_EQ(comment, e.comment);
    EXPECT_EQ(tag->year(), static_cast<unsigned>(e.year));
    EXPECT_EQ(tag->track(), static_cast<unsigned>(e.track));
    // The raw genre byte is compared, so 255, which stands for no genre, is checked like any other
    // value.
    EXPECT_EQ(tag->genreNumber(), static_cast<unsigned>(e.genreByte));

    // Placed after the TagLib checks, so that they run, and can still fail the test, on a machine
    // without mutagen.
    if (!haveMutagen()) GTEST_SKIP() << "needs mutagen for /usr/bin/python3 (python3-mutagen)";
    json view = mutagenView(m_song);
    ASSERT_TRUE(view.contains("id3v1") && view["id3v1"].is_object());
    json& v1 = view["id3v1"];
    // A failed ASSERT returns only from this lambda, so the remaining fields are still checked and
    // each failure is reported under its own key.
    auto expectText = [&v1](const char* key, const std::string& bytes) {
        SCOPED_TRACE(key);
        if (bytes.empty()) {
            EXPECT_FALSE(v1.contains(key));
        } else {
            ASSERT_TRUE(v1.contains(key));
            // Mutagen turns each byte into the Latin-1 character of the same number, so the
            // expected bytes are converted in the same way: the Windows-1251 byte CA, a Cyrillic
            // "К", is expected as "Ê".
            EXPECT_EQ(v1.at(key).at("text"), json::array({latin1AsUtf8(bytes)}));
        }
    };
    expectText("TIT2", e.title);
    expectText("TPE1", e.artist);
    expectText("TALB", e.album);
    expectText("COMM", e.comment);
    // Years, tracks and genres come back as text under ID3v2 frame names. An absent one becomes an
    // empty string here, which makes expectText demand that the key is missing.
    expectText("TDRC", e.year ? std::to_string(e.year) : "");
    expectText("TRCK", e.track ? std::to_string(e.track) : "");
    // The genre is expected as its number in text, such as "17", not as the name "Rock".
    expectText("TCON", e.genreByte != 255 ? std::to_string(e.genreByte) : "");
}

// Above 127 a size in plain binary differs from one in 7-bit digits: 300 is 01 2C in the first
// form and 02 2C in the second. ID3v2.3 frames use the plain form, so a writer that mixed them up
// would make the readers lose the frame's end. ID3v1 keeps only the first 28 bytes of this text,
// as the track number takes the last two of the 30.
const std::string kLongLatinComment = repeatToLength("A comment of three hundred bytes. ", 300);
const std::string kLongCyrillicComment =
    repeatToLength("Комментарий длиной в триста символов. ", 300);
// The text ends in a word that occurs nowhere else in it, so lyrics cut short cannot compare
// equal.
const std::string kLongLyrics = repeatToLength("Песня без конца и без края,\r\n", 2000) + "Конец";
const std::string kLongUrl = "http://example.org/" + repeatToLength("path/", 150);

// Cyrillic text in UTF-16 frames, a JPEG cover with a Cyrillic file name, a user genre
// alone; in ID3v1 the Windows-1251 bytes and a 29-character comment without a track.
const WriteCase kCyrillicText{
    .name = "CyrillicText",
    .codePage = CodePageId::Windows1251,
    .values = {.title = "Группа крови",
               .artist = "Кино",
               .album = "Звезда по имени Солнце",
               .year = "1988",
               .track = "1",
               .comment = "Комментарий",
               .composer = "Виктор Цой",
               .original = "Кино",
               .copyright = "Мелодия",
               .encoded = "Кодировщик",
               .url = "http://example.org/kino",
               .lyrics = "Тёплое место, но улицы ждут\nОтпечатков наших ног",
               .genreUser = "Русский рок",
               .genre = 0,
               .picture = "обложка.jpg"},
    .pictureIsPng = false,
    .pictureSize = 4000,
    .v1 = {.title = "Группа крови",
           .artist = "Кино",
           .album = "Звезда по имени Солнце",
           .year = "1988",
           .comment = "Длинный комментарий без трека",
           .track = "",
           .genre = 0},
    .nonAsciiAsUtf16 = true,
    .taglibGenre = "Русский рок",
    .genreFrame = "Русский рок",
    .v1Bytes = {.title = "\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8",
                .artist = "\xCA\xE8\xED\xEE",
                .album = "\xC7\xE2\xE5\xE7\xE4\xE0 \xEF\xEE \xE8\xEC\xE5\xED\xE8 "
                         "\xD1\xEE\xEB\xED\xF6\xE5",
                .comment = "\xC4\xEB\xE8\xED\xED\xFB\xE9 \xEA\xEE\xEC\xEC\xE5\xED\xF2"
                           "\xE0\xF0\xE8\xE9 \xE1\xE5\xE7 \xF2\xF0\xE5\xEA\xE0",
                .year = 1988,
                .track = 0,
                .genreByte = 255}};

// Windows-1252 as the code page: accented Latin text in Latin-1 frames and ID3v1 bytes;
// no lyrics, address, picture or genre, so none of those frames.
const WriteCase kWindows1252Text{.name = "Windows1252Text",
                                 .codePage = CodePageId::Windows1252,
                                 .values = {.title = "Café Müller",
                                            .artist = "Mötley Crüe",
                                            .album = "Señor",
                                            .year = "1985",
                                            .track = "3",
                                            .comment = "Déjà vu",
                                            .composer = "Jürgen",
                                            .original = "Åsa",
                                            .copyright = "Ærø",
                                            .encoded = "Ñandú"},
                                 .v1 = {.title = "Café Müller",
                                        .artist = "Mötley Crüe",
                                        .album = "Señor",
                                        .year = "1985",
                                        .comment = "Déjà vu",
                                        .track = "3",
                                        .genre = 0},
                                 .nonAsciiAsUtf16 = false,
                                 .taglibGenre = "",
                                 .genreFrame = nullptr,
                                 .v1Bytes = {.title = "Caf\xE9 M\xFCller",
                                             .artist = "M\xF6tley Cr\xFC"
                                                       "e",
                                             .album = "Se\xF1or",
                                             .comment = "D\xE9j\xE0 vu",
                                             .year = 1985,
                                             .track = 3,
                                             .genreByte = 255}};

// A case with the automatic code page in place of its own: the same frames and ID3v1 bytes.
WriteCase underAutomatic(WriteCase c, const char* name) {
    // `c` is a copy, so the case passed in stays unchanged. The name has to be replaced because
    // GoogleTest requires the names within one instantiation to be unique.
    c.name = name;
    c.codePage = CodePageId::Automatic;
    return c;
}

// Six cases run through the three tests, which makes 18. In the cases `genre` is a list position,
// one above the genre byte: 18 is written as "(17)" and as byte 17, while 0 means no standard
// genre and gives byte 255. The names returned by the lambda become part of the test names, so
// they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Peers, OurTagsReadByPeers,
    ::testing::Values(
        // Latin text, a 300-byte Latin-1 comment, a PNG cover, a standard genre; "©" has the
        // same byte in Windows-1251 and ISO-8859-1, so it stays in a Latin-1 frame.
        WriteCase{.name = "LatinText",
                  .codePage = CodePageId::Windows1251,
                  .values = {.title = "Song Title",
                             .artist = "The Artist",
                             .album = "The Album",
                             .year = "1999",
                             .track = "7/12",
                             .comment = kLongLatinComment,
                             .composer = "Composer Name",
                             .original = "Original Artist",
                             .copyright = "\u00A9 1999 Label",
                             .encoded = "Encoder Person",
                             .url = "http://example.org/song",
                             .lyrics = "First line\r\nSecond line",
                             .genre = 18,
                             .picture = "cover.png"},
                  .pictureIsPng = true,
                  .pictureSize = 3000,
                  .v1 = {.title = "Song Title",
                         .artist = "The Artist",
                         .album = "The Album",
                         .year = "1999",
                         .comment = kLongLatinComment,
                         .track = "7",
                         .genre = 18},
                  .nonAsciiAsUtf16 = false,
                  .taglibGenre = "Rock",
                  .genreFrame = "(17)",
                  .v1Bytes = {.title = "Song Title",
                              .artist = "The Artist",
                              .album = "The Album",
                              .comment = kLongLatinComment.substr(0, 28),
                              .year = 1999,
                              .track = 7,
                              .genreByte = 17}},
        kCyrillicText,
        // Frames far past 127 bytes in UTF-16 (a 300-character comment, 2000 characters of
        // lyrics), a 20 KB picture, a long address, a standard genre with a user genre; an ID3v1
        // title cut to 30 bytes.
        WriteCase{.name = "LongFrames",
                  .codePage = CodePageId::Windows1251,
                  .values = {.title = "Очень длинные кадры",
                             .artist = "Исполнитель",
                             .album = "Альбом",
                             .year = "2024",
                             .track = "12",
                             .comment = kLongCyrillicComment,
                             .composer = "Композитор",
                             .original = "Оригинал",
                             .copyright = "Правообладатель",
                             .encoded = "Кодировщик",
                             .url = kLongUrl,
                             .lyrics = kLongLyrics,
                             .genreUser = "Indie",
                             .genre = 18,
                             .picture = "big.png"},
                  .pictureIsPng = true,
                  .pictureSize = 20000,
                  .v1 = {.title = "A title longer than thirty characters",
                         .artist = "Artist",
                         .album = "Album",
                         .year = "2024",
                         .comment = "Short",
                         .track = "12",
                         .genre = 18},
                  .nonAsciiAsUtf16 = true,
                  .taglibGenre = "Rock Indie",
                  .genreFrame = "(17)Indie",
                  .v1Bytes = {.title = "A title longer than thirty cha",
                              .artist = "Artist",
                              .album = "Album",
                              .comment = "Short",
                              .year = 2024,
                              .track = 12,
                              .genreByte = 17}},
        kWindows1252Text,
        // With the default code page Latin-1 text goes into Latin-1 frames, Cyrillic into UTF-16.
        underAutomatic(kCyrillicText, "CyrillicTextAutomatic"),
        underAutomatic(kWindows1252Text, "LatinTextAutomatic")),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tsm::test::peers
