#pragma once
// Sound from the desktop's sound server, through the PulseAudio client library (PipeWire serves
// it too): the server's sources, and the capture of one of them as 48 kHz stereo float samples,
// each stretch stamped with the monotonic clock's time of its first sample. The capture runs on
// the client library's own thread and keeps what arrives until it is taken, so that no caller
// ever waits on the server: a stuck or vanished server cannot hold up a recording or its stop.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

inline constexpr int kSoundRate = 48000;
inline constexpr int kSoundChannels = 2;

struct SoundSourceInfo {
  std::string name;         // the server's name for it, as --audio-device takes it
  std::string description;  // what people are shown
  bool isMonitor = false;   // the monitor of an output: what that output plays
};

struct SoundServerInfo {
  std::vector<SoundSourceInfo> sources;  // in the server's order
  std::string defaultSource;             // the default input: the microphone
  std::string defaultOutputMonitor;      // the default output's monitor: the desktop's sound
};

// Asks the server (PULSE_SERVER, or the session's). False, with the server's or the system's
// words in `error`, when there is none or it does not answer within two seconds.
bool ReadSoundServer(SoundServerInfo& info, std::string& error);

struct SoundStretch {
  std::vector<float> samples;   // interleaved left, right
  std::int64_t capturedUs = 0;  // when its first sample was captured, on MonotonicMicroseconds' clock
};

class SoundCapture {
 public:
  // Starts capturing the source `name` (from ReadSoundServer). Null, with the reason in `error`,
  // when the server or the source cannot be had (none, refused, busy) within two seconds.
  static std::unique_ptr<SoundCapture> Open(const std::string& name, std::string& error);
  // Ends the capture without waiting on the server.
  ~SoundCapture();
  SoundCapture(const SoundCapture&) = delete;
  SoundCapture& operator=(const SoundCapture&) = delete;

  // What was captured since the last call, oldest first. At most the last few seconds are kept
  // for a reader that does not come; the stamps show what was lost.
  std::vector<SoundStretch> Take();
  // Empty while the capture runs; the reason once it has ended on its own (the server went away,
  // the source was removed or suspended for good). Any thread.
  std::string Failure() const;

  struct State;

 private:
  explicit SoundCapture(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
