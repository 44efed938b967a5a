#pragma once
// SplitName: the name mask read backwards, for tags from file names. A file's name, without its
// ".mp3" (any letter case), is cut at every separator of the mask into parts, each without the
// blanks at its ends, and the parts go to the mask's fields in their order: "Кино - Звезда.mp3"
// by Artist, Title and " - " gives the artist "Кино" and the title "Звезда".
//
// The mask's fields are those of its slots that are not empty, in their order, and its separator
// the one ComposeName puts between their values (ComposeName.h). Since composition leaves out an
// empty value with its separator, and a value may hold the separator itself, a name may have
// fewer or more parts than the mask has fields. A number field (track and disc: one to three
// digits; year: four digits) takes one part that is such a number, or no part at all (the field
// is absent from the name and left as the file has it); a stream field (bitrate, mode, freq,
// duration) takes one part, which gives no value; any other field takes one part or more, joined
// again by the separator ("AC-DC" of "AC-DC-Back in Black" by Artist, Title and "-" can only be
// told where just one field may take more parts). No value may be empty. Of the ways of giving
// the parts to the fields, those that give the most number fields a part count ("1 - 05 - Song"
// by Disc, Track, Title is disc 1, track 5, not track 1 of the title "05 - Song"): a name splits
// when exactly one of them is left; otherwise it is not split, and says why. A track or disc
// number loses the zeros before it ("03" gives "3"), as the tags store it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ComposeName.h"
#include "MaskModel.h"

namespace tsm::rename {

struct NameSplit {
    enum class Why {
        Split,         // the values are those of the name
        NoFields,      // the mask holds no field
        NoSeparator,   // fields but no separator between them: the name cannot be cut
        TooFewParts,   // fewer parts than the fields that cannot be absent
        TooManyParts,  // more parts than the fields can take
        EmptyPart,     // the parts fit but for one that is empty
        NoNumber,      // as many parts as fit, but a number field's part is no such number
        Ambiguous,     // more than one way fits
    };
    Why why = Why::Split;
    // The values of the fields in the name, in the mask's order; absent fields and stream fields
    // are not among them.
    std::vector<std::pair<Field, std::string>> values;
    int parts = 0;   // of the name
    int fields = 0;  // of the mask

    bool split() const { return why == Why::Split; }
};

// The fields and separator of the mask, read once for a batch of names.
struct NameMask {
    std::vector<Field> fields;  // the slots' fields that are not empty
    std::string separator;

    static NameMask of(const MaskModel& mask, const MaskSource& source);
};

// `name`: a file name, its folder left off.
NameSplit SplitName(std::string_view name, const NameMask& mask);

// Why a name was not split, in the interface language ("Russian", else English).
std::string splitReason(const NameSplit& split, std::string_view language);

}  // namespace tsm::rename
