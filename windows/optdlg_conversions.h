#pragma once
// Conversions between the camera's recording settings and the options dialog's track bars, and
// the sound level meter's scale.
namespace optdlg {

constexpr int kQualityMax = 100;
constexpr int kPlaybackMax = 1000;

int QualityPositionFromQuality(int quality, int max = kQualityMax);
int QualityFromPosition(int position, int max = kQualityMax);
int PlaybackPositionFromFps(int framesPerSecond, int max = kPlaybackMax);
int FpsFromPlaybackPosition(int position, int max = kPlaybackMax);

// The level meter reads decibels below full scale: position 0 (its floor) is -60 dB or quieter,
// the top is full scale. Levels in decibels show speech and quiet music, which a linear scale
// leaves near the floor.
constexpr int kSoundLevelMax = 60;
// The meter position of the largest sample magnitude heard (1.0 is full scale; above it clips).
int SoundLevelFromPeak(float peak, int max = kSoundLevelMax);

}  // namespace optdlg
