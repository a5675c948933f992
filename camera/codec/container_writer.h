#pragma once
// A recording's file: its streams declared, its header written, coded frames (and, for every
// container but GIF, a second stream's packets) stored at their positions, and its end written.
// Whatever is written reaches the operating system at once, so that a recording that dies leaves a
// file players read up to its last frames. One implementation per kind of writer: libavformat's
// muxers (AVI, MP4, Matroska, WebM) and our own GIF writer.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "camera/codec/container.h"
#include "camera/codec/created_file.h"
#include "camera/codec/vfw_types.h"

namespace codec {

struct VideoStreamFormat {
  int codecId = 0;           // AVCodecID
  std::uint32_t fourcc = 0;  // AVI: stored as the stream's handler and the format's compression
  int width = 0, height = 0;
  int bitsPerCodedSample = 0;
  std::span<const std::uint8_t> codecPrivateData;
  int rate = 10, scale = 1;  // frames per second = rate / scale; positions count frames
  std::string name;          // stream name, may be empty
};

struct AudioStreamFormat {
  int codecId = 0;  // AVCodecID
  int sampleRate = 48000;
  int channels = 2;
  int frameSize = 0;  // samples in each packet, 0 when packets vary
  int bitRate = 0;
  int initialPadding = 0;                          // the coder's priming samples, which players skip
  std::span<const std::uint8_t> codecPrivateData;  // what the decoder needs (an AAC or Opus header)
};

class ContainerWriter {
 public:
  // Creates the file for the container where nothing stands under its name, never through a link
  // and never replacing anything; nullptr (with errno) when it cannot be created.
  static std::unique_ptr<ContainerWriter> Create(const std::string& path, Container container);
  virtual ~ContainerWriter() = default;
  ContainerWriter(const ContainerWriter&) = delete;
  ContainerWriter& operator=(const ContainerWriter&) = delete;

  // Declares a stream, before Start; its number, or -1 when the container cannot hold it.
  virtual int AddVideoStream(const VideoStreamFormat& format) = 0;
  virtual int AddAudioStream(const AudioStreamFormat& format) = 0;
  // Writes the file's header. Once, after the streams are declared.
  virtual HRESULT Start() = 0;
  // Stores a coded frame or packet of `stream` at `position` (in the stream's units: frames of
  // video, samples of sound), lasting `length` of them; positions rise within a stream and may
  // skip (a skipped stretch keeps its time). A sound coder's first packets may come before 0
  // (AAC's and Opus's priming samples). AVIERR_FILEWRITE when the bytes could not be written.
  virtual HRESULT Write(int stream, std::int64_t position, std::int64_t length, std::span<const std::uint8_t> bytes,
                        bool keyFrame) = 0;
  // Writes the file's end (index, final sizes) and closes it. Runs once; also done on destruction.
  virtual HRESULT Finish() = 0;

  // One video stream, started at once; its frames stored with WriteFrame.
  HRESULT StartVideoStream(const VideoStreamFormat& format);
  HRESULT WriteFrame(std::int64_t position, std::span<const std::uint8_t> bytes, bool keyFrame) {
    return Write(videoStream_, position, 1, bytes, keyFrame);
  }

  // Whether a video frame (not just a header, an empty chunk or sound) is stored in the file.
  bool FrameStored() const { return frameStored_; }
  // The system's or libavformat's words for the first failure to write the file ("No space left
  // on device", "File too large"...); empty while there was none. Any thread.
  std::string WriteFailure() const;
  // Removes the file this writer created, when its name still leads to it. True when removed.
  bool RemoveCreatedFile() { return file_.Remove(); }

 protected:
  explicit ContainerWriter(const std::string& path) : file_(path) {}
  CreatedFile& File() { return file_; }
  const CreatedFile& File() const { return file_; }
  // The first failure is the cause; later ones follow from it.
  void NoteFailure(const std::string& text);
  void NoteFrameStored() { frameStored_ = true; }

 private:
  CreatedFile file_;
  int videoStream_ = -1;
  std::atomic<bool> frameStored_{false};  // written on the video's coding thread
  mutable std::mutex failureLock_;
  std::string writeFailure_;  // guarded by failureLock_
};

}  // namespace codec
