// Test equipment for picture-and-sound sync: a black window over a given rectangle that, at given
// times, beeps into a given sink and turns white at the moment the beep is heard.
//
//   flash_and_beep --sink NAME --rect X,Y,W,H [--first S] [--every S] [--count N]
//                  [--beep-ms MS] [--flash-ms MS] [--frequency HZ]
//
// The beep's samples go into a playback stream that runs from the start (silence between beeps),
// so a beep is placed at a sample index and sounds when the sink plays that index; the stream's
// own clock (pa_stream_get_time, interpolated) says when that is, and the flash is painted then and
// made sure of with a round trip to the X server. Times are on CLOCK_MONOTONIC; events count from
// the "ready" line, printed once the window is on the screen and the stream plays. For each event
// it prints "event I beep T painting T flash T" (seconds): when the sink played the beep's first
// sample, when the flash was asked of the X server and when the X server had surely shown it (its
// answer to a round trip came back). The flash was on the screen at some time between the last
// two: on an idle machine well under a millisecond after the beep; on a loaded one a round trip
// can take tens of milliseconds, which is why both are printed. Exit status 0 after the last event, 1 on any failure.
#include <pulse/pulseaudio.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <numbers>
#include <string>
#include <thread>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// Short enough that the beep is scheduled after a short look ahead, long enough not to underrun
// on a loaded machine (an underrun would stop the stream's clock).
constexpr int kTargetLatencyMs = 100;
// How far ahead of its time a beep's place in the stream is fixed: more than the stream buffers.
constexpr double kScheduleAheadSeconds = 0.5;
// How often the stream's clock is brought up to date with the server's timing.
constexpr double kReportEverySeconds = 0.02;
// How long before a beep the stream's clock is watched closely.
constexpr double kSpinSeconds = 0.03;

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

void SleepUntil(double monotonicSeconds) {
  const double wait = monotonicSeconds - MonotonicSeconds();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "flash_and_beep: %s\n", what.c_str());
  std::exit(1);
}

struct Options {
  std::string sink;
  int x = 0, y = 0, width = 0, height = 0;
  double first = 1, every = 2;
  int count = 3;
  double beepMs = 100, flashMs = 120, frequency = 1000;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--sink") options.sink = value;
    else if (name == "--rect") {
      if (std::sscanf(value.c_str(), "%d,%d,%d,%d", &options.x, &options.y, &options.width, &options.height) != 4)
        Fail("--rect takes X,Y,W,H");
    } else if (name == "--first") options.first = std::atof(value.c_str());
    else if (name == "--every") options.every = std::atof(value.c_str());
    else if (name == "--count") options.count = std::atoi(value.c_str());
    else if (name == "--beep-ms") options.beepMs = std::atof(value.c_str());
    else if (name == "--flash-ms") options.flashMs = std::atof(value.c_str());
    else if (name == "--frequency") options.frequency = std::atof(value.c_str());
    else Fail("unknown option " + name);
  }
  if (options.sink.empty() || options.width <= 0 || options.height <= 0 || options.count < 1)
    Fail("usage: flash_and_beep --sink NAME --rect X,Y,W,H [--first S] [--every S] [--count N] ...");
  if (options.first < kScheduleAheadSeconds + 0.1) options.first = kScheduleAheadSeconds + 0.1;
  return options;
}

// The window: black, or white while flashing. Override-redirect, so that no window manager moves
// or decorates it, and on top of what was mapped before.
class FlashWindow {
 public:
  explicit FlashWindow(const Options& options) {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) Fail("cannot open the X display");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    black_ = screen->black_pixel;
    white_ = screen->white_pixel;
    window_ = xcb_generate_id(connection_);
    const uint32_t values[] = {black_, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, options.x, options.y, options.width,
                      options.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const std::string title = "flash_and_beep";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(),
                        title.data());
    xcb_map_window(connection_, window_);
    RoundTrip();
  }
  ~FlashWindow() { xcb_disconnect(connection_); }

  // Paints the whole window white or black; returns once the X server has done it.
  void Paint(bool white) {
    const uint32_t pixel = white ? white_ : black_;
    xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
    RoundTrip();
  }

 private:
  void RoundTrip() {
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (xcb_connection_has_error(connection_)) Fail("the X connection broke");
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  uint32_t black_ = 0, white_ = 0;
};

