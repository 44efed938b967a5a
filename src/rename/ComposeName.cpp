/*
 * Composes the new path of an MP3 file from its tags, its stream facts and a mask of four slots;
 * it renames nothing. slotFields turns the stored positions into fields, ComposeName reads the
 * tags and, if a slot needs it, the stream header, and gathers the values that are not empty.
 * These are then joined with the separator, put through letter case and character replacement, and
 * fitted to the length limit. A track that is no usable number, or a failed read of the ID3v2 tag
 * or the header, ends in an error instead of a partial name.
 */
#include "ComposeName.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "base/Numeric.h"
#include "metadata/MPEGHeader.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"
#include "settings/SettingsKeys.h"

namespace tsm::rename {

namespace {

Error failure(const std::filesystem::path& file, const std::string& why) {
    Error e;
    e.code = EINVAL;
    e.description = file.filename().string() + ": " + why;
    return e;
}

// "44.1" for 44100 Hz, "48" for 48000.
std::string kilohertz(int hertz) {
    std::string text = std::to_string(hertz / 1000);
    int rest = hertz % 1000;
    if (rest != 0) {
        // Adding 1000 keeps the leading zeros: 11025 Hz has the rest 25, so "1025" gives "025" and
        // the result is "11.025". The rest is not 0 here, so the loop below stops at a digit.
        std::string fraction = std::to_string(1000 + rest).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

// The track with a "0" before a number below 10. A track that reads as a number keeps its text
// ("03" gives "003"); one that only begins with a number ("3/12", "07 of 12") is that number.
Result<std::string> trackText(const std::string& value, const std::filesystem::path& file) {
    if (auto n = parseNumeric(value)) {
        // The rounded number serves only for the range check and the choice of the zero; the text
        // returned is the tag's own.
        const double whole = roundHalfEven(*n);
        if (whole < -32768 || whole > 32767)
            return failure(file, "track " + value + " is too large");
        return whole < 10 ? "0" + value : value;
    }
    const std::string_view t = trimBlanks(value);
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    if (digits == 0) return failure(file, "track \"" + value + "\" is not a number");
    const auto number = parseNumeric(t.substr(0, digits));
    if (!number || *number > 32767) return failure(file, "track " + value + " is too large");
    // Rebuilt from the number, so zeros in the tag are lost before one is added: "07 of 12" gives
    // 7, then "07", and "12/15" gives "12".
    const std::string text = std::to_string(static_cast<int>(*number));
    return *number < 10 ? "0" + text : text;
}

}  // namespace

std::string SettingsMask::stored(int part) const {
    // Parts count from 1: slotFields asks for 1 to 4 and maskSeparator for 5. A part of 0 would
    // index outside the array.
    return settings::read(m_file, settings::keys::MaskPart[static_cast<std::size_t>(part - 1)]);
}

std::array<Field, 4> slotFields(const MaskModel& mask, const MaskSource& source) {
    std::array<Field, 4> fields{};
    for (std::size_t slot = 0; slot < 4; ++slot) {
        // The stored value is a position, from 0, in this slot's own list, so reordering a list
        // changes what saved masks mean. A value that is missing, not a number or out of range
        // leaves the slot at its initial Field.
        const auto position = settings::parseInteger(source.stored(static_cast<int>(slot) + 1));
        const auto& list = mask.fields[slot];
        if (position && *position >= 0 && *position < static_cast<long long>(list.size()))
            fields[slot] = list[static_cast<std::size_t>(*position)];
    }
    return fields;
}

std::string maskSeparator(const MaskModel& mask, const MaskSource& source) {
    if (mask.separatorSelected == 1) return " - ";
    return separatorFromStored(source.stored(5));
}

Result<std::filesystem::path> ComposeName(const std::filesystem::path& file, const MaskModel& mask,
                                          const MaskSource& source, const NameStyle& style,
                                          std::size_t limit) {
    // The mask first: the stream is only searched when a slot shows one of its facts.
    const std::array<Field, 4> fields = slotFields(mask, source);
    const bool streamField = std::any_of(fields.begin(), fields.end(), isStreamField);

    clsID3v2 v2;
    if (auto read = v2.set_FileName(file); !read.ok()) return read.error();
    clsID3v1 v1;
    v1.set_FileName(file);
    MPEGHeader mpeg;
    if (streamField) {
        // The search starts where the ID3v2 reader says, so v2 must have read the file first.
        if (auto found = mpeg.LoadHeader(file, v2.streamSearchStart()); !found.ok())
            return found.error();
    }
    (void)clsID3v2().set_FileName("");

    std::string separator;
    std::vector<std::string> values;
    // With neither tag no value is gathered, not even a stream fact, and the file keeps its name.
    if (v1.HasID3V1f() || v2.HasID3V2f()) {
        separator = maskSeparator(mask, source);
        // ID3v2 wins whenever its value is not empty. The ID3v1 value is trimmed, as its
        // fixed-width fields may be padded with blanks.
        auto either = [](const std::string& fromV2, const std::string& fromV1) {
            return fromV2.empty() ? std::string(trimBlanks(fromV1)) : fromV2;
        };
        for (const Field field : fields) {
            std::string value;
            switch (field) {
                case Field::Empty:
                    break;
                case Field::Artist:
                    value = either(v2.tArtist(), v1.sArtist());
                    break;
                case Field::Album:
                    value = either(v2.tAlbum(), v1.sAlbum());
                    break;
                case Field::Title:
                    value = either(v2.tTitle(), v1.sTitle());
                    break;
                case Field::Comment:
                    value = either(v2.cComment(), v1.sComment());
                    break;
                case Field::Year:
                    value = either(v2.tYear(), v1.tYear());
                    break;
                case Field::Track: {
                    value = either(v2.tTrack(), v1.sTrack());
                    // A missing track is just left out; one that cannot be read as a number fails
                    // the whole name.
                    if (!value.empty()) {
                        auto track = trackText(value, file);
                        if (!track.ok()) return track.error();
                        value = *track;
                    }
                    break;
                }
                // This field and the five after it have no fallback, as ID3v1 has no place for
                // them.
                case Field::Composer:
                    value = v2.tComposer();
                    break;
                case Field::Original:
                    value = v2.tOriginal();
                    break;
                case Field::Copyright:
                    value = v2.tCopyright();
                    break;
                case Field::Encoded:
                    value = v2.tEncoded();
                    break;
                case Field::AlbumArtist:
                    value = v2.tAlbumArtist();
                    break;
                case Field::Disc:
                    value = v2.tDisc();
                    break;
                // This case and the three after it read mpeg, which is loaded only when
                // isStreamField holds for a chosen field; a new stream field must be known there
                // too.
                case Field::Bitrate:
                    value = std::to_string(mpeg.Bitrate()) + " kbps";
                    break;
                case Field::Duration:
                    value = std::to_string(mpeg.Duration()) + " сек";
                    break;
                case Field::Mode:
                    value = mpeg.Mode();
                    break;
                case Field::Freq:
                    value = kilohertz(mpeg.Frequency()) + " kГц";
                    break;
            }
            if (!value.empty()) values.push_back(std::move(value));
        }
    }
    // The fields each followed by the separator, as one name for its letter case; then each
    // piece with its characters replaced, a field that comes out empty left out with its
    // separator, and the last separator cut off.
    std::vector<std::string> pieces;
    for (std::string& value : values) {
        pieces.push_back(std::move(value));
        pieces.push_back(separator);
    }
    // Values stand at even places and separators at odd ones; the loop below relies on that layout
    // staying as it is.
    applyCase(pieces, style.nameCase);
    std::string name;
    std::size_t lastSeparator = 0;
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        style.replacements.applyTo(pieces[i]);
        // Tested after the replacements, which may have removed every character. Skipping here
        // also leaves lastSeparator at the length of the separator really added last.
        if (pieces[i].empty()) continue;
        style.replacements.applyTo(pieces[i + 1]);
        name += pieces[i];
        name += pieces[i + 1];
        lastSeparator = pieces[i + 1].size();
    }
    // Nothing to show is no error: the path comes back unchanged.
    if (trimBlanks(name).empty()) return file;
    // "Abba" and "Waterloo" with " - " have been joined as "Abba - Waterloo - ", 18 characters;
    // cutting the last 3 leaves "Abba - Waterloo".
    name.resize(name.size() - lastSeparator);
    const std::filesystem::path folder = file.parent_path();
    // A limit of 0 means the folder's own limit. The extension passed is ".mp3" whatever the file
    // has now.
    return folder / fitName(name, ".mp3", limit != 0 ? limit : nameLimit(folder));
}

}  // namespace tsm::rename
