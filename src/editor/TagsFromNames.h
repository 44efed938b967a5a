#pragma once
// Tags from file names: each MP3 file's name split by the name mask (rename/SplitName.h), shown
// first as a plan, then written into the tags chosen by the batch that gives each file its own
// values (WriteFieldValues). A field the name does not give, and every field of a tag not chosen,
// keeps the file's own value; a track or disc number the file already has ("3" against "3/12" or
// "03") keeps the file's text. Artist, album, title, comment, year and track go into either tag,
// the other fields into the ID3v2 tag alone; the stream fields give nothing.
//
// The window and tunesmith-cli make the same plan and write it the same way.

#include <string>
#include <string_view>
#include <vector>

#include "WriteMarkedFields.h"
#include "rename/SplitName.h"

namespace tsm::editor {

// Which tags take the values of the names.
struct NameTags {
    bool v2 = true;
    bool v1 = true;

    bool any() const { return v2 || v1; }
    // [FromName] ID3v2 and ID3v1 of the settings file.
    static NameTags fromSettings(const std::filesystem::path& settingsFile);
};

struct NamedFile {
    BatchItem item;
    rename::NameSplit split;
};

struct NamesPlan {
    std::vector<NamedFile> files;  // the MP3 files among the items, in their order
    // The mask's fields that give values, in its order: the plan's columns after the name.
    std::vector<rename::Field> columns;
    NameTags tags;

    int splitCount() const;
    // The files whose names split, and the edit of each, for WriteFieldValues.
    std::vector<BatchItem> items() const;
    std::vector<FileEdit> edits() const;
    // A row of the plan: the file's name, then the value of each column (empty where the name
    // gives none), or, for a name that did not split, the reason in the second cell.
    std::vector<std::string> row(const NamedFile& file, std::string_view language) const;
    // The column heads: "Файл" / "File", then the fields' names in the language.
    std::vector<std::string> heads(std::string_view language) const;
};

// The plan for the items (those whose names do not end in "mp3" in any letter case are left
// out).
NamesPlan planTagsFromNames(const std::vector<BatchItem>& items, const rename::NameMask& mask,
                            NameTags tags);

// The edit of one name: its values in the tags chosen, each such tag written where it gets a
// value.
FileEdit nameEdit(const rename::NameSplit& split, NameTags tags);

// The question over the plan: how many files get values, into which tags, and how many names
// are left as they are; in the language.
std::string planText(const NamesPlan& plan, std::string_view language);
// The completion message: that of the batch, and how many names did not split.
std::string namesCompletionText(const BatchSummary& summary, const NamesPlan& plan,
                                std::string_view language);

}  // namespace tsm::editor
