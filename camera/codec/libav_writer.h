#pragma once
// Recordings through libavformat's muxers: AVI, MP4, Matroska and WebM. An MP4 is written in
// fragments of a second while recording, so that a killed recording still plays up to its last
// seconds, and rewritten at the end with its index in front, as browsers want it.
//
// Thread use: the video's coding thread and a sound thread may write at the same time; every
// call goes through one lock around the muxer.
#include <mutex>
#include <optional>
#include <vector>

#include "camera/codec/container_writer.h"

struct AVFormatContext;

namespace codec {

class LibavWriter final : public ContainerWriter {
 public:
  // Check Opened() before use.
  LibavWriter(const std::string& path, Container container);
  ~LibavWriter() override;

  bool Opened() const { return context_ != nullptr; }
  int AddVideoStream(const VideoStreamFormat& format) override;
  int AddAudioStream(const AudioStreamFormat& format) override;
  HRESULT Start() override;
  HRESULT Write(int stream, std::int64_t position, std::int64_t length, std::span<const std::uint8_t> bytes,
                bool keyFrame) override;
  HRESULT Finish() override;

 private:
  struct StreamClock {
    int rate = 1, scale = 1;  // a position's unit is scale / rate seconds
    bool video = false;       // its packets are frames: they make the file more than empty
    std::optional<std::int64_t> lastPosition;
  };
  int AddStream(const StreamClock& clock, std::span<const std::uint8_t> codecPrivateData);
  HRESULT WritePacket(int stream, std::int64_t position, std::int64_t length, std::span<const std::uint8_t> bytes,
                      bool keyFrame);
  bool Flush();
  void NoteAvError(int averror);

  Container container_;
  std::mutex muxerLock_;  // guards everything below
  AVFormatContext* context_ = nullptr;
  std::vector<StreamClock> clocks_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace codec
