#pragma once
// MprisPlayer: the desktop's player link. A player runs while its MPRIS name has an owner on the
// session bus; the status is MPRIS PlaybackStatus, Play and Stop are MPRIS's, and the profile's
// own calls pause, clear and count. Every call waits for its answer, at most `callTimeout`.
//
// The session bus is the one of the environment given, so that tests bring a private bus:
// DBUS_SESSION_BUS_ADDRESS, else the socket "bus" in XDG_RUNTIME_DIR where one is; without
// either no player is found. The connection is made on first use, under a name of its own (never
// the process's shared session bus connection), and made anew after it failed.
//
// Programs start with that same environment, in a session of their own, stdin, stdout and stderr
// on /dev/null; they are reaped in the background when they end. Their arguments keep their
// bytes, so a path that is not UTF-8 reaches the player as it stands.

#include <QString>
#include <QVariantList>

#include <chrono>
#include <optional>

#include "platform/Player.h"
#include "settings/Environment.h"

class QDBusConnection;
class QDBusMessage;

namespace tsm::platform {

// The session bus address of an environment, as libdbus finds it; nullopt for none.
std::optional<QString> sessionBusAddress(const settings::Environment& env);

class MprisPlayer final : public Player {
public:
    explicit MprisPlayer(settings::Environment env,
                         std::chrono::milliseconds callTimeout = std::chrono::seconds(3));
    ~MprisPlayer() override;
    MprisPlayer(const MprisPlayer&) = delete;
    MprisPlayer& operator=(const MprisPlayer&) = delete;

    bool isRunning(const PlayerProfile& profile) override;
    std::optional<PlayStatus> status(const PlayerProfile& profile) override;
    bool play(const PlayerProfile& profile) override;
    bool pause(const PlayerProfile& profile) override;
    bool stop(const PlayerProfile& profile) override;
    bool clear(const PlayerProfile& profile) override;
    std::optional<int> playlistLength(const PlayerProfile& profile) override;
    bool start(const std::filesystem::path& program,
               const std::vector<std::string>& arguments) override;

private:
    // The connection, made when there is none; nullopt without a bus.
    std::optional<QDBusConnection> bus();
    std::optional<QDBusMessage> call(const PlayerProfile& profile, const BusMethod& method,
                                     const QVariantList& arguments = {});
    bool mprisPlayerCall(const PlayerProfile& profile, std::string_view member);

    settings::Environment m_env;
    std::optional<QString> m_address;
    QString m_connectionName;
    bool m_connected = false;
    int m_timeout;
};

}  // namespace tsm::platform
