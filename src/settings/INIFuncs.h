#pragma once
// INIFuncs: the settings file, an INI file of "[Section]" lines and "Key=Value" lines.
//
// ReadIni gives the value of a key, or the default as passed when the file, the section or the
// key is missing. A stored value comes back with the blanks at both ends removed, then without
// one pair of quotes (double or single) around it, and cut to its first 254 characters, as the
// Windows profile functions read it: Part5=" - " reads as " - ", Part5= - as "-". Section and key
// names match in any letter case; of two equal names the first counts.
//
// WriteIni stores one value: carriage returns and line feeds in it become blanks; a value with a
// blank or tab at either end, or one that a pair of quotes encloses already, is written in double
// quotes, so that it reads back as it was and every other value is written as it is; an existing
// key's line is replaced in place, a new key is added at the end of its section, a missing
// section is added at the end of the file, a missing file is created. Every other line, comments
// and blank lines included, stays as it was. The file is written whole to a sibling temporary
// file, flushed and renamed over the old one, so a reader never sees half of it; a write that
// cannot be done is lost without a word, as the program has always done.
//
// The file is UTF-8. One that is not valid UTF-8 (written by the Windows version of the
// program) is read as Windows-1251, and the next write stores it as UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

namespace tsm::INIFuncs {

std::string ReadIni(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view defaultValue);

void WriteIni(const std::filesystem::path& file, std::string_view section, std::string_view key,
              std::string_view value);

}  // namespace tsm::INIFuncs
