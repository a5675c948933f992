#include "sound_capture.h"

#include <pulse/channelmap.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <deque>
#include <mutex>

#include "clock.h"
#include "pulse_connection.h"

namespace platform {

namespace {

// What is kept for a reader that does not come: the oldest goes first.
constexpr std::size_t kKeptFrames = 3 * kSoundRate;
// Pieces of 40 ms: the stamps, not the pieces, place the sound, and asking for smaller ones makes
// the server's whole graph wake more often, which on a loaded machine loses sound.
constexpr pa_usec_t kFragmentUs = 40 * PA_USEC_PER_MSEC;
// How often the server is asked for its timing.
constexpr std::int64_t kReportEveryUs = 100'000;

}  // namespace

struct SoundCapture::State {
  std::unique_ptr<pulse::Connection> connection;
  pa_stream* stream = nullptr;
  std::string sourceName;

  std::int64_t lastAskedUs = 0;  // when the server was last asked for its timing (the loop's thread's)

  mutable std::mutex mutex;  // guards what follows: the loop's thread adds, any thread takes
  std::deque<SoundStretch> stretches;
  std::size_t keptFrames = 0;
  std::string failure;

  ~State() {
    if (!connection) return;
    pulse::LoopLock lock(connection->Loop());
    // Nothing reaches this state from the loop's thread after this.
    connection->OnLost(nullptr);
    if (!stream) return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }

  void Fail(const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex);
    if (failure.empty()) failure = reason;
  }

  void Keep(SoundStretch stretch) {
    std::lock_guard<std::mutex> lock(mutex);
    keptFrames += stretch.samples.size() / kSoundChannels;
    stretches.push_back(std::move(stretch));
    while (keptFrames > kKeptFrames && stretches.size() > 1) {
      keptFrames -= stretches.front().samples.size() / kSoundChannels;
      stretches.pop_front();
    }
  }

  // How long ago the sample at the read index was captured (for a monitor, less the time until
  // its sink plays it), as libpulse reckons from the server's timing reports, interpolated
  // between them; 0 until the server has told. The reports are asked for often: by themselves
  // they come less and less often, and between sparse ones the interpolation drifts from the
  // truth by per cents.
  std::int64_t AgeUs() {
    const std::int64_t now = MonotonicMicroseconds();
    if (now - lastAskedUs > kReportEveryUs) {
      lastAskedUs = now;
      if (pa_operation* asked = pa_stream_update_timing_info(stream, nullptr, nullptr)) pa_operation_unref(asked);
    }
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &latency, &negative) < 0) return 0;
    const auto age = static_cast<std::int64_t>(latency);
    return negative ? -age : age;
  }

  static void StreamChanged(pa_stream* stream, void* self) {
    auto* state = static_cast<State*>(self);
    const pa_stream_state_t now = pa_stream_get_state(stream);
    if (now == PA_STREAM_FAILED || now == PA_STREAM_TERMINATED)
      state->Fail("The sound server ended the capture of \"" + state->sourceName +
                  "\": " + state->connection->LastError());
    state->connection->Wake();
  }

  static void Readable(pa_stream* stream, size_t, void* self) {
    auto* state = static_cast<State*>(self);
    constexpr size_t kFrameBytes = kSoundChannels * sizeof(float);
    while (pa_stream_readable_size(stream) > 0) {
      const std::int64_t capturedUs = MonotonicMicroseconds() - state->AgeUs();
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      // A hole is sound the server lost: skipped, the next stretch's stamp shows the gap.
      if (data && bytes >= kFrameBytes) {
        SoundStretch stretch;
        stretch.capturedUs = capturedUs;
        const auto* samples = static_cast<const float*>(data);
        stretch.samples.assign(samples, samples + bytes / kFrameBytes * kSoundChannels);
        state->Keep(std::move(stretch));
      }
      pa_stream_drop(stream);
    }
  }
};

std::unique_ptr<SoundCapture> SoundCapture::Open(const std::string& name, std::string& error) {
  auto state = std::make_unique<State>();
  state->sourceName = name;
  state->connection = pulse::Connection::Open(error);
  if (!state->connection) return nullptr;
  pulse::Connection& connection = *state->connection;
  pulse::LoopLock lock(connection.Loop());

  const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kSoundRate, kSoundChannels};
  pa_channel_map channels;
  pa_channel_map_init_stereo(&channels);
  state->stream = pa_stream_new(connection.Context(), "Vorlix", &spec, &channels);
  const std::string cannot = "The sound source \"" + name + "\" cannot be recorded: ";
  if (!state->stream) {
    error = cannot + connection.LastError();
    return nullptr;
  }
  pa_stream_set_state_callback(state->stream, &State::StreamChanged, state.get());
  pa_stream_set_read_callback(state->stream, &State::Readable, state.get());
  pa_buffer_attr buffer{};
  buffer.maxlength = static_cast<uint32_t>(-1);
  buffer.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUs, &spec));
  // Timing kept up to date, for the stamps; the chosen source or nothing, rather than whatever
  // the server would move the capture to when it goes.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(state->stream, name.c_str(), &buffer, flags) < 0) {
    error = cannot + connection.LastError();
    return nullptr;
  }
  pa_stream* stream = state->stream;
  const bool answered = connection.WaitFor([stream] {
    const pa_stream_state_t now = pa_stream_get_state(stream);
    return now == PA_STREAM_READY || !PA_STREAM_IS_GOOD(now);
  });
  if (pa_stream_get_state(stream) != PA_STREAM_READY) {
    error = answered ? cannot + connection.LastError()
                     : "The sound source \"" + name + "\" did not start within two seconds";
    return nullptr;
  }
  State* running = state.get();
  connection.OnLost([running](const std::string& reason) { running->Fail(reason); });
  return std::unique_ptr<SoundCapture>(new SoundCapture(std::move(state)));
}

SoundCapture::SoundCapture(std::unique_ptr<State> state) : state_(std::move(state)) {}

SoundCapture::~SoundCapture() = default;

std::vector<SoundStretch> SoundCapture::Take() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::vector<SoundStretch> taken(std::make_move_iterator(state_->stretches.begin()),
                                  std::make_move_iterator(state_->stretches.end()));
  state_->stretches.clear();
  state_->keptFrames = 0;
  return taken;
}

std::string SoundCapture::Failure() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->failure;
}

}  // namespace platform
