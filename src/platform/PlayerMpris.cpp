/*
 * Talks to a music player over D-Bus and starts player programs. Most requests pass through
 * call(), which takes its connection from bus(), sends one message and blocks until a reply, an
 * error or the timeout; the public methods then turn the reply into a bool, a status or a number.
 * The address is worked out once, in the constructor, while the connection is opened on first use
 * and replaced when it is found broken. start() uses no bus: it spawns the program with the stored
 * environment and leaves the waiting to a detached thread.
 */
#include "PlayerMpris.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <thread>

namespace tsm::platform {

namespace {

constexpr BusMethod kNameHasOwner{"org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "NameHasOwner"};
constexpr std::string_view kMprisPath = "/org/mpris/MediaPlayer2";
constexpr std::string_view kMprisPlayer = "org.mpris.MediaPlayer2.Player";

constexpr BusMethod kPropertiesGet(const PlayerProfile& profile) {
    return {profile.address, kMprisPath, "org.freedesktop.DBus.Properties", "Get"};
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A value in a D-Bus address: bytes other than these are written %XX.
std::string escapedAddressValue(const std::string& value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : value) {
        // The cast keeps bytes above 127 positive, as isalnum and the shifts below need. A space,
        // 0x20, splits into 2 and 0, so "/run/a b" becomes "/run/a%20b".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::string_view("-_/.\\*").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// Waits for a started program in the background, so that it leaves no zombie.
void reapWhenDone(pid_t pid) {
    // The pid is copied, since the detached thread can outlast the caller. A wait broken off by a
    // signal is begun again.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

std::optional<QString> sessionBusAddress(const settings::Environment& env) {
    if (const auto address = env.get("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty())
        return QString::fromStdString(*address);
    if (const auto runtime = env.absolutePath("XDG_RUNTIME_DIR")) {
        const std::filesystem::path socket = *runtime / "bus";
        // The path counts only if a socket is there now; a missing or ordinary file means no bus.
        struct stat st {};
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return QString::fromStdString("unix:path=" + escapedAddressValue(socket.native()));
    }
    return std::nullopt;
}

// The address is read from m_env, not from the moved-from parameter, which works because m_env is
// declared before m_address.
MprisPlayer::MprisPlayer(settings::Environment env, std::chrono::milliseconds callTimeout)
    : m_env(std::move(env)),
      m_address(sessionBusAddress(m_env)),
      m_timeout(static_cast<int>(callTimeout.count())) {
    // Qt finds connections by name, so two objects with one name would share a connection and the
    // first destroyed would close it for both. The first object gets "tunesmith-player-1".
    static std::atomic<int> counter{0};
    m_connectionName = QStringLiteral("tunesmith-player-%1").arg(++counter);
}

MprisPlayer::~MprisPlayer() {
    if (m_connected) QDBusConnection::disconnectFromBus(m_connectionName);
}

std::optional<QDBusConnection> MprisPlayer::bus() {
    if (!m_address) return std::nullopt;
    if (m_connected) {
        QDBusConnection existing(m_connectionName);
        if (existing.isConnected()) return existing;
        // The dead connection must give up its name first, or connectToBus would hand back that
        // same connection.
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_connected = false;
    }
    QDBusConnection made = QDBusConnection::connectToBus(*m_address, m_connectionName);
    // Set even before success is known, because a failed connection also occupies its name until
    // disconnectFromBus.
    m_connected = true;
    if (made.isConnected()) return made;
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_connected = false;
    return std::nullopt;
}

std::optional<QDBusMessage> MprisPlayer::call(const PlayerProfile& profile, const BusMethod& method,
                                              const QVariantList& arguments) {
    // A call the profile leaves empty fails here, before a connection is made.
    if (profile.control != PlayerControl::Mpris || method.empty()) return std::nullopt;
    std::optional<QDBusConnection> connection = bus();
    if (!connection) return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(qs(method.service), qs(method.path),
                                                          qs(method.interface), qs(method.member));
    message.setArguments(arguments);
    // Block handles no events while waiting, so the calling thread stands still for up to
    // m_timeout milliseconds. Errors and timeouts come back as a message of another type and end
    // as nullopt.
    QDBusMessage reply = connection->call(message, QDBus::Block, m_timeout);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply;
}

bool MprisPlayer::mprisPlayerCall(const PlayerProfile& profile, std::string_view member) {
    return call(profile, {profile.address, kMprisPath, kMprisPlayer, member}).has_value();
}

bool MprisPlayer::isRunning(const PlayerProfile& profile) {
    // The question goes to the bus itself, not to the player, so it can be answered when no player
    // is there.
    const auto reply = call(profile, kNameHasOwner, {qs(profile.address)});
    return reply && !reply->arguments().isEmpty() && reply->arguments().front().toBool();
}

std::optional<PlayStatus> MprisPlayer::status(const PlayerProfile& profile) {
    const auto reply = call(profile, kPropertiesGet(profile),
                            {qs(kMprisPlayer), QStringLiteral("PlaybackStatus")});
    if (!reply || reply->arguments().isEmpty()) return std::nullopt;
    // Properties.Get wraps its result in a variant, which has to be unwrapped before the text can
    // be read.
    const QString status = reply->arguments().front().value<QDBusVariant>().variant().toString();
    if (status == "Playing") return PlayStatus::Playing;
    if (status == "Paused") return PlayStatus::Paused;
    // Other text counts as stopped, whereas a player that gave no reply was already reported as
    // nullopt.
    return PlayStatus::Stopped;
}

bool MprisPlayer::play(const PlayerProfile& profile) {
    return mprisPlayerCall(profile, "Play");
}

bool MprisPlayer::pause(const PlayerProfile& profile) {
    // Without a pause call of its own the player gets PlayPause, which is a toggle: sent to a
    // paused player, it resumes.
    if (profile.pause.empty()) return mprisPlayerCall(profile, "PlayPause");
    return call(profile, profile.pause).has_value();
}

bool MprisPlayer::stop(const PlayerProfile& profile) {
    return mprisPlayerCall(profile, "Stop");
}

bool MprisPlayer::clear(const PlayerProfile& profile) {
    return call(profile, profile.clear).has_value();
}

std::optional<int> MprisPlayer::playlistLength(const PlayerProfile& profile) {
    const auto reply = call(profile, profile.length);
    if (!reply || reply->arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    // A reply that is no number gives nullopt, so it can't be taken for an empty playlist of
    // length 0.
    const int length = reply->arguments().front().toInt(&ok);
    if (!ok) return std::nullopt;
    return length;
}

bool MprisPlayer::start(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // The signal mask and ignored signals survive exec. The child therefore gets an empty mask and
    // the default SIGPIPE, whatever this process has set.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(
        &attributes,
        static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

    // The program path goes first, as argv[0]. argv points into these strings, so the list must be
    // complete before the pointers are taken and must live until the spawn.
    std::vector<std::string> argStrings{program.native()};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = m_env.entries();
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number itself, and does not search PATH for the program.
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    reapWhenDone(pid);
    return true;
}

}  // namespace tsm::platform
