// The recording's sound against a real sound server: a tone into the desktop's output comes out
// of the recorder as one unbroken stretch of positions, and a pause costs the file nothing but the
// paused time: what was heard meanwhile is not in it, and the tone goes on after it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "camera/sound/sound_recorder.h"
#include "platform/clock.h"
#include "tests/support/process.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// What the recorder hands to the file.
struct Written {
  std::mutex lock;
  std::vector<std::int16_t> samples;  // interleaved stereo, from position 0
  bool gap = false;                   // a write that did not follow the one before
  std::int64_t Frames() {
    std::lock_guard hold(lock);
    return static_cast<std::int64_t>(samples.size() / 2);
  }
};

double LevelDb(const std::vector<std::int16_t>& samples, std::size_t beginFrame, std::size_t endFrame) {
  double sum = 0;
  for (std::size_t i = beginFrame * 2; i < endFrame * 2; ++i) sum += double(samples[i]) * samples[i];
  const double rms = std::sqrt(sum / double((endFrame - beginFrame) * 2)) / 32768.0;
  return rms > 0 ? 20 * std::log10(rms) : -200;
}

TEST(SoundRecorder, APauseCostsOnlyThePausedTime) {
  ASSERT_NE(Env("PULSE_SERVER"), "");
  constexpr std::int64_t kRate = 48000;
  testsupport::ChildProcess tone({"sh", "-c",
                                  "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=1000:duration=30 -af "
                                  "'pan=stereo|c0=c0|c1=c0' -f s16le -ar "
                                  "48000 - | "
                                  "pacat --playback --device=" +
                                      testsupport::ShellQuote(Env("VORLIX_TEST_DESKTOP_SINK")) +
                                      " --format=s16le --rate=48000 --channels=2"});
  ASSERT_TRUE(testsupport::WaitUntil(
      [] { return std::stoi("0" + testsupport::Run("pactl list short sink-inputs | wc -l").output) >= 1; },
      testsupport::kPatience));

  Written written;
  std::string trouble;
  sound::SoundRecorder recorder(
      sound::SoundSources::Desktop, "",
      [&written](std::int64_t position, std::span<const std::int16_t> samples) {
        std::lock_guard hold(written.lock);
        written.gap = written.gap || position != static_cast<std::int64_t>(written.samples.size() / 2);
        written.samples.insert(written.samples.end(), samples.begin(), samples.end());
        return true;
      },
      [&trouble](const std::string& text) { trouble = text; });
  const std::int64_t startUs = platform::MonotonicMicroseconds();
  recorder.Start(startUs);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return written.Frames() >= kRate; }, testsupport::kPatience));

  const std::int64_t pausedUs = platform::MonotonicMicroseconds();
  recorder.Pause(pausedUs);
  const std::int64_t atPause = written.Frames();
  // The pause is the scenario itself: a second and a half of it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(written.Frames(), atPause) << "nothing is written while paused";
  const std::int64_t resumedUs = platform::MonotonicMicroseconds();
  recorder.Resume(resumedUs);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return written.Frames() >= atPause + kRate; }, testsupport::kPatience));
  const std::int64_t endUs = platform::MonotonicMicroseconds();
  recorder.Finish(endUs);

  EXPECT_EQ(trouble, "");
  std::lock_guard hold(written.lock);
  EXPECT_FALSE(written.gap);
  const auto frames = static_cast<std::int64_t>(written.samples.size() / 2);
  // As long as the recorded time, to a few milliseconds: the paused time is not in it.
  const std::int64_t recorded = (endUs - startUs - (resumedUs - pausedUs)) * kRate / 1'000'000;
  EXPECT_NEAR(double(frames), double(recorded), 0.01 * kRate);
  // The tone on both sides of the pause (ffmpeg's sine: -21 dB), a tenth of a second away from it.
  const auto pause = static_cast<std::size_t>(atPause);
  EXPECT_NEAR(LevelDb(written.samples, pause - kRate / 2, pause - kRate / 10), -21, 3);
  EXPECT_NEAR(LevelDb(written.samples, pause + kRate / 4, pause + kRate * 3 / 4), -21, 3);
}

}  // namespace
