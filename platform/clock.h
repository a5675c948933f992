#pragma once
#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock, as unsigned 32 bits: differences stay right across wrap-around.
std::uint32_t TimeGetTime();
// Microseconds of the same clock, for what must be placed finer than a millisecond (sound).
std::int64_t MonotonicMicroseconds();
void SleepMs(std::uint32_t milliseconds);

}  // namespace platform
