#pragma once
// The sound of one recording: the captures its sources ask for, each placed on the recording's
// slot clock by its own SoundTrack, mixed, and handed to the file as 16-bit stereo at 48 kHz, on a
// thread of its own, so that the video's grabs never wait for sound and sound never waits for
// the server. The sound follows the clock: where a source has nothing (it failed, lagged or was
// never had), the file gets silence at that place, and the track is as long as the recording.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "camera/sound/sound_settings.h"

namespace platform {
class SoundCapture;
}

namespace sound {

class SoundTrack;

// The caption of the box that tells sound trouble: a notice, not a failure, as the recording goes on.
inline constexpr const char* kSoundTroubleCaption = "Sound";

class SoundRecorder {
 public:
  // Stores interleaved stereo samples at `position` (samples from the start); false when the file
  // cannot take them, after which no more are handed over.
  using Writer = std::function<bool(std::int64_t position, std::span<const std::int16_t> samples)>;
  // Told once, on any thread, when sound cannot be had or stops coming: words for people.
  using Trouble = std::function<void(const std::string& text)>;

  // Opens the captures `sources` ask for: the desktop's sound is the default output's monitor,
  // the microphone the default input; `device`, when not empty, names the microphone's source
  // instead (the desktop's, when only that is taken).
  SoundRecorder(SoundSources sources, const std::string& device, Writer writer, Trouble trouble);
  // Stops without writing more.
  ~SoundRecorder();
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;

  // The recording's clock starts: `startUs` on platform::MonotonicMicroseconds' clock.
  void Start(std::int64_t startUs);
  // Writes the sound up to `endUs` and stops. Never waits on the sound server.
  void Finish(std::int64_t endUs);
  // The sound pauses with the picture: what was heard before `atUs` is written, what is heard
  // until Resume is let go, and the sound heard after it follows on at the same place in the
  // file. Called from one thread with Start and Finish.
  void Pause(std::int64_t atUs);
  void Resume(std::int64_t atUs);

 private:
  struct Source;
  void Run();
  // Takes what the captures hold: into the tracks, or let go while paused; a capture that failed
  // is reported and closed either way.
  void Gather();
  void WriteUpTo(std::int64_t end);
  void Report(const std::string& what, const std::string& reason);
  std::int64_t PositionOf(std::int64_t us) const;

  Writer writer_;
  Trouble trouble_;
  std::vector<std::unique_ptr<Source>> sources_;
  bool reported_ = false;
  bool writable_ = true;
  // What follows is the work's: the thread's passes, Pause and Resume take turns by `work_`.
  std::mutex work_;
  std::int64_t startUs_ = 0;  // the clock's start, moved on by each pause
  std::int64_t written_ = 0;  // positions below are in the file
  bool paused_ = false;
  std::int64_t pausedAtUs_ = 0;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by lock_
  std::thread thread_;
};

}  // namespace sound
