/*
 * Turns the --mask and --separator texts into the two forms of a mask that the rename takes: a
 * model with the choices of each slot, and the five stored values. Parts given on the command line
 * are written into both; the others come from the settings file, each part on its own.
 */
#include "MaskOptions.h"

#include <algorithm>
#include <cctype>

#include "settings/SettingsKeys.h"

namespace tsm::cli {

namespace {

using rename::Field;

// Every field in the order of the enumeration: the list a slot offers when the mask is given.
std::vector<Field> everyField() {
    std::vector<Field> all;
    for (int f = static_cast<int>(Field::Empty); f <= static_cast<int>(rename::kLastField); ++f)
        all.push_back(static_cast<Field>(f));
    return all;
}

std::string fieldKeywords() {
    std::string text;
    for (Field f : everyField())
        if (f != Field::Empty) text += (text.empty() ? "" : ", ") + std::string(fieldKeyword(f));
    return text;
}

}  // namespace

std::optional<std::string> parseMask(const std::string& list, std::vector<Field>& fields) {
    std::size_t start = 0;
    while (true) {
        // Without a further comma the keyword runs to the end: in "artist,title" the commas are
        // taken at 6 and then 12, the length, which ends the loop.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string keyword = list.substr(start, comma - start);
        for (char& c : keyword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto field = rename::fieldFromKeyword(keyword);
        if (!field || *field == Field::Empty)
            return "unknown field '" + list.substr(start, comma - start) +
                   "' (fields: " + fieldKeywords() + ")";
        fields.push_back(*field);
        if (comma == list.size()) break;
        start = comma + 1;
    }
    // Counted after the loop, so an unknown field is reported ahead of too many. The count covers
    // whatever the vector held before, so callers pass an empty one.
    if (fields.size() > 4) return "--mask takes at most four fields";
    return std::nullopt;
}

void buildMask(const std::optional<std::vector<Field>>& fields,
               const std::optional<std::string>& separator,
               const std::filesystem::path& settingsFile, std::string_view language,
               rename::MaskModel& model, StoredMask& source) {
    rename::MaskBar bar;
    if (!fields || !separator) bar = rename::FillMaskBar(settingsFile, language);
    model = rename::MaskModel::fromBar(bar);
    if (fields) {
        const std::vector<Field> all = everyField();
        for (std::size_t slot = 0; slot < 4; ++slot) {
            model.fields[slot] = all;
            // Slots past the given fields become Empty: "artist,title" fills parts 1 and 2 and
            // empties 3 and 4. Slots count from 0, parts from 1.
            const Field f = slot < fields->size() ? (*fields)[slot] : Field::Empty;
            source.set(static_cast<int>(slot) + 1, std::to_string(static_cast<int>(f)));
        }
    } else {
        for (std::size_t slot = 0; slot < 4; ++slot)
            source.set(static_cast<int>(slot) + 1,
                       settings::read(settingsFile, settings::keys::MaskPart[slot]));
    }
    if (separator) {
        source.set(5, *separator);
        // A separator outside the language's list leaves no selection in the model, but its text
        // is still stored as part 5.
        model.separatorSelected.reset();
        const auto list = rename::separatorList(language);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == *separator) model.separatorSelected = static_cast<int>(i);
    } else {
        source.set(5, settings::read(settingsFile, settings::keys::MaskPart[4]));
    }
}

}  // namespace tsm::cli
