#pragma once
// One connection to the sound server through libpulse's threaded loop. Every callback runs on the
// loop's own thread; a caller takes the loop's lock and waits for what the callbacks report, never
// longer than kAnswerLimitUs, so a stuck server costs a caller two seconds at most. Ending the
// connection never waits on the server.
#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <functional>
#include <memory>
#include <string>

namespace platform::pulse {

// The longest wait for any one answer of the server.
inline constexpr pa_usec_t kAnswerLimitUs = 2 * PA_USEC_PER_SEC;

class Connection {
 public:
  // Connects to PULSE_SERVER, or the session's server, never starting one. Null, with the
  // reason in `error`, when none answered within the limit.
  static std::unique_ptr<Connection> Open(std::string& error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  pa_threaded_mainloop* Loop() const { return loop_; }
  pa_context* Context() const { return context_; }

  // With the loop locked: waits until `done()` holds, checked whenever a callback calls Wake().
  // False when the limit passed first.
  bool WaitFor(const std::function<bool()>& done);
  // With the loop locked: waits for the end of `operation` (or of the connection), then lets the
  // operation go. False when it did not end within the limit or the connection failed.
  bool Finish(pa_operation* operation);
  // From a callback: lets a waiting caller check its condition again.
  void Wake();
  // With the loop locked: the server's or the system's words for the last error.
  std::string LastError() const;
  // With the loop locked: `lost` is called on the loop's thread, with the reason, if the
  // connection ends on its own (the server went away). Not when it is destroyed.
  void OnLost(std::function<void(const std::string&)> lost) { lost_ = std::move(lost); }

 private:
  Connection() = default;
  static void ContextChanged(pa_context* context, void* self);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::function<void(const std::string&)> lost_;
};

// Holds the loop's lock for a scope.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace platform::pulse
