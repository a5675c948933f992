#pragma once
// What ffprobe and ffmpeg read of a recording's sound, and of its picture where sound and picture
// are compared: the sound stream's format, the decoded samples on the file's own timeline, tones
// and levels in them, beep onsets, and the times the picture flashes.
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// ffprobe's view of the first sound stream; `streams` counts them all (0: no sound at all).
struct SoundProbe {
  int streams = 0;
  std::string codec;  // "pcm_s16le", "aac", "opus"
  int sampleRate = 0, channels = 0;
};
SoundProbe ProbeSound(const std::string& path);

// The first sound stream decoded by ffmpeg: its channels averaged, 48 kHz float samples, with the
// time of each decoded frame's first sample as the file says it (ffmpeg -copyts), so a gap in the
// file's sound stays a gap in time.
struct DecodedSound {
  static constexpr int kRate = 48000;
  std::vector<float> samples;
  struct Frame {
    std::size_t first = 0;  // index of its first sample
    double seconds = 0;     // its time
  };
  std::vector<Frame> frames;
  std::string problem;  // what ffmpeg said, when it failed

  // The time of sample `index`, from its frame's time.
  double TimeOf(std::size_t index) const;
  // The index of the first sample at or after `seconds` (samples.size() when none).
  std::size_t IndexAt(double seconds) const;
};
DecodedSound DecodeSound(const std::string& path);

// Over samples [begin, end): the share of the power that lies at `frequency` (Goertzel; 1 for a pure
// tone on a bin, 0 for silence), the level in dB of full scale (RMS), and the frequency by counting
// rising zero crossings (for a single tone).
double ToneShare(const std::vector<float>& samples, std::size_t begin, std::size_t end, double frequency);
double LevelDb(const std::vector<float>& samples, std::size_t begin, std::size_t end);
double ZeroCrossingFrequency(const std::vector<float>& samples, std::size_t begin, std::size_t end);

// The times at which the sound rises above `threshold` (of full scale) after at least `quiet`
// seconds below it.
std::vector<double> SoundOnsets(const DecodedSound& sound, float threshold, double quiet);

// The video frames whose mean brightness is above the middle while the frame before was below
// it: where a dark picture flashes bright. Each with its time on the file's own timeline, as
// above, and the time since the frame before it (a frame's length, or more where slots were
// dropped: the flash may then have begun in the gap).
struct FlashFrame {
  double time = 0, sincePrevious = 0;
};
std::vector<FlashFrame> FlashFrames(const std::string& path);

// flash_and_beep's events as a recording holds them: each beep's onset, in order, the first frame
// of the flash nearest to it (within half a second; NaN when there is none), how much later the
// flash is than the beep, and the time since the frame before the flash's.
struct FlashAndBeep {
  double beep = 0, flash = 0, offset = 0, frameGap = 0;
};
std::vector<FlashAndBeep> FlashAndBeepEvents(const std::string& path);

}  // namespace testsupport
