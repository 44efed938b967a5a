/*
 * Goes through a tag's frames once, taking plain text values directly and gathering comments,
 * lyrics, links and pictures as candidates, then picks one candidate of each kind. Frames whose
 * content is taken over, or that a new tag must not repeat, are marked in a vector parallel to the
 * frames; the rest stay unmarked for the caller to carry over.
 */
#include "TagValues.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace tsm {

namespace {

// A position here is the index into TagValues::text, so both must keep the same order and length:
// TIT2 gives 2.
constexpr std::array<std::string_view, 9> kTextIds = {"TPE1", "TALB", "TIT2", "TYER", "TRCK",
                                                      "TCOM", "TOPE", "TCOP", "TENC"};

int textFieldOf(std::string_view id) {
    for (std::size_t i = 0; i < kTextIds.size(); ++i)
        if (kTextIds[i] == id) return static_cast<int>(i);
    return -1;
}

// Of several frames of one kind: the one the pick prefers, else the first.
template <typename Prefer>
std::optional<std::size_t> pick(const std::vector<std::size_t>& candidates, Prefer prefer) {
    for (std::size_t i : candidates)
        if (prefer(i)) return i;
    // An empty result leaves the caller's value unset and marks no frame.
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

}  // namespace

// With `values` false the comments, links and pictures are still parsed, since which of them is
// used up depends on their content.
TagValues interpretTag(const id3v2::Tag& tag, bool values) {
    TagValues out;
    const auto& frames = tag.frames;
    out.used.assign(frames.size(), false);
    std::vector<std::size_t> comments, lyrics, urls, pictures;
    std::vector<id3v2::DescribedText> described(frames.size());
    std::vector<std::optional<id3v2::PictureParts>> parsedPictures(frames.size());

    for (std::size_t i = 0; i < frames.size(); ++i) {
        const id3v2::Frame& f = frames[i];
        if (f.opaque()) continue;
        // A repeated text frame overwrites the earlier value, so the last one counts, but each is
        // marked used.
        if (const int field = textFieldOf(f.id); field >= 0) {
            if (values)
                out.text[static_cast<std::size_t>(field)] =
                    id3v2::textFrameValue(f, tag.header.major);
            out.used[i] = true;
        } else if (f.id == "TDRC") {
            if (values) out.recordingTime = id3v2::textFrameValue(f, tag.header.major);
            out.used[i] = true;
        } else if (f.id == "TCON") {
            if (values) out.genre = id3v2::textFrameValue(f, tag.header.major);
            out.used[i] = true;
        } else if (f.id == "COMM" || f.id == "USLT") {
            described[i] = id3v2::parseCommentFrame(f.data);
            (f.id == "COMM" ? comments : lyrics).push_back(i);
        } else if (f.id == "WXXX") {
            described[i] = id3v2::parseUrlFrame(f.data);
            urls.push_back(i);
        } else if (f.id == "APIC") {
            parsedPictures[i] = id3v2::locatePicture(f.data);
            // Only pictures that could be located become candidates, so the pick below may
            // dereference them unchecked; the others stay unused.
            if (parsedPictures[i]) pictures.push_back(i);
        }
    }

    auto emptyDescription = [&](std::size_t i) { return described[i].description.empty(); };
    if (auto i = pick(comments, emptyDescription)) {
        out.comment = described[*i];
        out.used[*i] = true;
    }
    if (auto i = pick(lyrics, emptyDescription)) {
        out.lyrics = described[*i];
        out.used[*i] = true;
    }
    if (auto i = pick(urls, emptyDescription)) {
        out.url = described[*i];
        out.used[*i] = true;
    }
    // Type 3 is the front cover in ID3v2; without one the first picture serves.
    if (auto i = pick(pictures, [&](std::size_t k) { return parsedPictures[k]->type == 3; })) {
        out.picture = std::move(parsedPictures[*i]);
        out.used[*i] = true;
    }
    // A new tag gets a fresh comment of our own: an old one must not stand beside it, nor may a
    // comment without a description, which a reader would take in its place.
    for (std::size_t i : comments) {
        // With comments described "", "Made by Tunesmith" and "Mood", the first is picked, the
        // second is marked here and the third stays unmarked.
        const std::string& d = described[i].description;
        if (d.empty() || d == kCommentDescription) out.used[i] = true;
    }
    return out;
}


}  // namespace tsm
