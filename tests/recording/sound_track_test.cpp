// Sound placed on the recording's clock: stretches stamped with the time they were heard, as a
// sound server delivers them (with jitter in its reports, a clock of its own, lost and bunched
// sound), come out of the track with each sound at its own time.
#include "camera/sound/sound_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using sound::kChannels;
using sound::kRate;

// A source that delivers 10 ms stretches of silence, with a loud 10 ms click at each of
// `clicks` (seconds on the source's own clock), and stamps each stretch with when it was heard.
struct Source {
  double clockRatio = 1.0;                     // the source's seconds per true second: above 1, its clock runs fast
  double jitterMs = 0.0;                       // the stamps' scatter, evenly either way
  double lostFromS = -1.0, lostS = 0.0;        // a stretch of source time whose sound never arrives
  double lossEveryS = 0.0, lossS = 0.0;        // and a piece this long lost every so often
  double bunchedAtS = -1.0, bunchedS = 0.0;    // from here the stamps run this much early: more sound than time
  double spikeAtS = -1.0;                      // one stretch whose stamp is 200 ms late: a hiccup of the reports
  double firstStampOffS = 0.0;                 // the first stretch's stamp off by this (a first report's guess)
  double startS = 0.0;                         // the source's time of its first stretch (the recording starts at 0)
  double wanderMs = 0.0, wanderPeriodS = 1.0;  // a server that runs ahead and falls behind by turns
  std::vector<double> clicks;
};

// When the source's sample of time `sourceTime` (its own clock) was heard.
double TrueTime(const Source& source, double sourceTime) {
  constexpr double kPi = 3.14159265358979323846;
  return sourceTime / source.clockRatio +
         source.wanderMs / 1000.0 * std::sin(2 * kPi * sourceTime / source.wanderPeriodS);
}

// Feeds `seconds` of the source through a track, mixing out what is settled as a recorder does,
// and answers where each click begins in the output (seconds).
std::vector<double> ClickTimes(const Source& source, double seconds) {
  sound::SoundTrack track;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(-source.jitterMs, source.jitterMs);
  const int stretch = kRate / 100;
  std::vector<double> found;
  std::int64_t mixed = 0;
  bool inClick = false;
  auto mixOut = [&](std::int64_t end) {
    while (mixed < end) {
      std::vector<float> mix(static_cast<std::size_t>(std::min<std::int64_t>(end - mixed, kRate)) * kChannels, 0.0f);
      track.MixInto(mixed, mix);
      for (std::size_t i = 0; i < mix.size(); i += kChannels) {
        const bool loud = mix[i] > 0.5f;
        const double at = static_cast<double>(mixed + static_cast<std::int64_t>(i / kChannels)) / kRate;
        // A mend's silence may fall inside a click: what follows within 50 ms is the same click.
        if (loud && !inClick && (found.empty() || at - found.back() > 0.05)) found.push_back(at);
        inClick = loud;
      }
      mixed += static_cast<std::int64_t>(mix.size() / kChannels);
    }
  };
  const auto stretches = static_cast<std::int64_t>(seconds * source.clockRatio * 100);
  for (std::int64_t n = 0; n < stretches; ++n) {
    const double sourceTime = source.startS + static_cast<double>(n) / 100;  // its first sample, source clock
    if (source.lostFromS >= 0 && sourceTime >= source.lostFromS && sourceTime < source.lostFromS + source.lostS)
      continue;
    if (source.lossEveryS > 0 && std::fmod(sourceTime, source.lossEveryS) < source.lossS - 1e-9) continue;
    double trueTime = TrueTime(source, sourceTime);
    if (source.bunchedAtS >= 0 && sourceTime >= source.bunchedAtS) trueTime -= source.bunchedS;
    std::vector<float> samples(static_cast<std::size_t>(stretch * kChannels), 0.0f);
    for (const double click : source.clicks)
      if (sourceTime >= click - 1e-9 && sourceTime < click + 0.01 - 1e-9)
        std::fill(samples.begin(), samples.end(), 0.9f);
    double stamp = trueTime + jitter(random) / 1000.0;
    if (std::fabs(sourceTime - source.spikeAtS) < 1e-9) stamp += 0.2;
    if (n == 0) stamp += source.firstStampOffS;
    track.Add(samples, stamp * kRate);
    mixOut(track.SettledEnd());
  }
  mixOut(track.PlacedEnd());
  return found;
}

