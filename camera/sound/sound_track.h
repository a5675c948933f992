#pragma once
// One source's sound placed on the recording's timeline: sample positions at 48 kHz from the
// moment the recording's slot clock started. Each captured stretch carries the time its first
// sample was heard; the track lays stretches end to end and follows those times:
// - the times are read through a line fitted to the last five seconds of them, which smooths the
//   scatter of their arrival; stretches are resampled at the line's rate, and what the placement
//   is off the line by is taken out slowly, never faster than 0.3 per cent of speed (a sound
//   card's clock that runs fast or slow, or a server that wanders, never builds up an offset,
//   and the pitch holds);
// - a large difference that holds (sound lost to an overrun or a suspended device, or a burst of
//   sound after one) is mended at once where it began: silence is put in, or sound let go, so
//   that what follows is at its own time.
// Placed sound is held until no mend can move it any more (SettledEnd), then mixed out.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

struct SwrContext;

namespace sound {

inline constexpr int kRate = 48000;
inline constexpr int kChannels = 2;

class SoundTrack {
 public:
  // Sound is placed from position `from` on (the recording's start, or where it resumed).
  explicit SoundTrack(std::int64_t from = 0);
  ~SoundTrack();
  SoundTrack(const SoundTrack&) = delete;
  SoundTrack& operator=(const SoundTrack&) = delete;

  // Places a stretch of interleaved stereo samples whose first sample was heard at `heardAt`
  // (in samples from the recording's start; before 0 for sound heard before it).
  void Add(std::span<const float> samples, double heardAt);
  // Positions below this are final.
  std::int64_t SettledEnd() const;
  // Where the next placed sample goes.
  std::int64_t PlacedEnd() const { return base_ + static_cast<std::int64_t>(held_.size() / kChannels); }
  // Adds the track's sound in [from, from + frames) into `mix` (interleaved stereo, `frames` long)
  // and lets go of everything before from + frames. Positions the track has no sound for add
  // nothing.
  void MixInto(std::int64_t from, std::span<float> mix);

 private:
  // The first placed stretch, then each one after it.
  void Begin(std::span<const float> samples, double heardAt);
  void Follow(std::span<const float> samples, double heardAt);
  void Place(std::span<const float> samples);
  void Mend(std::int64_t at, std::int64_t frames);
  // Sets the resampling so that the next `frames` samples become `wanted` on the timeline, or as
  // near as the most stretch allows.
  void AimAt(double wanted, std::int64_t frames);
  // The line through the recent stamps: when each input sample was heard. Nullopt with too few.
  struct Line {
    double meanIndex = 0, meanTime = 0, slope = 1;
    double TimeOf(double index) const { return meanTime + slope * (index - meanIndex); }
  };
  std::optional<Line> FitStamps() const;

  SwrContext* resampler_ = nullptr;
  bool started_ = false;
  // What came before the start, held until its stamps can be read.
  struct Pending {
    std::vector<float> samples;
    double heardAt;
  };
  std::deque<Pending> pending_;
  std::int64_t pendingFrames_ = 0;
  std::deque<float> held_;  // placed, not yet mixed out: positions from base_
  std::int64_t base_ = 0;
  std::int64_t from_ = 0;
  // Where the last few stretches began once placed: the only places a mend may go.
  std::deque<std::int64_t> recentStarts_;
  // The recent stretches' first input samples (counted since the last mend) and stamps.
  struct Stamp {
    double index, heardAt;
  };
  std::deque<Stamp> stamps_;
  std::int64_t inputFrames_ = 0;
  // The run of stretches lying far off in the same direction.
  int farOffRun_ = 0;
  double farOffLeast_ = 0.0;
  std::int64_t farOffFrom_ = 0;
  std::int64_t surplus_ = 0;  // sound still to let go as it comes
};

}  // namespace sound
