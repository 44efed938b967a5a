/*
 * Finds the program that plays MP3 files: the stored path if it still exists, otherwise the
 * desktop's default application. That second way asks xdg-mime for a desktop entry name, finds the
 * entry's file in the data folders, checks its category, takes the program out of its Exec line
 * and looks that up in PATH. A step that fails ends the search with an empty result rather than an
 * error. The environment always comes in as a parameter, both for the lookups and for the child
 * process.
 */
#include "PlayerPath.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "SettingsKeys.h"
#include "UserDirs.h"

namespace tsm::settings {

namespace {

using Clock = std::chrono::steady_clock;

// Once this much output is kept, further reads are thrown away. The last append may overshoot it
// by less than one read buffer.
constexpr std::size_t kMaxOutput = 4096;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// First of the two unescaping passes over an Exec value; splitExec does the quoting pass on the
// result. In the file, "\\$HOME" in quotes becomes "\$HOME" here and $HOME there.
std::string undoStringEscapes(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[i + 1]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            // The backslash is kept and only it is consumed, so the next character goes through
            // the loop as usual.
            default:
                out += s[i];
                continue;  // left for the quoting rules
        }
        ++i;
    }
    return out;
}

// The regular file test is needed because a folder can pass the X_OK check too.
bool isExecutableFile(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Splits a colon-separated variable, using the fallback when it is unset or empty. Empty and
// relative parts are skipped: "/a::b:/c" gives /a and /c.
std::vector<std::filesystem::path> searchFolders(const Environment& env, std::string_view name,
                                                 std::string_view fallback) {
    std::string_view list = fallback;
    // list may point into this string, so it has to live until the loop ends.
    const auto value = env.get(name);
    if (value && !value->empty()) list = *value;
    std::vector<std::filesystem::path> out;
    while (true) {
        const std::size_t colon = list.find(':');
        const std::string_view folder = list.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') out.emplace_back(folder);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return out;
}

// A dash in an entry name may stand for a subfolder. "a-b-c.desktop" is tried as itself, then as
// a/b-c.desktop, a/b/c.desktop and a-b/c.desktop. Each recursion gets a shorter rest, so it ends.
std::optional<std::filesystem::path> lookIn(const std::filesystem::path& folder,
                                            std::string_view rest) {
    std::error_code ec;
    const std::filesystem::path direct = folder / rest;
    if (std::filesystem::is_regular_file(direct, ec)) return direct;
    for (std::size_t dash = rest.find('-'); dash != std::string_view::npos;
         dash = rest.find('-', dash + 1)) {
        const std::filesystem::path sub = folder / rest.substr(0, dash);
        // A leading dash would give an empty subfolder name, which is the same folder again.
        if (dash == 0 || !std::filesystem::is_directory(sub, ec)) continue;
        if (auto found = lookIn(sub, rest.substr(dash + 1))) return found;
    }
    return std::nullopt;
}

// Owns the spawn actions so that every return path destroys them; copying is off because a copy
// would destroy them twice.
class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
};

class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&m_attr); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_attr); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &m_attr; }

private:
    posix_spawnattr_t m_attr{};
};

// Time left for poll, never negative, since poll takes a negative timeout as no limit. Less than a
// millisecond counts as 0.
int remainingMilliseconds(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60000));
}

