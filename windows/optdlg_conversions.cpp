#include "optdlg_conversions.h"

#include <algorithm>
#include <cmath>

#include "platform/round.h"

namespace optdlg {

using platform::RoundHalfEven;

int QualityPositionFromQuality(int quality, int max) { return RoundHalfEven(double(quality) * max / 10000); }

int QualityFromPosition(int position, int max) { return RoundHalfEven(double(position) * 10000 / max); }

// No "+ 1" here, so that reading the position back gives the same rate for 1..50 fps.
int PlaybackPositionFromFps(int framesPerSecond, int max) {
  return RoundHalfEven(double(framesPerSecond - 1) * (max - 1) / 49);
}

int FpsFromPlaybackPosition(int position, int max) { return RoundHalfEven(double(position - 1) * 49 / (max - 1) + 1); }

int SoundLevelFromPeak(float peak, int max) {
  // NaN and silence alike show the floor.
  if (!(peak > 0.0f)) return 0;
  const double decibels = 20.0 * std::log10(std::min(double(peak), 1.0));
  return std::clamp(static_cast<int>(std::lround(decibels * max / kSoundLevelMax + max)), 0, max);
}

}  // namespace optdlg
