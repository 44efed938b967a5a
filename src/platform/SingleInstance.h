#pragma once
// The running copy listens on the local socket that the instance lock names; a second start
// connects, asks it to come to the front or hands it its arguments (settings::kActivateRequest,
// settings::kOpenRequest), and ends. Only the holder of the lock listens, so a socket left by a
// crashed copy is simply replaced. A request is taken once the second start has closed the
// connection; one larger than kMaxRequestBytes, or of any other form, is dropped unread.

#include <QByteArray>
#include <QLocalServer>
#include <QObject>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tsm::platform {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // What another start asks of the running copy.
    struct Request {
        // The other start's current folder, against which its relative paths stand.
        std::filesystem::path workingFolder;
        // Its arguments as given (its own options left out); none: only come to the front.
        std::vector<std::string> arguments;
        bool operator==(const Request&) const = default;
    };

    static constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 20;

    // Listens on `socketPath` and runs `handle` with each request of another start.
    SingleInstance(const std::filesystem::path& socketPath,
                   std::function<void(const Request&)> handle, QObject* parent = nullptr);
    // The same, for a copy that only comes to the front, whatever the request.
    SingleInstance(const std::filesystem::path& socketPath, std::function<void()> activate,
                   QObject* parent = nullptr);

    // From the second start: asks the running copy to come to the front. False when none
    // answered within `timeoutMs`.
    static bool askRunningCopy(const std::filesystem::path& socketPath, int timeoutMs = 1000);
    // The same with the second start's request: without arguments it asks for the front only.
    static bool askRunningCopy(const std::filesystem::path& socketPath, const Request& request,
                               int timeoutMs = 1000);

    // The bytes of a request, and a request read back from them (nullopt for any other bytes).
    static QByteArray encode(const Request& request);
    static std::optional<Request> decode(const QByteArray& bytes);

private:
    QLocalServer m_server;
    std::function<void(const Request&)> m_handle;
};

}  // namespace tsm::platform
