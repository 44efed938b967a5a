#pragma once
// The name mask of a command: the one of the settings file, or fields and a separator given on
// the command line (--mask FIELD,... and --separator TEXT), read once for the whole run.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rename/ComposeName.h"
#include "rename/MaskModel.h"

namespace tsm::cli {

// "artist,title" (keywords in any letter case, at most four) as fields; a message for a usage
// error.
std::optional<std::string> parseMask(const std::string& list, std::vector<rename::Field>& fields);

// The mask's five stored values, read once (from the settings file or the command line): a
// batch of the command line has no mask bar that could change while it runs.
class StoredMask final : public rename::MaskSource {
public:
    std::string stored(int part) const override {
        return part >= 1 && part <= 5 ? m_parts[static_cast<std::size_t>(part - 1)] : std::string();
    }
    void set(int part, std::string value) {
        m_parts[static_cast<std::size_t>(part - 1)] = std::move(value);
    }

private:
    std::array<std::string, 5> m_parts;
};

// The mask of the settings file, with the fields and the separator given in place of its own;
// `language` for the mask bar's lists (the word for a blank).
void buildMask(const std::optional<std::vector<rename::Field>>& fields,
               const std::optional<std::string>& separator,
               const std::filesystem::path& settingsFile, std::string_view language,
               rename::MaskModel& model, StoredMask& source);

}  // namespace tsm::cli
