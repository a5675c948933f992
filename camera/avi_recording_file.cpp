/*
 * Drives one recording's AVI file through the AVI file services in the order they need: Open
 * creates the file and every stream before any format is set, Write and WriteSound hand over
 * frames and samples, EndWrites waits for them, and Close finishes the file before releasing
 * anything. Open's steps run only while each earlier one succeeds, and Close cleans up whatever
 * was obtained.
 */
#include "camera/avi_recording_file.h"

#include <QFile>
#include <cerrno>

#include "platform/file_system.h"

namespace {

constexpr std::uint32_t kSoundRate = 48000;
constexpr std::uint16_t kSoundChannels = 2;
// Bytes per sample frame: 2 channels of 2 bytes each, so 4.
constexpr std::uint16_t kSoundBlock = kSoundChannels * sizeof(std::int16_t);

AVISTREAMINFOA SoundHeader() {
  AVISTREAMINFOA header{};
  header.fccType = streamtypeAUDIO;
  header.dwScale = 1;
  header.dwRate = kSoundRate;
  header.dwSampleSize = kSoundBlock;
  // A fifth of a second of sound: 48000 / 5 = 9600 frames of 4 bytes, so 38400 bytes.
  header.dwSuggestedBufferSize = kSoundRate / 5 * kSoundBlock;
  return header;
}

WAVEFORMATEX SoundFormat() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = kSoundChannels;
  format.nSamplesPerSec = kSoundRate;
  format.nAvgBytesPerSec = kSoundRate * kSoundBlock;
  format.nBlockAlign = kSoundBlock;
  format.wBitsPerSample = 16;
  return format;
}

}  // namespace

HRESULT TAviRecordingFile::Open(const QString& fileName, const AVISTREAMINFOA& header,
                                const AVICOMPRESSOPTIONS& options, const void* format, std::int32_t formatSize,
                                bool withSound) {
  // Set before any step can fail, so that Close cleans up after a partly opened file, and each
  // AVIFileInit is matched by one AVIFileExit.
  opened_ = true;
  options_ = options;
  AVIFileInit();
  HRESULT result = AVIFileOpenA(&file_, QFile::encodeName(fileName).constData(), OF_WRITE | OF_CREATE, nullptr);
  // errno is read right after the failed open, before later calls can overwrite it.
  if (result == AVIERR_FILEOPEN) failureReason_ = QString::fromStdString(platform::SystemErrorText(errno));
  if (result == AVIERR_OK) result = AVIFileCreateStreamA(file_, &stream_, &header);
  // Every stream is declared before the first format is set: the file's header names them all.
  const AVISTREAMINFOA soundHeader = SoundHeader();
  if (result == AVIERR_OK && withSound) result = AVIFileCreateStreamA(file_, &sound_, &soundHeader);
  if (result == AVIERR_OK) result = AVIMakeCompressedStream(&compressed_, stream_, &options_, nullptr);
  if (result == AVIERR_OK) result = AVIStreamSetFormat(compressed_, 0, format, formatSize);
  const WAVEFORMATEX soundFormat = SoundFormat();
  if (result == AVIERR_OK && sound_) result = AVIStreamSetFormat(sound_, 0, &soundFormat, sizeof soundFormat);
  return result;
}

HRESULT TAviRecordingFile::WriteSound(std::int64_t position, std::span<const std::int16_t> samples) {
  if (!sound_) return AVIERR_UNSUPPORTED;
  // The stream counts frames, not values: 960 interleaved values make 480 frames.
  const auto frames = static_cast<std::int32_t>(samples.size() / kSoundChannels);
  return AVIStreamWrite(sound_, static_cast<std::int32_t>(position), frames, samples.data(),
                        static_cast<std::int32_t>(samples.size_bytes()), 0, nullptr, nullptr);
}

HRESULT TAviRecordingFile::Write(std::int32_t position, const void* pixels, std::int32_t size) {
  return AVIStreamWrite(compressed_, position, 1, pixels, size, 0, nullptr, nullptr);
}

HRESULT TAviRecordingFile::EndWrites() {
  const HRESULT sound = sound_ ? AVIStreamEndStreaming(sound_) : AVIERR_OK;
  const HRESULT frames = compressed_ ? AVIStreamEndStreaming(compressed_) : AVIERR_OK;
  // A video failure is reported ahead of a sound failure.
  return frames != AVIERR_OK ? frames : sound;
}

HRESULT TAviRecordingFile::Close(bool attemptFailed) {
  if (!opened_) return AVIERR_OK;
  opened_ = false;
  // Finished before the releases, which cannot tell whether the file's end was written.
  const HRESULT finished = file_ ? AVIFileFinish(file_) : AVIERR_OK;
  if (file_) {
    // A reason already taken from a failed open is kept.
    if (failureReason_.isEmpty()) failureReason_ = QString::fromStdString(AVIFileWriteFailure(file_));
    // The answer is dropped: the file stays whenever a frame was stored.
    if (attemptFailed || finished != AVIERR_OK) static_cast<void>(AVIFileRemoveIfEmpty(file_));
  }
  LPAVICOMPRESSOPTIONS options = &options_;
  AVISaveOptionsFree(1, &options);
  // The file goes first; the streams still hold references to it, so it lives until the last of
  // them is released.
  if (file_) AVIFileRelease(file_);
  if (stream_) AVIStreamRelease(stream_);
  if (compressed_) AVIStreamRelease(compressed_);
  if (sound_) AVIStreamRelease(sound_);
  file_ = nullptr;
  sound_ = nullptr;
  stream_ = nullptr;
  compressed_ = nullptr;
  AVIFileExit();
  return finished;
}
