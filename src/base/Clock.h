#pragma once
// The time as the save code sees it: the wall clock (nanoseconds since the epoch, the clock that
// stamps file changes) and waiting. Tests install a clock of their own, so that a rule that waits
// (a file settles one second after its last change, a lock is waited for a few seconds) is
// tested by moving the clock instead of sleeping.

#include <chrono>
#include <cstdint>

namespace tsm {

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds since the epoch, as file change stamps count them.
    virtual std::uint64_t now() = 0;
    // Waits for about that long.
    virtual void sleepFor(std::chrono::nanoseconds duration) = 0;
};

// The clock in use: the system's unless a test installed another.
Clock& currentClock();
// Installs a clock (not owned); nullptr restores the system's.
void setClock(Clock* clock);

}  // namespace tsm
