#include "camera/sound/sound_track.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace sound {
namespace {

// Farther off than this, a stretch's time is not the scatter of the server's clock reports (tens
// of milliseconds at worst, on a loaded machine), which the line smooths.
constexpr double kFarOff = 0.030 * kRate;
// Stretches in a row that must lie far off the same way before a mend: one or two far-off
// reports are taken for a hiccup of the reports, three for sound that was really lost or bunched.
constexpr int kRunToMend = 3;
// The stamps a line is fitted through: five seconds of them, enough to smooth the scatter of
// their arrival (milliseconds, tens now and then on a loaded machine) into a rate that is right
// to a few hundredths of a per cent, short enough to follow a server that wanders. Its slope is
// trusted once the stamps span three seconds; until then the rate is taken as exact.
constexpr double kFitSpan = 5.0 * kRate;
constexpr double kSlopeSpan = 3.0 * kRate;
constexpr std::size_t kFitLeast = 4;
// The stretches, and the sound, the start waits for.
constexpr std::size_t kStartStamps = kFitLeast + 2;
constexpr std::int64_t kStartSpan = kRate / 5;
// A stamp farther than this from the line is an outlier, left out of it.
constexpr double kOutlier = 0.005 * kRate;
// The most the line's rate is stretched. Sound cards keep to a hundredth of a per cent; a loaded
// sound server on a virtual machine was seen to run several per cent slow.
constexpr double kMostStretch = 0.10;
// What the placement is off the line by is taken out over half a second, at most 0.3 per cent
// faster or slower than the line's rate: a change of speed that size is not heard as a change of
// pitch. An offset too large for that is mended (below).
constexpr double kAimSpan = 0.5 * kRate;
constexpr double kMostCorrection = 0.003;

}  // namespace

SoundTrack::SoundTrack(std::int64_t from) : base_(from), from_(from) {
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_FLT, kRate, &stereo, AV_SAMPLE_FMT_FLT, kRate, 0, nullptr);
  // Resampling from the first sample, so that the filter's delay does not change when the
  // compensation starts.
  if (resampler_) av_opt_set_int(resampler_, "swr_flags", SWR_FLAG_RESAMPLE, 0);
  if (resampler_ && swr_init(resampler_) < 0) swr_free(&resampler_);
}

SoundTrack::~SoundTrack() { swr_free(&resampler_); }

std::int64_t SoundTrack::SettledEnd() const { return recentStarts_.empty() ? PlacedEnd() : recentStarts_.front(); }

void SoundTrack::Add(std::span<const float> samples, double heardAt) {
  const std::int64_t frames = static_cast<std::int64_t>(samples.size() / kChannels);
  if (frames == 0) return;
  if (started_) {
    Follow(samples, heardAt);
    return;
  }
  // A capture's first stamps are the least sure (its first timing report may be the server's
  // guess): the start waits for a few, and they are read through a line, the far ones left out.
  pending_.push_back({std::vector<float>(samples.begin(), samples.end()), heardAt});
  pendingFrames_ += frames;
  if (pending_.size() < kStartStamps || pendingFrames_ < kStartSpan) return;
  double index = 0;
  for (const Pending& stretch : pending_) {
    stamps_.push_back({index, stretch.heardAt});
    index += static_cast<double>(stretch.samples.size() / kChannels);
  }
  const std::optional<Line> line = FitStamps();
  stamps_.clear();
  std::deque<Pending> stretches = std::move(pending_);
  pending_.clear();
  index = 0;
  for (const Pending& stretch : stretches) {
    const double at = line ? line->TimeOf(index) : stretch.heardAt;
    index += static_cast<double>(stretch.samples.size() / kChannels);
    if (started_) Follow(stretch.samples, at);
    else Begin(stretch.samples, at);
  }
}

