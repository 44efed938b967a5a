#pragma once
// A real Audacious for the player link's tests, headless and private: its own session bus (a
// dbus-daemon of this fixture, with no service activation, so nothing else starts on it), its
// own home, SDL output to the dummy audio driver (no sound card), and a wrapper program
// "audacious" that adds -H and writes its process id to a list before it becomes the player.
// Point the player path at wrapper(): every player that the code under test starts, and every
// one the fixture starts, is on that list, and the fixture ends each by its id (SIGTERM, up to
// 5 s, then SIGKILL) and then the bus, when it is destroyed. Should a test crash first, the
// players and the bus get SIGTERM as the thread that started them ends (setpriv --pdeathsig).
//
// The SDL output is switched on once per test program, in a template home that every fixture
// copies (Audacious keeps the choice in ~/.config/audacious/plugin-registry).
//
// The fixture's own look at the player goes through a bus connection of its own: status(),
// length(), currentFile(), timeMs(), with waitUntil() to poll for what the player does in its
// own time. No assertion here depends on how fast anything is.

#include <sys/types.h>

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/Environment.h"

namespace tsm::test {

// A dbus-daemon of its own, ended by its id when destroyed.
class PrivateBus {
public:
    // Listens in `folder`, which must exist; address() is empty when it did not start.
    explicit PrivateBus(const std::filesystem::path& folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return m_address; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

class HeadlessPlayer {
public:
    HeadlessPlayer();
    ~HeadlessPlayer();
    HeadlessPlayer(const HeadlessPlayer&) = delete;
    HeadlessPlayer& operator=(const HeadlessPlayer&) = delete;

    // Why the fixture cannot run here (Audacious or dbus-daemon missing, the bus did not start),
    // or "" when it can. Tests skip with it.
    std::string unavailable() const { return m_unavailable; }

    // The program to use as the player path.
    std::filesystem::path wrapper() const { return m_root / "bin" / "audacious"; }
    // The environment for the code under test: the private home, bus and audio driver.
    settings::Environment env() const { return m_env; }
    // Points another environment (a TempHome's) at the private bus and audio driver, and puts
    // the prepared Audacious settings into its home.
    void prepare(settings::Environment& env) const;
    std::filesystem::path root() const { return m_root; }
    const std::string& busAddress() const { return m_bus->address(); }
    pid_t busPid() const { return m_bus->pid(); }

    // Starts the player through the wrapper, as a user would, and waits until it answers.
    bool start();

    // What the player says, through the fixture's own connection: "Playing", "Paused",
    // "Stopped", or "" when no player answers; the playlist's length (-1 without a player), the
    // playing entry's file, the position in milliseconds.
    bool running();
    std::string status();
    int length();
    std::filesystem::path currentFile();
    unsigned timeMs();

    // Polls `done` every 20 ms until it holds, for at most `limit`.
    static bool waitUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));

    // The ids of the players started so far, in order.
    std::vector<pid_t> startedPlayers() const;
    // Ends every started player by its id, as the destructor does.
    void endPlayers();

private:
    std::optional<QVariant> call(const QString& service, const QString& path,
                                 const QString& interface, const QString& member,
                                 const QVariantList& arguments = {});

    std::filesystem::path m_root;
    std::unique_ptr<PrivateBus> m_bus;
    settings::Environment m_env;
    QString m_connection;
    std::vector<pid_t> m_ownChildren;
    std::string m_unavailable;
};

// Whether a process lives (a zombie does not count).
bool processAlive(pid_t pid);

// A file of silent MPEG audio that plays for `seconds`.
void writeSilentMp3(const std::filesystem::path& path, int seconds);

}  // namespace tsm::test
