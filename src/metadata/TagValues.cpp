/*
 * Turns the frames of a parsed tag into values for the editor, noting the frame each came from.
 * interpretTag walks the frames once: text, time and genre frames give their values on the spot,
 * while comments, lyrics, addresses and pictures are gathered by index and one of each is chosen
 * after the walk. Frames marked in `used` are spoken for; a save carries the rest over. showGenre
 * is a later, separate step that splits a genre list into what is shown and what is kept.
 */
#include "TagValues.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "GenreList.h"
#include "base/CodePage.h"

namespace tsm {

namespace {

// The index here is also the field's index in TagValues::text and in clsID3v2's text fields, so
// the order must change in all of them together.
constexpr std::array<std::string_view, kTextFrames> kTextIds = {
    "TPE1", "TALB", "TIT2", "TYER", "TRCK", "TCOM", "TOPE", "TCOP", "TENC", "TPE2", "TPOS"};

int textFieldOf(std::string_view id) {
    for (std::size_t i = 0; i < kTextIds.size(); ++i)
        if (kTextIds[i] == id) return static_cast<int>(i);
    return -1;
}

// Of several frames of one kind: the first the pick prefers, else the first when `orFirst`.
template <typename Prefer>
std::optional<std::size_t> pick(const std::vector<std::size_t>& candidates, Prefer prefer,
                                bool orFirst = true) {
    for (std::size_t i : candidates)
        if (prefer(i)) return i;
    if (candidates.empty() || !orFirst) return std::nullopt;
    return candidates.front();
}

// Whether a reader that takes encoding byte 0 for ISO-8859-1 reads the frame's bytes otherwise
// than the tag code page does.
bool codePageMisread(const id3v2::Frame& f) {
    if (f.data.empty() || f.data[0] != 0) return false;
    // Everything after the encoding byte is tested, so in a comment frame the language and
    // description count as well as the text.
    const ByteView bytes = ByteView(f.data).subspan(1);
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; }))
        return false;
    return !tagCodePage().readsSameAsLatin1(bytes);
}

// The text as shown: under the automatic code page, Unicode mojibake repaired.
template <typename T>
FromFrame<T> shown(T value, const id3v2::Frame& f, std::size_t index) {
    FromFrame<T> out{std::move(value), index, codePageMisread(f), false};
    return out;
}

bool repairs() {
    return tagCodePage().id() == CodePageId::Automatic;
}

void repair(std::string& text, bool unicode, bool& repaired, bool& misread) {
    // A repair raises misread too, since the shown text now differs from what the bytes say. The
    // flags are never lowered here, so one repaired genre of several marks the whole list.
    if (!unicode || !repairs()) return;
    if (auto fixed = repairMojibake(text)) {
        text = std::move(*fixed);
        repaired = misread = true;
    }
}

}  // namespace

