/*
 * Couples a SoundEncoder to a ContainerWriter under one mutex: Write and End lock it and give the
 * encoder a sink that stores each packet as the writer's stream. The first failure stays in
 * failure_ and is returned by every later call. The destructor runs End, so gathered sound is
 * stored even without an explicit End.
 */
#include "camera/codec/sound_stream.h"

namespace codec {

SoundStream::SoundStream(std::unique_ptr<SoundEncoder> encoder, ContainerWriter& writer, int stream)
    : encoder_(std::move(encoder)), writer_(writer), stream_(stream) {}

SoundStream::~SoundStream() { End(); }

HRESULT SoundStream::Store(std::int64_t position, std::int64_t length, std::span<const std::uint8_t> bytes) {
  return writer_.Write(stream_, position, length, bytes, true);  // every sound packet stands alone
}

HRESULT SoundStream::Write(std::int64_t start, const std::int16_t* samples, std::int64_t count) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (failure_ != AVIERR_OK) return failure_;
  if (ended_) return AVIERR_UNSUPPORTED;
  // -1 resumes at Next(): after 960 frames written from 0, it becomes 960.
  const std::int64_t position = start == -1 ? encoder_->Next() : start;
  // A rejected position leaves failure_ untouched, so later writes still go through.
  if (position < encoder_->Next()) return AVIERR_BADPARAM;
  failure_ = encoder_->Write(position, samples, count, [this](std::int64_t at, std::int64_t length, auto bytes) {
    return Store(at, length, bytes);
  });
  return failure_;
}

HRESULT SoundStream::End() {
  const std::lock_guard<std::mutex> guard(lock_);
  // A repeated End only reports; Finish runs once.
  if (ended_) return failure_;
  ended_ = true;
  // After a failure the file ends where the sound stopped.
  if (failure_ != AVIERR_OK) return failure_;
  failure_ =
      encoder_->Finish([this](std::int64_t at, std::int64_t length, auto bytes) { return Store(at, length, bytes); });
  return failure_;
}

}  // namespace codec
