#include "clsID3v2.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "FileRead.h"
#include "GenreList.h"
#include "SaveStages.h"
#include "TagFile.h"
#include "TagValues.h"
#include "base/CodePage.h"
#include "base/FileSystem.h"
#include "base/Messages.h"
#include "base/Numeric.h"
#include "base/TempFolder.h"
#include "base/Unicode.h"

namespace tsm {

namespace {

// `encoding`: the encoding of the frame the text was read from, kept where it holds the text (a
// 2.4-only encoding becomes UTF-16).
Bytes textPayload(std::string_view text, std::optional<std::uint8_t> encoding = std::nullopt) {
    std::uint8_t enc = id3v2::chooseEncoding({text});
    if (encoding && *encoding != 0) enc = 1;
    Bytes p{enc};
    append(p, id3v2::encodeText(enc, text, false));
    return p;
}

// A text frame's payload holding several texts, each ended by its terminator but the last
// unless `terminateLast`.
Bytes textsPayload(const std::vector<std::string>& texts, bool terminateLast) {
    std::uint8_t enc = 0;
    for (const std::string& t : texts)
        if (id3v2::chooseEncoding({t}) != 0) enc = 1;
    Bytes p{enc};
    for (std::size_t i = 0; i < texts.size(); ++i)
        append(p, id3v2::encodeText(enc, texts[i], terminateLast || i + 1 < texts.size()));
    return p;
}

// The parts of a 2.4 time stamp "yyyy-MM-ddTHH:mm:ss" (any tail may be missing) that 2.3 keeps
// beside the year: its TDAT "DDMM" and TIME "HHMM", empty where the stamp does not tell.
struct DateParts {
    std::string year, date, time;
};
DateParts dateParts(std::string_view stamp) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The two digits at `at`, when `separator` stands before them.
    auto part = [&](std::size_t at, char separator) {
        if (stamp.size() < at + 2 || stamp[at - 1] != separator || !digit(stamp[at]) ||
            !digit(stamp[at + 1]))
            return std::string();
        return std::string(stamp.substr(at, 2));
    };
    DateParts out;
    if (stamp.size() < 4 || !std::all_of(stamp.begin(), stamp.begin() + 4, digit)) return out;
    out.year = std::string(stamp.substr(0, 4));
    const std::string month = part(5, '-'), day = part(8, '-');
    if (month.empty() || day.empty()) return out;
    out.date = day + month;
    const std::string hour = part(11, 'T'), minute = part(14, ':');
    if (!hour.empty() && !minute.empty()) out.time = hour + minute;
    return out;
}

// The year the editor shows of a TDRC time stamp: its first four characters.
std::string yearOf(std::string_view stamp) {
    const std::u32string time = unicode::decodeUtf8(stamp);
    return unicode::encodeUtf8(std::u32string_view(time).substr(0, 4));
}

// "<file name>.pic", the file name cut (at a character boundary) where the whole would be longer
// than a file name may be.
std::string pictureFileName(const std::filesystem::path& file) {
    constexpr std::size_t kNameMax = 255;
    constexpr std::string_view kSuffix = ".pic";
    std::string name = file.filename().string();
    if (name.size() + kSuffix.size() > kNameMax) {
        std::size_t cut = kNameMax - kSuffix.size();
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name + std::string(kSuffix);
}

}  // namespace

const std::filesystem::path& clsID3v2::FileName() const {
    return currentTagFile();
}

void clsID3v2::clearRead() {
    m_hasTag = false;
    m_size = 0;
    m_major = 0;
    m_footer = false;
    m_extraTags = 0;
    m_repaired.clear();
    m_misread.clear();
    m_text = {};
    m_genre = {};
    m_comment.clear();
    m_lyrics.clear();
    m_url.clear();
    m_picturePath.clear();
    m_pictureFileName.clear();
    m_picture.reset();
}

Result<void> clsID3v2::set_FileName(const std::filesystem::path& path) {
    setCurrentTagFile(path);
    if (path.empty()) return {};
    clearRead();
    auto read = readTagFile(path);
    if (!read.ok()) return read.error();
    const std::shared_ptr<const FileRead>& r = *read;
    if (!r->tag) return {};
    readTag(*r->tag, *r->values, r);
    if (m_picture) m_pictureFileName = pictureFileName(path);
    return {};
}

const std::filesystem::path& clsID3v2::PictureIN() const {
    // Written when first asked for, so that reading tags for other purposes (a rename by mask,
    // a batch) never writes picture files it does not need.
    if (!m_pictureFileName.empty() && m_picturePath.empty() && m_picture) {
        auto written = writeTemporaryFile(m_pictureFileName, m_picture->data);
        m_pictureFileName.clear();
        if (written.ok()) m_picturePath = *written;
    }
    return m_picturePath;
}

std::int64_t clsID3v2::streamSearchStart() const {
    if (!m_hasTag) return 1;
    return static_cast<std::int64_t>(id3v2::kHeaderSize + m_size + (m_footer ? 10 : 0) +
                                     m_extraTags) +
           1;
}

void clsID3v2::readTag(const id3v2::Tag& tag) {
    readTag(tag, interpretTag(tag));
}

void clsID3v2::readTag(const id3v2::Tag& tag, const TagValues& values,
                       const std::shared_ptr<const FileRead>& read) {
    clearRead();
    m_hasTag = tag.header.size != 0;
    m_size = tag.header.size;
    m_major = tag.header.major;
    m_footer = tag.header.footer();
    m_extraTags = tag.extraTagsSize;
    static constexpr std::array<std::string_view, kTextFields> kNames = {
        "artist",   "album",     "title",   "year",         "track", "composer",
        "original", "copyright", "encoded", "album_artist", "disc"};
    auto note = [this](std::string_view name, const auto& value) {
        if (value->repaired) m_repaired.emplace_back(name);
        if (value->misread) m_misread.emplace_back(name);
    };
    for (std::size_t i = 0; i < kTextFields; ++i) {
        if (!values.text[i]) continue;
        m_text[i] = values.text[i]->value;
        note(kNames[i], values.text[i]);
    }
    if (!values.text[Year] && values.recordingTime) {
        m_text[Year] = yearOf(values.recordingTime->value);
        note(kNames[Year], values.recordingTime);
    }
    if (values.genres) {
        m_genre = showGenre(values.genres->value);
        note("genre_user", values.genres);
    }
    if (values.comment) note("comment", values.comment);
    if (values.lyrics) note("lyrics", values.lyrics);
    if (values.comment) m_comment = std::string(trimRightBlanks(values.comment->value.text));
    if (values.lyrics) m_lyrics = values.lyrics->value.text;
    if (values.url) m_url = values.url->value.text;
    if (values.picture) {
        m_picture = read ? id3v2::sharedPicture(values.picture->value, read,
                                                values.picture->value.data.size())
                         : id3v2::ownPicture(values.picture->value);
    }
}

void clsID3v2::setText(TextField field, std::string_view value) {
    m_textSet[field] = true;
    if (value.empty())
        m_newText[field].reset();
    else
        m_newText[field] = std::string(trimBlanks(value));
}

void clsID3v2::set_iText(std::string_view value) {
    if (value.empty())
        m_newLyrics.reset();
    else
        m_newLyrics = std::string(trimBlanks(value));
}

void clsID3v2::set_wUrl(std::string_view value) {
    if (value.empty())
        m_newUrl.reset();
    else
        m_newUrl = std::string(trimBlanks(value));
}

void clsID3v2::set_cComment(std::string_view value) {
    m_newComment = std::string(value);
}

void clsID3v2::set_tGenreUser(std::string_view value) {
    m_newGenreUser = std::string(trimBlanks(value));
}

void clsID3v2::set_nGenreStandart(int position) {
    if (position < 0 || position > kMaxGenrePosition) position = 0;
    m_newGenre = NewGenre{position, m_newGenreUser};
}

void clsID3v2::takePictureOf(clsID3v2& read) {
    m_newPictureName.clear();
    if (read.m_picture && !read.m_picture->data.empty())
        m_newPicture = std::move(read.m_picture->data);
    else
        m_newPicture.reset();
    read.m_picture.reset();
    read.m_pictureFileName.clear();
}

Result<void> clsID3v2::set_PictureIN(const std::filesystem::path& path) {
    if (path.empty()) {
        m_newPicture.reset();
        m_newPictureName.clear();
        return {};
    }
    // The picture file written for the picture of a tag read gives it back as it is.
    if (auto known = takeKnownTemporaryFile(path); known && !known->empty()) {
        m_newPicture = std::move(*known);
        m_newPictureName = path.filename().string();
        return {};
    }
    FileSystem& fs = fileSystem();
    auto opened = openToRead(fs, path);
    if (!opened.ok()) return opened.error();
    const FileInfo* info = &opened->info;
    if (info->size == 0 || info->size >= id3v2::kMaxWritableSize) {
        Error e;
        e.code = info->size == 0 ? ENODATA : EFBIG;
        e.description = path.string() + (info->size == 0 ? ": the picture file is empty"
                                                         : ": the picture file is too large");
        return e;
    }
    Bytes data(static_cast<std::size_t>(info->size));
    if (auto r = readExactly(fs, opened->file.get(), 0, data); !r.ok()) return r.error();
    m_newPicture = std::move(data);
    m_newPictureName = path.filename().string();
    return {};
}

std::size_t clsID3v2::paddingFor(std::size_t framesSize) {
    return id3v2::paddingFor(framesSize);
}

Result<Bytes> clsID3v2::renderTag(const id3v2::Tag* old, std::uint64_t room) const {
    std::optional<TagValues> values;
    if (old) values = interpretTag(*old);
    return renderTag(old, values ? &*values : nullptr, room);
}

Result<Bytes> clsID3v2::renderTag(const id3v2::Tag* old, const TagValues* oldValues,
                                  std::uint64_t room) const {
    Bytes tag = renderHeadless(old, oldValues);
    const std::uint64_t frames = tag.size() - id3v2::kHeaderSize;
    // The old tag's room, when the frames fit in it; else the padding of a new tag.
    const std::uint64_t padding = room >= id3v2::kHeaderSize + frames
                                      ? room - id3v2::kHeaderSize - frames
                                      : paddingFor(static_cast<std::size_t>(frames));
    const std::uint64_t size = frames + padding;
    if (size >= id3v2::kMaxWritableSize) {
        Error e;
        e.code = EFBIG;
        e.description = "the new ID3v2 tag would be 256 MB or larger";
        return e;
    }
    const Bytes header = id3v2::encodeSize7(static_cast<std::uint32_t>(size));
    const std::uint8_t start[6] = {'I', 'D', '3', 3, 0, 0};
    std::copy(std::begin(start), std::end(start), tag.begin());
    std::copy(header.begin(), header.end(), tag.begin() + 6);
    tag.resize(tag.size() + static_cast<std::size_t>(padding), 0);
    return tag;
}

Bytes clsID3v2::renderHeadless(const id3v2::Tag* old, const TagValues* oldValues) const {
    // Room enough for the header and the frames, mostly: the frames are written into the tag
    // itself, each once.
    std::uint64_t estimate = 4096 + (m_newPicture ? m_newPicture->size() : 0) +
                             2 * (m_newLyrics ? m_newLyrics->size() : 0);
    if (old)
        for (const id3v2::Frame& f : old->frames) estimate += 10 + f.data.size();
    Bytes tag;
    tag.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(estimate, id3v2::kMaxWritableSize)));
    tag.resize(id3v2::kHeaderSize);
    appendFrames(tag, old, oldValues);
    return tag;
}