TagValues interpretTag(const id3v2::Tag& tag) {
    TagValues out;
    const auto& frames = tag.frames;
    out.used.assign(frames.size(), false);
    std::vector<std::size_t> comments, lyrics, urls, pictures;
    std::vector<id3v2::DescribedText> described(frames.size());
    std::vector<std::optional<id3v2::PictureParts>> parsedPictures(frames.size());

    for (std::size_t i = 0; i < frames.size(); ++i) {
        const id3v2::Frame& f = frames[i];
        if (f.opaque()) continue;
        const bool unicode = !f.data.empty() && f.data[0] != 0;
        auto textOf = [&](std::optional<FromFrame<std::string>>& value) {
            // A second frame with the same ID overwrites the value, yet the first stays marked as
            // used: of two TIT2 frames the later gives the title and the earlier is not carried
            // over.
            value = shown(id3v2::textFrameValue(f, tag.header.major), f, i);
            repair(value->value, unicode, value->repaired, value->misread);
            out.used[i] = true;
        };
        if (const int field = textFieldOf(f.id); field >= 0) {
            textOf(out.text[static_cast<std::size_t>(field)]);
        } else if (f.id == "TDRC") {
            textOf(out.recordingTime);
        } else if (f.id == "TCON") {
            std::vector<std::string> texts;
            if (!f.data.empty()) texts = id3v2::splitTexts(f.data[0], ByteView(f.data).subspan(1));
            out.genres = shown(id3v2::parseGenres(texts), f, i);
            for (id3v2::Genre& g : out.genres->value)
                if (g.kind == id3v2::Genre::Kind::Text)
                    repair(g.text, unicode, out.genres->repaired, out.genres->misread);
            out.used[i] = true;
        } else if (f.id == "COMM" || f.id == "USLT") {
            described[i] = id3v2::parseCommentFrame(f.data);
            (f.id == "COMM" ? comments : lyrics).push_back(i);
        } else if (f.id == "WXXX") {
            described[i] = id3v2::parseUrlFrame(f.data);
            urls.push_back(i);
        } else if (f.id == "APIC") {
            parsedPictures[i] = id3v2::locatePicture(f.data);
            if (parsedPictures[i]) pictures.push_back(i);
        }
    }

    auto emptyDescription = [&](std::size_t i) { return described[i].description.empty(); };
    // A comment with a description of another program's (iTunNORM, ...) is not the comment.
    auto ours = [&](std::size_t i) { return described[i].description == kCommentDescription; };
    // An address is ISO-8859-1 text whatever the encoding byte says: it is never repaired.
    auto take = [&](std::optional<FromFrame<id3v2::DescribedText>>& value,
                    std::optional<std::size_t> i, bool text = true) {
        if (!i) return;
        value = shown(described[*i], frames[*i], *i);
        if (text)
            repair(value->value.text, value->value.encoding != 0, value->repaired, value->misread);
        out.used[*i] = true;
    };
    // Both passes refuse to fall back to the first frame. A tag whose comments all bear other
    // programs' descriptions therefore shows no comment, and those frames stay unused.
    auto comment = pick(comments, emptyDescription, false);
    take(out.comment, comment ? comment : pick(comments, ours, false));
    take(out.lyrics, pick(lyrics, emptyDescription));
    take(out.url, pick(urls, emptyDescription), false);
    if (auto i = pick(pictures, [&](std::size_t k) { return parsedPictures[k]->type == 3; })) {
        // Moved out, as parsedPictures is not read again. Both flags keep their default of false.
        out.picture = {std::move(*parsedPictures[*i]), *i};
        out.used[*i] = true;
    }
    return out;
}

ShownGenre showGenre(const std::vector<id3v2::Genre>& genres) {
    using Kind = id3v2::Genre::Kind;
    ShownGenre out;
    // Index of the first genre not shown; the list from there on goes to `others`. A first genre
    // that is neither a number nor a name leaves it at 0, so the whole list is kept.
    std::size_t next = 0;
    if (!genres.empty()) {
        const id3v2::Genre& first = genres.front();
        if (first.kind == Kind::Number) {
            // Shifted by one because position 0 means no genre: number 17 becomes position 18.
            out.position = first.number + 1;
            next = 1;
        } else if (first.kind == Kind::Text) {
            if (auto p = genrePositionByName(first.text)) {
                out.position = *p;
            } else {
                // The position stays 0, so a second name is not taken as a refinement below.
                out.user = first.text;
            }
            next = 1;
        }
    }
    // A standard genre refined by a name: "(17)Rock", or "Rock", "Pop" of a 2.4 tag.
    if (out.position != 0 && next < genres.size() && genres[next].kind == Kind::Text)
        out.user = genres[next++].text;
    // For number 17 followed by the names "Rock" and "Pop", next is 2 here: position 18, user
    // "Rock", and "Pop" kept.
    out.others.assign(genres.begin() + static_cast<std::ptrdiff_t>(next), genres.end());
    return out;
}

}  // namespace tsm
