// Files tagged by other programs (WildTags.h), saved by us with nothing changed, with a new title,
// and without one of their tags, then read back by mutagen, TagLib and the program. A save never
// loses or garbles what the user did not touch:
//   rule 1  a value not changed is written back as it was read: a text frame keeps its encoding
//           byte and its bytes (UTF-8 and UTF-16BE, which ID3v2.3 lacks, become UTF-16 with a
//           byte-order mark), an ID3v1 field its bytes; the changed title is what was set; the
//           tag is ID3v2.3 with plain frame sizes;
//   rule 2  every COMM and USLT frame but the one the editor shows is kept; the shown comment is
//           the first COMM without a description (else ours), rewritten in its own language; no
//           two COMM or USLT frames share language and description;
//   rule 3  a 2.4 TDRC becomes TYER, TDAT (DDMM) and TIME (HHMM) as far as it goes, TDOR becomes
//           TORY, TIPL and TMCL one IPLS; other 2.4-only frames are carried as they are;
//   rule 4  genre numbers outside the list are kept, a genre text beginning with "(" is written
//           "((", no "(-1)" is put before a text, several genres stay several;
//   rule 5  removing the ID3v1 record shortens the file by 128 bytes, and APEv2 and Lyrics3 tags
//           before it stay where readers find them; every save keeps an APEv2 tag;
//   rule 6  two ID3v2 tags in a row become one with the frames of both (the first's where both
//           have one), the audio right after it; removing the ID3v2 tag removes both.
// And always: the audio bytes stay as they were, a second save with nothing changed gives the
// same bytes, and mutagen and TagLib read the result without errors.

#include <gtest/gtest.h>

#include <apeitem.h>
#include <apetag.h>
#include <attachedpictureframe.h>
#include <commentsframe.h>
#include <id3v1genres.h>
#include <id3v1tag.h>
#include <id3v2header.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <textidentificationframe.h>
#include <unsynchronizedlyricsframe.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "PeerSupport.h"
#include "WildTags.h"
#include "support/TestSupport.h"

