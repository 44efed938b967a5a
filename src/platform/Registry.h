#pragma once
// Registry: the Windows registry values the program reads. On Linux there is none; the Linux
// implementation reads nothing and gives every caller its default.

#include <string>
#include <string_view>

namespace tsm::platform {

// The string value of a registry key, or "" when there is none (always, on Linux).
std::string RegGetString(std::string_view key, std::string_view value);

}  // namespace tsm::platform