TEST(SoundTrack, EachSoundComesOutAtTheTimeItWasHeard) {
  struct Case {
    const char* name;
    Source source;
    double seconds;
    std::vector<double> expected;  // where the clicks belong, true seconds from the start
  };
  Source steady;
  steady.jitterMs = 4;
  steady.clicks = {1.0, 30.0, 59.0};
  // A card whose clock is 0.1 % fast hands 0.6 s more sound than time over ten minutes.
  Source fastClock;
  fastClock.clockRatio = 1.001;
  fastClock.jitterMs = 4;
  fastClock.clicks = {1.0, 300.3, 599.0};
  Source slowClock = fastClock;
  slowClock.clockRatio = 0.999;
  slowClock.clicks = {1.0, 299.7, 598.0};
  // Half a second of sound lost (an overrun, a suspended device): what follows keeps its time.
  Source lost;
  lost.jitterMs = 4;
  lost.lostFromS = 5.0;
  lost.lostS = 0.5;
  lost.clicks = {4.0, 5.2, 6.0, 20.0};
  // More sound than time (a device that caught up in a burst): the stamps run early from a point,
  // and the surplus is let go there.
  Source bunched;
  bunched.jitterMs = 4;
  bunched.bunchedAtS = 5.0;
  bunched.bunchedS = 0.3;
  bunched.clicks = {4.0, 6.0, 20.0};
  Source spike;
  spike.jitterMs = 4;
  spike.spikeAtS = 5.0;
  spike.clicks = {4.0, 5.5, 20.0};
  // The first stamp 40 ms early, as a server's first timing report may be: the start holds.
  Source firstGuess;
  firstGuess.jitterMs = 4;
  firstGuess.firstStampOffS = -0.040;
  firstGuess.clicks = {0.3, 2.0};
  // Sound heard before the recording began is not in it.
  Source early;
  early.startS = -0.5;
  early.clicks = {-0.2, 1.0};
  const Case cases[] = {
      {"steady", steady, 60, {1.0, 30.0, 59.0}},
      {"fast clock", fastClock, 600, {1.0 / 1.001, 300.0, 599.0 / 1.001}},
      {"slow clock", slowClock, 600, {1.0 / 0.999, 300.0, 598.0 / 0.999}},
      {"lost sound", lost, 25, {4.0, 6.0, 20.0}},
      {"bunched sound", bunched, 25, {4.0, 5.7, 19.7}},
      {"one stamp far off", spike, 25, {4.0, 5.5, 20.0}},
      {"heard before the start", early, 3, {1.0}},
      {"a first stamp far off", firstGuess, 3, {0.3, 2.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> found = ClickTimes(c.source, c.seconds);
    ASSERT_EQ(found.size(), c.expected.size());
    // The first click may be off by the stamps' scatter; later ones once the track has settled.
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], c.expected[i], 0.008) << "click " << i;
  }
}

// As a loaded sound server on a virtual machine was measured: 3.5 % slow, wandering 100 ms ahead
// and behind by turns every eighteen seconds, losing 20 ms of sound now and then, its reports
// scattered by a few milliseconds from one stretch to the next. Every click stays within a frame
// (40 ms at 25 fps) of when it was heard: the track follows slowly, to keep the pitch, and
// mends what it cannot follow.
TEST(SoundTrack, FollowsAServerThatRunsSlowAndWanders) {
  Source loaded;
  loaded.clockRatio = 0.965;
  loaded.jitterMs = 4;
  loaded.lossEveryS = 0.8;
  loaded.lossS = 0.02;
  loaded.wanderMs = 100;
  loaded.wanderPeriodS = 18;
  for (double click = 1.0; click < 55; click += 2.9) loaded.clicks.push_back(click);
  const std::vector<double> found = ClickTimes(loaded, 60);
  ASSERT_EQ(found.size(), loaded.clicks.size());
  for (std::size_t i = 0; i < found.size(); ++i)
    EXPECT_NEAR(found[i], TrueTime(loaded, loaded.clicks[i]), 0.040) << "click " << i;
}

// The pitch of a tone is its own all along, however the stamps scatter: within 4 ms either way,
// and now and then a stretch that comes in two pieces, the first stamped 25 ms late (as a
// loaded server's monitor was seen to deliver). Each tenth of a second after the first half
// second is within half a per cent of 1000 Hz.
TEST(SoundTrack, AToneKeepsItsPitchThroughScatteredStamps) {
  constexpr double kFrequency = 1000, kPi = 3.14159265358979323846;
  constexpr int kStretch = kRate / 25;  // 40 ms, as the capture asks
  sound::SoundTrack track;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> jitter(-0.004, 0.004);
  auto tone = [&](std::int64_t from, std::int64_t frames) {
    std::vector<float> samples(static_cast<std::size_t>(frames * kChannels));
    for (std::int64_t i = 0; i < frames; ++i)
      samples[static_cast<std::size_t>(i * kChannels)] = samples[static_cast<std::size_t>(i * kChannels + 1)] =
          static_cast<float>(0.5 * std::sin(2 * kPi * kFrequency * static_cast<double>(from + i) / kRate));
    return samples;
  };
  std::vector<float> out;
  std::int64_t mixed = 0;
  auto mixOut = [&](std::int64_t end) {
    if (end <= mixed) return;
    std::vector<float> mix(static_cast<std::size_t>((end - mixed) * kChannels), 0.0f);
    track.MixInto(mixed, mix);
    out.insert(out.end(), mix.begin(), mix.end());
    mixed = end;
  };
  for (std::int64_t n = 0, at = 0; n < 250; ++n, at += kStretch) {
    if (n % 7 == 3) {
      const std::int64_t first = kStretch / 4;
      track.Add(tone(at, first), static_cast<double>(at) + 0.025 * kRate);
      track.Add(tone(at + first, kStretch - first), static_cast<double>(at + first) + jitter(random) * kRate);
    } else {
      track.Add(tone(at, kStretch), static_cast<double>(at) + jitter(random) * kRate);
    }
    mixOut(track.SettledEnd());
  }
  const std::size_t tenth = kRate / 10;
  ASSERT_GE(out.size() / kChannels, 9 * static_cast<std::size_t>(kRate));
  for (std::size_t begin = kRate / 2; begin + tenth <= out.size() / kChannels; begin += tenth) {
    // Rising zero crossings, placed between samples: the tone's periods in this tenth.
    std::vector<double> crossings;
    for (std::size_t i = begin + 1; i < begin + tenth; ++i) {
      const float before = out[(i - 1) * kChannels], now = out[i * kChannels];
      if (before < 0 && now >= 0) crossings.push_back(static_cast<double>(i - 1) + before / (before - now));
    }
    ASSERT_GE(crossings.size(), 2u);
    const double frequency = static_cast<double>(crossings.size() - 1) * kRate / (crossings.back() - crossings.front());
    EXPECT_NEAR(frequency, kFrequency, kFrequency * 0.005) << "at " << static_cast<double>(begin) / kRate << " s";
  }
}

}  // namespace