Bytes clsID3v2::renderFrames(const id3v2::Tag* old) const {
    std::optional<TagValues> values;
    if (old) values = interpretTag(*old);
    Bytes frames;
    appendFrames(frames, old, values ? &*values : nullptr);
    return frames;
}

void clsID3v2::appendFrames(Bytes& frames, const id3v2::Tag* old,
                            const TagValues* oldValues) const {
    using id3v2::Genre;
    auto add = [&frames](std::string_view id, ByteView payload, ByteView more = {}) {
        id3v2::appendFrame(frames, id, payload, more);
    };
    // A value that was not changed is written back as the frame it was read from: its encoding
    // and bytes as they were (in 2.3 form). False when there is no such frame, or it cannot be.
    auto keep = [&](const auto& was) {
        if (!was || !old || (m_fixTextEncoding && was->misread)) return false;
        auto carried = id3v2::renderCarriedFrame(old->frames[was->frame]);
        if (!carried) return false;
        append(frames, *carried);
        return true;
    };
    auto addText = [&](std::string_view id, TextField field) {
        std::optional<std::string> value = m_newText[field];
        const auto& was = oldValues ? oldValues->text[field] : std::nullopt;
        // A field that earlier writers did not know keeps its frame when no value was given,
        // carried as the frames the program does not show are (or left out, as they are).
        if (!m_textSet[field] && (field == AlbumArtist || field == Disc)) {
            if (!was) return;
            if (!(m_fixTextEncoding && was->misread)) {
                (void)keep(was);
                return;
            }
            value = std::string(trimBlanks(was->value));
            if (value->empty()) return;
        }
        if (!value) return;
        if (was && trimBlanks(was->value) == *value) {
            // Several texts of a 2.4 frame are one text in 2.3, joined with "/" as its value is.
            const id3v2::Frame& f = old->frames[was->frame];
            const bool several =
                old->header.major == 4 && !f.data.empty() &&
                id3v2::splitTexts(f.data[0], ByteView(f.data).subspan(1)).size() > 1;
            if (several) return add(id, textPayload(*value, f.data[0]));
            if (keep(was)) return;
        }
        add(id, textPayload(*value));
    };
    // Language and description of the comments, lyrics and addresses written: no other frame of
    // the same kind with the same pair may follow (2.3 forbids it; readers would show the old).
    using Key = std::pair<std::string, std::string>;
    // A comment or lyrics replacing the one shown take its language and description, so that
    // every reader that showed the old one shows the new; a new one is "eng" with `description`.
    auto replacedKey = [](const auto& was, std::string_view description) {
        if (!was) return Key{"eng", std::string(description)};
        const id3v2::DescribedText& d = was->value;
        return Key{d.language.size() == 3 ? d.language : std::string("eng"), d.description};
    };
    std::vector<std::pair<std::string, Key>> written;
    auto keyOf = [](const id3v2::DescribedText& d) { return Key{d.language, d.description}; };

    // A comment or lyrics: kept as read when `unchanged`, else written anew in the place of the
    // one shown (with no frame of its pair after it), or as a new one with `description`.
    auto addDescribed = [&](std::string_view id, const auto& was, const std::string& text,
                            bool unchanged, std::string_view description) {
        if (was && unchanged && keep(was)) {
            written.push_back({std::string(id), keyOf(was->value)});
            return;
        }
        const Key key = replacedKey(was, description);
        const std::uint8_t enc = id3v2::chooseEncoding({key.second, text});
        Bytes p{enc};
        append(p, key.first);
        append(p, id3v2::encodeText(enc, key.second, true));
        append(p, id3v2::encodeText(enc, text, false));
        add(id, p);
        written.push_back({std::string(id), key});
    };

    if (m_newLyrics) {
        const auto& was = oldValues ? oldValues->lyrics : std::nullopt;
        addDescribed("USLT", was, *m_newLyrics, was && trimBlanks(was->value.text) == *m_newLyrics,
                     "");
    }
    addText("TCOP", Copyright);
    addText("TALB", Album);
    addText("TPE1", Artist);
    addText("TPE2", AlbumArtist);
    if (m_newComment) {
        const auto& was = oldValues ? oldValues->comment : std::nullopt;
        addDescribed("COMM", was, *m_newComment,
                     was && trimRightBlanks(was->value.text) == *m_newComment, kCommentDescription);
    }
    addText("TCOM", Composer);
    addText("TENC", Encoded);
    if (m_newGenre) {
        const auto& was = oldValues ? oldValues->genres : std::nullopt;
        const ShownGenre shown = was ? showGenre(was->value) : ShownGenre{};
        if (!(was && shown.position == m_newGenre->position &&
              trimBlanks(shown.user) == m_newGenre->user && keep(was))) {
            std::vector<Genre> genres;
            if (m_newGenre->position > 0)
                genres.push_back({Genre::Kind::Number, m_newGenre->position - 1, {}});
            if (!m_newGenre->user.empty())
                genres.push_back({Genre::Kind::Text, 0, m_newGenre->user});
            genres.insert(genres.end(), shown.others.begin(), shown.others.end());
            if (!genres.empty()) add("TCON", textsPayload(id3v2::renderGenres(genres), false));
        }
    }
    addText("TOPE", Original);
    addText("TIT2", Title);
    addText("TRCK", Track);
    addText("TPOS", Disc);
    if (m_newUrl) {
        const auto& was = oldValues ? oldValues->url : std::nullopt;
        if (was && trimBlanks(was->value.text) == *m_newUrl && keep(was)) {
            written.push_back({"WXXX", keyOf(was->value)});
        } else {
            // The address itself is always ISO-8859-1 text, whatever the encoding byte says.
            Bytes p{0, 0};
            append(p, tagCodePage().encode(*m_newUrl));
            add("WXXX", p);
            written.push_back({"WXXX", {"", ""}});
        }
    }
    addText("TYER", Year);
    if (m_newPicture) {
        const id3v2::PictureParts* oldPicture =
            oldValues && oldValues->picture ? &oldValues->picture->value : nullptr;
        // A replaced picture keeps the old one's type; a new one is the front cover. The
        // picture handed back unchanged (from its picture file) keeps its description too.
        const std::uint8_t type = oldPicture ? oldPicture->type : std::uint8_t{3};
        const std::string& description =
            oldPicture && sameBytes(oldPicture->data, m_newPicture->view())
                ? oldPicture->description
                : m_newPictureName;
        const std::uint8_t enc = id3v2::chooseEncoding({description});
        Bytes p{enc};
        append(p, id3v2::pictureMimeType(*m_newPicture));
        p.push_back(0);
        p.push_back(type);
        append(p, id3v2::encodeText(enc, description, true));
        add("APIC", p, *m_newPicture);
    }
    if (!old) return;

    // What 2.3 keeps of a 2.4 time stamp beside the year written from it: its day and time.
    auto has = [&](std::string_view id) {
        return std::any_of(old->frames.begin(), old->frames.end(),
                           [&](const id3v2::Frame& f) { return f.id == id; });
    };
    if (m_newText[Year] && oldValues->recordingTime && !oldValues->text[Year]) {
        const DateParts parts = dateParts(oldValues->recordingTime->value);
        if (parts.year == *m_newText[Year]) {
            if (!parts.date.empty() && !has("TDAT")) add("TDAT", textPayload(parts.date));
            if (!parts.time.empty() && !has("TIME")) add("TIME", textPayload(parts.time));
        }
    }
    bool peopleDone = false;
    for (std::size_t i = 0; i < old->frames.size(); ++i) {
        if (oldValues->used[i]) continue;
        const id3v2::Frame& f = old->frames[i];
        if (f.opaque()) {
            if (auto carried = id3v2::renderCarriedFrame(f)) append(frames, *carried);
            continue;
        }
        if (f.id == "TDOR") {
            // 2.4's original release time: 2.3 has its year.
            const std::string year = yearOf(id3v2::textFrameValue(f, 4));
            if (!has("TORY") && !year.empty()) add("TORY", textPayload(year));
            continue;
        }
        if (f.id == "IPLS" || f.id == "TIPL" || f.id == "TMCL") {
            // 2.4's involved people and musicians: one 2.3 list of the pairs of all of them.
            if (peopleDone) continue;
            peopleDone = true;
            std::vector<std::string> people;
            for (const id3v2::Frame& g : old->frames) {
                if ((g.id != "IPLS" && g.id != "TIPL" && g.id != "TMCL") || g.opaque() ||
                    g.data.empty())
                    continue;
                for (std::string& t : id3v2::splitTexts(g.data[0], ByteView(g.data).subspan(1)))
                    people.push_back(std::move(t));
            }
            if (people.size() % 2) people.emplace_back();
            if (!people.empty()) add("IPLS", textsPayload(people, true));
            continue;
        }
        if (f.id == "COMM" || f.id == "USLT" || f.id == "WXXX") {
            const id3v2::DescribedText d =
                f.id == "WXXX" ? id3v2::parseUrlFrame(f.data) : id3v2::parseCommentFrame(f.data);
            const std::pair<std::string, Key> key{f.id, keyOf(d)};
            if (std::find(written.begin(), written.end(), key) != written.end()) continue;
            written.push_back(key);
        }
        if (auto carried = id3v2::renderCarriedFrame(f)) append(frames, *carried);
    }
}

Result<void> clsID3v2::Save() {
    return writeStage1(true);
}

Result<void> clsID3v2::SaveWithoutTag() {
    return writeStage1(false);
}

Result<void> clsID3v2::writeStage1(bool withTag) const {
    return save::beginSave([&](const FileRead& read) -> std::optional<Bytes> {
        if (!withTag) return std::nullopt;
        return renderHeadless(read.tag ? &*read.tag : nullptr,
                              read.values ? &*read.values : nullptr);
    });
}

}  // namespace tsm