namespace tsm::test::peers {
namespace {

namespace fs = std::filesystem;

const std::string kNewTitle = "Новое название";
const std::string kNewV1Title = "New title";

enum class Operation { Unchanged, NewTitle, V1Removed, V2Removed };

const char* nameOf(Operation op) {
    switch (op) {
        case Operation::Unchanged:
            return "Unchanged";
        case Operation::NewTitle:
            return "NewTitle";
        case Operation::V1Removed:
            return "V1Removed";
        case Operation::V2Removed:
            return "V2Removed";
    }
    return "";
}

// The editor's change for an operation: the title of each tag the file has, or a tag switched off.
EditorChange changeFor(Operation op) {
    EditorChange edit;
    if (op == Operation::NewTitle)
        edit.change = [](TagValues& v, V1Values& w) {
            v.title = kNewTitle;
            w.title = kNewV1Title;
        };
    edit.removeV1 = op == Operation::V1Removed;
    edit.removeV2 = op == Operation::V2Removed;
    return edit;
}

// -------------------------------------------------------------------------------------------
// Where the parts of a file lie, found without the program's code: ID3v2 tags (and zero bytes)
// before the audio; APEv2 and Lyrics3v2 tags and the ID3v1 record after it.

struct Layout {
    int tags = 0;                                              // ID3v2 tags in a row at the start
    std::size_t audioBegin = 0, audioEnd = 0, trailerEnd = 0;  // trailerEnd: where ID3v1 begins
    bool v1 = false;
};

bool startsWith(ByteView bytes, std::size_t at, std::string_view text) {
    return at + text.size() <= bytes.size() &&
           std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

std::uint32_t littleEndian32(ByteView bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// The bytes of the ID3v2 tag that begins at `at`: header, the size it gives (7 bits a byte),
// footer.
std::size_t tagSizeAt(ByteView f, std::size_t at) {
    const std::size_t size = (std::size_t{f[at + 6]} << 21) | (std::size_t{f[at + 7]} << 14) |
                             (std::size_t{f[at + 8]} << 7) | f[at + 9];
    const bool footer = f[at + 3] == 4 && (f[at + 5] & 0x10);
    return 10 + size + (footer ? 10 : 0);
}

Layout layoutOf(ByteView f) {
    Layout l;
    while (startsWith(f, l.audioBegin, "ID3") && l.audioBegin + 10 <= f.size()) {
        l.audioBegin = std::min(f.size(), l.audioBegin + tagSizeAt(f, l.audioBegin));
        ++l.tags;
    }
    while (l.audioBegin < f.size() && f[l.audioBegin] == 0) ++l.audioBegin;
    std::size_t end = f.size();
    if (end >= 128 && startsWith(f, end - 128, "TAG")) {
        l.v1 = true;
        end -= 128;
    }
    l.trailerEnd = end;
    for (bool found = true; found;) {
        found = false;
        if (end >= 15 && startsWith(f, end - 9, "LYRICS200")) {
            // Six digits give the size of the fields before them.
            std::size_t size = 0;
            for (std::size_t i = end - 15; i < end - 9; ++i)
                size = size * 10 + (f[i] >= '0' && f[i] <= '9' ? f[i] - '0' : 0u);
            size += 15;
            if (size <= end) end -= size, found = true;
        } else if (end >= 32 && startsWith(f, end - 32, "APETAGEX")) {
            const std::size_t size = littleEndian32(f, end - 20) +
                                     ((littleEndian32(f, end - 12) & 0x80000000u) ? 32 : 0);
            if (size <= end) end -= size, found = true;
        }
    }
    l.audioEnd = std::max(end, l.audioBegin);
    return l;
}

ByteView part(ByteView f, std::size_t begin, std::size_t end) {
    return f.subspan(begin, end - begin);
}

// The audio and the tags after it, whatever the operation.
void expectAudioAndTrailersKept(ByteView before, ByteView after) {
    const Layout b = layoutOf(before), a = layoutOf(after);
    ASSERT_LT(b.audioBegin + 1, before.size());
    ASSERT_TRUE(before[b.audioBegin] == 0xFF && (before[b.audioBegin + 1] & 0xE0) == 0xE0)
        << "the fixture's audio does not begin with a frame header";
    const ByteView audioBefore = part(before, b.audioBegin, b.audioEnd),
                   audioAfter = part(after, a.audioBegin, a.audioEnd);
    if (audioAfter.size() > audioBefore.size() &&
        bytesEqual(audioBefore, audioAfter.first(audioBefore.size()))) {
        ADD_FAILURE() << "the audio is followed by " << audioAfter.size() - audioBefore.size()
                      << " bytes that were not there: "
                      << hex(audioAfter.subspan(audioBefore.size()), 32);
    } else {
        EXPECT_TRUE(bytesEqual(audioBefore, audioAfter)) << "the audio bytes changed";
    }
    SCOPED_TRACE("rule 5: the APEv2 and Lyrics3 tags before the ID3v1 record are kept");
    EXPECT_TRUE(
        bytesEqual(part(before, b.audioEnd, b.trailerEnd), part(after, a.audioEnd, a.trailerEnd)));
}

// -------------------------------------------------------------------------------------------
// mutagen's view, frame by frame

struct RawFrame {
    std::string id, key, hex;
    json frame;  // mutagen's reading of the frame alone; null where it has none

    int encoding() const {
        return frame.is_object() && frame.contains("encoding") ? frame.at("encoding").get<int>()
                                                               : -1;
    }
    std::string field(const char* name) const {
        return frame.is_object() && frame.contains(name) && frame.at(name).is_string()
                   ? frame.at(name).get<std::string>()
                   : std::string();
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        if (!frame.is_object() || !frame.contains("text")) return out;
        const json& t = frame.at("text");
        if (t.is_string()) return {t.get<std::string>()};
        for (const json& s : t) out.push_back(s.get<std::string>());
        return out;
    }
};

std::ostream& operator<<(std::ostream& os, const RawFrame& f) {
    return os << f.key << " " << f.hex.substr(0, 120) << (f.hex.size() > 120 ? "..." : "");
}

std::vector<RawFrame> rawFramesOf(const json& tag) {
    std::vector<RawFrame> out;
    if (!tag.is_object() || !tag.contains("raw") || tag.at("raw").is_null()) {
        ADD_FAILURE() << "the tag's frames cannot be walked as stored";
        return out;
    }
    for (const json& r : tag.at("raw")) {
        const std::string id = r.at("id").get<std::string>(), hex = r.at("hex").get<std::string>();
        out.push_back({id, r.at("key").is_null() ? id + ":" + hex : r.at("key").get<std::string>(),
                       hex, r.at("frame")});
    }
    return out;
}

// The frames a save must keep: those of the file's first tag, then those of any further tag in a
// row that the tags before it do not have (rule 6).
std::vector<RawFrame> framesToKeep(const fs::path& file, const json& view) {
    std::vector<RawFrame> frames = rawFramesOf(view.at("id3v2"));
    Bytes rest = readFile(file);
    const int tags = layoutOf(rest).tags;
    for (int tag = 1; tag < tags; ++tag) {
        rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(tagSizeAt(rest, 0)));
        const fs::path after = file.string() + ".next-tag";
        writeFile(after, rest);
        const json next = mutagenView(after);
        fs::remove(after);
        for (RawFrame& f : rawFramesOf(next.at("id3v2"))) {
            if (std::none_of(frames.begin(), frames.end(),
                             [&](const RawFrame& g) { return g.key == f.key; }))
                frames.push_back(std::move(f));
        }
    }
    return frames;
}

// The frames of the saved tag, each to be accounted for by one of the tag read.
class SavedFrames {
public:
    explicit SavedFrames(std::vector<RawFrame> frames)
        : m_frames(std::move(frames)), m_taken(m_frames.size(), false) {}

    std::vector<const RawFrame*> take(const std::function<bool(const RawFrame&)>& match) {
        std::vector<const RawFrame*> out;
        for (std::size_t i = 0; i < m_frames.size(); ++i) {
            if (!match(m_frames[i])) continue;
            m_taken[i] = true;
            out.push_back(&m_frames[i]);
        }
        return out;
    }
    // The one frame that matches; a failure when there is none or there are several.
    const RawFrame* takeOne(const std::string& what,
                            const std::function<bool(const RawFrame&)>& match) {
        const auto found = take(match);
        EXPECT_EQ(found.size(), 1u) << what << " in the saved tag";
        return found.empty() ? nullptr : found.front();
    }
    const RawFrame* takeId(const std::string& id) {
        return takeOne(id, [&](const RawFrame& f) { return f.id == id; });
    }
    void expectNoneLeft() const {
        for (std::size_t i = 0; i < m_frames.size(); ++i) {
            if (m_taken[i]) continue;
            if (m_frames[i].frame.is_null())
                ADD_FAILURE() << "rule 1: a frame that mutagen cannot read (it drops it as junk): "
                              << m_frames[i];
            else
                ADD_FAILURE() << "rule 1: a frame that the file did not have: " << m_frames[i];
        }
    }
    const std::vector<RawFrame>& frames() const { return m_frames; }

private:
    std::vector<RawFrame> m_frames;
    std::vector<bool> m_taken;
};

std::string joinedTexts(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : "/") + t;
    return out;
}

// Whether the frame's first text after its encoding byte (and language) has a byte-order mark;
// true for frames whose first field after the encoding byte is no text.
bool isBomUtf16(const RawFrame& f) {
    if (f.id == "APIC") return true;
    const std::size_t at = f.id == "COMM" || f.id == "USLT" || f.id == "USER" ? 8 : 2;
    return f.hex.compare(at, 4, "fffe") == 0 || f.hex.compare(at, 4, "feff") == 0;
}

// The encoding byte a value keeps: its own, or UTF-16 for the 2.4-only ones.
void expectEncodingKept(const RawFrame& was, const RawFrame& now) {
    if (was.encoding() == 2 || was.encoding() == 3) {
        EXPECT_EQ(now.encoding(), 1) << "rule 1: UTF-8 and UTF-16BE become UTF-16";
        EXPECT_TRUE(isBomUtf16(now)) << "rule 1: UTF-16 with a byte-order mark: " << now;
    } else {
        EXPECT_EQ(now.encoding(), was.encoding()) << "rule 1: the encoding byte is kept";
    }
}

void expectTextKept(const RawFrame& was, const RawFrame& now) {
    const auto w = was.texts(), n = now.texts();
    if (w.size() > 1)  // several 2.4 values may become one 2.3 text joined with "/"
        EXPECT_TRUE(n == w || n == std::vector<std::string>{joinedTexts(w)}) << now;
    else
        EXPECT_EQ(n, w);
    expectEncodingKept(was, now);
    if (w.size() <= 1 && was.encoding() != 2 && was.encoding() != 3) {
        EXPECT_EQ(now.hex, was.hex);
    }
}

// A frame the editor does not show: carried unchanged.
void expectCarried(const RawFrame& was, const RawFrame& now) {
    if (was.encoding() == 2 || was.encoding() == 3) {
        expectEncodingKept(was, now);
        json w = was.frame, n = now.frame;
        w.erase("encoding");
        n.erase("encoding");
        EXPECT_EQ(n.dump(), w.dump());
    } else {
        EXPECT_EQ(now.hex, was.hex) << "carried unchanged";
    }
}

void expectGenreKept(const RawFrame& was, const RawFrame& now, int major) {
    EXPECT_EQ(now.frame.at("genres"), was.frame.at("genres")) << "as mutagen reads them";
    expectEncodingKept(was, now);
    if (major == 3) {
        EXPECT_EQ(now.hex, was.hex) << "rule 1: the 2.3 genre text as it was";
    }
    const std::string w = joinedTexts(was.texts()), n = joinedTexts(now.texts());
    EXPECT_FALSE(n.find("(-1)") != std::string::npos && w.find("(-1)") == std::string::npos)
        << "\"(-1)\" put before the genre: " << n;
}

void expectDateSplit(const RawFrame& tdrc, SavedFrames& saved) {
    SCOPED_TRACE("rule 3: TDRC " + tdrc.texts().at(0) + " as TYER, TDAT and TIME");
    static const std::regex kDate(
        R"((\d{4})(?:-(\d\d)(?:-(\d\d)(?:[T ](\d\d)(?::(\d\d))?)?)?)?.*)");
    std::smatch m;
    const std::string date = tdrc.texts().at(0);
    ASSERT_TRUE(std::regex_match(date, m, kDate)) << date;
    if (const RawFrame* f = saved.takeId("TYER")) {
        EXPECT_EQ(f->texts(), std::vector<std::string>{m[1].str()});
    }
    if (m[3].matched) {
        if (const RawFrame* f = saved.takeId("TDAT")) {
            EXPECT_EQ(f->texts(), std::vector<std::string>{m[3].str() + m[2].str()});
        }
    }
    if (m[5].matched) {
        if (const RawFrame* f = saved.takeId("TIME")) {
            EXPECT_EQ(f->texts(), std::vector<std::string>{m[4].str() + m[5].str()});
        }
    }
}

std::vector<std::string> peopleOf(const RawFrame& f) {
    std::vector<std::string> out;
    if (f.frame.is_object() && f.frame.contains("people"))
        for (const json& pair : f.frame.at("people"))
            out.push_back(pair.at(0).get<std::string>() + "=" + pair.at(1).get<std::string>());
    return out;
}

const RawFrame* firstOf(const std::vector<RawFrame>& frames,
                        const std::function<bool(const RawFrame&)>& match) {
    const auto it = std::find_if(frames.begin(), frames.end(), match);
    return it == frames.end() ? nullptr : &*it;
}

bool isOurs(const RawFrame& comment) {
    const std::string d = comment.field("desc");
    return d.empty() || d == kOurCommentDescription;
}

// What the editor changed before the save.
struct Changed {
    std::optional<std::string> title, comment;
};

// The saved tag against the frames read: each frame read is in it as the rules say, and it holds
// nothing else.
void expectFramesKept(const std::vector<RawFrame>& was, int major, const json& savedTag,
                      const Changed& changed) {
    const std::optional<std::string>& newTitle = changed.title;
    SavedFrames saved(rawFramesOf(savedTag));
    const auto is = [](const char* id) { return [id](const RawFrame& f) { return f.id == id; }; };
    // What the editor shows of several: the comment without a description (else ours), the
    // lyrics and address without one (else the first), the front cover (else the first picture).
    const RawFrame* shownComment =
        firstOf(was, [](const RawFrame& f) { return f.id == "COMM" && f.field("desc").empty(); });
    if (!shownComment)
        shownComment = firstOf(was, [](const RawFrame& f) {
            return f.id == "COMM" && f.field("desc") == kOurCommentDescription;
        });
    auto describedFirst = [&](const char* id) {
        const RawFrame* f =
            firstOf(was, [id](const RawFrame& g) { return g.id == id && g.field("desc").empty(); });
        return f ? f : firstOf(was, [id](const RawFrame& g) { return g.id == id; });
    };
    const RawFrame* shownLyrics = describedFirst("USLT");
    const RawFrame* shownUrl = describedFirst("WXXX");
    const RawFrame* cover = firstOf(was, [](const RawFrame& f) {
        return f.id == "APIC" && f.frame.is_object() && f.frame.value("type", -1) == 3;
    });
    if (!cover) cover = firstOf(was, is("APIC"));
    std::vector<std::string> people;

    for (const RawFrame& w : was) {
        SCOPED_TRACE(::testing::Message() << "the frame read: " << w);
        if (w.id == "TIT2" && newTitle) {
            if (const RawFrame* n = saved.takeId("TIT2")) {
                EXPECT_EQ(n->texts(), std::vector<std::string>{*newTitle})
                    << "rule 1: the title is the one set";
            }
        } else if (w.id == "TCON") {
            SCOPED_TRACE("rule 4: the genres");
            if (const RawFrame* n = saved.takeId("TCON")) expectGenreKept(w, *n, major);
        } else if (w.id == "TDRC" && major == 4) {
            expectDateSplit(w, saved);
        } else if (w.id == "TDOR" && major == 4) {
            SCOPED_TRACE("rule 3: TDOR as TORY");
            if (const RawFrame* n = saved.takeId("TORY")) {
                EXPECT_EQ(n->texts(), std::vector<std::string>{w.texts().at(0).substr(0, 4)});
            }
        } else if ((w.id == "TIPL" || w.id == "TMCL") && major == 4) {
            const auto p = peopleOf(w);
            people.insert(people.end(), p.begin(), p.end());
        } else if (&w == shownComment) {
            SCOPED_TRACE("rule 2: the comment shown is rewritten in its own language");
            const auto found = saved.take([&](const RawFrame& f) {
                return f.id == "COMM" && f.field("lang") == w.field("lang") && isOurs(f);
            });
            EXPECT_EQ(found.size(), 1u) << "comments of the language \"" << w.field("lang")
                                        << "\" without a description or with ours";
            if (!found.empty()) {
                EXPECT_EQ(found.front()->texts(),
                          changed.comment ? std::vector<std::string>{*changed.comment} : w.texts())
                    << "rule 1";
            }
        } else if (&w == shownLyrics || &w == shownUrl) {
            SCOPED_TRACE(
                "rule 1: the lyrics or address shown, in their own language and "
                "description");
            if (const RawFrame* n =
                    saved.takeOne(w.key, [&](const RawFrame& f) { return f.key == w.key; })) {
                EXPECT_EQ(n->texts(), w.texts());
                EXPECT_EQ(n->field("url"), w.field("url"));
            }
        } else if (&w == cover) {
            if (const RawFrame* n =
                    saved.takeOne(w.key, [&](const RawFrame& f) { return f.key == w.key; })) {
                for (const char* field : {"desc", "mime", "type", "data"})
                    EXPECT_EQ(n->frame.value(field, json()), w.frame.value(field, json()))
                        << "the front cover's " << field;
            }
        } else if (w.id[0] == 'T' && w.id != "TXXX") {
            SCOPED_TRACE("rule 1: an unchanged text frame keeps its encoding byte and its bytes");
            if (const RawFrame* n = saved.takeId(w.id)) expectTextKept(w, *n);
        } else {
            SCOPED_TRACE(w.id == "COMM" || w.id == "USLT"
                             ? "rule 2: a comment or lyrics frame the editor does not show"
                             : "rule 1: a frame the editor does not show is carried unchanged");
            if (const RawFrame* n =
                    saved.takeOne(w.key, [&](const RawFrame& f) { return f.key == w.key; }))
                expectCarried(w, *n);
        }
    }
    if (!people.empty()) {
        SCOPED_TRACE("rule 3: TIPL and TMCL as one IPLS");
        if (const RawFrame* n = saved.takeId("IPLS")) {
            auto got = peopleOf(*n);
            std::sort(got.begin(), got.end());
            std::sort(people.begin(), people.end());
            EXPECT_EQ(got, people);
        }
    }
    if (!shownComment && changed.comment) {
        SCOPED_TRACE("rule 2: a new comment is written in \"eng\"");
        if (const RawFrame* n = saved.takeOne("the new comment", [](const RawFrame& f) {
                return f.id == "COMM" && f.field("lang") == "eng" && isOurs(f);
            })) {
            EXPECT_EQ(n->texts(), std::vector<std::string>{*changed.comment});
        }
    } else if (!shownComment) {
        // With no comment to show, the editor's empty comment may be written anew: the comment
        // frame every tag of ours holds. mutagen takes a comment without text for junk and
        // leaves it out; it reads nothing wrong.
        const std::string empty = hexString(
            concat({Bytes{0}, asBytes("eng"), asBytes(kOurCommentDescription), Bytes{0}}));
        const auto added = saved.take([&](const RawFrame& f) {
            return f.id == "COMM" && (f.frame.is_null() ? f.hex == empty
                                                        : f.field("lang") == "eng" && isOurs(f) &&
                                                              joinedTexts(f.texts()).empty());
        });
        EXPECT_LE(added.size(), 1u);
    }
    if (newTitle && !firstOf(was, is("TIT2"))) saved.takeId("TIT2");

    std::map<std::string, int> described;
    for (const RawFrame& f : saved.frames())
        if (f.id == "COMM" || f.id == "USLT") ++described[f.key];
    for (const auto& [key, count] : described)
        EXPECT_EQ(count, 1) << "rule 2: frames of the same language and description: " << key;
    saved.expectNoneLeft();
}

// -------------------------------------------------------------------------------------------
// TagLib's view

struct TaglibView {
    bool valid = false, v2 = false, v1 = false, ape = false;
    int major = 0;
    std::int64_t lengthMs = 0;
    std::string title, v1Title;
    unsigned year = 0, v1Genre = 0;
    std::vector<std::string> genres, comments, lyrics, people;
    std::string cover;
    std::map<std::string, std::string> carried, apeItems;
};

std::vector<std::string> fieldsOf(TagLib::ID3v2::Tag& tag, const char* id) {
    std::vector<std::string> out;
    for (TagLib::ID3v2::Frame* f : tag.frameListMap()[id])
        if (auto* t = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(f))
            for (const TagLib::String& s : t->fieldList()) out.push_back(utf8(s));
    return out;
}

std::string describedKey(const TagLib::ByteVector& language, const TagLib::String& description) {
    std::string d = utf8(description);
    if (d == kOurCommentDescription) d.clear();  // the comment shown may take our description
    return std::string(language.data(), language.size()) + "|" + d + "|";
}

// The frames TagLib sees beside ours, less those that ID3v2.3 holds in another form.
std::map<std::string, std::string> taglibCarried(const fs::path& path) {
    auto carried = taglibCarriedFrames(path);
    for (const char* converted : {"TIPL", "TMCL", "TDAT", "TIME"}) carried.erase(converted);
    return carried;
}

TaglibView taglibOf(const fs::path& path) {
    TaglibView v;
    TagLib::MPEG::File file(path.c_str(), true);
    v.valid = file.isValid() && file.audioProperties();
    if (!v.valid) return v;
    v.lengthMs = file.audioProperties()->lengthInMilliseconds();
    if (file.hasID3v2Tag()) {
        TagLib::ID3v2::Tag& tag = *file.ID3v2Tag();
        v.v2 = true;
        v.major = static_cast<int>(tag.header()->majorVersion());
        v.title = utf8(tag.title());
        v.year = tag.year();
        for (std::string g : fieldsOf(tag, "TCON")) {
            const bool number = !g.empty() && std::all_of(g.begin(), g.end(), [](char c) {
                return c >= '0' && c <= '9';
            });
            v.genres.push_back(number ? utf8(TagLib::ID3v1::genre(std::stoi(g))) : g);
        }
        for (TagLib::ID3v2::Frame* f : tag.frameListMap()["COMM"])
            if (auto* c = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(f))
                v.comments.push_back(describedKey(c->language(), c->description()) +
                                     utf8(c->text()));
        for (TagLib::ID3v2::Frame* f : tag.frameListMap()["USLT"])
            if (auto* l = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(f))
                v.lyrics.push_back(describedKey(l->language(), l->description()) + utf8(l->text()));
        for (const char* id : {"TIPL", "TMCL"}) {
            const auto fields = fieldsOf(tag, id);
            for (std::size_t i = 0; i + 1 < fields.size(); i += 2)
                v.people.push_back(fields[i] + "=" + fields[i + 1]);
        }
        for (TagLib::ID3v2::Frame* f : tag.frameListMap()["APIC"])
            if (auto* a = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f);
                a && a->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
                v.cover = utf8(a->mimeType()) + " " + hexString(bytesOf(a->picture()));
        for (auto* list : {&v.genres, &v.comments, &v.lyrics, &v.people})
            std::sort(list->begin(), list->end());
        v.carried = taglibCarried(path);
    }
    if (file.hasID3v1Tag()) {
        v.v1 = true;
        v.v1Title = utf8(file.ID3v1Tag()->title());
        v.v1Genre = file.ID3v1Tag()->genreNumber();
    }
    if (file.hasAPETag()) {
        v.ape = true;
        for (const auto& [key, item] : file.APETag()->itemListMap())
            v.apeItems[utf8(key)] = utf8(item.toString());
    }
    return v;
}

void expectTaglibKept(const TaglibView& was, const TaglibView& now, bool newTitle) {
    SCOPED_TRACE("as TagLib reads it");
    ASSERT_TRUE(now.valid);
    EXPECT_EQ(now.lengthMs, was.lengthMs);
    EXPECT_EQ(now.v2, was.v2);
    if (was.v2 && now.v2) {
        EXPECT_EQ(now.major, 3) << "rule 1";
        EXPECT_EQ(now.title, newTitle ? kNewTitle : was.title) << "rule 1";
        EXPECT_EQ(now.year, was.year) << "rule 3";
        EXPECT_EQ(now.genres, was.genres) << "rule 4";
        std::vector<std::string> comments = now.comments;
        const bool shown = std::any_of(was.comments.begin(), was.comments.end(),
                                       [](const std::string& c) { return c.find("||") == 3; });
        if (!shown) std::erase(comments, std::string("eng||"));
        EXPECT_EQ(comments, was.comments) << "rule 2";
        EXPECT_EQ(now.lyrics, was.lyrics) << "rule 2";
        EXPECT_EQ(now.people, was.people) << "rule 3";
        EXPECT_EQ(now.cover, was.cover);
        // Every frame TagLib saw stays (the frames of a second tag in a row, which it does not
        // read, join them: mutagen's view above holds the file to nothing else).
        for (const auto& [key, value] : was.carried) {
            const auto it = now.carried.find(key);
            EXPECT_TRUE(it != now.carried.end() && it->second == value)
                << "the frame the editor does not show: " << key;
        }
    }
    EXPECT_EQ(now.v1, was.v1);
    if (was.v1 && now.v1) {
        if (!newTitle) {
            EXPECT_EQ(now.v1Title, was.v1Title) << "rule 1";
        }
        EXPECT_EQ(now.v1Genre, was.v1Genre) << "rule 4";
    }
    EXPECT_EQ(now.ape, was.ape) << "rule 5";
    EXPECT_EQ(now.apeItems, was.apeItems) << "rule 5";
}

// -------------------------------------------------------------------------------------------
// The program's view and the ID3v1 record

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

Fields programView(const fs::path& path) {
    const ProgramRead r = readAsProgram(path);
    Fields out;
    if (r.v2.HasID3V2f()) {
        const TagValues v = valuesOf(r.v2);
        out = {{"v2 title", v.title},
               {"v2 artist", v.artist},
               {"v2 album", v.album},
               {"v2 year", v.year},
               {"v2 track", v.track},
               {"v2 comment", v.comment},
               {"v2 composer", v.composer},
               {"v2 original", v.original},
               {"v2 copyright", v.copyright},
               {"v2 encoded", v.encoded},
               {"v2 url", v.url},
               {"v2 lyrics", v.lyrics},
               {"v2 genre text", v.genreUser},
               {"v2 genre", std::to_string(v.genre)},
               {"v2 picture", r.v2.picture() ? hexString(r.v2.picture()->data) : ""}};
    } else {
        out.push_back({"v2", "none"});
    }
    if (r.v1.HasID3V1f()) {
        const V1Values w = v1ValuesOf(r.v1);
        for (auto [name, value] : Fields{{"v1 title", w.title},
                                         {"v1 artist", w.artist},
                                         {"v1 album", w.album},
                                         {"v1 year", w.year},
                                         {"v1 comment", w.comment},
                                         {"v1 track", w.track},
                                         {"v1 genre", std::to_string(w.genre)}})
            out.push_back({name, trimmed(value)});
    } else {
        out.push_back({"v1", "none"});
    }
    return out;
}

Fields expectedProgramView(Fields was, Operation op) {
    Fields out;
    bool v1Done = false, v2Done = false;
    for (auto& [name, value] : was) {
        const bool v1 = name.rfind("v1", 0) == 0;
        if (op == Operation::V1Removed && v1) {
            if (!std::exchange(v1Done, true)) out.push_back({"v1", "none"});
            continue;
        }
        if (op == Operation::V2Removed && !v1) {
            if (!std::exchange(v2Done, true)) out.push_back({"v2", "none"});
            continue;
        }
        if (op == Operation::NewTitle && name == "v2 title") value = kNewTitle;
        if (op == Operation::NewTitle && name == "v1 title") value = kNewV1Title;
        out.push_back({name, value});
    }
    return out;
}

void expectSameFields(const Fields& want, const Fields& got) {
    SCOPED_TRACE("as the program reads it back");
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first);
        EXPECT_EQ(got[i].second, want[i].second) << want[i].first;
    }
}

