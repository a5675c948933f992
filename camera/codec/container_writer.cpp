/*
 * Creates the writer for a recording's container: GifWriter for GIF and LibavWriter for every
 * other kind. It returns null when the file did not open. A writer takes at most one video stream
 * and starts once that stream is added. The first write failure is kept under a lock.
 */
#include "camera/codec/container_writer.h"

#include "camera/codec/gif_writer.h"
#include "camera/codec/libav_writer.h"

namespace codec {

std::unique_ptr<ContainerWriter> ContainerWriter::Create(const std::string& path, Container container) {
  if (container == Container::Gif) {
    auto writer = std::make_unique<GifWriter>(path);
    if (!writer->Opened()) return nullptr;
    return writer;
  }
  auto writer = std::make_unique<LibavWriter>(path, container);
  if (!writer->Opened()) return nullptr;
  return writer;
}

HRESULT ContainerWriter::StartVideoStream(const VideoStreamFormat& format) {
  // A second video stream is refused. videoStream_ is set only after AddVideoStream returns a
  // non-negative index, so a failed add leaves room for another try.
  if (videoStream_ >= 0) return AVIERR_UNSUPPORTED;
  const int stream = AddVideoStream(format);
  if (stream < 0) return AVIERR_BADFORMAT;
  videoStream_ = stream;
  return Start();
}

std::string ContainerWriter::WriteFailure() const {
  const std::lock_guard<std::mutex> guard(failureLock_);
  return writeFailure_;
}

void ContainerWriter::NoteFailure(const std::string& text) {
  const std::lock_guard<std::mutex> guard(failureLock_);
  // Only the first failure is kept; later notes leave it unchanged.
  if (writeFailure_.empty()) writeFailure_ = text;
}

}  // namespace codec
