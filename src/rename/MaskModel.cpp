/*
 * Turns the positions and texts kept in the settings file into the lists and selections of the
 * mask bar, and writes changed ones back. A slot's list is seven fixed fields plus the added ones
 * switched on, and a stored number means something only against that list. FillMaskBar therefore
 * builds the list first and checks each number against its length. MaskModel::fromBar then takes
 * from the bar what name composition needs. No state is kept here between calls.
 */
#include "MaskModel.h"

#include "settings/SettingsKeys.h"

namespace tsm::rename {

namespace {

struct FieldText {
    Field field;
    std::string_view russian, english, keyword;
};

// textOf uses the enum's number as the row index, so the rows must follow the order of Field
// without gaps: Field::Track is 6 and finds row 6, counted from 0.
constexpr FieldText kFields[] = {
    {Field::Empty, "Пусто", "Empty", "empty"},
    {Field::Artist, "Исполнитель", "Artist", "artist"},
    {Field::Album, "Альбом", "Album", "album"},
    {Field::Title, "Песня", "Title", "title"},
    {Field::Comment, "Комментарий", "Comment", "comment"},
    {Field::Year, "Год выхода", "Year", "year"},
    {Field::Track, "№ трека", "Track", "track"},
    {Field::Composer, "Композитор", "Composer", "composer"},
    {Field::Original, "Первый исполнитель", "Original", "original"},
    {Field::Copyright, "Авторские права", "Copyright", "copyright"},
    {Field::Encoded, "Оцифровано", "Encoded by", "encoded"},
    {Field::Bitrate, "Битрейт", "Bitrate", "bitrate"},
    {Field::Mode, "Режим", "Mode", "mode"},
    {Field::Freq, "Частота", "Freq", "freq"},
    {Field::Duration, "Длительность", "Duration", "duration"},
    {Field::AlbumArtist, "Исполнитель альбома", "Album artist", "album-artist"},
    {Field::Disc, "№ диска", "Disc", "disc"},
};

struct AddedField {
    Field field;
    const settings::Key& key;
};

// The row order decides the positions after the fixed fields. With only Bitrate and Disc switched
// on, Bitrate gets position 7 and Disc 8; switching Composer on as well moves them to 8 and 9.
const AddedField kAdded[] = {
    {Field::Composer, settings::keys::Composer},
    {Field::Original, settings::keys::Original},
    {Field::Copyright, settings::keys::Copyright},
    {Field::Encoded, settings::keys::Encoded},
    {Field::Bitrate, settings::keys::Bitrate},
    {Field::Mode, settings::keys::Mode},
    {Field::Freq, settings::keys::Freq},
    {Field::Duration, settings::keys::Duration},
    {Field::AlbumArtist, settings::keys::AlbumArtist},
    {Field::Disc, settings::keys::Disc},
};

const FieldText& textOf(Field field) {
    return kFields[static_cast<int>(field)];
}

bool knownLanguage(std::string_view language) {
    return language == "Russian" || language == "English";
}

}  // namespace

bool isStreamField(Field field) {
    return field == Field::Bitrate || field == Field::Mode || field == Field::Freq ||
           field == Field::Duration;
}

std::string_view fieldName(Field field, std::string_view language) {
    // Any language but "Russian" gives the English name, so this never fails on an unknown one.
    return language == "Russian" ? textOf(field).russian : textOf(field).english;
}

std::string_view fieldKeyword(Field field) {
    return textOf(field).keyword;
}

// The match is exact, letter case included: "artist" is found, "Artist" gives nullopt.
std::optional<Field> fieldFromKeyword(std::string_view keyword) {
    for (const FieldText& f : kFields)
        if (f.keyword == keyword) return f.field;
    return std::nullopt;
}

std::vector<Field> fieldList(const std::filesystem::path& settingsFile) {
    std::vector<Field> list = {Field::Empty,   Field::Artist, Field::Album, Field::Title,
                               Field::Comment, Field::Year,   Field::Track};
    for (const AddedField& a : kAdded)
        if (settings::readFlag(settingsFile, a.key)) list.push_back(a.field);
    return list;
}

std::vector<std::string> separatorList(std::string_view language) {
    return {language == "Russian" ? "Пробел" : "Space", " - ", "-", ",", ";"};
}

std::string separatorFromStored(std::string_view stored) {
    // Both words are accepted whatever the interface language, so a mask saved in one language
    // still works in the other.
    if (stored == "Space" || stored == "Пробел") return " ";
    return std::string(stored);
}

MaskBar FillMaskBar(const std::filesystem::path& settingsFile, std::string_view language) {
    MaskBar bar;
    const bool known = knownLanguage(language);
    if (known) {
        const std::vector<Field> list = fieldList(settingsFile);
        bar.fieldToolTip =
            language == "Russian" ? "Заполните маску имени файлов" : "Fill the mask of file name";
        bar.separatorToolTip = language == "Russian" ? "Выберите разделитель или введите свой"
                                                     : "Choose split or enter your own";
        for (std::size_t slot = 0; slot < 4; ++slot) {
            bar.fields[slot] = list;
            for (Field f : list) bar.fieldLists[slot].emplace_back(fieldName(f, language));
            const auto position =
                settings::readInteger(settingsFile, settings::keys::MaskPart[slot]);
            // The bound is the length of the list as it is now: with no added field on, it holds 7
            // entries, so a stored 7 leaves the slot without a selection.
            if (position && *position >= 0 && *position < static_cast<long long>(list.size()))
                bar.selected[slot] = static_cast<int>(*position);
        }
    }
    bar.separators = separatorList(language);
    // The entry is emptied rather than erased, so that " - " keeps position 1, the position
    // composition treats specially.
    if (!known) bar.separators[0].clear();  // no word for a blank in an unknown language
    const std::string stored = settings::read(settingsFile, settings::keys::MaskPart[4]);
    // The stored word is turned into the one of the current language, as the search below compares
    // texts and would otherwise miss list entry 0.
    if (stored == "Space" || stored == "Пробел")
        bar.separatorText = language == "Russian" ? "Пробел" : "Space";
    else
        bar.separatorText = stored;
    for (std::size_t i = 0; i < bar.separators.size(); ++i)
        if (!bar.separators[i].empty() && bar.separators[i] == bar.separatorText)
            bar.separatorSelected = static_cast<int>(i);
    return bar;
}

void storeFieldSelection(const std::filesystem::path& settingsFile, int box, int position) {
    // Boxes count from 1 and keys from 0, so box 3 writes MaskPart[2]. Other numbers are ignored,
    // which also keeps box 5, the separator, from being overwritten by a position.
    if (box < 1 || box > 4) return;
    settings::write(settingsFile, settings::keys::MaskPart[static_cast<std::size_t>(box - 1)],
                    std::to_string(position));
}

void storeSeparator(const std::filesystem::path& settingsFile, std::string_view text) {
    settings::write(settingsFile, settings::keys::MaskPart[4], text);
}

// The selected field positions are left behind: composition reads those through its MaskSource.
MaskModel MaskModel::fromBar(const MaskBar& bar) {
    return {bar.fields, bar.separatorSelected};
}

}  // namespace tsm::rename