// Runs the program in a process group of its own and gives what it wrote to stdout when it ends
// with status 0 in time; otherwise the group is killed.
std::optional<std::string> runForOutput(const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        const Environment& env, std::chrono::milliseconds timeout) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of other programs this process starts. The dup2 onto
    // descriptor 1 below gives the child a copy without that flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;

    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], 1);
    ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    SpawnAttributes attributes;
    // Blocked and ignored signals pass through exec, so the child gets an empty mask and the
    // default SIGPIPE whatever the calling thread has set. Process group 0 means a new group
    // numbered like the child's pid, which the kill below relies on.
    sigset_t noSignals;
    sigset_t defaults;
    sigemptyset(&noSignals);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigmask(attributes.get(), &noSignals);
    ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    ::posix_spawnattr_setpgroup(attributes.get(), 0);
    ::posix_spawnattr_setflags(
        attributes.get(),
        static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

    std::vector<char*> argv;
    // The pointers lead into args, which outlives the spawn; posix_spawn does not change the
    // strings in spite of its char* type.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Kept in a named variable because envp points into these strings.
    const std::vector<std::string> entries = env.entries();
    std::vector<char*> envp;
    for (const std::string& entry : entries) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    // The parent closes its write end right after this call. Were it left open, read would never
    // report the end of the output.
    const int spawned = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(),
                                      argv.data(), envp.data());
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }

    // One deadline covers both reading the output and waiting for the exit.
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string output;
    bool finished = false;
    while (!finished) {
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMilliseconds(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // Time is up or poll failed: finished stays false, so the wait loop is skipped and the
        // group is killed.
        if (ready <= 0) break;
        char buffer[1024];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            finished = true;
            break;
        }
        // Reading goes on past the cap so that a talkative child does not block on a full pipe.
        if (output.size() < kMaxOutput) output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);

    int status = 0;
    bool reaped = false;
    // Entered only after the output has ended, and left only by break. A program may close stdout
    // and keep running, so its exit is polled every 10 milliseconds until the deadline.
    while (finished) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            reaped = true;
            break;
        }
        if (done < 0 && errno != EINTR) break;
        if (remainingMilliseconds(deadline) == 0) break;
        ::poll(nullptr, 0, 10);
    }
    // The negative pid reaches the whole group, including helpers the program started in it. The
    // blocking waitpid then collects the killed child, so no zombie remains.
    if (!reaped) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return std::nullopt;
    }
    // A program ended by a signal, or with a status other than 0, gives no answer even if it
    // printed one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

}  // namespace

std::filesystem::path storedPlayerPath(const std::filesystem::path& settingsFile) {
    const std::filesystem::path stored = read(settingsFile, keys::WinampPath);
    std::error_code ec;
    // A relative path would depend on the current folder, so it counts as not stored.
    if (stored.is_absolute() && std::filesystem::is_regular_file(stored, ec)) return stored;
    return {};
}

// Splits an Exec value into arguments, without its field codes. player %U --title="a b" gives
// "player" and "--title=a b": %U leaves an empty, unquoted argument, which finish() drops.
std::vector<std::string> splitExec(std::string_view exec) {
    const std::string text = undoStringEscapes(exec);
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false;
    bool quoted = false;  // the argument has a quoted part, so it stays even when empty
    bool inQuotes = false;
    // Closes the current argument and resets its state; with none open, as between two blanks, it
    // adds nothing.
    auto finish = [&] {
        if (inArg && (quoted || !arg.empty())) args.push_back(arg);
        arg.clear();
        inArg = quoted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            // Inside quotes a backslash is removed only before a double quote, backtick, dollar
            // sign or backslash. Blanks and percent signs are plain text there.
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < text.size() &&
                       std::string_view("\"`$\\").find(text[i + 1]) != std::string_view::npos) {
                arg += text[++i];
            } else {
                arg += c;
            }
            continue;
        }
        if (isSpace(c)) {
            finish();
            continue;
        }
        inArg = true;
        // A quote may open in the middle of a word; the quoted part joins what is already in arg.
        if (c == '"') {
            inQuotes = quoted = true;
        } else if (c == '\\' && i + 1 < text.size()) {
            arg += text[++i];
        } else if (c == '%' && i + 1 < text.size()) {
            // "%%" gives one percent sign; any other code vanishes together with its letter, so
            // "--file=%f" becomes "--file=".
            if (text[++i] == '%') arg += '%';
        } else if (c != '%') {
            arg += c;
        }
    }
    // A quote that is never closed makes the whole value unusable.
    if (inQuotes) return {};
    finish();
    return args;
}

// Looks behind a leading env: "env LANG=C player %f" gives "player". Options and assignments after
// env are skipped.
std::optional<std::string> execProgram(std::string_view exec) {
    const std::vector<std::string> args = splitExec(exec);
    std::size_t first = 0;
    if (!args.empty() && std::filesystem::path(args[0]).filename() == "env") {
        first = 1;
        while (first < args.size() &&
               (args[first].starts_with('-') || args[first].find('=') != std::string::npos))
            ++first;
    }
    // Also covers an empty list from splitExec, and a first argument written as "".
    if (first >= args.size() || args[first].empty()) return std::nullopt;
    return args[first];
}

// Gives the first matching value in the [Desktop Entry] group. A file that cannot be opened yields
// no lines, and so the same result as a missing key.
std::optional<std::string> readEntryValue(const std::filesystem::path& desktopFile,
                                          std::string_view key) {
    std::ifstream in(desktopFile, std::ios::binary);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        const std::string_view text = trim(line);
        if (text.starts_with('[')) {
            // Other groups, such as those for extra actions, can have an Exec of their own, which
            // must not be taken.
            inEntry = text == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || !text.starts_with(key)) continue;
        const std::string_view rest = trim(text.substr(key.size()));
        // The '=' must follow the key directly or after blanks. A longer name such as "Exec[de]"
        // fails here and the search goes on.
        if (rest.starts_with('=')) return std::string(trim(rest.substr(1)));
    }
    return std::nullopt;
}

