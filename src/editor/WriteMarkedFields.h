#pragma once
// The batch tag write: the fields whose mark boxes are ticked, with the values the editor shows,
// go into every other MP3 file of the file list; each file keeps its own values of every other
// field (title, track, lyrics and picture among them) and gets both an ID3v2 and an ID3v1 tag.
//
// Items are handled in list order. An item is skipped when its path is the source file's, or
// when its name does not end in "mp3" in any letter case. Every file is read and written by
// fresh tag objects, so that no value of one file can reach another; a value read from the file
// goes back through the same property and its rules. Each file runs both stages of the
// two-stage save; a file whose first stage fails is left as it was. A file that holds no MPEG
// audio (MpegAudio.h) is left as it is and counted as failed, without a message of its own. The
// tag classes show their own failures; the run goes on to its end, or stops between two files
// when cancelled.

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "EditorFields.h"
#include "base/Progress.h"

namespace tsm::editor {

// An item of the file list: its full path (the key) and its text (the name).
struct BatchItem {
    std::filesystem::path key;
    std::string text;
};

struct BatchFailure {
    std::filesystem::path file;
    std::string reason;  // the tag classes' own words
};

struct BatchSummary {
    int written = 0;    // files that got both tags (FixTextEncoding: files fixed)
    int unchanged = 0;  // FixTextEncoding: files with nothing to fix, left as they are
    int fields = 0;     // FixTextEncoding: the fields fixed in the files written
    int skipped = 0;    // the source file and the items that are not MP3 files
    std::vector<BatchFailure> failed;
    bool cancelled = false;
    int handled = 0;               // items looked at, skipped ones included
    int total = 0;                 // items in the list
    std::filesystem::path folder;  // the source file's folder, which the items are of
};

// The values a batch gives the fields of one file, named as the editor's controls are (element 0
// the ID3v2 field, element 1 the ID3v1 field); a field without a value keeps the file's own.
struct FieldValues {
    std::array<std::optional<std::string>, 2> artist, album, title, year, track, comment;
    std::array<std::optional<int>, 2> genre;  // genre-list positions
    std::optional<std::string> genreUser, composer, original, copyright, url, encoded, albumArtist,
        disc, lyrics;

    // Whether a value is given for a field of the tag of that element.
    bool any(std::size_t element) const;
};

// What a batch does with each tag of a file.
enum class TagWrite {
    Write,   // the file gets the tag: its own values, with those given in their place
    Keep,    // as Write where the file has the tag or a value of it is given; else it has none
    Remove,  // the tag goes, whatever is given for it
};

struct FileEdit {
    FieldValues values;
    std::array<TagWrite, 2> tags{TagWrite::Keep, TagWrite::Keep};  // ID3v2, ID3v1
    // A track or disc number given as the number the file's own value begins with keeps the
    // file's text: "3" leaves "3/12" and "03" as they are.
    bool sameNumberKeepsOwn = false;
};

// The batch tag write's edit: the marked fields with the values of the controls, both tags
// written.
FileEdit markedFields(const EditorControls& controls, const Marks& marks);

// Whether the batch takes an item by its name: the last three characters, in lower case, are
// "mp3".
bool isBatchMp3(std::string_view text);

// Runs the batch over the items, which are those of the source file's folder. `progress` gets
// the file bar (1 to the number of items, the item's number) and
// the item's text before each item; `cancel`, when set, stops the run before the next item.
BatchSummary WriteMarkedFields(const std::vector<BatchItem>& items,
                               const std::filesystem::path& source, const EditorControls& controls,
                               const Marks& marks, ProgressObserver& progress,
                               const std::atomic<bool>* cancel = nullptr);

// The batch that fixes the text encoding of every MP3 file of the list: the ID3v2 text that other
// programs read otherwise than the editor shows it (clsID3v2::misreadFields) is written anew as
// shown, in Unicode where ISO-8859-1 does not hold it; every other value, and each file's tags,
// stay as they are, and a file with nothing to fix is not written. Otherwise as WriteMarkedFields.
BatchSummary FixTextEncoding(const std::vector<BatchItem>& items, ProgressObserver& progress,
                             const std::atomic<bool>* cancel = nullptr);

// The batch that gives each MP3 file of the list the values of its edit (`edits` holds one for
// each item, or one for all of them): every field without a value keeps the file's own, its
// picture among them. The folder of the summary is the items' own when they share one.
// Otherwise as WriteMarkedFields.
BatchSummary WriteFieldValues(const std::vector<BatchItem>& items,
                              const std::vector<FileEdit>& edits, ProgressObserver& progress,
                              const std::atomic<bool>* cancel = nullptr);

// The completion message: "Готово", the folder written into, and, when any file was written,
// failed, or the run was cancelled, how many files were written and which failed ("Russian" or
// "English"); for the fix of the text encoding (`fixed`), how many fields of how many files.
std::string completionText(const BatchSummary& summary, std::string_view language,
                           bool fixed = false);

}  // namespace tsm::editor
