/*
 * Reads and waits go through one process-wide pointer, which starts at the system's clock and
 * which setClock redirects.
 */
#include "Clock.h"

#include <thread>

namespace tsm {

namespace {

class SystemClock final : public Clock {
public:
    std::uint64_t now() override {
        // The tick of system_clock differs between standard libraries, hence the cast.
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    }
    void sleepFor(std::chrono::nanoseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

SystemClock g_system;
Clock* g_clock = &g_system;

}  // namespace

Clock& currentClock() {
    return *g_clock;
}
void setClock(Clock* c) {
    // Never leaves g_clock null, since currentClock dereferences it unchecked.
    g_clock = c ? c : &g_system;
}

}  // namespace tsm
