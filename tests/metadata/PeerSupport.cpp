// Shared parts of the peer tests: see PeerSupport.h.

#include "PeerSupport.h"

#include <attachedpictureframe.h>
#include <commentsframe.h>
#include <mpegfile.h>
#include <popularimeterframe.h>
#include <privateframe.h>
#include <textidentificationframe.h>
#include <uniquefileidentifierframe.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "support/TestSupport.h"

namespace tsm::test::peers {

namespace fs = std::filesystem;

namespace {

// Drives lame, mutagen, TagLib and the program's own tag classes over MP3 files and turns their
// answers into strings, JSON and plain structs that a test can compare. Outside tools run as shell
// commands, and paths are quoted before they go into one. Encoded audio comes from a cache that
// lives as long as the process. Saving relies on state outside the tag objects: a file must first
// be selected by reading it, because the objects that save are new and get no path.
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

std::string asString(ByteView bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string hexString(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        // High nibble first, so the byte 0x0A becomes "0a" and the text is twice as long as the
        // input.
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string latin1AsUtf8(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Bytes from 0x80 up need two UTF-8 bytes: the top two bits go into the lead and the
            // low six into the continuation. 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

Bytes pictureBytes(bool png, std::size_t size) {
    Bytes out = png ? Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}
                    : Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    // Fixed seeds give the same bytes on every run, and different ones for the two kinds of
    // picture.
    std::uint32_t x = png ? 7u : 11u;
    // Four bytes are kept back for the trailer. A step may add two bytes, so the result can be one
    // longer than `size`; a `size` below signature plus trailer still yields both.
    while (out.size() + 4 < size) {
        x = x * 1664525u + 1013904223u;
        // The top three bits choose among eight values: 0, 1 and 2 add a pair starting with FF,
        // the other five a single byte.
        switch (x >> 29) {
            case 0:
                out.insert(out.end(), {0xFF, 0x00});
                break;
            case 1:
                out.insert(out.end(), {0xFF, 0xE7});
                break;
            case 2:
                out.insert(out.end(), {0xFF, 0xFF});
                break;
            default:
                out.push_back(static_cast<std::uint8_t>(x >> 16));
                break;
        }
    }
    // The last byte is FF with nothing after it, which is the edge case for unsynchronisation at
    // the end of the data.
    out.insert(out.end(), {0x00, 0xFF, 0xD9, 0xFF});
    return out;
}

std::string repeatToLength(std::string_view piece, std::size_t characters) {
    // Counts UTF-8 characters, not bytes.
    std::string out;
    // `count` grows only in the inner loop, so `piece` must not be empty unless `characters` is 0.
    // The last round may stop inside the piece: "aé" to 3 characters gives "aéa", which is 4
    // bytes.
    std::size_t count = 0;
    while (count < characters) {
        for (std::size_t i = 0; i < piece.size() && count < characters;) {
            std::size_t n = 1;
            const auto c = static_cast<unsigned char>(piece[i]);
            // The lead byte tells how long the sequence is, so a character is copied whole and the
            // cut falls between characters. This expects `piece` to be valid UTF-8.
            if (c >= 0xF0)
                n = 4;
            else if (c >= 0xE0)
                n = 3;
            else if (c >= 0xC0)
                n = 2;
            out.append(piece.substr(i, n));
            i += n;
            ++count;
        }
    }
    return out;
}

bool haveMutagen() {
    return runCommand(std::string(kPython) + " -c 'import mutagen'") == 0;
}

// ---------------------------------------------------------------------------------------------
// mutagen through peers/id3peer.py

bool runPeer(const std::string& arguments) {
    const fs::path script = fs::path(TSM_PEER_SCRIPTS) / "id3peer.py";
    std::string output;
    // `arguments` goes in as it is, because it holds several words; callers quote the paths inside
    // it. Only the script path is quoted here.
    const int status = runCommand(
        std::string(kPython) + " " + shellQuote(script.string()) + " " + arguments, &output);
    if (status != 0)
        ADD_FAILURE() << "id3peer.py " << arguments << " exited with " << status << ":\n" << output;
    return status == 0;
}

json mutagenView(const fs::path& file) {
    // The script writes its answer beside the audio file, so song.mp3 gives song.mp3.json, and the
    // folder must be writable. After a failed run the caller gets an empty object and the failure
    // is already recorded.
    const fs::path out = file.string() + ".json";
    if (!runPeer("dump " + shellQuote(file.string()) + " " + shellQuote(out.string())))
        return json::object();
    json view = json::parse(asString(readFile(out)));
    fs::remove(out);
    return view;
}

bool mutagenWrite(const fs::path& file, const json& recipe) {
    const fs::path recipeFile = file.string() + ".recipe.json";
    writeFile(recipeFile, recipe.dump());
    const bool ok =
        runPeer("write " + shellQuote(file.string()) + " " + shellQuote(recipeFile.string()));
    // The recipe is removed whether or not the script succeeded, so `ok` has to be kept until
    // after this.
    fs::remove(recipeFile);
    return ok;
}

std::string joined(const json& texts) {
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : "/") + t.get<std::string>();
    return out;
}

// ---------------------------------------------------------------------------------------------
// lame's files, encoded once per process

namespace {

// Owns one temporary folder with the raw inputs and the MP3 files made from them. The folder is
// made on the first request and removed with the object.
class EncodedAudio {
public:
    ~EncodedAudio() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!m_folder.empty()) fs::remove_all(m_folder, ec);
    }

    fs::path file(const std::string& lameArguments, int seconds) {
        // The key is the literal argument text plus the length, such as "-V2 -m j|20". The same
        // options in another order are encoded again.
        const std::string key = lameArguments + "|" + std::to_string(seconds);
        if (auto it = m_files.find(key); it != m_files.end()) return it->second;
        if (m_folder.empty() && !makeFolder()) return {};
        const fs::path pcm = input(seconds);
        // Numbered by the count of finished files. The map only grows, so a finished file's name
        // is not given out again.
        const fs::path out = m_folder / ("audio" + std::to_string(m_files.size()) + ".mp3");
        std::string output;
        // Raw PCM has no header, so the options describe the input: 44.1 kHz, signed 16-bit,
        // little-endian. They must match what input() writes. `lameArguments` stays unquoted so
        // that the shell splits it into options.
        const int status = runCommand(
            "lame --quiet -r -s 44.1 --bitwidth 16 --signed "
            "--little-endian " +
                lameArguments + " " + shellQuote(pcm.string()) + " " + shellQuote(out.string()),
            &output);
        std::error_code ec;
        if (status != 0 || fs::file_size(out, ec) == 0) {
            ADD_FAILURE() << "lame " << lameArguments << " failed:\n" << output;
            // A failure is not cached, so the next request for the same key runs lame again.
            return {};
        }
        return m_files[key] = out;
    }

private:
    bool makeFolder() {
        const char* base = std::getenv("TSM_TEST_TMPDIR");
        // An empty variable counts as unset.
        const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
        std::string pattern = (root / "tsm-peer-audio-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` then
        // holds the real folder name.
        if (!::mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot make a folder for lame's files";
            return false;
        }
        m_folder = pattern;
        return true;
    }

    // Two tones and a little noise; past the first two seconds, the noise swells and fades
    // every few seconds, so that a VBR encoding changes its bitrate through the file.
    fs::path input(int seconds) {
        const fs::path pcm = m_folder / ("input" + std::to_string(seconds) + ".raw");
        // Inputs are shared between argument sets; only the length tells them apart.
        if (fs::exists(pcm)) return pcm;
        constexpr int kRate = 44100;
        constexpr double kPi = 3.14159265358979323846;
        Bytes bytes;
        // Two channels of two bytes: 2 seconds take 352,800 bytes.
        bytes.reserve(static_cast<std::size_t>(kRate) * 2 * 2 * static_cast<std::size_t>(seconds));
        std::uint32_t noise = 12345;
        for (int i = 0; i < kRate * seconds; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // After two seconds the level follows a five-second sine between 500 and 5500: it is
            // 500 at 3.75 s and 5500 at 6.25 s.
            const int level =
                t < 2 ? 3000 : static_cast<int>(3000 + 2500 * std::sin(2 * kPi * t / 5));
            for (int channel = 0; channel < 2; ++channel) {
                noise = noise * 1664525u + 1013904223u;
                const double tone = 8000 * std::sin(2 * kPi * (channel ? 660 : 440) * t);
                // The tone stays within 8000 either way and the noise goes no lower than -5500, so
                // the sum fits in 16 bits and the cast loses nothing.
                const auto sample = static_cast<std::int16_t>(
                    static_cast<int>(tone) + static_cast<int>((noise >> 20) % (2 * level + 1)) -
                    level);
                const auto u = static_cast<std::uint16_t>(sample);
                // Low byte first, as --little-endian tells lame.
                bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>(u >> 8));
            }
        }
        writeFile(pcm, bytes);
        return pcm;
    }

    fs::path m_folder;
    std::map<std::string, fs::path> m_files;
};

}  // namespace

fs::path encodedAudio(const std::string& lameArguments, int seconds) {
    // Constructed on the first call and destroyed at exit. Callers share the returned file, so a
    // test that changes it must work on a copy.
    static EncodedAudio audio;
    return audio.file(lameArguments, seconds);
}

// ---------------------------------------------------------------------------------------------
// Reading and saving as the program does

ProgramRead readAsProgram(const fs::path& path) {
    ProgramRead r;
    const Result<void> read = r.v2.set_FileName(path);
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().description);
    r.v1.set_FileName(path);
    // The tag has to be read first, since its end decides where the frame search starts.
    const std::int64_t start = r.v2.streamSearchStart();
    const Result<bool> found = r.mpeg.LoadHeader(path, start);
    // The search can fail, or succeed and find nothing; both count as no header.
    r.headerFound = found.ok() && *found;
    return r;
}

