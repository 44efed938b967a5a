/*
 * Copies the process environment into a map that callers query and change, then turns it back into
 * "NAME=value" text. After current() has made its copy, set and unset change the map alone and the
 * process keeps its own variables.
 */
#include "Environment.h"

#include <unistd.h>

extern char** environ;

namespace tsm::settings {

Environment Environment::current() {
    Environment env;
    // environ may itself be null, and its list ends with a null entry.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // The first '=' splits the entry, so "A=b=c" gives the name A and the value "b=c".
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        // emplace keeps the first of two entries with one name.
        env.m_vars.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
    return env;
}

std::optional<std::string> Environment::get(std::string_view name) const {
    const auto it = m_vars.find(name);
    if (it == m_vars.end()) return std::nullopt;
    return it->second;
}

std::optional<std::filesystem::path> Environment::absolutePath(std::string_view name) const {
    const auto value = get(name);
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

void Environment::set(std::string_view name, std::string_view value) {
    m_vars.insert_or_assign(std::string(name), std::string(value));
}

void Environment::unset(std::string_view name) {
    const auto it = m_vars.find(name);
    if (it != m_vars.end()) m_vars.erase(it);
}

std::vector<std::string> Environment::entries() const {
    std::vector<std::string> out;
    out.reserve(m_vars.size());
    for (const auto& [name, value] : m_vars) out.push_back(name + "=" + value);
    return out;
}

}  // namespace tsm::settings
