/*
 * Reads the tags and the first MPEG frame facts of each file and prints them as JSON or as aligned
 * text. The arguments become an InfoOptions first, and only when they are valid does the loop over
 * the files begin. Each file is read into a fresh FileTags, which then goes to writeJson or
 * writeText, two writers that show the same data and have to be extended together. A file that
 * cannot be read is told on `err`, and the loop goes on. The objects that redirect messages and
 * set the code page must live until the loop ends.
 */
#include <sstream>

#include "CliSupport.h"
#include "Commands.h"
#include "Json.h"
#include "Sha256.h"
#include "base/Numeric.h"
#include "metadata/GenreList.h"

namespace tsm::cli {

namespace {

// Filled by parseInfoArguments and only read afterwards. Without --codepage the code page stays
// empty, and the files keep the order in which they were given.
struct InfoOptions {
    bool json = false;
    bool pictureDigest = false;
    std::optional<CodePageId> codePage;
    std::vector<std::string> files;
};

// ID3v1 fields come padded to their width.
std::string unpadded(const std::string& field) {
    return std::string(trimRightBlanks(field));
}

// Writes every key whether or not the tag or frame exists, so a reader tests `present` or `found`
// instead of looking for missing keys. Each beginObject and beginArray needs its matching end.
void writeJson(JsonWriter& w, const std::string& path, const FileTags& t, bool pictureDigest) {
    const clsID3v1& v1 = t.v1;
    const clsID3v2& v2 = t.v2;
    const MPEGHeader& m = t.mpeg;
    w.beginObject();
    w.field("path", path);

    w.key("id3v1");
    w.beginObject();
    w.field("present", v1.HasID3V1f());
    w.field("title", unpadded(v1.sTitle()));
    w.field("artist", unpadded(v1.sArtist()));
    w.field("album", unpadded(v1.sAlbum()));
    w.field("year", unpadded(v1.tYear()));
    w.field("comment", unpadded(v1.sComment()));
    w.field("track", v1.sTrack());
    w.field("genre", v1.sGenre());
    w.field("genre_name", genreLabel(v1.sGenre()));
    w.endObject();

    w.key("id3v2");
    w.beginObject();
    w.field("present", v2.HasID3V2f());
    w.field("version", v2.version());
    w.field("size", std::int64_t{v2.HSize()});
    w.field("title", v2.tTitle());
    w.field("artist", v2.tArtist());
    w.field("album", v2.tAlbum());
    w.field("year", v2.tYear());
    w.field("track", v2.tTrack());
    w.field("genre", v2.nGenreStandart());
    w.field("genre_user", v2.tGenreUser());
    w.field("comment", v2.cComment());
    w.field("composer", v2.tComposer());
    w.field("original", v2.tOriginal());
    w.field("copyright", v2.tCopyright());
    w.field("encoded", v2.tEncoded());
    w.field("album_artist", v2.tAlbumArtist());
    w.field("disc", v2.tDisc());
    w.field("url", v2.wUrl());
    w.field("lyrics", v2.iText());
    // The fields shown as mojibake repaired, and those other programs read otherwise.
    for (const auto& [name, fields] :
         {std::pair{"repaired", &v2.repairedFields()}, std::pair{"misread", &v2.misreadFields()}}) {
        w.key(name);
        w.beginArray();
        for (const std::string& f : *fields) w.string(f);
        w.endArray();
    }
    w.key("picture");
    if (const auto& picture = v2.picture()) {
        w.beginObject();
        w.field("mime", picture->mime);
        w.field("type", int{picture->type});
        w.field("description", picture->description);
        w.field("bytes", static_cast<std::int64_t>(picture->data.size()));
        // Hashing every cover would take most of the time of a run over a music library.
        w.key("sha256");
        // The key is already written, so a value has to follow in either case: the digest, or null
        // when it was not asked for.
        if (pictureDigest)
            w.string(sha256Hex(picture->data));
        else
            w.null();
        w.endObject();
    } else {
        w.null();
    }
    w.endObject();

    w.key("mpeg");
    w.beginObject();
    w.field("found", t.mpegFound);
    w.field("location", m.HeaderLocation());
    w.field("version", m.Version());
    w.field("layer", m.Layer());
    w.field("mode", m.Mode());
    w.field("bitrate", m.Bitrate());
    w.field("frequency", m.Frequency());
    w.field("duration", m.Duration());
    w.field("vbr", m.VBR());
    w.field("crc", m.CRC());
    w.field("copyright", m.Copyright());
    w.field("original", m.Original());
    w.endObject();

    w.endObject();
}

// "Label: value" lines with the values in one column; the lines of a value of several lines
// stay in that column too.
class TextBlock {
public:
    explicit TextBlock(std::ostream& out) : m_out(out) {}