TagValues valuesOf(const clsID3v2& v2) {
    // Positional, so the order must follow the fields of TagValues. Swapping two strings would
    // still compile.
    return {v2.tTitle(),       v2.tArtist(),   v2.tAlbum(),     v2.tYear(),          v2.tTrack(),
            v2.cComment(),     v2.tComposer(), v2.tOriginal(),  v2.tCopyright(),     v2.tEncoded(),
            v2.wUrl(),         v2.iText(),     v2.tGenreUser(), v2.nGenreStandart(), v2.PictureIN(),
            v2.tAlbumArtist(), v2.tDisc()};
}

V1Values v1ValuesOf(const clsID3v1& v1) {
    return {v1.sTitle(),   v1.sArtist(), v1.sAlbum(), v1.tYear(),
            v1.sComment(), v1.sTrack(),  v1.sGenre()};
}

::testing::AssertionResult saveAsProgram(const TagValues& v, const V1Values& w, bool withV2,
                                         bool withV1) {
    clsID3v2 s2;
    clsID3v1 s1;
    s2.set_cComment(v.comment);
    s2.set_tGenreUser(v.genreUser);
    s2.set_nGenreStandart(v.genre);
    s2.set_tAlbum(v.album);
    s2.set_tArtist(v.artist);
    s2.set_tComposer(v.composer);
    s2.set_tCopyright(v.copyright);
    s2.set_tEncoded(v.encoded);
    s2.set_tOriginal(v.original);
    s2.set_tTitle(v.title);
    s2.set_tTrack(v.track);
    s2.set_tYear(v.year);
    s2.set_wUrl(v.url);
    s2.set_iText(v.lyrics);
    s2.set_tAlbumArtist(v.albumArtist);
    s2.set_tDisc(v.disc);
    const Result<void> picture = s2.set_PictureIN(v.picture);
    // The ID3v1 stage below runs even when this one fails; results are kept and judged at the end.
    const Result<void> stage1 = withV2 ? s2.Save() : s2.SaveWithoutTag();
    s1.set_sAlbum(w.album);
    s1.set_sArtist(w.artist);
    s1.set_sComment(w.comment);
    s1.set_sGenre(w.genre);
    s1.set_sTitle(w.title);
    s1.set_sTrack(w.track);
    s1.set_tYear(w.year);
    const Result<void> stage2 = withV1 ? s1.Save() : s1.SaveWithoutTag();
    (void)clsID3v2().set_FileName("");
    // Checked only after the current file has been cleared, so an error does not leave it selected
    // for the next test. The first error in this order is the one reported.
    if (!picture.ok())
        return ::testing::AssertionFailure() << "picture: " << picture.error().description;
    if (!stage1.ok())
        return ::testing::AssertionFailure() << "ID3v2 stage: " << stage1.error().description;
    if (!stage2.ok())
        return ::testing::AssertionFailure() << "ID3v1 stage: " << stage2.error().description;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult tagFile(const fs::path& path, const TagValues& v, const V1Values& w) {
    // Called for its side effect of making `path` the current tag file; the values read are
    // dropped.
    readAsProgram(path);
    return saveAsProgram(v, w);
}

// ---------------------------------------------------------------------------------------------
// TagLib

std::string utf8(const TagLib::String& s) {
    // `true` asks for UTF-8.
    return s.to8Bit(true);
}

Bytes bytesOf(const TagLib::ByteVector& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
    return Bytes(p, p + v.size());
}

namespace {

std::string fingerprint(ByteView bytes) {
    std::uint64_t h = 1469598103934665603ull;
    // Unsigned arithmetic wraps, so any length is fine. Size and hash keep a failed comparison to
    // one short line instead of a whole picture.
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    std::ostringstream out;
    out << bytes.size() << " bytes, hash " << std::hex << h;
    return out.str();
}

}  // namespace

std::map<std::string, std::string> taglibCarriedFrames(const fs::path& path) {
    // Text frames left out of the result. Dates appear under the 2.3 identifiers and as 2.4's
    // TDRC.
    static const std::set<std::string> kOwned = {"TIT2", "TPE1", "TALB", "TYER", "TDRC",
                                                 "TDAT", "TIME", "TRCK", "TCOM", "TOPE",
                                                 "TCOP", "TENC", "TCON", "TPE2", "TPOS"};
    std::map<std::string, std::string> out;
    // `false` skips the audio properties; only tags are needed.
    TagLib::MPEG::File file(path.c_str(), false);
    // `false` means no tag is created when the file has none, and the result is then empty.
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false);
    if (!tag) return out;
    for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
        const std::string id(frame->frameID().data(), frame->frameID().size());
        // User texts must be tested before the last branch, whose check for a leading T would also
        // accept TXXX. Frames that give the same key overwrite one another, so the map does not
        // show duplicates.
        if (auto* t = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            TagLib::StringList fields = t->fieldList();
            std::string values;
            // The first field is the description, which is already in the key. Values a and b
            // under MOOD give "TXXX:MOOD" = "[a][b]".
            for (auto it = std::next(fields.begin()); it != fields.end(); ++it)
                values += "[" + utf8(*it) + "]";
            out["TXXX:" + utf8(t->description())] = values;
        } else if (auto* p = dynamic_cast<TagLib::ID3v2::PrivateFrame*>(frame)) {
            out["PRIV:" + utf8(p->owner())] = hexString(bytesOf(p->data()));
        } else if (auto* r = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frame)) {
            out["POPM:" + utf8(r->email())] =
                std::to_string(r->rating()) + "/" + std::to_string(r->counter());
        } else if (auto* u = dynamic_cast<TagLib::ID3v2::UniqueFileIdentifierFrame*>(frame)) {
            out["UFID:" + utf8(u->owner())] = hexString(bytesOf(u->identifier()));
        } else if (auto* c = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
            const std::string description = utf8(c->description());
            // Comments without a description and the program's own are not carried frames. The
            // language is not part of the key.
            if (!description.empty() && description != kOurCommentDescription)
                out["COMM:" + description] = utf8(c->text());
        } else if (auto* a = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            // The front cover belongs to the program; other pictures are keyed by type number, so
            // a back cover is "APIC:4".
            if (a->type() != TagLib::ID3v2::AttachedPictureFrame::FrontCover)
                out["APIC:" + std::to_string(a->type())] = utf8(a->mimeType()) + " " +
                                                           utf8(a->description()) + " " +
                                                           fingerprint(bytesOf(a->picture()));
        } else if (id[0] == 'T' && !kOwned.count(id)) {
            out[id] = utf8(frame->toString());
        }
    }
    return out;
}

}  // namespace tsm::test::peers
