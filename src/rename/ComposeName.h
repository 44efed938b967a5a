#pragma once
// ComposeName: the full path an MP3 file should have by the name mask.
//
// The name is the values of the mask's four slots, each followed by the separator, with the last
// separator cut off, then ".mp3" (always lower case), in the file's own folder. A slot's value
// comes from the ID3v2 tag, else (for artist, album, title, comment, year and track) from the
// ID3v1 tag with its blanks trimmed; the stream fields come from the MPEG header. An empty value
// adds nothing, not even its separator. A track below 10 gets a "0" in front ("7" gives "07",
// "3/12" gives "03"); the disc number stays as stored. The name is then tidied by the style
// (NameStyle.h): its letter case, and its characters replaced by the table, by default each of
// "/", "\", ":", "*", "?", "<", ">", "|", the double quote (and every control character)
// becoming "-", so that a disc "1/2" shows as "1-2"; a field whose text the table replaces by
// nothing is left out with its separator. A name longer than `limit` bytes with ".mp3" (0: what
// the file system allows in the file's folder) is cut before ".mp3".
//
// A file without either tag, or whose name comes out empty, keeps its path. Composition fails
// (an error) when a tag cannot be read, or the track has no leading number.
//
// The mask is read afresh for every file, so that a change in the mask bar counts at once.

#include <array>
#include <filesystem>
#include <string>

#include "MaskModel.h"
#include "NameStyle.h"
#include "base/Result.h"

namespace tsm::rename {

// Where the composer reads the mask's five stored values (Part1 to Part5, as ReadIni gives them).
class MaskSource {
public:
    virtual ~MaskSource() = default;
    virtual std::string stored(int part) const = 0;
};

// The mask of the settings file, read at every call.
class SettingsMask final : public MaskSource {
public:
    explicit SettingsMask(std::filesystem::path settingsFile) : m_file(std::move(settingsFile)) {}
    std::string stored(int part) const override;

private:
    std::filesystem::path m_file;
};

// The fields of the mask's four slots by the positions stored (the empty field for one outside
// its slot's list), and the separator that composition puts between their values: the stored one
// ("Space" and "Пробел" one blank), or " - " while the separator box shows position 1.
std::array<Field, 4> slotFields(const MaskModel& mask, const MaskSource& source);
std::string maskSeparator(const MaskModel& mask, const MaskSource& source);

Result<std::filesystem::path> ComposeName(const std::filesystem::path& file, const MaskModel& mask,
                                          const MaskSource& source, const NameStyle& style = {},
                                          std::size_t limit = 0);

}  // namespace tsm::rename
