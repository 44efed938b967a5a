/*
 * Runs a real player on a private bus and asks it about its state over D-Bus. The first fixture of
 * the program builds the template settings: a throwaway player enables a plugin, and its saved
 * files are copied into each later home. Processes start through spawn() and end through
 * endProcess(), while a shell wrapper records the id of each player started through it. Start-up
 * goes folder, bus, environment, wrapper, settings, connection; the destructor ends the players
 * first, then the connection, the bus and the folder, since the list of ids lies in that folder.
 */
#include "HeadlessPlayer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QUrl>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "settings/PlayerPath.h"
#include "support/Mp3Builder.h"

namespace tsm::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Ownership of this bus name is also the sign that a player is up: running() and the template both
// wait for it.
const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.audacious");
const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
// Serves as service name and as interface name in the calls below.
const QString kOwn = QStringLiteral("org.atheme.audacious");
const QString kOwnPath = QStringLiteral("/org/atheme/audacious");

// A folder of its own under the temporary folder, without touching the tag code's temporary
// folder as TempDir does.
fs::path makeFolder(const std::string& stem) {
    // Set but empty counts as unset, and the system's temporary folder is used.
    const char* base = std::getenv("TSM_TEST_TMPDIR");
    const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    // mkdtemp writes the final name over the six X characters, so the string must be writable and
    // holds the real path afterwards.
    std::string pattern = (root / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

struct Spawned {
    pid_t pid = -1;
    int outputFd = -1;  // the read end of the pipe on fd 3, when asked for
};

// Starts argv[0] with `env`, stdin on /dev/null, stdout and stderr into `log`; with
// `pipeOnFd3`, fd 3 of the child is a pipe whose read end comes back.
Spawned spawn(const std::vector<std::string>& args, const settings::Environment& env,
              const fs::path& log, bool pipeOnFd3 = false) {
    int fds[2] = {-1, -1};
    // Close-on-exec keeps both original ends out of the child. The duplicate made on fd 3 does not
    // inherit the flag, so that one stays open there.
    if (pipeOnFd3 && ::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                       0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (pipeOnFd3) ::posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // posix_spawn takes pointers to writable characters, hence the copy. The strings must not be
    // changed or moved once their addresses are in argv; the same holds for entries and envp
    // below.
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = env.entries();
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    Spawned out;
    // posix_spawn returns the error number itself, 0 for success. It takes argv[0] as a path and
    // does not search PATH.
    const int started =
        ::posix_spawn(&out.pid, argStrings[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end open, a read would never report the end of the data
    // after the child has died.
    if (pipeOnFd3) ::close(fds[1]);
    if (started != 0) {
        if (pipeOnFd3) ::close(fds[0]);
        return {};
    }
    out.outputFd = fds[0];
    return out;
}

// The arguments come separated by zero bytes, which std::string keeps, so a search runs across all
// of them. A process that is gone gives an empty text.
std::string commandLine(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

// SIGTERM, then SIGKILL when it has not ended within 5 s; a child of ours is reaped.
void endProcess(pid_t pid, bool ownChild) {
    // waitpid returns 0 while the child runs and its id once it is reaped. ECHILD means that it
    // was reaped before, so ending the same child twice does no harm. A process that is not a
    // child cannot be waited for and is looked up in /proc instead.
    auto gone = [&] {
        if (ownChild) {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            return done == pid || (done < 0 && errno == ECHILD);
        }
        return !processAlive(pid);
    };
    // Checked before any signal: the id of a reaped child may already belong to another process.
    if (gone()) return;
    ::kill(pid, SIGTERM);
    if (HeadlessPlayer::waitUntil(gone, 5s)) return;
    ::kill(pid, SIGKILL);
    // The wait after SIGKILL is still needed to reap a child, which would otherwise stay a zombie.
    HeadlessPlayer::waitUntil(gone, 5s);
}

// The folder `bin` comes first in PATH, so a lookup of "audacious" by name finds the wrapper there
// before an installed program.
settings::Environment playerEnvironment(const fs::path& home, const fs::path& runtime,
                                        const std::string& busAddress, const fs::path& bin) {
    settings::Environment env;
    env.set("HOME", home.string());
    env.set("XDG_CONFIG_HOME", (home / ".config").string());
    env.set("XDG_DATA_HOME", (home / ".local/share").string());
    env.set("XDG_CACHE_HOME", (home / ".cache").string());
    env.set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    env.set("XDG_RUNTIME_DIR", runtime.string());
    env.set("PATH", bin.string() + ":/usr/local/bin:/usr/bin:/bin");
    env.set("DBUS_SESSION_BUS_ADDRESS", busAddress);
    env.set("SDL_AUDIODRIVER", "dummy");
    env.set("LANG", "C.UTF-8");
    env.set("LC_ALL", "C.UTF-8");
    return env;
}

// Qt keeps connections by name and hands back the existing one for a name in use. Counting up,
// from "tsm-headless-player-1", gives each fixture and the template its own.
QString connectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("tsm-headless-player-%1").arg(++counter);
}

// The question goes to the bus daemon, not to the player, so a busy player does not delay the
// answer. An error or no reply within 3 s counts as no owner.
bool nameHasOwner(const QString& connection, const QString& name) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "NameHasOwner");
    m << name;
    const QDBusMessage reply = QDBusConnection(connection).call(m, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().front().toBool();
}

// Searches the system folders alone, so that it finds the installed player and not a wrapper.
std::optional<fs::path> systemProgram(std::string_view name) {
    settings::Environment env;
    env.set("PATH", "/usr/local/bin:/usr/bin:/bin");
    return settings::findProgram(name, env);
}

// A command line that starts the program so that it gets SIGTERM when the thread that started it
// ends, so that a test that crashes leaves nothing running; as it is where setpriv is missing.
std::vector<std::string> guarded(std::vector<std::string> command) {
    // setpriv replaces itself with the command, so the process id stays the one that spawn()
    // returned or the wrapper wrote down.
    if (const auto setpriv = systemProgram("setpriv"))
        command.insert(command.begin(), {setpriv->string(), "--pdeathsig", "TERM"});
    return command;
}

// The Audacious settings with the SDL output switched on, made once per test program: a player
// started on a bus of its own, told to enable "sdlout", and ended, which saves its settings.
struct Template {
    // Stays empty when Audacious is missing, and the destructor then removes nothing.
    fs::path root;
    fs::path config;  // .../home/.config/audacious
    std::string problem;

    // Each failure leaves its reason in `problem`, which the fixtures pass on as their own reason
    // to be unavailable.
    Template() {
        const auto audacious = systemProgram("audacious");
        if (!audacious) {
            problem = "Audacious is not installed";
            return;
        }
        root = makeFolder("tsm-audacious-settings");
        const fs::path home = root / "home";
        const fs::path runtime = root / "runtime";
        fs::create_directories(home);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        // Local to the constructor, so the bus goes at its end, after the player has been ended
        // below.
        PrivateBus bus(runtime);
        if (bus.address().empty()) {
            problem = "dbus-daemon did not start";
            return;
        }
        const settings::Environment env =
            playerEnvironment(home, runtime, bus.address(), root / "bin");
        const Spawned player =
            spawn(guarded({audacious->string(), "-H"}), env, root / "player.log");
        if (player.pid < 0) {
            problem = "Audacious did not start";
            return;
        }
        const QString name = connectionName();
        QDBusConnection connection =
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name);
        // A call sent before the player owns its name would fail, so PluginEnable waits for it,
        // for up to 10 s.
        if (HeadlessPlayer::waitUntil([&] { return nameHasOwner(name, kMpris); })) {
            QDBusMessage enable =
                QDBusMessage::createMethodCall(kOwn, kOwnPath, kOwn, "PluginEnable");
            enable << QStringLiteral("sdlout") << true;
            if (connection.call(enable, QDBus::Block, 5000).type() != QDBusMessage::ReplyMessage)
                problem = "Audacious did not switch to SDL output";
        } else {
            problem = "Audacious did not appear on the bus";
        }
        QDBusConnection::disconnectFromBus(name);
        // Reached on success and on failure alike, so no player is left over. It waits for the
        // exit, so that the settings are written by the time the check below looks for them.
        endProcess(player.pid, true);
        config = home / ".config" / "audacious";
        // Looks only when nothing failed earlier, which keeps the first reason.
        if (problem.empty() && !fs::exists(config / "plugin-registry"))
            problem = "Audacious kept no settings";
    }
    ~Template() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

// The template is built on the first call, and a failure is kept as well: later fixtures get the
// same problem without another try.
const Template& prepared() {
    static Template t;
    return t;
}

}  // namespace

// Reads the state letter from /proc. A missing entry means that the process has ended and been
// reaped.
bool processAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The state follows the name, which is in parentheses and may hold blanks.
    const std::size_t close = line.rfind(')');
    // The name may hold a ")" itself, so the last one counts. In "42 (a) b) S 1" it is at index 8,
    // and the state "S" is two further on, at 10.
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

// Rounding up to 39 frames a second makes the file slightly too long, never too short: 10 s gives
// 390 frames, about 10.2 s.
void writeSilentMp3(const fs::path& path, int seconds) {
    // MPEG-1 Layer III at 44.1 kHz: 1152 samples a frame, about 38.3 frames a second.
    Mp3Builder().mpegFrames(MpegSpec{}, seconds * 39).writeTo(path);
}

// ---- PrivateBus ----

PrivateBus::PrivateBus(const fs::path& folder) {
    const fs::path config = folder / "bus.conf";
    // The stream is a temporary that closes at the end of the statement, so the whole file is
    // there before the daemon reads it. With unix:dir the daemon picks the socket's name itself,
    // which is why its address has to be read back.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir="
                          << folder.string()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    settings::Environment env;
    env.set("PATH", "/usr/local/bin:/usr/bin:/bin");
    const auto daemon = systemProgram("dbus-daemon");
    if (!daemon) return;
    // --nofork keeps the daemon under the id that spawn() returned, and the 3 in --print-address
    // is the pipe that the last argument asks for.
    const Spawned bus = spawn(guarded({daemon->string(), "--config-file=" + config.string(),
                                       "--nofork", "--nopidfile", "--print-address=3"}),
                              env, folder / "bus.log", true);
    if (bus.pid < 0) return;
    // Kept before the address is read, so the destructor ends the daemon even when no address
    // arrives.
    m_pid = bus.pid;
    std::string address;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The address may come in pieces, so reading goes on to the line's end, for at most 10 s.
    while (address.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{bus.outputFd, POLLIN, 0};
        // Nothing within 100 ms: back to the loop's condition, which checks the deadline.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(bus.outputFd, buffer, sizeof buffer);
        // Zero bytes mean that the daemon has closed its end, usually by exiting.
        if (n <= 0) break;
        address.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(bus.outputFd);
    // An unfinished line is dropped, and the address stays empty, which callers take as a bus that
    // did not start.
    if (const std::size_t end = address.find('\n'); end != std::string::npos)
        m_address = address.substr(0, end);
}

PrivateBus::~PrivateBus() {
    // kill() with -1 would signal every process the user may signal, so an id that was never set
    // must not get through.
    if (m_pid > 0) endProcess(m_pid, true);
}

// ---- HeadlessPlayer ----

HeadlessPlayer::HeadlessPlayer() : m_root(makeFolder("tsm-player")) {
    const fs::path home = m_root / "home";
    const fs::path runtime = m_root / "runtime";
    for (const fs::path& folder : {home, runtime, m_root / "bin"}) fs::create_directories(folder);
    fs::permissions(runtime, fs::perms::owner_all);
    m_bus = std::make_unique<PrivateBus>(runtime);
    m_env = playerEnvironment(home, runtime, m_bus->address(), m_root / "bin");

    const auto audacious = systemProgram("audacious");
    std::string program;
    // Each word is quoted for the shell, so a blank in a path does not split it. Without Audacious
    // the bare name goes in, and the wrapper is still written.
    for (const std::string& word : guarded({audacious ? audacious->string() : "audacious", "-H"}))
        program += " '" + word + "'";
    // $$ is the shell's id, and exec keeps it, so the number written down becomes the player's.
    // ">>" adds a line for each start, and "$@" passes on the caller's arguments. The stream
    // closes with the statement; Linux refuses to run a file that is still open for writing.
    std::ofstream(wrapper()) << "#!/bin/sh\necho $$ >> '" << (m_root / "players").string()
                             << "'\nexec" << program << " \"$@\"\n";
    fs::permissions(wrapper(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);

    // On this and the next early return m_connection stays empty, and the queries below then
    // answer as if no player were there.
    if (!prepared().problem.empty()) {
        m_unavailable = prepared().problem;
        return;
    }
    if (m_bus->address().empty()) {
        m_unavailable = "dbus-daemon did not start";
        return;
    }
    prepare(m_env);
    m_connection = connectionName();
    QDBusConnection::connectToBus(QString::fromStdString(m_bus->address()), m_connection);
}

// The error code keeps a failed removal from throwing out of the destructor.
HeadlessPlayer::~HeadlessPlayer() {
    endPlayers();
    if (!m_connection.isEmpty()) QDBusConnection::disconnectFromBus(m_connection);
    m_bus.reset();
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

void HeadlessPlayer::prepare(settings::Environment& env) const {
    env.set("DBUS_SESSION_BUS_ADDRESS", m_bus->address());
    env.set("SDL_AUDIODRIVER", "dummy");
    env.set("LANG", "C.UTF-8");
    env.set("LC_ALL", "C.UTF-8");
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
    const auto config = env.absolutePath("XDG_CONFIG_HOME");
    const fs::path target =
        (config ? *config : fs::path(env.get("HOME").value_or("")) / ".config") / "audacious";
    // Empty when the template gave up before its player started. The environment is changed even
    // then, but no settings are copied.
    if (prepared().config.empty()) return;
    std::error_code ec;
    fs::create_directories(target, ec);
    // Overwriting puts the prepared files back over those that an earlier player saved in the same
    // home.
    fs::copy(prepared().config, target,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
}

bool HeadlessPlayer::start() {
    const Spawned player = spawn({wrapper().string()}, m_env, m_root / "player.log");
    if (player.pid < 0) return false;
    // Noted before the wait, so a player that never answers is still ended and reaped.
    m_ownChildren.push_back(player.pid);
    return waitUntil([this] { return running(); });
}

// Gives the first value of the reply. No connection, an error, 3 s without an answer and a reply
// without values all give nullopt, so a method that returns nothing looks like a failure here.
std::optional<QVariant> HeadlessPlayer::call(const QString& service, const QString& path,
                                             const QString& interface, const QString& member,
                                             const QVariantList& arguments) {
    if (m_connection.isEmpty()) return std::nullopt;
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, member);
    m.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection(m_connection).call(m, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().front();
}

bool HeadlessPlayer::running() {
    return !m_connection.isEmpty() && nameHasOwner(m_connection, kMpris);
}

std::string HeadlessPlayer::status() {
    const auto value =
        call(kMpris, kMprisPath, "org.freedesktop.DBus.Properties", "Get",
             {QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("PlaybackStatus")});
    if (!value) return {};
    // Get wraps each property in a variant of its own, which has to be unpacked before the text
    // can be read.
    return value->value<QDBusVariant>().variant().toString().toStdString();
}

int HeadlessPlayer::length() {
    const auto value = call(kOwn, kOwnPath, kOwn, "Length");
    return value ? value->toInt() : -1;
}

// Asks for the position and then for the entry at it, so a player that moves on between the two
// calls still gives the file of the first position. A stream or other address that is not local
// gives an empty path.
fs::path HeadlessPlayer::currentFile() {
    const auto position = call(kOwn, kOwnPath, kOwn, "Position");
    if (!position) return {};
    const auto name = call(kOwn, kOwnPath, kOwn, "SongFilename", {position->toUInt()});
    if (!name) return {};
    // An address: "file:///music/a%20b.mp3".
    const QUrl address(name->toString());
    if (!address.isLocalFile()) return {};
    // toLocalFile() undoes the percent signs, here to "/music/a b.mp3", and encodeName() turns the
    // text into the bytes that file names use.
    return fs::path(QFile::encodeName(address.toLocalFile()).toStdString());
}

// 0 stands both for no answer and for the very start of an entry.
unsigned HeadlessPlayer::timeMs() {
    const auto value = call(kOwn, kOwnPath, kOwn, "Time");
    return value ? value->toUInt() : 0;
}

bool HeadlessPlayer::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition comes before the deadline, so it is tested at least once even with a limit of
    // 0, and once more after the last sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Read afresh from the wrapper's list at each call. Players that have ended stay on it, and a list
// not yet written gives no ids.
std::vector<pid_t> HeadlessPlayer::startedPlayers() const {
    std::vector<pid_t> pids;
    std::ifstream in(m_root / "players");
    pid_t pid = 0;
    while (in >> pid) pids.push_back(pid);
    return pids;
}

void HeadlessPlayer::endPlayers() {
    for (const pid_t pid : startedPlayers()) {
        // A child's id cannot be reused until it is reaped, so children need no look at their
        // command line.
        const bool own =
            std::find(m_ownChildren.begin(), m_ownChildren.end(), pid) != m_ownChildren.end();
        // A process of another program may have taken the id of a player that ended long ago.
        if (own || commandLine(pid).find("audacious") != std::string::npos) endProcess(pid, own);
    }
    // Catches a child that ended or hung before the wrapper wrote its id. Those already reaped
    // above return at once.
    for (const pid_t pid : m_ownChildren) endProcess(pid, true);
    // Reaped ids may be reused, so a later call must not take them for children.
    m_ownChildren.clear();
}

}  // namespace tsm::test
