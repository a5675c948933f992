#include "camera/sound/sound_recorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "camera/sound/sound_track.h"
#include "platform/clock.h"
#include "platform/sound_capture.h"

namespace sound {
namespace {

// How often the thread gathers and writes: often enough that sound and picture reach the file
// side by side.
constexpr auto kPass = std::chrono::milliseconds(20);
// A source that has delivered nothing for this long (a stalled or suspended device) is not
// waited for: its place gets silence, so that the file's sound keeps up with its picture.
constexpr std::int64_t kMostQuietUs = 500'000;
// Nor is one whose sound, by its own stamps, lags the clock by more than this. A source that
// delivers steadily is waited for below that, however large the latency its server reports:
// judging it by its stamps alone would write silence where its sound is still to come.
constexpr std::int64_t kMostLag = 2 * kRate;
// With no source to wait for, sound is written this far behind the clock.
constexpr std::int64_t kSilenceLag = kRate / 4;
constexpr std::int64_t kMostPerWrite = kRate / 5;

}  // namespace

struct SoundRecorder::Source {
  std::string what;  // "the desktop's sound", "the microphone"
  std::unique_ptr<platform::SoundCapture> capture;
  std::optional<SoundTrack> track{std::in_place};  // anew after each pause
  std::int64_t lastDeliveryUs = 0;                 // when it last gave sound (at first, the clock's start)
};

SoundRecorder::SoundRecorder(SoundSources sources, const std::string& device, Writer writer, Trouble trouble)
    : writer_(std::move(writer)), trouble_(std::move(trouble)) {
  if (sources == SoundSources::None) return;
  platform::SoundServerInfo server;
  std::string error;
  if (!platform::ReadSoundServer(server, error)) {
    Report("the sound server", error);
    return;
  }
  auto open = [&](const char* what, const std::string& name) {
    auto source = std::make_unique<Source>();
    source->what = what;
    std::string failure;
    if (name.empty()) failure = "there is none";
    else source->capture = platform::SoundCapture::Open(name, failure);
    if (!source->capture) Report(std::string(what) + " (" + name + ")", failure);
    else sources_.push_back(std::move(source));
  };
  const CapturedSources names = SourcesToCapture(sources, device, server.defaultOutputMonitor, server.defaultSource);
  if (TakesDesktop(sources)) open("the desktop's sound", names.desktop);
  if (TakesMicrophone(sources)) open("the microphone", names.microphone);
}

SoundRecorder::~SoundRecorder() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SoundRecorder::Start(std::int64_t startUs) {
  startUs_ = startUs;
  for (const auto& source : sources_) source->lastDeliveryUs = startUs;
  thread_ = std::thread([this] { Run(); });
}

void SoundRecorder::Finish(std::int64_t endUs) {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (!thread_.joinable()) return;
  thread_.join();
  std::lock_guard work(work_);
  Gather();
  if (!paused_) WriteUpTo(PositionOf(endUs));
  sources_.clear();
}

void SoundRecorder::Pause(std::int64_t atUs) {
  std::lock_guard work(work_);
  if (paused_) return;
  Gather();
  WriteUpTo(PositionOf(atUs));
  paused_ = true;
  pausedAtUs_ = atUs;
}

void SoundRecorder::Resume(std::int64_t atUs) {
  std::lock_guard work(work_);
  if (!paused_) return;
  Gather();  // what was heard while paused goes
  startUs_ += atUs - pausedAtUs_;
  // Each track starts again: its stamps before the pause say nothing of the times after it.
  for (const auto& source : sources_) {
    source->track.emplace(written_);
    source->lastDeliveryUs = atUs;
  }
  paused_ = false;
}

std::int64_t SoundRecorder::PositionOf(std::int64_t us) const { return (us - startUs_) * kRate / 1'000'000; }

void SoundRecorder::Run() {
  std::unique_lock hold(lock_);
  while (!stopping_) {
    wake_.wait_for(hold, kPass, [this] { return stopping_; });
    if (stopping_) break;
    hold.unlock();
    std::unique_lock work(work_);
    Gather();
    if (paused_) {
      work.unlock();
      hold.lock();
      continue;
    }
    // Each source is waited for until its sound is final, unless it lags too far behind.
    const std::int64_t nowUs = platform::MonotonicMicroseconds(), now = PositionOf(nowUs);
    std::int64_t end = now - kSilenceLag;
    bool waitsForSome = false;
    for (const auto& source : sources_) {
      const std::int64_t settled = source->track->SettledEnd();
      if (!source->capture || nowUs - source->lastDeliveryUs > kMostQuietUs || settled < now - kMostLag) continue;
      end = waitsForSome ? std::min(end, settled) : settled;
      waitsForSome = true;
    }
    WriteUpTo(std::min(end, now));
    work.unlock();
    hold.lock();
  }
}

void SoundRecorder::Gather() {
  for (const auto& source : sources_) {
    if (!source->capture) continue;
    std::vector<platform::SoundStretch> taken = source->capture->Take();
    if (!taken.empty()) source->lastDeliveryUs = platform::MonotonicMicroseconds();
    for (platform::SoundStretch& stretch : taken) {
      if (paused_) break;
      const double heardAt = static_cast<double>(stretch.capturedUs - startUs_) * kRate / 1e6;
      source->track->Add(stretch.samples, heardAt);
    }
    // What it took before it stopped is kept; from here on it has silence.
    if (std::string failure = source->capture->Failure(); !failure.empty()) {
      Report(source->what, failure);
      source->capture.reset();
    }
  }
}

void SoundRecorder::WriteUpTo(std::int64_t end) {
  std::vector<float> mix;
  std::vector<std::int16_t> samples;
  while (writable_ && end > written_) {
    const std::int64_t frames = std::min(end - written_, kMostPerWrite);
    mix.assign(static_cast<std::size_t>(frames * kChannels), 0.0f);
    for (const auto& source : sources_) source->track->MixInto(written_, mix);
    samples.resize(mix.size());
    std::transform(mix.begin(), mix.end(), samples.begin(), [](float value) {
      return static_cast<std::int16_t>(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    });
    writable_ = writer_(written_, samples);
    written_ += frames;
  }
}

void SoundRecorder::Report(const std::string& what, const std::string& reason) {
  // One message for a recording: a server that goes away takes every source with it.
  if (reported_ || !trouble_) return;
  reported_ = true;
  trouble_("The sound could not be recorded from " + what + (reason.empty() ? "" : ": " + reason) +
           ". The recording goes on without it.");
}

}  // namespace sound
