#pragma once
// A clock for the tests (Clock.h): the system's time plus what the test has added, installed for
// its lifetime. Waiting moves it at once, so that a rule that waits (a file settles a second after
// its last change, a lock is waited for a few seconds) is tested without sleeping.

#include <atomic>
#include <chrono>

#include "base/Clock.h"

namespace tsm::test {

class TestClock final : public Clock {
public:
    TestClock() { setClock(this); }
    ~TestClock() override { setClock(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    std::uint64_t now() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count()) +
               m_added.load();
    }
    void sleepFor(std::chrono::nanoseconds duration) override { advance(duration); }

    void advance(std::chrono::nanoseconds duration) {
        m_added += static_cast<std::uint64_t>(duration.count());
    }
    // Moves the clock past the moment that files changed until now settle.
    void settleFiles() { advance(std::chrono::milliseconds(1100)); }

private:
    std::atomic<std::uint64_t> m_added{0};
};

}  // namespace tsm::test