void SoundTrack::Begin(std::span<const float> samples, double heardAt) {
  const std::int64_t frames = static_cast<std::int64_t>(samples.size() / kChannels);
  const std::int64_t first = std::llround(heardAt);
  if (first + frames <= from_) return;  // all of it heard before the track's start
  const std::int64_t early = std::max<std::int64_t>(from_ - first, 0);
  started_ = true;
  base_ = std::max<std::int64_t>(first, from_);
  recentStarts_.push_back(base_);
  stamps_.push_back({static_cast<double>(early), heardAt});
  inputFrames_ = frames;
  Place(samples.subspan(static_cast<std::size_t>(early * kChannels)));
}

void SoundTrack::Follow(std::span<const float> samples, double heardAt) {
  const std::int64_t frames = static_cast<std::int64_t>(samples.size() / kChannels);
  const double delay = resampler_ ? static_cast<double>(swr_get_delay(resampler_, kRate)) : 0.0;
  const double startsAt = static_cast<double>(PlacedEnd()) + delay;
  const double lateness = heardAt - startsAt;
  if (std::fabs(lateness) > kFarOff) {
    const bool sameWay = farOffRun_ > 0 && (lateness > 0) == (farOffLeast_ > 0);
    if (!sameWay) {
      farOffRun_ = 0;
      farOffLeast_ = lateness;
      farOffFrom_ = PlacedEnd();
    }
    ++farOffRun_;
    if (std::fabs(lateness) < std::fabs(farOffLeast_)) farOffLeast_ = lateness;
    if (farOffRun_ >= kRunToMend) {
      const std::int64_t mend = std::llround(farOffLeast_);
      Mend(farOffFrom_, mend);
      farOffRun_ = 0;
      // The line through the stamps before the mend no longer holds.
      stamps_.clear();
      inputFrames_ = 0;
    }
  } else {
    farOffRun_ = 0;
  }
  // A far-off stretch not yet mended is laid on as it comes; its stamp does not bend the line.
  if (farOffRun_ == 0) stamps_.push_back({static_cast<double>(inputFrames_), heardAt});
  while (!stamps_.empty() && static_cast<double>(inputFrames_) - stamps_.front().index > kFitSpan) stamps_.pop_front();
  inputFrames_ += frames;
  // A surplus larger than the sound held when it was found is let go as more comes.
  const std::int64_t dropped = std::min(surplus_, frames);
  surplus_ -= dropped;
  if (dropped == frames) return;
  const std::int64_t kept = frames - dropped;
  // At the line's rate, with what the placement is off by taken out slowly: aiming each
  // stretch's end exactly would change the speed with every stretch, which is heard.
  double wanted = static_cast<double>(kept);
  if (const std::optional<Line> line = FitStamps(); line && farOffRun_ == 0) {
    wanted *= line->slope;
    const double off = line->TimeOf(static_cast<double>(inputFrames_)) -
                       (static_cast<double>(PlacedEnd()) + delay + wanted);
    const double most = kMostCorrection * static_cast<double>(kept);
    wanted += std::clamp(off * std::min(1.0, static_cast<double>(kept) / kAimSpan), -most, most);
  }
  AimAt(wanted, kept);
  recentStarts_.push_back(PlacedEnd());
  while (recentStarts_.size() > kRunToMend) recentStarts_.pop_front();
  Place(samples.subspan(static_cast<std::size_t>(dropped * kChannels)));
}

