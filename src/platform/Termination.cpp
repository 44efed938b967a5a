/*
 * Turns SIGTERM into a call of the quit function from the Qt event loop. The handler only writes a
 * byte to a pipe, as little else may be done inside a signal; a notifier on the read end drains
 * the pipe and makes the call.
 */
#include "Termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

namespace tsm::platform {

namespace {

// The write end of the pipe of the one TerminationRequest, for the handler.
volatile std::sig_atomic_t g_writeEnd = -1;

void onTerminate(int) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    if (g_writeEnd >= 0) (void)!::write(g_writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

TerminationRequest::TerminationRequest(std::function<void()> quit) : m_quit(std::move(quit)) {
    // Non-blocking, so that a full pipe cannot hang the handler and an empty one ends the drain
    // loop.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_writeEnd = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (m_quit) m_quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

TerminationRequest::~TerminationRequest() {
    // The handler goes first, before the pipe it writes to is closed.
    std::signal(SIGTERM, SIG_DFL);
    g_writeEnd = -1;
    m_notifier.reset();
    for (int fd : m_pipe)
        if (fd >= 0) ::close(fd);
}

}  // namespace tsm::platform