// A playback stream into the sink that always plays: silence, and a beep where one is placed.
class BeepStream {
 public:
  BeepStream(const Options& options) : options_(options) {
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "flash_and_beep");
    pa_context_set_state_callback(
        context_, [](pa_context*, void* loop) { Signal(loop); }, loop_);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) Fail("no sound server");
    pa_threaded_mainloop_lock(loop_);
    if (pa_threaded_mainloop_start(loop_) < 0) Fail("cannot start the sound thread");
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) Fail(std::string("sound server: ") + pa_strerror(pa_context_errno(context_)));
      pa_threaded_mainloop_wait(loop_);
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, kChannels};
    stream_ = pa_stream_new(context_, "flash_and_beep", &spec, nullptr);
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* loop) { Signal(loop); }, loop_);
    pa_stream_set_write_callback(
        stream_, [](pa_stream*, size_t bytes, void* self) { static_cast<BeepStream*>(self)->Write(bytes); }, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = pa_usec_to_bytes(kTargetLatencyMs * 1000, &spec);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, options.sink.c_str(), &attr, flags, nullptr, nullptr) < 0)
      Fail(std::string("cannot play into ") + options.sink);
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state))
        Fail("cannot play into " + options.sink + ": " + pa_strerror(pa_context_errno(context_)));
      pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_unlock(loop_);
  }

  ~BeepStream() {
    pa_threaded_mainloop_stop(loop_);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
  }

  // The time the sink plays now, in seconds of the stream (sample index / rate); negative while
  // the server has not yet said.
  double PlayingSeconds() {
    pa_threaded_mainloop_lock(loop_);
    // Fresh timing reports, as a player asks for them: by themselves they come less and less
    // often, and the clock interpolated between sparse ones drifts by per cents.
    if (const double now = MonotonicSeconds(); now - lastAsked_ > kReportEverySeconds) {
      lastAsked_ = now;
      if (pa_operation* asked = pa_stream_update_timing_info(stream_, nullptr, nullptr)) pa_operation_unref(asked);
    }
    pa_usec_t usec = 0;
    const bool known = pa_stream_get_time(stream_, &usec) == 0;
    pa_threaded_mainloop_unlock(loop_);
    return known ? usec * 1e-6 : -1;
  }

  // Places the beep so that it sounds at `monotonic` as far as the stream's clock tells now.
  // Returns its start in seconds of the stream.
  double PlaceBeep(double monotonic) {
    pa_threaded_mainloop_lock(loop_);
    pa_usec_t usec = 0;
    if (pa_stream_get_time(stream_, &usec) != 0) Fail("the sound stream has no clock");
    const double now = MonotonicSeconds();
    int64_t start = std::llround((usec * 1e-6 + (monotonic - now)) * kRate);
    start = std::max(start, written_);  // the stream's buffer is far shorter than the look ahead
    beepStart_ = start;
    pa_threaded_mainloop_unlock(loop_);
    return double(start) / kRate;
  }

 private:
  static void Signal(void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

  // On the sound thread, under the loop's lock.
  void Write(size_t bytes) {
    const size_t frames = bytes / (kChannels * sizeof(int16_t));
    void* data = nullptr;
    size_t granted = frames * kChannels * sizeof(int16_t);
    if (pa_stream_begin_write(stream_, &data, &granted) < 0 || !data) return;
    auto* out = static_cast<int16_t*>(data);
    const size_t count = granted / (kChannels * sizeof(int16_t));
    const int64_t beepFrames = std::llround(options_.beepMs * 1e-3 * kRate);
    for (size_t i = 0; i < count; ++i, ++written_) {
      const int64_t into = written_ - beepStart_;
      int16_t value = 0;
      if (beepStart_ >= 0 && into >= 0 && into < beepFrames)
        value = int16_t(16000 * std::sin(2 * std::numbers::pi * options_.frequency * double(into) / kRate));
      for (int c = 0; c < kChannels; ++c) *out++ = value;
    }
    pa_stream_write(stream_, data, count * kChannels * sizeof(int16_t), nullptr, 0, PA_SEEK_RELATIVE);
  }

  const Options options_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  double lastAsked_ = 0;
  int64_t written_ = 0;     // frames handed to the stream so far
  int64_t beepStart_ = -1;  // the frame the next (or last) beep starts at
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  FlashWindow window(options);
  BeepStream stream(options);
  // Ready once the sink plays the stream: its clock then runs.
  const double deadline = MonotonicSeconds() + 10;
  while (stream.PlayingSeconds() <= 0) {
    if (MonotonicSeconds() > deadline) Fail("the sound stream does not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double ready = MonotonicSeconds();
  std::printf("ready %.6f\n", ready);
  std::fflush(stdout);

  for (int i = 0; i < options.count; ++i) {
    const double due = ready + options.first + i * options.every;
    SleepUntil(due - kScheduleAheadSeconds);
    const double beepStart = stream.PlaceBeep(due);
    // Close to the time, watch the stream's clock itself: the flash follows what the sink plays.
    // Woken early, as a sleep on a loaded machine can overshoot by tens of milliseconds.
    SleepUntil(due - kSpinSeconds);
    double playing = 0;
    while ((playing = stream.PlayingSeconds()) < beepStart) {
      if (MonotonicSeconds() > due + 1) Fail("the sound stream stalled");
      // Short sleeps, not a busy loop: on two cores a busy loop starves the X server and the
      // recorder of the very moments it measures.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double painting = MonotonicSeconds();
    const double beepHeard = painting - (playing - beepStart);
    window.Paint(true);
    const double flash = MonotonicSeconds();
    std::printf("event %d beep %.6f painting %.6f flash %.6f\n", i, beepHeard, painting, flash);
    std::fflush(stdout);
    SleepUntil(flash + options.flashMs * 1e-3);
    window.Paint(false);
  }
  return 0;
}
