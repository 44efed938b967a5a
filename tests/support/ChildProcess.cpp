/*
 * Runs a test body in a forked child and gathers what it reports. The child writes values to a
 * pipe, each behind its length, and leaves with the body's result as its exit code. The parent
 * drains the pipe until end of file or the deadline, reaps the child, and then splits the bytes
 * into values. A positive m_pid marks a child still to be reaped.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/FileSystem.h"

namespace tsm::test {

bool Child::start(const std::function<int(const Report&)>& body) {
    // fork copies unflushed output, which the child could then print a second time.
    std::fflush(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << tsm::systemMessage(errno);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << tsm::systemMessage(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // This code stands when the body throws.
        int code = 2;
        try {
            code = body(Report(fds[1]));
        } catch (...) {
        }
        // No destructors, no leak check: the test's objects belong to the parent.
        ::_exit(code);
    }
    ::close(fds[1]);
    m_pid = pid;
    m_pipe = fds[0];
    return true;
}

Child::~Child() {
    // A limit of 0 has passed by the first check, so wait goes straight to the kill.
    if (m_pid > 0) (void)wait(0);
}

ChildResult Child::wait(int timeoutSeconds) {
    ChildResult result;
    if (m_pid <= 0) return result;
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Reading comes before waitpid: a child with more to report than the pipe holds would block in
    // write and not exit.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd p{m_pipe, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(m_pipe, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(m_pipe);
    // The pid still belongs to this child, since it is not reaped until waitpid below.
    if (result.timedOut) ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);

    // A flag takes 5 bytes, so at goes 0, 4, 5. If a kill cut the last value short, substr gives
    // what arrived and the loop ends.
    for (std::size_t at = 0; at + 4 <= data.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, data.data() + at, 4);
        at += 4;
        result.values.push_back(data.substr(at, size));
        at += size;
    }
    return result;
}

ChildResult runChild(const std::function<int(const Report&)>& body, int timeoutSeconds) {
    Child child;
    if (!child.start(body)) return {};
    return child.wait(timeoutSeconds);
}

}  // namespace tsm::test
