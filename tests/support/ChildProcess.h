#pragma once
// Child processes for the tests: a body run in a forked child, which reports values back through a
// pipe, with a time limit, so that a kill, a crash or a second program writing the same files at
// once can be tested for real.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::test {

// The child's end of a pipe to the test: values it reports, each sent whole.
class Report {
public:
    explicit Report(int fd) : m_fd(fd) {}
    void send(std::string_view value) const {
        const auto size = static_cast<std::uint32_t>(value.size());
        writeAll(&size, sizeof size);
        writeAll(value.data(), value.size());
    }
    void sendFlag(bool flag) const { send(flag ? "1" : "0"); }

private:
    void writeAll(const void* data, std::size_t size) const {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(m_fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    int m_fd;
};

struct ChildResult {
    int exitCode = -1;  // -1: it did not exit by itself
    int signal = 0;
    bool timedOut = false;
    std::vector<std::string> values;
};

// A forked child running `body`, started and waited for apart, so that several run at once.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Waits for a child that was not waited for (killing it at once).
    ~Child();

    bool start(const std::function<int(const Report&)>& body);
    // Its exit code, the signal that ended it, the values it reported; killed when still running
    // after `timeoutSeconds`.
    ChildResult wait(int timeoutSeconds = 60);
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_pipe = -1;
};

// Runs `body` in a forked child and gives its exit code (body's result), the signal that ended
// it, and the values it reported. A child still running after `timeoutSeconds` is killed: a
// regression that blocks fails the test instead of hanging the suite.
ChildResult runChild(const std::function<int(const Report&)>& body, int timeoutSeconds = 60);

}  // namespace tsm::test
