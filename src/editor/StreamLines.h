#pragma once
// The twelve lines of the editor's stream page, in the interface language ("English" gives the
// English texts, anything else the Russian ones), top to bottom:
//   lblHeaderLocation  lblHeaderSize  lblSize  lblDuration  lblCoding  lblBitrate  lblFreq
//   lblStereo          lblCop         lblOrigi lblNoise     lblCRC
// Each is a caption, a value and a unit joined without further blanks; numbers are plain
// decimal digits. The frequency is given in kilohertz ("44.1 kHz"), the bitrate line says
// "(VBR)" after a variable-bitrate stream's average, the emphasis line shows the header's
// emphasis field, and a duration or bitrate that cannot be computed reads as unknown. Without a
// frame header the first line says it was not found, and only the tag and file sizes have values.

#include <array>
#include <string>
#include <string_view>

#include "EditorFields.h"

namespace tsm::editor {

inline constexpr std::array<std::string_view, 12> kStreamLabels = {
    "lblHeaderLocation", "lblHeaderSize", "lblSize", "lblDuration", "lblCoding", "lblBitrate",
    "lblFreq",           "lblStereo",     "lblCop",  "lblOrigi",    "lblNoise",  "lblCRC"};

// "Да" or "Нет" in Russian, "Yes" or "No" otherwise.
std::string_view YesNo(bool value, std::string_view language);

// The frequency in kilohertz with as many decimals as it needs: 44100 gives "44.1".
std::string kilohertz(int hertz);

std::array<std::string, 12> streamLines(const StreamFacts& facts, std::string_view language);

}  // namespace tsm::editor