std::optional<std::string> readExec(const std::filesystem::path& desktopFile) {
    return readEntryValue(desktopFile, "Exec");
}

// Compares whole list items, so "Audio;Player;" contains Player while "AudioPlayer;" does not.
bool hasCategory(const std::filesystem::path& desktopFile, std::string_view category) {
    const std::optional<std::string> categories = readEntryValue(desktopFile, "Categories");
    if (!categories) return false;
    std::string_view list = *categories;
    while (!list.empty()) {
        const std::size_t semicolon = list.find(';');
        if (trim(list.substr(0, semicolon)) == category) return true;
        if (semicolon == std::string_view::npos) break;
        list.remove_prefix(semicolon + 1);
    }
    return false;
}

std::optional<std::filesystem::path> findDesktopEntry(std::string_view entryName,
                                                      const Environment& env) {
    // The name can come from another program's output. Without slashes, a leading dot or zero
    // bytes it stays a plain file name below the searched folders.
    if (!entryName.ends_with(".desktop") || entryName.starts_with('.') ||
        entryName.find('/') != std::string_view::npos ||
        entryName.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::filesystem::path> roots;
    const auto dataHome = env.absolutePath("XDG_DATA_HOME");
    // The user's own data folder is searched first, so an entry there wins over a system one of
    // the same name.
    roots.push_back(dataHome ? *dataHome : homeFolder(env) / ".local/share");
    for (auto& folder : searchFolders(env, "XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        roots.push_back(std::move(folder));
    for (const auto& root : roots)
        if (auto found = lookIn(root / "applications", entryName)) return found;
    return std::nullopt;
}

std::optional<std::filesystem::path> findProgram(std::string_view program, const Environment& env) {
    if (program.empty() || program.find('\0') != std::string_view::npos) return std::nullopt;
    // A name with a slash is taken as a path and never searched for in PATH; a relative one is
    // refused.
    if (program.find('/') != std::string_view::npos) {
        const std::filesystem::path path(program);
        if (path.is_absolute() && isExecutableFile(path)) return path;
        return std::nullopt;
    }
    for (const auto& folder : searchFolders(env, "PATH", "/usr/local/bin:/usr/bin:/bin")) {
        // The first folder in PATH order with an executable file of that name wins.
        std::filesystem::path candidate = folder / program;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> desktopEntryProgram(std::string_view entryName,
                                                         const Environment& env,
                                                         std::string_view category) {
    const auto file = findDesktopEntry(entryName, env);
    if (!file) return std::nullopt;
    // An empty category accepts any entry.
    if (!category.empty() && !hasCategory(*file, category)) return std::nullopt;
    const auto exec = readExec(*file);
    if (!exec) return std::nullopt;
    const auto program = execProgram(*exec);
    if (!program) return std::nullopt;
    return findProgram(*program, env);
}

std::optional<std::string> defaultDesktopEntry(std::string_view mimeType, const Environment& env,
                                               std::chrono::milliseconds timeout) {
    const auto xdgMime = findProgram("xdg-mime", env);
    if (!xdgMime) return std::nullopt;
    // The first argument is the name the program sees as its own; the file that runs is the path
    // found above.
    const auto output = runForOutput(
        *xdgMime, {"xdg-mime", "query", "default", std::string(mimeType)}, env, timeout);
    if (!output) return std::nullopt;
    std::string_view answer = *output;
    // Keeps the first name only: "a.desktop;b.desktop\n" gives "a.desktop". Without a separator
    // the whole output is used.
    answer = trim(answer.substr(0, answer.find_first_of("\n;")));
    if (answer.empty()) return std::nullopt;
    return std::string(answer);
}

std::filesystem::path findPlayer(const std::filesystem::path& settingsFile,
                                 const Environment& env) {
    // A usable stored path ends the search before any program is started.
    if (auto stored = storedPlayerPath(settingsFile); !stored.empty()) return stored;
    // The default for audio/mpeg counts only if its entry has the Player category; otherwise the
    // result is empty.
    if (const auto entry = defaultDesktopEntry("audio/mpeg", env))
        if (auto program = desktopEntryProgram(*entry, env, "Player")) return *program;
    return {};
}

}  // namespace tsm::settings
