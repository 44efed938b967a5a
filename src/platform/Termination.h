#pragma once
// SIGTERM taken as a request to quit, as the desktop's log-out and `kill` send it: instead of
// ending the process wherever it is, the signal calls `quit` on the thread that made this object,
// from its event loop. The window quits its event loops then, which cancels a batch job going on
// as Cancel does: the file at hand is finished, the saves held are committed, and nothing is left
// half-done or beside the files. The default handling comes back when the object goes.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tsm::platform {

class TerminationRequest final : public QObject {
public:
    explicit TerminationRequest(std::function<void()> quit);
    ~TerminationRequest() override;
    TerminationRequest(const TerminationRequest&) = delete;
    TerminationRequest& operator=(const TerminationRequest&) = delete;

private:
    std::function<void()> m_quit;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace tsm::platform
