/*
 * Finds the user's folders by reading the user-dirs file and checking the result against the disk.
 * userDir loads the text and parseUserDir goes through it line by line, with unquote undoing the
 * quoting and resolve turning the value into an absolute path. Lines that fail at any step are
 * skipped, and desktopFolder and musicFolder fall back to the home folder.
 */
#include "UserDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <system_error>
#include <vector>

namespace tsm::settings {

namespace {

// Text beyond this size is not read.
constexpr std::size_t kMaxFileSize = 64 * 1024;

// "\r" counts as a blank, so a bare value in a file with CRLF line ends doesn't keep it.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
}

// The value of one assignment, its quoting undone; nullopt for an unclosed quote.
std::optional<std::string> unquote(std::string_view s) {
    std::string out;
    if (!s.empty() && s.front() == '"') {
        for (std::size_t i = 1; i < s.size(); ++i) {
            // Whatever follows the closing quote is ignored.
            if (s[i] == '"') return out;
            if (s[i] == '\\' && i + 1 < s.size()) ++i;
            out += s[i];
        }
        return std::nullopt;
    }
    for (std::size_t i = 0; i < s.size() && !isBlank(s[i]) && s[i] != '#'; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    return out;
}

// Expands a leading home variable or accepts an absolute path; everything else gives nullopt.
std::optional<std::filesystem::path> resolve(std::string_view value,
                                             const std::filesystem::path& home) {
    std::filesystem::path out;
    for (std::string_view prefix : {"${HOME}", "$HOME"}) {
        if (!value.starts_with(prefix)) continue;
        const std::string_view rest = value.substr(prefix.size());
        if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "$HOMEWORK"
        // relative_path drops the leading slash, since joining an absolute path would replace
        // home: with home "/home/ann", "$HOME/Music" must give "/home/ann/Music", not "/Music".
        out = home / std::filesystem::path(rest).relative_path();
        break;
    }
    if (out.empty()) {
        if (value.empty() || value.front() != '/') return std::nullopt;
        out = std::filesystem::path(value);
    }
    // Normalising keeps a closing slash, so "/data/x/../Music/" becomes "/data/Music/" and the
    // loop then trims it. The root "/" is left whole.
    std::string text = out.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return std::filesystem::path(text);
}

std::filesystem::path existingFolderOr(const std::optional<std::filesystem::path>& folder,
                                       const std::filesystem::path& fallback) {
    std::error_code ec;
    if (folder && std::filesystem::is_directory(*folder, ec)) return *folder;
    return fallback;
}

}  // namespace

std::filesystem::path homeFolder(const Environment& env) {
    if (auto home = env.absolutePath("HOME")) return *home;
    // sysconf returns -1 when it has no size to suggest; 16384 bytes are used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the account has no entry, hence the check of found. pw_dir
    // points into buffer and is copied into the returned path before buffer goes.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::filesystem::path userDirsFile(const Environment& env) {
    const auto config = env.absolutePath("XDG_CONFIG_HOME");
    return (config ? *config : homeFolder(env) / ".config") / "user-dirs.dirs";
}

std::optional<std::filesystem::path> parseUserDir(std::string_view text, std::string_view name,
                                                  const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = skipBlanks(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.starts_with(name)) continue;
        line = skipBlanks(line.substr(name.size()));
        // The "=" must follow the name, blanks aside, so XDG_MUSIC_DIR_OLD is not taken for
        // XDG_MUSIC_DIR.
        if (line.empty() || line.front() != '=') continue;
        const auto value = unquote(skipBlanks(line.substr(1)));
        if (!value) continue;
        // found changes only for a valid value, so a broken later line leaves an earlier good one
        // in force.
        if (auto folder = resolve(*value, home)) found = std::move(folder);
    }
    return found;
}

std::optional<std::filesystem::path> userDir(const Environment& env, std::string_view name) {
    std::ifstream in(userDirsFile(env), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    text.resize(kMaxFileSize);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early; gcount gives the bytes that really
    // arrived.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parseUserDir(text, name, homeFolder(env));
}

std::filesystem::path desktopFolder(const Environment& env) {
    return existingFolderOr(userDir(env, "XDG_DESKTOP_DIR"), homeFolder(env));
}

std::filesystem::path musicFolder(const Environment& env) {
    return existingFolderOr(userDir(env, "XDG_MUSIC_DIR"), homeFolder(env));
}

}  // namespace tsm::settings