void expectRecordKept(ByteView was, ByteView now, bool newTitle) {
    ASSERT_TRUE(was.size() == 128 && startsWith(was, 0, "TAG"));
    ASSERT_TRUE(now.size() == 128 && startsWith(now, 0, "TAG")) << "no ID3v1 record";
    Bytes w(was.begin(), was.end()), n(now.begin(), now.end());
    if (newTitle) {
        SCOPED_TRACE("rule 1: the ID3v1 title is the one set");
        EXPECT_TRUE(startsWith(n, 3, kNewV1Title));
        const auto pad = n.begin() + 3 + static_cast<std::ptrdiff_t>(kNewV1Title.size());
        const auto end = n.begin() + 33;
        EXPECT_TRUE(std::all_of(pad, end, [](std::uint8_t b) { return b == 0; }) ||
                    std::all_of(pad, end, [](std::uint8_t b) { return b == ' '; }))
            << hex(part(n, 3, 33));
        std::copy(w.begin() + 3, w.begin() + 33, n.begin() + 3);
    }
    EXPECT_EQ(n[127], w[127]) << "rule 4: the genre byte is kept";
    SCOPED_TRACE("rule 1: an ID3v1 field not changed keeps its bytes");
    EXPECT_TRUE(bytesEqual(w, n));
}

