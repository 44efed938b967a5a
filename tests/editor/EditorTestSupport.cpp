/*
 * Turns a set of editor control values into the bytes of a whole MP3 file, and turns files back
 * into values a test can compare. songBytes joins an ID3v2 tag, the given audio and an ID3v1
 * record; the payload helpers supply frame bodies, and writeSong stores the result. In the other
 * direction loadedControls goes through the editor's own loader, audioOf cuts out what lies
 * between the tags, and peerText looks up a frame in a JSON view. Comparisons rest on the fixed
 * order in which fieldsOf lists the controls.
 */
#include "EditorTestSupport.h"

#include <algorithm>

#include "base/CodePage.h"
#include "metadata/GenreList.h"
#include "metadata/TagFile.h"
#include "support/Mp3Builder.h"

namespace tsm::editor::test {

namespace fs = std::filesystem;
using tsm::test::frame3;
using tsm::test::textUtf16;

std::vector<Field> fieldsOf(const EditorControls& c) {
    std::vector<Field> out = {{"chkid2", c.chkid2 ? "1" : "0"}, {"chkid1", c.chkid1 ? "1" : "0"}};
    // Pointers into `c`, so nothing is copied until the loop below builds the fields.
    const std::pair<const char*, const std::array<std::string, 2>*> pairs[] = {
        {"txtArtist", &c.txtArtist}, {"txtAlbum", &c.txtAlbum}, {"txtTitle", &c.txtTitle},
        {"txtYear", &c.txtYear},     {"txtTrack", &c.txtTrack}, {"txtComment", &c.txtComment}};
    // Page 0 holds the ID3v2 values and page 1 the ID3v1 ones, the same split songBytes uses.
    for (std::size_t page = 0; page < 2; ++page) {
        const std::string index = "[" + std::to_string(page) + "]";
        for (const auto& [name, values] : pairs) out.emplace_back(name + index, (*values)[page]);
        out.emplace_back("cboGenre" + index, std::to_string(c.cboGenre[page]));
    }
    out.insert(out.end(), {{"txtGenre", c.txtGenre},
                           {"txtComposer", c.txtComposer},
                           {"txtOriginal", c.txtOriginal},
                           {"txtCopyright", c.txtCopyright},
                           {"txtUrl", c.txtUrl},
                           {"txtEncoded", c.txtEncoded},
                           {"txtAlbumArtist", c.txtAlbumArtist},
                           {"txtDisc", c.txtDisc},
                           {"txtText", c.txtText}});
    return out;
}

std::vector<Field> withFieldsFrom(const EditorControls& base, const EditorControls& from,
                                  const std::vector<std::string>& names) {
    std::vector<Field> out = fieldsOf(base);
    const std::vector<Field> source = fieldsOf(from);
    for (const std::string& name : names) {
        auto at =
            std::find_if(out.begin(), out.end(), [&](const Field& f) { return f.first == name; });
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. An unknown
        // name adds a failure and is then skipped.
        EXPECT_NE(at, out.end()) << "no control " << name;
        // Both lists come from fieldsOf, so a control has the same position in each and the index
        // found in `out` also fits `source`.
        if (at != out.end()) at->second = source[static_cast<std::size_t>(at - out.begin())].second;
    }
    return out;
}

void expectSameFields(const std::vector<Field>& want, const std::vector<Field>& got) {
    // Stops here on different lengths, since the loop would otherwise read past the end of `got`.
    // Fields are paired by position; the name only labels a failure.
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i].second, want[i].second) << want[i].first;
}

namespace {

// UTF-16 text with its byte-order mark, without the encoding byte.
Bytes utf16(std::string_view text) {
    Bytes p = textUtf16(text);
    // textUtf16 puts the encoding byte first, but a payload with two strings carries that byte
    // only once, at its very start.
    p.erase(p.begin());
    return p;
}

// Encoding 1, a language, a terminated description and the text: COMM and USLT.
Bytes describedText(std::string_view description, std::string_view text) {
    Bytes p{1};
    append(p, "eng");
    append(p, utf16(description));
    // A UTF-16 string ends with a whole zero code unit, hence two bytes.
    p.insert(p.end(), {0, 0});
    append(p, utf16(text));
    return p;
}

// The result holds raw code page bytes, no longer UTF-8, ready for the fixed fields of the ID3v1
// record.
std::string codePageText(std::string_view utf8) {
    const Bytes b = tagCodePage().encode(utf8);
    return std::string(b.begin(), b.end());
}

}  // namespace

Bytes commentPayload(std::string_view description, std::string_view text) {
    return describedText(description, text);
}

Bytes lyricsPayload(std::string_view text) {
    return describedText("", text);
}

