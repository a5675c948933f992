/*
 * Opens, waits on and ends the connection to the sound server. Open builds the threaded loop and
 * the context, connects without starting a server, starts the loop and then waits, under the
 * loop's lock, until the context is ready or has failed. Every wait goes through WaitFor, whose
 * timer on the loop ends it after kAnswerLimitUs. ContextChanged and the operation callbacks in
 * Finish wake the waiter whenever something changes.
 */
#include "pulse_connection.h"

#include <pulse/error.h>
#include <pulse/rtclock.h>

namespace platform::pulse {

namespace {

// Lives on WaitFor's stack; the timer that holds it is freed before WaitFor returns.
struct Deadline {
  Connection* connection;
  bool passed = false;
};

void DeadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* deadline) {
  auto* d = static_cast<Deadline*>(deadline);
  d->passed = true;
  d->connection->Wake();
}

}  // namespace

std::unique_ptr<Connection> Connection::Open(std::string& error) {
  std::unique_ptr<Connection> connection(new Connection);
  connection->loop_ = pa_threaded_mainloop_new();
  if (!connection->loop_) {
    error = "The sound client library could not start";
    return nullptr;
  }
  // Declared after `connection`, so on every return the lock is released before the destructor
  // locks the loop again.
  LoopLock lock(connection->loop_);
  connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), "Vorlix");
  if (!connection->context_) {
    error = "The sound client library could not start";
    return nullptr;
  }
  // Set before connecting, so every state change wakes the wait below.
  pa_context_set_state_callback(connection->context_, &Connection::ContextChanged, connection.get());
  // A recorder never starts a sound server of its own: the desktop's, or none.
  if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(connection->loop_) < 0) {
    error = "No sound server answered: " + connection->LastError();
    return nullptr;
  }
  pa_context* context = connection->context_;
  const bool answered = connection->WaitFor([context] {
    const pa_context_state_t state = pa_context_get_state(context);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  // Checks the state rather than `answered`: a failed context also ends the wait with true.
  if (pa_context_get_state(context) != PA_CONTEXT_READY) {
    error = answered ? "No sound server answered: " + connection->LastError()
                     : "No sound server answered within two seconds";
    return nullptr;
  }
  return connection;
}

Connection::~Connection() {
  if (!loop_) return;
  if (context_) {
    LoopLock lock(loop_);
    // Cleared first, so the disconnect below neither calls `lost_` nor wakes anyone.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    // Closes the socket without a goodbye the server would have to answer.
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  // Reached with the lock released, since stopping waits for the loop's thread to end.
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

bool Connection::WaitFor(const std::function<bool()>& done) {
  Deadline deadline{this};
  pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + kAnswerLimitUs, &DeadlinePassed, &deadline);
  bool held = false;
  while (!(held = done()) && !deadline.passed) pa_threaded_mainloop_wait(loop_);
  if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  return held;
}

bool Connection::Finish(pa_operation* operation) {
  if (!operation) return false;
  pa_operation_set_state_callback(
      operation, [](pa_operation*, void* self) { static_cast<Connection*>(self)->Wake(); }, this);
  pa_context* context = context_;
  WaitFor([operation, context] {
    return pa_operation_get_state(operation) != PA_OPERATION_RUNNING ||
           !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
  });
  const bool finished = pa_operation_get_state(operation) == PA_OPERATION_DONE;
  pa_operation_set_state_callback(operation, nullptr, nullptr);
  // Cancelled so that a late reply no longer calls its callback.
  if (!finished) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  return finished;
}

void Connection::Wake() { pa_threaded_mainloop_signal(loop_, 0); }

std::string Connection::LastError() const { return pa_strerror(pa_context_errno(context_)); }

void Connection::ContextChanged(pa_context* context, void* self) {
  auto* connection = static_cast<Connection*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && connection->lost_)
    connection->lost_("The sound server went away: " + connection->LastError());
  connection->Wake();
}

}  // namespace platform::pulse
