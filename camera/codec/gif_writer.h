#pragma once
// Recordings into looping GIF files, written by ourselves: the header, then each frame's block as
// it comes. A block's delay is set once the next frame's time is known, so that the recording's
// clock holds in GIF's hundredths of a second; a killed recording leaves a GIF that shows every
// frame written.
#include <cstdint>

#include "camera/codec/container_writer.h"

namespace codec {

class GifWriter final : public ContainerWriter {
 public:
  // Check Opened() before use.
  explicit GifWriter(const std::string& path);
  ~GifWriter() override;

  bool Opened() const { return File().Opened(); }
  int AddVideoStream(const VideoStreamFormat& format) override;
  // A GIF holds no sound.
  int AddAudioStream(const AudioStreamFormat&) override { return -1; }
  HRESULT Start() override;
  // An empty block (nothing changed) stores nothing: the last frame shows on.
  HRESULT Write(int stream, std::int64_t position, std::int64_t length, std::span<const std::uint8_t> bytes,
                bool keyFrame) override;
  HRESULT Finish() override;

 private:
  // Hundredths of a second from the start to `position`, on the recording's own clock.
  std::int64_t Hundredths(std::int64_t position) const;
  HRESULT Append(std::span<const std::uint8_t> bytes);
  // Sets the delay of the block written last to end at `position`.
  HRESULT EndLastBlockAt(std::int64_t position);

  VideoStreamFormat format_;
  bool hasStream_ = false;
  bool started_ = false;
  bool finished_ = false;
  std::int64_t lastPosition_ = -1;
  std::int64_t end_ = 0;                 // bytes in the file
  std::int64_t lastBlockAt_ = -1;        // where the block written last begins
  std::int64_t lastBlockPosition_ = -1;  // its frame's position
};

}  // namespace codec