// -------------------------------------------------------------------------------------------
// The table

struct WildCase {
    const WildFixture* fixture;
    Operation op;
};

void PrintTo(const WildCase& c, std::ostream* os) {
    *os << c.fixture->name << " " << nameOf(c.op) << " (" << c.fixture->maker
        << "): " << c.fixture->holds;
}

std::vector<WildCase> wildCases() {
    std::vector<WildCase> out;
    for (const WildFixture& f : wildFixtures()) {
        out.push_back({&f, Operation::Unchanged});
        out.push_back({&f, Operation::NewTitle});
        if (f.v1) out.push_back({&f, Operation::V1Removed});
        if (f.v2) out.push_back({&f, Operation::V2Removed});
    }
    return out;
}

// What the program must read of a genre text where the file's bytes alone do not say it.
const std::map<std::string, std::pair<std::string, int>> kGenreReads = {
    {"TconEscapedBracket", {"(Live) Rock", 0}},  // rule 4: read without the escape
    {"TconBracketsAfterText", {"Rock (Live)", 0}},
};

class WildTags : public ::testing::TestWithParam<WildCase> {};

TEST_P(WildTags, SavedAndReadBack) {
    const WildFixture& fixture = *GetParam().fixture;
    const Operation op = GetParam().op;
    TempDir dir;
    RecordingSink sink;
    const fs::path original = dir / "original.mp3";
    ASSERT_TRUE(fixture.make(original));
    const Bytes before = readFile(original);
    const Layout was = layoutOf(before);
    ASSERT_EQ(was.tags > 0, fixture.v2) << "the fixture's ID3v2 tag";
    ASSERT_EQ(was.v1, fixture.v1) << "the fixture's ID3v1 record";
    const json viewBefore = mutagenView(original);
    ASSERT_TRUE(viewBefore.contains("id3v2"));
    const TaglibView taglibBefore = taglibOf(original);
    ASSERT_TRUE(taglibBefore.valid);
    ASSERT_EQ(was.audioEnd < was.trailerEnd, fixture.trailer != nullptr) << "the fixture's trailer";
    if (fixture.trailer && std::string_view(fixture.trailer) == "APEv2") {
        ASSERT_TRUE(taglibBefore.ape && viewBefore.at("apev2").is_object())
            << "TagLib and mutagen find the fixture's APEv2 tag";
    }
    const Fields programBefore = programView(original);
    if (auto it = kGenreReads.find(fixture.name);
        it != kGenreReads.end() && op == Operation::Unchanged) {
        const ProgramRead r = readAsProgram(original);
        EXPECT_EQ(r.v2.tGenreUser(), it->second.first) << "rule 4";
        EXPECT_EQ(r.v2.nGenreStandart(), it->second.second) << "rule 4";
    }

    const fs::path song = dir / "song.mp3";
    fs::copy_file(original, song);
    ASSERT_TRUE(saveWithChange(song, changeFor(op)));
    const Bytes after = readFile(song);
    const Layout now = layoutOf(after);
    expectAudioAndTrailersKept(before, after);
    {
        SCOPED_TRACE("saved again with nothing changed");
        const fs::path again = dir / "again.mp3";
        fs::copy_file(song, again);
        ASSERT_TRUE(saveWithChange(again, {}));
        EXPECT_TRUE(bytesEqual(after, readFile(again)));
    }
    const json viewAfter = mutagenView(song);
    ASSERT_TRUE(viewAfter.contains("mp3"));
    EXPECT_FALSE(viewAfter.at("mp3").contains("error")) << viewAfter.at("mp3").dump();
    EXPECT_EQ(viewAfter.at("apev2"), viewBefore.at("apev2")) << "rule 5, as mutagen reads it";
    const TaglibView taglibAfter = taglibOf(song);
    ASSERT_TRUE(taglibAfter.valid);
    // Of two tags in a row the program may show only the first before the save (rule 6).
    if (was.tags <= 1) expectSameFields(expectedProgramView(programBefore, op), programView(song));

    switch (op) {
        case Operation::Unchanged:
        case Operation::NewTitle: {
            const bool titled = op == Operation::NewTitle;
            EXPECT_EQ(now.tags, was.tags > 0 ? 1 : 0) << "rule 6: one ID3v2 tag";
            if (fixture.v2) {
                const json& tag = viewAfter.at("id3v2");
                ASSERT_TRUE(tag.is_object()) << "mutagen finds no ID3v2 tag";
                EXPECT_EQ(tag.at("version"), json::array({2, 3, 0})) << "rule 1";
                EXPECT_EQ(tag.at("walk_clean"), true) << "rule 1: plain frame sizes";
                EXPECT_EQ(tag.at("unknown"), viewBefore.at("id3v2").at("unknown"));
                const int major = viewBefore.at("id3v2").at("version").at(1).get<int>();
                expectFramesKept(framesToKeep(original, viewBefore), major, tag,
                                 {titled ? std::optional<std::string>(kNewTitle) : std::nullopt});
            } else {
                EXPECT_TRUE(viewAfter.at("id3v2").is_null()) << "an ID3v2 tag was added";
            }
            if (fixture.v1)
                expectRecordKept(ByteView(before).last(128), ByteView(after).last(128), titled);
            else
                EXPECT_FALSE(now.v1) << "an ID3v1 record was added";
            expectTaglibKept(taglibBefore, taglibAfter, titled);
            break;
        }
        case Operation::V1Removed: {
            SCOPED_TRACE(
                "rule 5: without the ID3v1 record, the file saved unchanged less 128 bytes");
            const fs::path unchanged = dir / "unchanged.mp3";
            fs::copy_file(original, unchanged);
            ASSERT_TRUE(saveWithChange(unchanged, {}));
            const Bytes kept = readFile(unchanged);
            ASSERT_GE(kept.size(), 128u);
            EXPECT_TRUE(bytesEqual(ByteView(kept).first(kept.size() - 128), after));
            EXPECT_FALSE(now.v1);
            EXPECT_TRUE(viewAfter.at("id3v1").is_null());
            EXPECT_FALSE(taglibAfter.v1);
            EXPECT_EQ(taglibAfter.ape, taglibBefore.ape) << "TagLib finds the APEv2 tag";
            EXPECT_EQ(taglibAfter.apeItems, taglibBefore.apeItems);
            break;
        }
        case Operation::V2Removed: {
            SCOPED_TRACE("rule 6: without the ID3v2 tags, the file from its audio on");
            EXPECT_EQ(now.tags, 0);
            EXPECT_TRUE(bytesEqual(part(before, was.audioBegin, was.trailerEnd),
                                   part(after, 0, now.trailerEnd)));
            if (fixture.v1)
                expectRecordKept(ByteView(before).last(128), ByteView(after).last(128), false);
            EXPECT_TRUE(viewAfter.at("id3v2").is_null());
            EXPECT_FALSE(taglibAfter.v2);
            EXPECT_EQ(taglibAfter.v1Genre, taglibBefore.v1Genre);
            break;
        }
    }
    EXPECT_TRUE(sink.messages.empty()) << ::testing::PrintToString(sink.texts());
}