    void heading(std::string_view title) { m_out << title << '\n'; }
    void line(std::string_view label, std::string_view value) {
        std::string head = "  " + std::string(label) + ":";
        // Pads the label to the value column. resize would also cut, so a label may have at most
        // 17 characters: two blanks, 17 characters and the colon make 20.
        head.resize(kValueColumn, ' ');
        std::string text = validUtf8(value);
        // Puts the indent behind each newline, so "a\nb" shows b under a. The search goes on after
        // the newline just handled, and the blanks put in hold no newline, so the loop ends.
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 1)
            text.insert(at + 1, std::string(kValueColumn, ' '));
        m_out << head << text << '\n';
    }
    void flag(std::string_view label, bool value) { line(label, value ? "yes" : "no"); }

private:
    static constexpr std::size_t kValueColumn = 20;
    std::ostream& m_out;
};

std::string genreText(int position) {
    if (position == 0) return "none";
    return std::to_string(position) + " (" + genreLabel(position) + ")";
}

// 65 gives "1:05 (65 s)" and 3725 gives "62:05 (3725 s)", as minutes are not turned into hours. A
// negative value means that the duration is not known.
std::string durationText(int seconds) {
    if (seconds < 0) return "unknown";
    std::ostringstream s;
    s << seconds / 60 << ':' << (seconds % 60 < 10 ? "0" : "") << seconds % 60 << " (" << seconds
      << " s)";
    return s.str();
}

// Unlike writeJson, leaves out the fields of a tag or frame that is absent and prints just the
// "no" of its first line.
void writeText(std::ostream& out, const std::string& path, const FileTags& t, bool pictureDigest) {
    const clsID3v1& v1 = t.v1;
    const clsID3v2& v2 = t.v2;
    const MPEGHeader& m = t.mpeg;
    TextBlock b(out);
    b.heading(validUtf8(path));

    b.heading("ID3v1");
    b.flag("Present", v1.HasID3V1f());
    if (v1.HasID3V1f()) {
        b.line("Title", unpadded(v1.sTitle()));
        b.line("Artist", unpadded(v1.sArtist()));
        b.line("Album", unpadded(v1.sAlbum()));
        b.line("Year", unpadded(v1.tYear()));
        b.line("Comment", unpadded(v1.sComment()));
        b.line("Track", v1.sTrack());
        b.line("Genre", genreText(v1.sGenre()));
    }

    b.heading("ID3v2");
    b.flag("Present", v2.HasID3V2f());
    if (v2.HasID3V2f()) {
        b.line("Version", "2." + std::to_string(v2.version()));
        b.line("Size", std::to_string(v2.HSize()) + " bytes");
        b.line("Title", v2.tTitle());
        b.line("Artist", v2.tArtist());
        b.line("Album", v2.tAlbum());
        b.line("Year", v2.tYear());
        b.line("Track", v2.tTrack());
        b.line("Genre", genreText(v2.nGenreStandart()));
        b.line("User genre", v2.tGenreUser());
        b.line("Comment", v2.cComment());
        b.line("Composer", v2.tComposer());
        b.line("Original artist", v2.tOriginal());
        b.line("Copyright", v2.tCopyright());
        b.line("Encoded by", v2.tEncoded());
        b.line("Album artist", v2.tAlbumArtist());
        b.line("Disc", v2.tDisc());
        b.line("URL", v2.wUrl());
        b.line("Lyrics", v2.iText());
        auto joined = [](const std::vector<std::string>& names) {
            std::string list;
            for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
            return list;
        };
        if (!v2.repairedFields().empty()) b.line("Repaired", joined(v2.repairedFields()));
        if (!v2.misreadFields().empty()) b.line("Misread elsewhere", joined(v2.misreadFields()));
        if (const auto& picture = v2.picture()) {
            b.line("Picture", picture->mime + ", type " + std::to_string(picture->type) + ", " +
                                  std::to_string(picture->data.size()) + " bytes");
            b.line("Picture text", picture->description);
            if (pictureDigest) b.line("Picture SHA-256", sha256Hex(picture->data));
        } else {
            b.line("Picture", "none");
        }
    }

    b.heading("MPEG");
    b.flag("Found", t.mpegFound);
    if (t.mpegFound) {
        b.line("Location", "offset " + std::to_string(m.HeaderLocation()));
        b.line("Version", m.Version());
        b.line("Layer", m.Layer());
        b.line("Mode", m.Mode());
        b.line("Bitrate",
               m.Bitrate() < 0 ? std::string("unknown") : std::to_string(m.Bitrate()) + " kbit/s");
        b.line("Frequency", std::to_string(m.Frequency()) + " Hz");
        b.line("Duration", durationText(m.Duration()));
        b.flag("VBR", m.VBR());
        b.flag("CRC", m.CRC());
        b.flag("Copyright", m.Copyright());
        b.flag("Original", m.Original());
    }
}

// Returns the exit status when the run must stop, and nothing when it can go on. Options and files
// may be mixed, and the last --codepage wins.
std::optional<int> parseInfoArguments(const std::vector<std::string>& args, InfoOptions& options,
                                      std::ostream& err) {
    ArgumentCursor cursor(args);
    while (auto arg = cursor.next()) {
        if (!cursor.isOption(*arg)) {
            options.files.push_back(*arg);
            continue;
        }
        const std::string name = ArgumentCursor::optionName(*arg);
        // The second comparison demands that the name is the whole argument, so "--json=yes" ends
        // below as an unknown option.
        if (name == "--json" && name == *arg) {
            options.json = true;
        } else if (name == "--picture-digest" && name == *arg) {
            options.pictureDigest = true;
        } else if (name == "--codepage") {
            const auto value = cursor.value(*arg);
            if (!value) return usageError(err, "info", "--codepage needs a code page name");
            options.codePage = CodePage::fromName(*value);
            if (!options.codePage)
                return usageError(err, "info", "unknown code page '" + *value + "'");
        } else {
            return usageError(err, "info", "unknown option '" + *arg + "'");
        }
    }
    // Checked after the loop, so that a wrong option is reported before a missing FILE.
    if (options.files.empty()) return usageError(err, "info", "no FILE given");
    return std::nullopt;
}

}  // namespace

int runInfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Comes before the parsing, because `info --help` names no FILE and would otherwise be a usage
    // error.
    if (asksForHelp(args)) {
        out << infoHelp();
        return kExitOk;
    }
    InfoOptions options;
    if (auto status = parseInfoArguments(args, options, err)) return *status;

    StreamSink sink(err, russianFromEnvironment());
    ScopedCodePage codePage(options.codePage);
    JsonWriter json(out);
    // Decided by the number of files given, not of those read, so a script gets an array for two
    // files even when one of them fails.
    const bool array = options.json && options.files.size() > 1;
    if (array) json.beginArray();
    int status = kExitOk;
    bool first = true;
    InterruptedSaves interrupted(err, russianFromEnvironment());
    for (const std::string& file : options.files) {
        interrupted.settleFolderOf(file);
        FileTags tags;
        auto read = readAsEditor(file, tags);
        // Called before the result is checked, so that it also happens for a file that could not
        // be read.
        forgetCurrentFile();
        if (!read.ok()) {
            err << kProgramName << ": " << validUtf8(read.error().description) << '\n';
            status = kExitFailed;
            continue;
        }
        if (options.json) {
            writeJson(json, file, tags, options.pictureDigest);
        } else {
            if (!first) out << '\n';
            writeText(out, file, tags, options.pictureDigest);
        }
        // Set only after a file was written, so a failed first file leaves no blank line at the
        // top of the text.
        first = false;
    }
    if (array) json.endArray();
    // Ends the JSON with a newline, but only if there is any: a single file that failed prints
    // nothing, while an array is printed even when it is empty.
    if (options.json && (array || !first)) out << '\n';
    out.flush();
    return status;
}

}  // namespace tsm::cli
