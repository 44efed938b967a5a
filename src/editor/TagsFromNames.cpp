/*
 * Carries values split out of file names into tag edits, with a plan in between that the user can
 * look over first. planTagsFromNames splits each MP3 name and keeps the result; row, heads and
 * planText show it, and items and edits hand the names that split to the batch. Nothing here
 * touches a file's tags: every method works from the stored plan, so what is shown and what is
 * written come from the same split. namesCompletionText needs that plan again after the batch has
 * run.
 */
#include "TagsFromNames.h"

#include <algorithm>

#include "settings/SettingsKeys.h"

namespace tsm::editor {

using rename::Field;

namespace {

// Where a field's value goes: the fields both tags have, with their element, or the ID3v2
// tag's own.
void give(FieldValues& f, Field field, const std::string& value, NameTags tags) {
    // Slot 0 is the ID3v2 value and slot 1 the ID3v1 value. A slot of a tag not chosen stays
    // nullopt, which the writer takes as "keep the file's own".
    auto both = [&](std::array<std::optional<std::string>, 2>& slot) {
        if (tags.v2) slot[0] = value;
        if (tags.v1) slot[1] = value;
    };
    // ID3v1 has no place for these fields, so with only that tag chosen the value is dropped.
    auto own = [&](std::optional<std::string>& slot) {
        if (tags.v2) slot = value;
    };
    switch (field) {
        case Field::Artist:
            both(f.artist);
            break;
        case Field::Album:
            both(f.album);
            break;
        case Field::Title:
            both(f.title);
            break;
        case Field::Comment:
            both(f.comment);
            break;
        case Field::Year:
            both(f.year);
            break;
        case Field::Track:
            both(f.track);
            break;
        case Field::Composer:
            own(f.composer);
            break;
        case Field::Original:
            own(f.original);
            break;
        case Field::Copyright:
            own(f.copyright);
            break;
        case Field::Encoded:
            own(f.encoded);
            break;
        case Field::AlbumArtist:
            own(f.albumArtist);
            break;
        case Field::Disc:
            own(f.disc);
            break;
        // Fields without a place in the edit end here, the stream fields among them.
        default:
            break;
    }
}

}  // namespace

// The order matters: the braces fill v2 first, then v1.
NameTags NameTags::fromSettings(const std::filesystem::path& settingsFile) {
    return {settings::readFlag(settingsFile, settings::keys::FromNameV2),
            settings::readFlag(settingsFile, settings::keys::FromNameV1)};
}

FileEdit nameEdit(const rename::NameSplit& split, NameTags tags) {
    FileEdit edit;
    // Makes the writer compare leading numbers for track and disc: a name's "07" against the
    // file's "7/10" is 7 both times, so "7/10" stays and the total is not lost.
    edit.sameNumberKeepsOwn = true;
    for (const auto& [field, value] : split.values) give(edit.values, field, value, tags);
    // Has to follow the loop, as it asks which elements got a value. A name that gives only a
    // composer writes ID3v2 and leaves ID3v1 at Keep, so no ID3v1 tag is added for nothing.
    for (std::size_t i = 0; i < 2; ++i)
        edit.tags[i] = edit.values.any(i) ? TagWrite::Write : TagWrite::Keep;
    return edit;
}

NamesPlan planTagsFromNames(const std::vector<BatchItem>& items, const rename::NameMask& mask,
                            NameTags tags) {
    NamesPlan plan;
    plan.tags = tags;
    // A mask may name a field twice; it gets one column, at its first place. The search is linear,
    // which keeps the mask's order.
    for (Field f : mask.fields)
        if (!rename::isStreamField(f) &&
            std::find(plan.columns.begin(), plan.columns.end(), f) == plan.columns.end())
            plan.columns.push_back(f);
    plan.files.reserve(items.size());
    // Names that do not split stay in the plan, so that they can be shown with their reason and
    // counted. Other file types are dropped here and enter no count.
    for (const BatchItem& item : items)
        if (isBatchMp3(item.text)) plan.files.push_back({item, rename::SplitName(item.text, mask)});
    return plan;
}

int NamesPlan::splitCount() const {
    return static_cast<int>(std::count_if(files.begin(), files.end(),
                                          [](const NamedFile& f) { return f.split.split(); }));
}

// Must use the same test and order as edits(): WriteFieldValues pairs the two lists by index when
// there are several edits, and writes nothing if their sizes disagree.
std::vector<BatchItem> NamesPlan::items() const {
    std::vector<BatchItem> out;
    out.reserve(files.size());
    for (const NamedFile& f : files)
        if (f.split.split()) out.push_back(f.item);
    return out;
}

// When no name splits, this list is empty and WriteFieldValues returns without writing.
std::vector<FileEdit> NamesPlan::edits() const {
    std::vector<FileEdit> out;
    out.reserve(files.size());
    for (const NamedFile& f : files)
        if (f.split.split()) out.push_back(nameEdit(f.split, tags));
    return out;
}

std::vector<std::string> NamesPlan::heads(std::string_view language) const {
    std::vector<std::string> out = {language == "Russian" ? "Файл" : "File"};
    for (Field f : columns) out.emplace_back(rename::fieldName(f, language));
    return out;
}

// A row has one cell more than there are columns, but only two cells for a name that did not
// split, so a caller must not index it by column without checking.
std::vector<std::string> NamesPlan::row(const NamedFile& file, std::string_view language) const {
    std::vector<std::string> out = {file.item.text};
    if (!file.split.split()) {
        out.push_back(rename::splitReason(file.split, language));
        return out;
    }
    for (Field column : columns) {
        // The values are searched by field, not by position, since a column need not have a value
        // in this name.
        const auto at = std::find_if(file.split.values.begin(), file.split.values.end(),
                                     [column](const auto& v) { return v.first == column; });
        out.push_back(at == file.split.values.end() ? std::string() : at->second);
    }
    return out;
}

// Expects at least one tag to be chosen, since the last branch names ID3v1 without testing for it.
// With 10 MP3 files of which 7 split, the question speaks of 7 files and the added line of 3.
std::string planText(const NamesPlan& plan, std::string_view language) {
    const bool ru = language == "Russian";
    const std::string into = plan.tags.v2 && plan.tags.v1
                                 ? (ru ? "ID3v2 и ID3v1" : "ID3v2 and ID3v1")
                             : plan.tags.v2 ? "ID3v2"
                                            : "ID3v1";
    const int split = plan.splitCount();
    const int left = static_cast<int>(plan.files.size()) - split;
    std::string text =
        ru ? "Записать значения из имён в теги " + into + " файлов: " + std::to_string(split) + "?"
           : "Write the values of the names into the " + into + " tags of " +
                 std::to_string(split) + " files?";
    if (left > 0)
        text +=
            ru ? "\nИмена, которые не делятся по маске, остаются как есть: " + std::to_string(left)
               : "\nNames that do not split by the mask are left as they are: " +
                     std::to_string(left);
    return text;
}

std::string namesCompletionText(const BatchSummary& summary, const NamesPlan& plan,
                                std::string_view language) {
    std::string text = completionText(summary, language);
    // Counted from the plan, because names that did not split never reach the batch and its
    // summary knows nothing of them.
    const int left = static_cast<int>(plan.files.size()) - plan.splitCount();
    if (left > 0)
        text +=
            (language == "Russian" ? "\nНе разделены по маске: " : "\nNot split by the mask: ") +
            std::to_string(left);
    return text;
}

}  // namespace tsm::editor