INSTANTIATE_TEST_SUITE_P(Peers, WildTags, ::testing::ValuesIn(wildCases()), [](const auto& row) {
    return std::string(row.param.fixture->name) + "_" + nameOf(row.param.op);
});

// A comment changed in the editor replaces the one shown, in that one's language, or is written in
// "eng" when there was none; every other comment stays (rule 2).
TEST(WildTagsComment, ANewCommentTakesTheLanguageOfTheOneShown) {
    const std::string comment = "Новый комментарий";
    for (const char* name : {"MutagenV24Utf16be", "Id3libV23", "EyeD3V23", "TconNumbers"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        RecordingSink sink;
        const fs::path song = dir / "song.mp3";
        ASSERT_TRUE(makeWildFixture(name, song));
        const json before = mutagenView(song);
        std::vector<RawFrame> was = framesToKeep(song, before);
        std::erase_if(was, [](const RawFrame& f) { return f.id != "COMM"; });
        ASSERT_TRUE(saveWithChange(song, {[&](TagValues& v, V1Values&) { v.comment = comment; }}));
        json after = mutagenView(song).at("id3v2");
        ASSERT_TRUE(after.is_object());
        // The comments alone: the table above looks at the other frames.
        json& raw = after.at("raw");
        raw.erase(std::remove_if(raw.begin(), raw.end(),
                                 [](const json& f) { return f.at("id") != "COMM"; }),
                  raw.end());
        expectFramesKept(was, before.at("id3v2").at("version").at(1).get<int>(), after,
                         {std::nullopt, comment});
        EXPECT_EQ(readAsProgram(song).v2.cComment(), comment);
        EXPECT_TRUE(sink.messages.empty());
    }
}

}  // namespace
}  // namespace tsm::test::peers
