/*
 * Turns the facts of one stream into twelve display lines in two passes. The first fills an array
 * of bare values, leaving empty what is not known; the second joins each value with its caption
 * and unit from a table in the chosen language. Both passes and the table share one index order,
 * so a line added or moved has to change in all of them and in kStreamLabels.
 */
#include "StreamLines.h"

namespace tsm::editor {

namespace {

struct Line {
    std::string_view russian[2];  // caption, unit
    std::string_view english[2];
};

// Rows stand in the order of LineIndex. The blanks inside the quotes are the only ones between the
// parts, so dropping one runs the words together.
constexpr Line kLines[12] = {
    {{"Начало заголовока MPEG : ", " байт"}, {"Header found at : ", " byte"}},
    {{"Размер тега ID3v2 : ", " байт"}, {"Tag ID3v2 size : ", " byte"}},
    {{"Размер файла : ", " байт"}, {"File size : ", " byte"}},
    {{"Время звучания : ", ""}, {"Duration : ", ""}},
    {{"Кодировка : ", ""}, {"Coder : ", ""}},
    {{"Качество звучания : ", " kbit/s"}, {"Bitrate : ", " kbit/s"}},
    {{"Частота дискретизации : ", " кГц"}, {"Frequency : ", " kHz"}},
    {{"Режим звучания : ", ""}, {"Mode : ", ""}},
    {{"Авторские права : ", ""}, {"Copyright : ", ""}},
    {{"Оригинал : ", ""}, {"Original : ", ""}},
    {{"Шумопонижение : ", ""}, {"Emphasis : ", ""}},
    {{"CRC : ", ""}, {"CRC : ", ""}},
};

// Left unscoped so that the names serve directly as array indexes.
enum LineIndex {
    HeaderLocation,
    HeaderSize,
    Size,
    Duration,
    Coding,
    Bitrate,
    Freq,
    Stereo,
    Cop,
    Origi,
    Noise,
    Crc
};

bool english(std::string_view language) {
    return language == "English";
}

std::string_view unknown(std::string_view language) {
    return english(language) ? "unknown" : "неизвестно";
}

// Values other than 1 and 3 read as no emphasis.
std::string emphasis(int field, std::string_view language) {
    switch (field) {
        case 1:
            return english(language) ? "50/15 µs" : "50/15 мкс";
        case 3:
            return "CCITT J.17";
        default:
            return english(language) ? "None" : "Нет";
    }
}

}  // namespace

// Falls back to English for an unknown language, while streamLines falls back to Russian. That is
// why streamLines passes on its normalized language and not the caller's.
std::string_view YesNo(bool value, std::string_view language) {
    if (language == "Russian") return value ? "Да" : "Нет";
    return value ? "Yes" : "No";
}

std::string kilohertz(int hertz) {
    std::string text = std::to_string(hertz / 1000);
    int rest = hertz % 1000;
    if (rest < 0) rest = -rest;
    if (rest != 0) {
        // Adding 1000 keeps the leading zeros of the remainder: for 22050 the rest is 50, "1050"
        // loses its first digit to give "050", and trimming leaves "22.05". The trimming stops in
        // time because a nonzero rest has a nonzero digit.
        std::string decimals = std::to_string(1000 + rest).substr(1);
        while (decimals.back() == '0') decimals.pop_back();
        text += "." + decimals;
    }
    return text;
}

std::array<std::string, 12> streamLines(const StreamFacts& facts, std::string_view language) {
    // The stream page's texts are Russian for any language but English.
    const std::string_view lang = english(language) ? "English" : "Russian";
    std::array<std::string, 12> values;
    const MPEGHeader& h = facts.header;
    values[HeaderSize] = std::to_string(facts.tagSize);
    values[Size] = std::to_string(facts.fileSize);
    if (facts.found) {
        values[HeaderLocation] = std::to_string(h.HeaderLocation());
        // A negative duration means unknown. Otherwise 245 seconds give 4 min 5 sec; the value
        // carries its own units, so the table's unit for this row is empty.
        if (const int d = h.Duration(); d >= 0) {
            const int minutes = d / 60;
            values[Duration] = std::to_string(minutes) + (english(lang) ? " min " : " мин ") +
                               std::to_string(d - 60 * minutes) + (english(lang) ? " sec" : " сек");
        } else {
            values[Duration] = unknown(lang);
        }
        values[Coding] = h.Version() + " " + h.Layer();
        // A negative bitrate stays empty here and becomes the word for unknown in the second pass.
        values[Bitrate] = h.Bitrate() >= 0 ? std::to_string(h.Bitrate()) : std::string();
        values[Freq] = kilohertz(h.Frequency());
        values[Stereo] = h.Mode();
        values[Cop] = YesNo(h.Copyright(), lang);
        values[Origi] = YesNo(h.Original(), lang);
        values[Noise] = emphasis(h.Emphasis(), lang);
        values[Crc] = YesNo(h.CRC(), lang);
    } else {
        values[HeaderLocation] = english(lang) ? "not found" : "не найдено";
    }

    std::array<std::string, 12> lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [caption, unit] = english(lang) ? kLines[i].english : kLines[i].russian;
        std::string line(caption);
        const std::string& value = values[i];
        // No unit follows a missing value, nor the words "not found", which would otherwise read
        // "not found byte".
        const bool withUnit = !value.empty() && !(i == HeaderLocation && !facts.found);
        if (i == Bitrate && facts.found) {
            // A VBR stream whose frames cannot be counted has no average to show.
            line += value.empty() ? std::string(unknown(lang)) : value + std::string(unit);
            // Stands outside the choice above, so a VBR stream without an average reads "unknown
            // (VBR)".
            if (h.VBR()) line += " (VBR)";
        } else {
            line += value;
            if (withUnit) line += unit;
        }
        lines[i] = std::move(line);
    }
    return lines;
}

}  // namespace tsm::editor