Bytes urlPayload(std::string_view url) {
    // Encoding 0, then the terminator of an empty description. The address follows and runs to the
    // end of the payload without a terminator.
    Bytes p{0, 0};
    append(p, url);
    return p;
}

Bytes picturePayload(std::string_view mime, int type, std::string_view description, ByteView data) {
    // Encoding 0 means the description is ISO-8859-1 and ends with a single zero byte. It is
    // copied as given, so callers must pass text that is valid in that encoding.
    Bytes p{0};
    append(p, mime);
    p.push_back(0);
    p.push_back(static_cast<std::uint8_t>(type));
    append(p, description);
    p.push_back(0);
    append(p, data);
    return p;
}

Bytes userTextPayload(std::string_view description, std::string_view value) {
    Bytes p{1};
    append(p, utf16(description));
    p.insert(p.end(), {0, 0});
    append(p, utf16(value));
    return p;
}

Bytes privatePayload(std::string_view owner, ByteView data) {
    Bytes p;
    append(p, owner);
    // The first zero byte ends the owner, so `data` may itself contain zeros.
    p.push_back(0);
    append(p, data);
    return p;
}

Bytes songBytes(const Song& song, ByteView audio) {
    const EditorControls& v = song.values;
    tsm::test::Mp3Builder b;
    if (v.chkid2) {
        std::vector<Bytes> frames;
        auto text = [&frames](const char* id, const std::string& value) {
            if (!value.empty()) frames.push_back(frame3(id, textUtf16(value)));
        };
        text("TIT2", v.txtTitle[0]);
        text("TPE1", v.txtArtist[0]);
        text("TALB", v.txtAlbum[0]);
        text("TYER", v.txtYear[0]);
        text("TRCK", v.txtTrack[0]);
        std::string genre = song.genreFrame;
        // Position 0 means no listed genre, so the stored number is the position less one.
        // everyField("A", 0) has position 18 and gives "(17)A жанр". At position 0 only the free
        // text remains, and if that is empty too, TCON is left out.
        if (genre.empty() && v.cboGenre[0] > 0)
            genre = "(" + std::to_string(v.cboGenre[0] - 1) + ")" + v.txtGenre;
        else if (genre.empty())
            genre = v.txtGenre;
        text("TCON", genre);
        text("TCOM", v.txtComposer);
        text("TOPE", v.txtOriginal);
        text("TCOP", v.txtCopyright);
        text("TENC", v.txtEncoded);
        text("TPE2", v.txtAlbumArtist);
        text("TPOS", v.txtDisc);
        if (!v.txtComment[0].empty())
            frames.push_back(frame3("COMM", commentPayload("", v.txtComment[0])));
        if (!v.txtText.empty()) frames.push_back(frame3("USLT", lyricsPayload(v.txtText)));
        if (!v.txtUrl.empty()) frames.push_back(frame3("WXXX", urlPayload(v.txtUrl)));
        if (!song.picture.empty()) {
            // 0x89 is the first byte of the PNG signature; a picture starting with anything else
            // is labelled JPEG. Type 3 is the front cover.
            const bool png = song.picture[0] == 0x89;
            frames.push_back(frame3("APIC", picturePayload(png ? "image/png" : "image/jpeg", 3,
                                                           song.pictureDescription, song.picture)));
        }
        frames.insert(frames.end(), song.extraFrames.begin(), song.extraFrames.end());
        // Also runs when `frames` is empty: chkid2 alone decides on the tag, not the values.
        b.id3v2(3, frames, 64);
    }
    // The order matters: an ID3v2 tag is looked for at the start of a file and an ID3v1 record in
    // its last 128 bytes.
    b.raw(audio);
    if (v.chkid1) {
        tsm::test::V1 r;
        r.title = codePageText(v.txtTitle[1]);
        r.artist = codePageText(v.txtArtist[1]);
        r.album = codePageText(v.txtAlbum[1]);
        r.year = codePageText(v.txtYear[1]);
        r.comment = codePageText(v.txtComment[1]);
        // stoi reads the leading digits and throws when there are none, so a non-empty track must
        // start with a number. 0 stands for no track.
        r.track = v.txtTrack[1].empty() ? 0 : std::stoi(v.txtTrack[1]);
        r.genre = song.v1GenreByte >= 0 ? song.v1GenreByte : genreByteFromPosition(v.cboGenre[1]);
        b.id3v1(r);
    }
    return b.build();
}

void writeSong(const fs::path& file, const Song& song, ByteView audio) {
    tsm::test::writeFile(file, songBytes(song, audio));
}

Bytes silentAudio() {
    return tsm::test::Mp3Builder().mpegFrames(tsm::test::MpegSpec{}, 20).build();
}

