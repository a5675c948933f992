#pragma once
// A recording's sound stream once its file's header is written: each write is coded on the
// caller's thread (the sound thread) and its packets stored beside the video at their positions.
// Sound is small beside video, so no thread of its own is needed. A failure is sticky and comes
// back with every later write and with End.
//
// Thread use: any thread; calls are taken one at a time (the sound thread writes while the
// recording's thread may end the file).
#include <cstdint>
#include <memory>
#include <mutex>

#include "camera/codec/sound_encoder.h"

namespace codec {

class SoundStream {
 public:
  // Stores the coded sound as `stream` of the writer.
  SoundStream(std::unique_ptr<SoundEncoder> encoder, ContainerWriter& writer, int stream);
  // Ends the stream: what is gathered is stored first.
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  // `count` sample frames of interleaved 16-bit stereo at position `start` (-1: right after the
  // last), not before the end of the last write. AVIERR_BADPARAM for a position that goes back,
  // AVIERR_UNSUPPORTED once ended, else the coder's or the file's failure.
  HRESULT Write(std::int64_t start, const std::int16_t* samples, std::int64_t count);
  // Codes what is gathered and empties the coder; AVIERR_OK or the first failure. Later calls
  // only report.
  HRESULT End();

 private:
  HRESULT Store(std::int64_t position, std::int64_t length, std::span<const std::uint8_t> bytes);

  std::mutex lock_;  // guards everything below
  std::unique_ptr<SoundEncoder> encoder_;
  ContainerWriter& writer_;
  const int stream_;
  HRESULT failure_ = AVIERR_OK;
  bool ended_ = false;
};

}  // namespace codec
