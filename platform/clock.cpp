/*
 * Reads the steady clock as milliseconds or microseconds since its unspecified epoch, so only
 * differences mean anything, and sleeps the calling thread.
 */
#include "clock.h"

#include <chrono>
#include <thread>

namespace platform {

// The cast keeps the low 32 bits, so the value wraps about every 49.7 days (2^32 ms).
std::uint32_t TimeGetTime() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::int64_t MonotonicMicroseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

void SleepMs(std::uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace platform
