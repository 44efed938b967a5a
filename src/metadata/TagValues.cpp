#include "TagValues.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "GenreList.h"

namespace tsm {

namespace {

constexpr std::array<std::string_view, 9> kTextIds = {"TPE1", "TALB", "TIT2", "TYER", "TRCK",
                                                      "TCOM", "TOPE", "TCOP", "TENC"};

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
        if (const int field = textFieldOf(f.id); field >= 0) {
            out.text[static_cast<std::size_t>(field)] = {id3v2::textFrameValue(f, tag.header.major), i};
            out.used[i] = true;
        } else if (f.id == "TDRC") {
            out.recordingTime = {id3v2::textFrameValue(f, tag.header.major), i};
            out.used[i] = true;
        } else if (f.id == "TCON") {
            std::vector<std::string> texts;
            if (!f.data.empty()) texts = id3v2::splitTexts(f.data[0], ByteView(f.data).subspan(1));
            out.genres = {id3v2::parseGenres(texts), i};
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
    auto take = [&](std::optional<FromFrame<id3v2::DescribedText>>& value,
                    std::optional<std::size_t> i) {
        if (!i) return;
        value = {described[*i], *i};
        out.used[*i] = true;
    };
    auto comment = pick(comments, emptyDescription, false);
    take(out.comment, comment ? comment : pick(comments, ours, false));
    take(out.lyrics, pick(lyrics, emptyDescription));
    take(out.url, pick(urls, emptyDescription));
    if (auto i = pick(pictures, [&](std::size_t k) { return parsedPictures[k]->type == 3; })) {
        out.picture = {std::move(*parsedPictures[*i]), *i};
        out.used[*i] = true;
    }
    return out;
}

ShownGenre showGenre(const std::vector<id3v2::Genre>& genres) {
    using Kind = id3v2::Genre::Kind;
    ShownGenre out;
    std::size_t next = 0;
    if (!genres.empty()) {
        const id3v2::Genre& first = genres.front();
        if (first.kind == Kind::Number) {
            out.position = first.number + 1;
            next = 1;
        } else if (first.kind == Kind::Text) {
            if (auto p = genrePositionByName(first.text)) {
                out.position = *p;
            } else {
                out.user = first.text;
            }
            next = 1;
        }
    }
    // A standard genre refined by a name: "(17)Rock", or "Rock", "Pop" of a 2.4 tag.
    if (out.position != 0 && next < genres.size() && genres[next].kind == Kind::Text)
        out.user = genres[next++].text;
    out.others.assign(genres.begin() + static_cast<std::ptrdiff_t>(next), genres.end());
    return out;
}

}  // namespace tsm
