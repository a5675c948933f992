// The sound capture against a real sound server (scripts/with-sound-server.sh): known tones played
// into its outputs come back with their pitch, their level and stamps on the monotonic clock; a
// server that is missing, stuck or killed, and a source that goes, end in a reason, never a hang.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sound_capture.h"
#include "tests/support/process.h"

namespace {

using platform::SoundCapture;
using platform::SoundStretch;
using testsupport::kPatience;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string DesktopSink() { return Env("VORLIX_TEST_DESKTOP_SINK"); }
std::string MicSink() { return Env("VORLIX_TEST_MIC_SINK"); }
std::string Mic() { return Env("VORLIX_TEST_MIC"); }

std::int64_t FramesToUs(std::size_t frames) {
  return static_cast<std::int64_t>(frames) * 1000000 / platform::kSoundRate;
}

std::size_t FramesOf(const SoundStretch& stretch) { return stretch.samples.size() / platform::kSoundChannels; }

// A pure tone played into `sink` from another client, as an application would; with a buffer that
// rides out a busy moment.
testsupport::ChildProcess PlayTone(int frequencyHz, const std::string& sink) {
  const std::string command =
      "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=" + std::to_string(frequencyHz) +
      ":duration=3 -f s16le -ac 1 -ar 48000 - | pacat --playback --device=" + testsupport::ShellQuote(sink) +
      " --format=s16le --rate=48000 --channels=1 --latency-msec=200";
  return testsupport::ChildProcess({"sh", "-c", command});
}

// Sends `signal` to every process of the test's sound server.
void SignalServer(int signal) {
  std::istringstream pids(Env("VORLIX_SOUND_SERVER_PIDS"));
  for (int pid; pids >> pid;) ::kill(pid, signal);
}

struct Tone {
  double frequencyHz = 0;
  double peak[platform::kSoundChannels] = {};
  std::int64_t onsetUs = 0;  // the stamp of its first loud sample
};

// What a capture gathered, in order.
struct Recording {
  std::vector<SoundStretch> stretches;

  // Frames from the first loud sample on; the tone's onset stamp.
  std::size_t FramesFromOnset(std::int64_t* onsetUs = nullptr) const {
    std::size_t total = 0;
    bool loud = false;
    for (const SoundStretch& stretch : stretches) {
      const std::size_t frames = FramesOf(stretch);
      if (!loud) {
        for (std::size_t i = 0; i < frames; ++i) {
          if (IsLoud(stretch.samples[i * platform::kSoundChannels])) {
            loud = true;
            if (onsetUs) *onsetUs = stretch.capturedUs + FramesToUs(i);
            total = frames - i;
            break;
          }
        }
      } else {
        total += frames;
      }
    }
    return total;
  }

  // The tone in a second of sound from a quarter of a second after its onset on, once there.
  // Its pitch is the median of its periods and its level its peak: a loaded machine may leave
  // a few quanta of the player's sound out, which neither should count.
  std::optional<Tone> FindTone() const {
    constexpr std::size_t kSkip = platform::kSoundRate / 4, kLength = platform::kSoundRate;
    Tone tone;
    if (FramesFromOnset(&tone.onsetUs) < kSkip + kLength) return std::nullopt;
    std::vector<float> frames;  // interleaved, from the onset on
    for (const SoundStretch& stretch : stretches) {
      std::size_t from = 0;
      if (frames.empty()) {
        while (from < FramesOf(stretch) && !IsLoud(stretch.samples[from * platform::kSoundChannels])) ++from;
        if (from == FramesOf(stretch)) continue;
      }
      frames.insert(frames.end(),
                    stretch.samples.begin() + static_cast<std::ptrdiff_t>(from * platform::kSoundChannels),
                    stretch.samples.end());
    }
    std::vector<double> periods;
    double lastRise = -1;
    for (std::size_t i = kSkip; i < kSkip + kLength; ++i) {
      const double before = frames[(i - 1) * platform::kSoundChannels], now = frames[i * platform::kSoundChannels];
      if (before < 0 && now >= 0) {
        const double rise = double(i - 1) + before / (before - now);  // where the line crosses zero
        if (lastRise >= 0) periods.push_back(rise - lastRise);
        lastRise = rise;
      }
      for (int c = 0; c < platform::kSoundChannels; ++c)
        tone.peak[c] = std::max(tone.peak[c], double(std::fabs(frames[i * platform::kSoundChannels + c])));
    }
    if (periods.empty()) return tone;
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
    tone.frequencyHz = platform::kSoundRate / periods[periods.size() / 2];
    return tone;
  }

