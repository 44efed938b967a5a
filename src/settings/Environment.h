#pragma once
// Environment: a copy of a process environment, handed to the start-up code instead of it reading
// the process's own, so that tests point HOME, the XDG folders and PATH at a temporary home
// without touching the real environment. Names are case-sensitive; an empty value is still set.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::settings {

class Environment {
public:
    Environment() = default;
    // The environment of this process at the moment of the call.
    static Environment current();

    std::optional<std::string> get(std::string_view name) const;
    // The value when it is set to an absolute path; nullopt for an unset, empty or relative one,
    // as the XDG base directory rules ask.
    std::optional<std::filesystem::path> absolutePath(std::string_view name) const;
    void set(std::string_view name, std::string_view value);
    void unset(std::string_view name);

    // "NAME=value" entries, for the environment of a child process.
    std::vector<std::string> entries() const;

private:
    std::map<std::string, std::string, std::less<>> m_vars;
};

}  // namespace tsm::settings
