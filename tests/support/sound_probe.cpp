/*
 * Measures the sound and flashes of a recording through the ffmpeg and ffprobe tools, for
 * audio-video timing tests. DecodeSound writes the first audio stream as mono floats resampled to
 * 48000 Hz. From ashowinfo's log it also keeps where each decoded frame starts, in samples and in
 * seconds, so TimeOf and IndexAt map between sample index and the file's timeline across gaps.
 * ToneShare, LevelDb, ZeroCrossingFrequency and SoundOnsets each analyse a range of those samples.
 * FlashFrames finds dark-to-bright pictures, and FlashAndBeepEvents pairs each sound onset with
 * its nearest flash; temporary files sit beside the input and are removed after reading.
 */
#include "tests/support/sound_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <regex>
#include <sstream>

#include "tests/support/process.h"

namespace testsupport {

namespace {

// A number after `key` in one of ffmpeg's filter log lines ("pts_time:1.25"), or `fallback`.
double FieldOf(const std::string& line, const std::string& key, double fallback) {
  // Spaces after the key are skipped, so "pts: 1250000" and "pts:1250000" read alike; stod takes
  // the leading number and ignores the rest, and text that is no number gives the fallback.
  const auto at = line.find(key);
  if (at == std::string::npos) return fallback;
  std::size_t end = at + key.size();
  while (end < line.size() && line[end] == ' ') ++end;
  try {
    return std::stod(line.substr(end));
  } catch (...) {
    return fallback;
  }
}

std::string TempName(const std::string& path, const char* suffix) { return path + suffix; }

}  // namespace

SoundProbe ProbeSound(const std::string& path) {
  const std::string out = Run("ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels "
                              "-of default=nw=1 " +
                              ShellQuote(path) + " 2>/dev/null")
                              .output;
  SoundProbe probe;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // Each codec_name line counts one audio stream; sample_rate and channels are taken only while
    // the count is 1, so the lines after a second codec_name are skipped.
    if (key == "codec_name" && ++probe.streams == 1) probe.codec = value;
    if (probe.streams != 1) continue;
    if (key == "sample_rate") probe.sampleRate = std::atoi(value.c_str());
    if (key == "channels") probe.channels = std::atoi(value.c_str());
  }
  return probe;
}

DecodedSound DecodeSound(const std::string& path) {
  const std::string raw = TempName(path, ".sound.f32"), log = TempName(path, ".sound.log");
  // ashowinfo sits before any conversion: it sees the decoder's frames with their own times, in
  // whole microseconds (its pts_time has six digits only). The channels are averaged by hand: a
  // plain down-mix to mono would raise the level by 3 dB.
  const std::string filters =
      "asettb=1/1000000,ashowinfo,aresample=48000,pan=mono|c0=0.5*FL+0.5*FR,"
      "aformat=sample_fmts=flt";
  // -copyts keeps the input's timestamps, so the logged times are on the file's own timeline; the
  // filter log arrives on standard error, which goes to the log file.
  const auto run = Run("ffmpeg -nostdin -hide_banner -copyts -i " + ShellQuote(path) + " -map 0:a:0 -af " +
                       ShellQuote(filters) + " -f f32le -y " + ShellQuote(raw) + " 2>" + ShellQuote(log));
  DecodedSound sound;
  std::ifstream logIn(log);
  std::size_t first = 0;
  for (std::string line; std::getline(logIn, line);) {
    if (line.find("Parsed_ashowinfo") == std::string::npos || line.find("pts_time:") == std::string::npos) continue;
    // asettb put pts in a 1/1000000 time base, so it counts microseconds; rate is the decoder's
    // own sample rate, before aresample.
    const double seconds = FieldOf(line, " pts:", 0) * 1e-6;
    const double rate = FieldOf(line, "rate:", DecodedSound::kRate);
    const double count = FieldOf(line, "nb_samples:", 0);
    sound.frames.push_back({first, seconds});
    // A frame's sample count is rescaled to the output rate to find where the next frame starts:
    // 1024 samples at 44100 with a kRate of 48000 add llround(1024 * 48000 / 44100) = 1115.
    first += static_cast<std::size_t>(std::llround(count * DecodedSound::kRate / rate));
  }
  // On failure the whole log becomes the problem text; clear resets the end-of-file state left by
  // the first read so that the seek back works.
  if (run.exitCode != 0) {
    logIn.clear();
    logIn.seekg(0);
    sound.problem.assign(std::istreambuf_iterator<char>(logIn), std::istreambuf_iterator<char>());
  }
  std::ifstream rawIn(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(rawIn)), std::istreambuf_iterator<char>());
  // The integer division drops a trailing partial float.
  sound.samples.resize(bytes.size() / sizeof(float));
  std::copy(bytes.data(), bytes.data() + sound.samples.size() * sizeof(float),
            reinterpret_cast<char*>(sound.samples.data()));
  std::remove(raw.c_str());
  std::remove(log.c_str());
  return sound;
}

double DecodedSound::TimeOf(std::size_t index) const {
  // With no frame times, sample 0 is taken as time 0.
  if (frames.empty()) return double(index) / kRate;
  // Finds the last frame whose first sample is at or before index.
  auto after = std::upper_bound(frames.begin(), frames.end(), index,
                                [](std::size_t i, const Frame& frame) { return i < frame.first; });
  const Frame& frame = after == frames.begin() ? frames.front() : *std::prev(after);
  // The time is counted on from that frame's start: a frame starting at sample 4800 at 2.0 s puts
  // sample 5280 at 2.0 + 480 / kRate.
  return frame.seconds + (double(index) - double(frame.first)) / kRate;
}