const Bytes& lameAudio() {
    // The static is filled on the first call only, but the check below runs on each call, so every
    // test using missing audio gets its own failure.
    static const Bytes audio = [] {
        const fs::path file = tsm::test::peers::encodedAudio(tsm::test::peers::kPlainCbr);
        return file.empty() ? Bytes{} : tsm::test::readFile(file);
    }();
    if (audio.empty()) ADD_FAILURE() << "no audio from lame";
    return audio;
}

Bytes audioOf(const fs::path& file) {
    Bytes bytes = tsm::test::readFile(file);
    std::size_t from = 0;
    // The size is stored with seven bits per byte and leaves out the ten-byte header. Size bytes
    // 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the audio starts at 267.
    if (bytes.size() >= 10 && startsWith(bytes, "ID3"))
        from = 10 + ((std::size_t{bytes[6]} << 21) | (std::size_t{bytes[7]} << 14) |
                     (std::size_t{bytes[8]} << 7) | std::size_t{bytes[9]});
    std::size_t to = bytes.size();
    // Comparing with `from` first keeps the subspan inside the file and stops the record from
    // overlapping the tag.
    if (to >= from + 128 && startsWith(ByteView(bytes).subspan(to - 128), "TAG")) to -= 128;
    // A tag size reaching beyond the end of the file gives an empty result instead of an invalid
    // range.
    if (from > to) return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

EditorControls everyField(std::string_view who, int n) {
    const std::string w(who);
    EditorControls c;
    c.chkid2 = c.chkid1 = true;
    // In each pair the ID3v2 value differs from the ID3v1 one, so a test notices when the pages
    // are mixed up.
    c.txtArtist = {w + " Исполнитель", w + " Artist"};
    c.txtAlbum = {w + " Альбом", w + " Album"};
    c.txtTitle = {w + " Название", w + " Title"};
    c.txtYear = {std::to_string(1980 + n), std::to_string(1990 + n)};
    c.txtTrack = {std::to_string(n) + "/12", std::to_string(n + 1)};
    c.txtComment = {w + " комментарий", w + " comment"};
    c.cboGenre = {18 + n, 3 + n};
    c.txtGenre = w + " жанр";
    c.txtComposer = w + " Композитор";
    c.txtOriginal = w + " Original";
    c.txtCopyright = w + " ℗ 1988";
    // An address is ISO-8859-1 text: the words go into it percent-encoded.
    c.txtUrl = "http://example.org/";
    // Goes through the UTF-8 bytes as unsigned, so that `ch >> 4` stays within 0 to 15 for bytes
    // from 0x80 up. A space becomes "%20"; other ASCII characters are copied unchanged.
    for (unsigned char ch : w) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        if (ch < 0x80 && ch != ' ')
            c.txtUrl += static_cast<char>(ch);
        else
            c.txtUrl += {'%', kHex[ch >> 4], kHex[ch & 15]};
    }
    c.txtEncoded = w + " Encoder";
    c.txtAlbumArtist = w + " Сборник";
    // Keeps the disc between 1 and 9 for any `n` from 0 up: 10 gives "2/9".
    c.txtDisc = std::to_string(n % 9 + 1) + "/9";
    c.txtText = w + " строка один\r\n" + w + " строка два";
    return c;
}

EditorControls loadedControls(const fs::path& file) {
    Result<LoadedFile> loaded = loadFile(file);
    EXPECT_TRUE(loaded.ok()) << file;
    // The current tag file is shared state, so it is cleared whether or not loading succeeded,
    // before the next step can see it.
    setCurrentTagFile({});
    // The EXPECT above does not return, so the result is checked again before it is read; a failed
    // load gives default controls.
    return loaded.ok() ? loaded->controls : EditorControls{};
}

std::vector<BatchItem> batchItems(const std::vector<fs::path>& files) {
    std::vector<BatchItem> items;
    for (const fs::path& f : files) items.push_back({f, f.filename().string()});
    return items;
}

std::optional<std::string> peerText(const json& view, std::string_view where,
                                    const std::string& key) {
    const std::string tag(where);
    // The tag's entry may be present without being an object, which counts as a missing tag.
    if (!view.contains(tag) || !view.at(tag).is_object()) return std::nullopt;
    // ID3v2 frames sit one level deeper, under "frames"; ID3v1 values lie directly under the tag.
    const json& frames = where == "id3v2" ? view.at(tag).at("frames") : view.at(tag);
    if (!frames.contains(key)) return std::nullopt;
    const json& frame = frames.at(key);
    if (frame.contains("url")) return frame.at("url").get<std::string>();
    const json& text = frame.at("text");
    return text.is_string() ? text.get<std::string>() : tsm::test::peers::joined(text);
}

}  // namespace tsm::editor::test
