/*
 * Writes a GIF file by appending at a tracked end offset with pwrite: the header on Start, each
 * non-empty frame block from Write, then the trailer on Finish. A block's two delay bytes, at
 * kDelayOffset into it, are patched in place by EndLastBlockAt once the next frame's position is
 * known. Calls go AddVideoStream, Start, any number of Write, then Finish, which the destructor
 * also calls. Empty frames only advance lastPosition_, so the previous block's delay stretches
 * over them.
 */
#include "camera/codec/gif_writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "camera/codec/gif/gif_file.h"
#include "platform/file_system.h"

namespace codec {
namespace {

// GIF's longest delay: 655.35 s. A longer stretch shows the frame that long.
constexpr std::int64_t kLongestDelay = 0xFFFF;

}  // namespace

GifWriter::GifWriter(const std::string& path) : ContainerWriter(path) {}

GifWriter::~GifWriter() { Finish(); }

int GifWriter::AddVideoStream(const VideoStreamFormat& format) {
  if (!Opened() || hasStream_ || started_ || format.codecId != AV_CODEC_ID_GIF) return -1;
  if (format.width < 1 || format.height < 1 || format.width > 0xFFFF || format.height > 0xFFFF) return -1;
  if (format.rate < 1 || format.scale < 1) return -1;
  format_ = format;
  // The header is built from width and height alone.
  format_.codecPrivateData = {};
  hasStream_ = true;
  return 0;
}

HRESULT GifWriter::Start() {
  if (!hasStream_ || started_ || finished_) return AVIERR_UNSUPPORTED;
  const HRESULT result = Append(gif::FileHeader(format_.width, format_.height));
  if (result == AVIERR_OK) started_ = true;
  return result;
}

std::int64_t GifWriter::Hundredths(std::int64_t position) const {
  // Rounded to nearest: at rate 30 and scale 1, position 7 gives (700 + 15) / 30 = 23.
  const std::int64_t numerator = position * 100 * format_.scale;
  return (numerator + format_.rate / 2) / format_.rate;
}

HRESULT GifWriter::Append(std::span<const std::uint8_t> bytes) {
  const int fd = File().Descriptor();
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Short writes resume at end_ + done; end_ advances only once every byte is written.
    const ssize_t written = ::pwrite(fd, bytes.data() + done, bytes.size() - done, end_ + static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes is reported as the disk being full.
    if (written <= 0) {
      NoteFailure(platform::SystemErrorText(written < 0 ? errno : ENOSPC));
      // Without its broken end the file still shows every whole frame.
      static_cast<void>(::ftruncate(fd, end_));
      return AVIERR_FILEWRITE;
    }
    done += static_cast<std::size_t>(written);
  }
  end_ += static_cast<std::int64_t>(bytes.size());
  return AVIERR_OK;
}

HRESULT GifWriter::EndLastBlockAt(std::int64_t position) {
  if (lastBlockAt_ < 0) return AVIERR_OK;
  // Differences of rounded totals keep the clock from drifting: at rate 30, positions 0, 1, 2 give
  // totals 0, 3, 7 and delays 3, 4.
  const std::int64_t delay =
      std::clamp<std::int64_t>(Hundredths(position) - Hundredths(lastBlockPosition_), 0, kLongestDelay);
  // Low byte first, as GIF stores it.
  const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(delay & 0xFF),
                                          static_cast<std::uint8_t>(delay >> 8)};
  const off_t at = static_cast<off_t>(lastBlockAt_ + static_cast<std::int64_t>(gif::kDelayOffset));
  if (::pwrite(File().Descriptor(), bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) {
    NoteFailure(platform::SystemErrorText(errno));
    return AVIERR_FILEWRITE;
  }
  return AVIERR_OK;
}

HRESULT GifWriter::Write(int stream, std::int64_t position, std::int64_t length, std::span<const std::uint8_t> bytes,
                         bool /*keyFrame*/) {
  if (!started_ || finished_) return AVIERR_UNSUPPORTED;
  if (stream != 0 || length < 1 || position <= lastPosition_) return AVIERR_BADPARAM;
  if (bytes.empty()) {
    lastPosition_ = position;
    return AVIERR_OK;
  }
  // The block must reach past its delay field, so that the later patch stays inside it.
  if (bytes.size() <= gif::kDelayOffset + 1) return AVIERR_BADPARAM;
  HRESULT result = EndLastBlockAt(position);
  // Taken before Append, and kept only when the delay patch and the append both succeed.
  const std::int64_t blockAt = end_;
  if (result == AVIERR_OK) result = Append(bytes);
  if (result != AVIERR_OK) return result;
  lastBlockAt_ = blockAt;
  lastBlockPosition_ = position;
  lastPosition_ = position;
  NoteFrameStored();
  return AVIERR_OK;
}

HRESULT GifWriter::Finish() {
  if (finished_ || !Opened()) return AVIERR_OK;
  // Set first, so a later call, such as the destructor's, does nothing.
  finished_ = true;
  if (!started_) return AVIERR_OK;
  // One past the last position seen, empty frames included, so the final block covers them too.
  HRESULT result = EndLastBlockAt(lastPosition_ + 1);
  const std::array<std::uint8_t, 1> trailer{gif::kTrailer};
  if (result == AVIERR_OK) result = Append(trailer);
  return result;
}

}  // namespace codec