std::size_t DecodedSound::IndexAt(double seconds) const {
  // Sample times rise with the index, gaps and all.
  std::size_t low = 0, high = samples.size();
  // Lower-bound search: returns the first sample not before `seconds`, which is 0 for a time
  // before the start and samples.size() for one after the end.
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (TimeOf(mid) < seconds) low = mid + 1;
    else high = mid;
  }
  return low;
}

double ToneShare(const std::vector<float>& samples, std::size_t begin, std::size_t end, double frequency) {
  end = std::min(end, samples.size());
  if (begin >= end) return 0;
  // This is the Goertzel recursion for one frequency, with w in radians per sample.
  const double w = 2 * std::numbers::pi * frequency / DecodedSound::kRate, coefficient = 2 * std::cos(w);
  double s1 = 0, s2 = 0, total = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const double s0 = samples[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
    total += double(samples[i]) * samples[i];
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;  // |X(f)|^2
  // A sine of amplitude A over N samples gives |X|^2 = (A N / 2)^2 and a total of A^2 N / 2.
  return total > 0 ? std::min(1.0, power * 2 / (double(end - begin) * total)) : 0;
}

double LevelDb(const std::vector<float>& samples, std::size_t begin, std::size_t end) {
  end = std::min(end, samples.size());
  // An empty range gives -200 dB, and the 1e-20 floor puts digital silence at the same -200 dB.
  if (begin >= end) return -200;
  double total = 0;
  for (std::size_t i = begin; i < end; ++i) total += double(samples[i]) * samples[i];
  return 10 * std::log10(std::max(total / double(end - begin), 1e-20));
}

double ZeroCrossingFrequency(const std::vector<float>& samples, std::size_t begin, std::size_t end) {
  end = std::min(end, samples.size());
  std::size_t firstRise = 0, lastRise = 0, rises = 0;
  // A rise is a step from below zero to zero or above. The frequency counts whole cycles between
  // the first and last rise: 11 rises spread over 480 samples give 10 * kRate / 480, and fewer
  // than 2 rises give 0.
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (rises++ == 0) firstRise = i;
      lastRise = i;
    }
  }
  return rises < 2 ? 0 : double(rises - 1) * DecodedSound::kRate / double(lastRise - firstRise);
}

std::vector<double> SoundOnsets(const DecodedSound& sound, float threshold, double quiet) {
  std::vector<double> onsets;
  // An onset is the first sample at or above the threshold after at least quiet * kRate samples
  // below it; a sound already loud at sample 0 counts as an onset.
  const std::size_t quietSamples = static_cast<std::size_t>(quiet * DecodedSound::kRate);
  std::size_t below = quietSamples;  // the start counts as after silence
  for (std::size_t i = 0; i < sound.samples.size(); ++i) {
    if (std::fabs(sound.samples[i]) < threshold) {
      ++below;
      continue;
    }
    if (below >= quietSamples) onsets.push_back(sound.TimeOf(i));
    below = 0;
  }
  return onsets;
}

std::vector<FlashFrame> FlashFrames(const std::string& path) {
  const std::string log = TempName(path, ".video.log");
  Run("ffmpeg -nostdin -hide_banner -copyts -i " + ShellQuote(path) +
      " -map 0:v:0 -vf settb=1/1000000,format=gray,showinfo -f null - 2>" + ShellQuote(log));
  std::vector<FlashFrame> flashes;
  // A frame whose gray mean is above 128 is bright. A flash is a bright frame right after a dark
  // one, stored with its time since the frame before it.
  bool bright = true;  // a picture that starts bright has not flashed yet
  double previous = std::nan("");
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("Parsed_showinfo") == std::string::npos || line.find("pts_time:") == std::string::npos) continue;
    const auto mean = line.find("mean:[");
    if (mean == std::string::npos) continue;
    const bool now = std::stod(line.substr(mean + 6)) > 128;
    const double time = FieldOf(line, " pts:", 0) * 1e-6;
    if (now && !bright) flashes.push_back({time, time - previous});
    bright = now;
    previous = time;
  }
  std::remove(log.c_str());
  return flashes;
}

std::vector<FlashAndBeep> FlashAndBeepEvents(const std::string& path) {
  // flash_and_beep's beeps are loud (half of full scale) and a second or more apart.
  const std::vector<FlashFrame> flashes = FlashFrames(path);
  std::vector<FlashAndBeep> events;
  // An onset here is a sample of magnitude 0.1 or more after at least half a second below that.
  for (const double onset : SoundOnsets(DecodeSound(path), 0.1f, 0.5)) {
    FlashAndBeep event{onset, std::nan(""), std::nan(""), std::nan("")};
    for (const FlashFrame& flash : flashes) {
      // Keeps the flash nearest the onset, within half a second either way. The negated <= lets
      // the first candidate replace the NaN offset, since every comparison with NaN is false; on a
      // tie the earlier flash stays.
      if (std::fabs(flash.time - onset) < 0.5 && !(std::fabs(event.offset) <= std::fabs(flash.time - onset))) {
        event.flash = flash.time;
        event.offset = flash.time - onset;
        event.frameGap = flash.sincePrevious;
      }
    }
    // A beep with no flash in reach keeps NaN for its flash, offset and frame gap.
    events.push_back(event);
  }
  return events;
}

}  // namespace testsupport