std::optional<SoundTrack::Line> SoundTrack::FitStamps() const {
  // Least squares through the stamps within `reach` of `around` (all of them the first time).
  auto fit = [this](const std::optional<Line>& around, double reach) -> std::optional<Line> {
    Line line;
    double count = 0;
    auto near = [&](const Stamp& stamp) {
      return !around || std::fabs(stamp.heardAt - around->TimeOf(stamp.index)) <= reach;
    };
    for (const Stamp& stamp : stamps_) {
      if (!near(stamp)) continue;
      line.meanIndex += stamp.index;
      line.meanTime += stamp.heardAt;
      ++count;
    }
    if (count < static_cast<double>(kFitLeast)) return std::nullopt;
    line.meanIndex /= count;
    line.meanTime /= count;
    double spread = 0, together = 0;
    for (const Stamp& stamp : stamps_) {
      if (!near(stamp)) continue;
      spread += (stamp.index - line.meanIndex) * (stamp.index - line.meanIndex);
      together += (stamp.index - line.meanIndex) * (stamp.heardAt - line.meanTime);
    }
    if (spread <= 0) return std::nullopt;
    if (stamps_.back().index - stamps_.front().index >= kSlopeSpan)
      line.slope = std::clamp(together / spread, 1.0 - kMostStretch, 1.0 + kMostStretch);
    return line;
  };
  // Sound read late (the capture's thread woken late) is stamped late: once more without the
  // stamps far from the first line, so that a few of those do not pull the line.
  const std::optional<Line> first = fit(std::nullopt, 0);
  if (!first) return first;
  const std::optional<Line> second = fit(first, kOutlier);
  return second ? second : first;
}

void SoundTrack::AimAt(double wanted, std::int64_t frames) {
  if (!resampler_) return;
  const double most = kMostStretch * static_cast<double>(frames);
  const double change = std::clamp(wanted - static_cast<double>(frames), -most, most);
  swr_set_compensation(resampler_, static_cast<int>(std::lround(change)), static_cast<int>(frames));
}

void SoundTrack::Place(std::span<const float> samples) {
  const int frames = static_cast<int>(samples.size() / kChannels);
  if (!resampler_) {
    held_.insert(held_.end(), samples.begin(), samples.begin() + frames * kChannels);
    return;
  }
  std::vector<float> out(static_cast<std::size_t>(swr_get_out_samples(resampler_, frames) + 16) * kChannels);
  std::uint8_t* outPlanes[] = {reinterpret_cast<std::uint8_t*>(out.data())};
  const std::uint8_t* inPlanes[] = {reinterpret_cast<const std::uint8_t*>(samples.data())};
  const int made = swr_convert(resampler_, outPlanes, static_cast<int>(out.size() / kChannels), inPlanes, frames);
  if (made > 0) held_.insert(held_.end(), out.begin(), out.begin() + made * kChannels);
}

void SoundTrack::Mend(std::int64_t at, std::int64_t frames) {
  // Sound already mixed out cannot move: the mend goes where the held sound begins.
  at = std::clamp(at, base_, PlacedEnd());
  const auto index = held_.begin() + (at - base_) * kChannels;
  std::int64_t change = frames;
  if (frames > 0) {
    held_.insert(index, static_cast<std::size_t>(frames * kChannels), 0.0f);
  } else {
    change = -std::min(-frames, PlacedEnd() - at);
    held_.erase(index, index + (-change) * kChannels);
    surplus_ = -frames + change;
  }
  for (std::int64_t& start : recentStarts_)
    if (start > at) start = std::max(at, start + change);
}

void SoundTrack::MixInto(std::int64_t from, std::span<float> mix) {
  const std::int64_t frames = static_cast<std::int64_t>(mix.size() / kChannels);
  const std::int64_t begin = std::max(from, base_);
  const std::int64_t end = std::min(from + frames, PlacedEnd());
  for (std::int64_t position = begin; position < end; ++position) {
    const std::size_t in = static_cast<std::size_t>((position - base_) * kChannels);
    const std::size_t out = static_cast<std::size_t>((position - from) * kChannels);
    for (std::size_t channel = 0; channel < kChannels; ++channel) mix[out + channel] += held_[in + channel];
  }
  // What is mixed out is gone; sound that comes later for these positions is too late.
  const std::int64_t done = from + frames;
  if (done <= base_) return;
  const std::int64_t drop = std::min(done, PlacedEnd()) - base_;
  held_.erase(held_.begin(), held_.begin() + drop * kChannels);
  base_ = done;
  for (std::int64_t& start : recentStarts_) start = std::max(start, done);
}

}  // namespace sound