  static bool IsLoud(float sample) { return std::fabs(sample) > 0.02f; }
};

std::unique_ptr<SoundCapture> OpenOrFail(const std::string& source) {
  std::string error;
  std::unique_ptr<SoundCapture> capture = SoundCapture::Open(source, error);
  EXPECT_NE(capture, nullptr) << source << ": " << error;
  return capture;
}

TEST(SoundServer, ListsTheDesktopsMonitorAndTheMicrophoneAsDefaults) {
  platform::SoundServerInfo info;
  std::string error;
  ASSERT_TRUE(platform::ReadSoundServer(info, error)) << error;
  EXPECT_EQ(info.defaultOutputMonitor, DesktopSink() + ".monitor");
  EXPECT_EQ(info.defaultSource, Mic());
  const struct {
    std::string name;
    bool isMonitor;
  } expected[] = {{DesktopSink() + ".monitor", true}, {MicSink() + ".monitor", true}, {Mic(), false}};
  for (const auto& source : expected) {
    SCOPED_TRACE(source.name);
    int found = 0;
    for (const platform::SoundSourceInfo& listed : info.sources) {
      if (listed.name != source.name) continue;
      ++found;
      EXPECT_EQ(listed.isMonitor, source.isMonitor);
      EXPECT_FALSE(listed.description.empty());
    }
    EXPECT_EQ(found, 1);
  }
}

// Both at once, so that a capture that took the wrong source, or a mix, shows the wrong pitch.
TEST(SoundCapture, RecordsWhatEachSourceHearsWithStampsOnTheMonotonicClock) {
  const struct {
    std::string source, sink;
    int frequencyHz;
  } paths[] = {{DesktopSink() + ".monitor", DesktopSink(), 1000}, {Mic(), MicSink(), 440}};
  std::unique_ptr<SoundCapture> captures[2];
  for (int p = 0; p < 2; ++p) captures[p] = OpenOrFail(paths[p].source);
  ASSERT_TRUE(captures[0] && captures[1]);

  const std::int64_t playedUs = platform::MonotonicMicroseconds();
  testsupport::ChildProcess desktopTone = PlayTone(paths[0].frequencyHz, paths[0].sink);
  testsupport::ChildProcess micTone = PlayTone(paths[1].frequencyHz, paths[1].sink);
  Recording recordings[2];
  std::optional<Tone> tones[2];
  std::int64_t takenUs = 0;
  const bool heard = testsupport::WaitUntil(
      [&] {
        for (int p = 0; p < 2; ++p) {
          std::vector<SoundStretch> taken = captures[p]->Take();
          takenUs = platform::MonotonicMicroseconds();
          for (SoundStretch& stretch : taken) recordings[p].stretches.push_back(std::move(stretch));
          if (!tones[p]) tones[p] = recordings[p].FindTone();
          if (tones[p] && !taken.empty()) {
            // The newest sound was captured a moment ago, on our clock.
            const SoundStretch& last = recordings[p].stretches.back();
            const std::int64_t endUs = last.capturedUs + FramesToUs(FramesOf(last));
            EXPECT_LT(endUs, takenUs + 500'000) << paths[p].source;
            EXPECT_GT(endUs, takenUs - 5'000'000) << paths[p].source;
          }
        }
        return tones[0] && tones[1];
      },
      kPatience);
  ASSERT_TRUE(heard) << "tones heard: desktop " << tones[0].has_value() << ", microphone " << tones[1].has_value();

  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(paths[p].source);
    EXPECT_NEAR(tones[p]->frequencyHz, paths[p].frequencyHz, paths[p].frequencyHz * 0.01);
    // ffmpeg's tone peaks at an eighth of full scale, played on both sides.
    for (double peak : tones[p]->peak) EXPECT_NEAR(peak, 0.125, 0.02);
    // Heard after it was played, stamped before it was taken.
    EXPECT_GT(tones[p]->onsetUs, playedUs);
    EXPECT_LT(tones[p]->onsetUs, takenUs);
    EXPECT_TRUE(captures[p]->Failure().empty()) << captures[p]->Failure();

    // Each stretch starts where the one before ends, give or take the server's timing estimates,
    // or later where the server lost sound (a loaded machine does); never over the one before,
    // and never so far off that the stamps would not follow the sound.
    const std::vector<SoundStretch>& stretches = recordings[p].stretches;
    constexpr std::int64_t kJitterUs = 100'000, kLongestLossUs = 1'000'000;
    std::int64_t lengthUs = 0;
    for (std::size_t i = 1; i < stretches.size(); ++i) {
      const std::int64_t previousUs = FramesToUs(FramesOf(stretches[i - 1]));
      lengthUs += previousUs;
      const std::int64_t gapUs = stretches[i].capturedUs - (stretches[i - 1].capturedUs + previousUs);
      ASSERT_GT(gapUs, -kJitterUs) << "stretch " << i;
      ASSERT_LT(gapUs, kLongestLossUs) << "stretch " << i;
    }
    EXPECT_GT(stretches.back().capturedUs - stretches.front().capturedUs, lengthUs - kJitterUs);
  }
  EXPECT_EQ(desktopTone.Wait(kPatience), 0);
  EXPECT_EQ(micTone.Wait(kPatience), 0);
}

TEST(SoundCapture, RefusesASourceThatDoesNotExist) {
  std::string error;
  EXPECT_EQ(SoundCapture::Open("vorlix_no_such_source", error), nullptr);
  EXPECT_NE(error.find("vorlix_no_such_source"), std::string::npos) << error;
}

TEST(SoundCapture, WithoutAServerNothingOpensAndTheReasonIsGiven) {
  const std::string server = Env("PULSE_SERVER");
  ::setenv("PULSE_SERVER", "unix:/nonexistent/vorlix-no-sound-server", 1);
  platform::SoundServerInfo info;
  std::string listError, openError;
  EXPECT_FALSE(platform::ReadSoundServer(info, listError));
  EXPECT_EQ(SoundCapture::Open(DesktopSink() + ".monitor", openError), nullptr);
  ::setenv("PULSE_SERVER", server.c_str(), 1);
  EXPECT_FALSE(listError.empty());
  EXPECT_FALSE(openError.empty());
}

// A source that goes is not replaced by another behind the recording's back: the capture ends.
TEST(SoundCapture, EndsWhenItsSourceIsRemoved) {
  const testsupport::CommandResult loaded =
      testsupport::Run("pactl load-module module-null-sink sink_name=vorlix_going rate=48000 channels=2");
  ASSERT_EQ(loaded.exitCode, 0);
  std::unique_ptr<SoundCapture> capture = OpenOrFail("vorlix_going.monitor");
  ASSERT_TRUE(capture);
  EXPECT_TRUE(capture->Failure().empty());
  ASSERT_EQ(testsupport::Run("pactl unload-module " + loaded.output).exitCode, 0);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !capture->Failure().empty(); }, kPatience));
}

TEST(SoundCapture, EndsWhenTheServerIsKilled) {
  std::unique_ptr<SoundCapture> capture = OpenOrFail(DesktopSink() + ".monitor");
  ASSERT_TRUE(capture);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !capture->Take().empty(); }, kPatience)) << "no sound at all";
  SignalServer(SIGKILL);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !capture->Failure().empty(); }, kPatience));
}

// A server that stops answering holds up no one: reading it and opening fail at their limit, and
// a capture ends without waiting for it. (The test hangs, and times out, where that breaks.)
TEST(SoundCapture, AStuckServerHoldsUpNothing) {
  std::unique_ptr<SoundCapture> capture = OpenOrFail(DesktopSink() + ".monitor");
  ASSERT_TRUE(capture);
  SignalServer(SIGSTOP);
  struct Resume {
    ~Resume() { SignalServer(SIGCONT); }
  } resume;
  platform::SoundServerInfo info;
  std::string listError, openError;
  EXPECT_FALSE(platform::ReadSoundServer(info, listError));
  EXPECT_FALSE(listError.empty());
  EXPECT_EQ(SoundCapture::Open(DesktopSink() + ".monitor", openError), nullptr);
  EXPECT_FALSE(openError.empty());
  capture.reset();
}

}  // namespace
