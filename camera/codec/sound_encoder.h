#pragma once
// Codes a recording's sound the way its kind of file stores it: 16-bit PCM as it comes (AVI), AAC
// (MP4) or Opus (Matroska, WebM). It takes interleaved 16-bit stereo at 48 kHz at stream
// positions that may skip (the skipped stretch is coded as silence, so later sound keeps its
// time), gathers the samples into the coder's frames and hands each packet on at its position.
// One thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "camera/codec/container.h"
#include "camera/codec/container_writer.h"
#include "camera/codec/vfw_types.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace codec {

inline constexpr int kSoundRate = 48000;  // sample frames per second
inline constexpr int kSoundChannels = 2;
inline constexpr int kSoundFrameBytes = kSoundChannels * 2;  // one 16-bit sample per channel

class SoundEncoder {
 public:
  // Receives each coded packet: its first sample's position (before 0 for a coder's priming),
  // its length in samples, its bytes. A failure stops the coding and is returned.
  using PacketSink = std::function<HRESULT(std::int64_t position, std::int64_t length, std::span<const std::uint8_t>)>;

  // The coder of the container's sound, or nullptr when it holds none or libavcodec lacks it.
  static std::unique_ptr<SoundEncoder> Create(Container container);
  ~SoundEncoder();
  SoundEncoder(const SoundEncoder&) = delete;
  SoundEncoder& operator=(const SoundEncoder&) = delete;

  // The stream as the writer declares it (its private data lives as long as this object).
  const AudioStreamFormat& Format() const { return format_; }
  // The position after the last sample taken: where the next write goes at the earliest.
  std::int64_t Next() const { return next_; }

  // Takes `count` sample frames at `position` (not before Next()); silence fills any stretch
  // skipped. AVIERR_COMPRESSOR when the coder fails, or the sink's failure.
  HRESULT Write(std::int64_t position, const std::int16_t* samples, std::int64_t count, const PacketSink& sink);
  // Codes what is gathered (the last, short frame) and empties the coder. Writes after it fail.
  HRESULT Finish(const PacketSink& sink);

 private:
  SoundEncoder() = default;
  bool Open(Container container);
  // Appends samples (nullptr: silence) and codes every whole frame gathered.
  HRESULT Take(const std::int16_t* samples, std::int64_t count, const PacketSink& sink);
  // Codes `count` gathered sample frames from `offset` on and passes the packets out.
  HRESULT CodeGathered(std::int64_t offset, std::int64_t count, const PacketSink& sink);
  HRESULT Receive(const PacketSink& sink);

  AudioStreamFormat format_;
  std::vector<std::uint8_t> privateData_;
  AVCodecContext* context_ = nullptr;  // none for PCM
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int packetSamples_ = 0;               // samples in each frame handed to the coder
  std::vector<std::int16_t> gathered_;  // interleaved, not yet coded
  std::int64_t gatheredAt_ = 0;         // position of gathered_[0]
  std::int64_t next_ = 0;
  bool finished_ = false;
};

}  // namespace codec
