#pragma once
// The running copy listens on the local socket that the instance lock names; a second start
// connects, asks it to come to the front, and ends. Only the holder of the lock listens, so a
// socket left by a crashed copy is simply replaced.

#include <QLocalServer>
#include <QObject>

#include <filesystem>
#include <functional>

namespace tsm::platform {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // Listens on `socketPath` and runs `activate` whenever another start asks for the front.
    SingleInstance(const std::filesystem::path& socketPath, std::function<void()> activate,
                   QObject* parent = nullptr);

    // From the second start: asks the running copy to come to the front. False when none
    // answered within `timeoutMs`.
    static bool askRunningCopy(const std::filesystem::path& socketPath, int timeoutMs = 1000);

private:
    QLocalServer m_server;
    std::function<void()> m_activate;
};

}  // namespace tsm::platform
