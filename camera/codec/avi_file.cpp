// The AVI file services: reference-counted files and streams over a ContainerWriter, the
// compressed stream that runs each written frame through a compressor entry's encoder, and the
// sound stream beside it. The file name's extension chooses the container: AVI, or MP4, Matroska,
// WebM or GIF.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "camera/codec/compressor_settings.h"
#include "camera/codec/compressor_table.h"
#include "camera/codec/container.h"
#include "camera/codec/container_writer.h"
#include "camera/codec/dib_format.h"
#include "camera/codec/encoding_pipeline.h"
#include "camera/codec/handle_registry.h"
#include "camera/codec/sound_encoder.h"
#include "camera/codec/sound_stream.h"
#include "camera/codec/vfw.h"

struct IAVIFile {
  std::atomic<std::uint32_t> references{1};
  codec::Container container = codec::Container::Avi;
  std::unique_ptr<codec::ContainerWriter> writer;
  bool hasVideo = false;
  bool started = false;           // the header is written
  IAVIStream* writing = nullptr;  // the compressed stream with its format, while it lives
  IAVIStream* sound = nullptr;    // the sound stream, while it lives
};

struct IAVIStream {
  std::atomic<std::uint32_t> references{1};
  IAVIFile* file = nullptr;      // holds a reference
  IAVIStream* source = nullptr;  // compressed streams: holds a reference
  AVISTREAMINFOA info{};
  // Compressed streams only:
  const codec::CompressorEntry* compressor = nullptr;
  AVICOMPRESSOPTIONS options{};
  std::unique_ptr<codec::FrameEncoder> encoder;
  std::unique_ptr<codec::EncodingPipeline> pipeline;  // after the encoder: goes first
  codec::DibFormat format;
  std::int64_t lastPosition = -1;
  std::int64_t lastDemandedKey = -1;     // position of the last key frame the schedule asked for
  codec::VideoStreamFormat videoFormat;  // declared to the writer with the header
  // Sound streams only: the coder from the format on, the stream once the header is written.
  std::unique_ptr<codec::SoundEncoder> soundEncoder;
  std::unique_ptr<codec::SoundStream> soundStream;
};

namespace {

codec::HandleRegistry<IAVIFile> liveFiles;
codec::HandleRegistry<IAVIStream> liveStreams;

constexpr int kDefaultQuality = 7500;

void AddReference(IAVIFile* file) { file->references.fetch_add(1); }
void AddReference(IAVIStream* stream) { stream->references.fetch_add(1); }

std::uint32_t DropReference(IAVIFile* file) {
  const std::uint32_t left = file->references.fetch_sub(1) - 1;
  if (left == 0) liveFiles.Remove(file);  // the writer completes the file
  return left;
}

std::uint32_t DropReference(IAVIStream* stream) {
  const std::uint32_t left = stream->references.fetch_sub(1) - 1;
  if (left == 0) {
    IAVIFile* file = stream->file;
    IAVIStream* source = stream->source;
    if (file && file->writing == stream) file->writing = nullptr;
    if (file && file->sound == stream) file->sound = nullptr;
    liveStreams.Remove(stream);  // its frames in flight are stored first
    if (source) DropReference(source);
    if (file) DropReference(file);
  }
  return left;
}

int QualityOf(const AVICOMPRESSOPTIONS& options) {
  if (options.dwQuality == ICQUALITY_DEFAULT) return kDefaultQuality;
  return static_cast<int>(std::min<std::uint32_t>(options.dwQuality, ICQUALITY_HIGH));
}

// Key frames keep a schedule of their own: the first frame, then the first frame at least
// dwKeyFrameEvery positions after the last one asked for. Key frames an encoder makes of its own
// accord do not move the schedule.
bool KeyFrameDue(const IAVIStream& stream, std::int64_t position) {
  if (stream.lastDemandedKey < 0) return true;
  const std::uint32_t every = stream.options.dwKeyFrameEvery;
  return every > 0 && position - stream.lastDemandedKey >= every;
}

bool IsSound(const IAVIStream& stream) { return stream.info.fccType == streamtypeAUDIO; }

// Writes the file's header once every stream created has its format (the video first in the
// file, then the sound) and sets the streams going. AVIERR_OK while a format is still to come.
HRESULT StartWhenReady(IAVIFile& file) {
  IAVIStream* video = file.writing;
  IAVIStream* sound = file.sound;
  if (file.started || !video || (sound && !sound->soundEncoder)) return AVIERR_OK;
  codec::ContainerWriter& writer = *file.writer;
  const int videoIndex = writer.AddVideoStream(video->videoFormat);
  if (videoIndex < 0) return AVIERR_BADFORMAT;
  const int soundIndex = sound ? writer.AddAudioStream(sound->soundEncoder->Format()) : -1;
  if (sound && soundIndex < 0) return AVIERR_BADFORMAT;
  const HRESULT result = writer.Start();
  if (result != AVIERR_OK) return result;
  file.started = true;
  video->pipeline = std::make_unique<codec::EncodingPipeline>(*video->encoder, writer, videoIndex);
  if (sound)
    sound->soundStream = std::make_unique<codec::SoundStream>(std::move(sound->soundEncoder), writer, soundIndex);
  return AVIERR_OK;
}

// What is still in flight or gathered goes into the file; failures are the streams' to report.
void CompleteStreams(IAVIFile& file) {
  if (file.writing && file.writing->pipeline) file.writing->pipeline->Drain();
  if (file.sound && file.sound->soundStream) file.sound->soundStream->End();
}

HRESULT CreateSoundStream(IAVIFile& file, const AVISTREAMINFOA& info) {
  if (!codec::ContainerHoldsSound(file.container) || file.sound || file.started) return AVIERR_UNSUPPORTED;
  if (info.dwRate == 0 || info.dwScale == 0) return AVIERR_BADPARAM;
  // Sound is taken as the sound layer delivers it: 16-bit stereo at 48 kHz.
  if (info.dwRate != static_cast<std::uint64_t>(codec::kSoundRate) * info.dwScale ||
      info.dwSampleSize != codec::kSoundFrameBytes)
    return AVIERR_BADFORMAT;
  return AVIERR_OK;
}

HRESULT SetSoundFormat(IAVIStream& stream, std::int32_t position, const void* format, std::int32_t formatSize) {
  if (stream.soundEncoder || stream.soundStream) return AVIERR_UNSUPPORTED;  // fixed once set
  // A PCMWAVEFORMAT (16 bytes, without cbSize) is taken as well.
  if (position != 0 || !format || formatSize < 16) return AVIERR_BADPARAM;
  WAVEFORMATEX wave{};
  std::memcpy(&wave, format, std::min<std::size_t>(static_cast<std::size_t>(formatSize), sizeof wave));
  if (wave.wFormatTag != WAVE_FORMAT_PCM || wave.nChannels != codec::kSoundChannels ||
      wave.nSamplesPerSec != static_cast<std::uint32_t>(codec::kSoundRate) || wave.wBitsPerSample != 16 ||
      wave.nBlockAlign != codec::kSoundFrameBytes ||
      wave.nAvgBytesPerSec != static_cast<std::uint32_t>(codec::kSoundRate * codec::kSoundFrameBytes))
    return AVIERR_BADFORMAT;
  stream.soundEncoder = codec::SoundEncoder::Create(stream.file->container);
  if (!stream.soundEncoder) return AVIERR_NOCOMPRESSOR;
  const HRESULT result = StartWhenReady(*stream.file);
  if (result != AVIERR_OK) stream.soundEncoder.reset();
  return result;
}

HRESULT WriteSound(IAVIStream& stream, std::int32_t start, std::int32_t samples, const void* buffer,
                   std::int32_t bufferSize, std::int32_t* samplesWritten, std::int32_t* bytesWritten) {
  if (!stream.soundStream) return AVIERR_UNSUPPORTED;  // no header yet
  if (samples < 1 || !buffer || start < -1) return AVIERR_BADPARAM;
  const std::int64_t bytes = std::int64_t{samples} * codec::kSoundFrameBytes;
  if (bufferSize < bytes) return AVIERR_BADSIZE;
  const HRESULT result = stream.soundStream->Write(start, static_cast<const std::int16_t*>(buffer), samples);
  if (result != AVIERR_OK) return result;
  if (samplesWritten) *samplesWritten = samples;
  if (bytesWritten) *bytesWritten = static_cast<std::int32_t>(bytes);
  return AVIERR_OK;
}

}  // namespace

void AVIFileInit() {}
void AVIFileExit() {}

HRESULT AVIFileOpenA(PAVIFILE* file, const char* fileName, std::uint32_t mode, const CLSID* handler) {
  if (!file) return AVIERR_BADPARAM;
  *file = nullptr;
  if (!fileName || handler) return AVIERR_BADPARAM;
  if (mode != (OF_WRITE | OF_CREATE)) return AVIERR_BADFLAGS;
  const codec::Container container = codec::ContainerOfFile(fileName);
  auto writer = codec::ContainerWriter::Create(fileName, container);
  if (!writer) return AVIERR_FILEOPEN;
  auto opened = std::make_unique<IAVIFile>();
  opened->container = container;
  opened->writer = std::move(writer);
  *file = liveFiles.Add(std::move(opened));
  return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOA* info) {
  if (!stream) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!liveFiles.Contains(file)) return AVIERR_BADHANDLE;
  if (!info || (info->fccType != streamtypeVIDEO && info->fccType != streamtypeAUDIO)) return AVIERR_UNSUPPORTED;
  if (info->dwRate > 0x7FFFFFFF || info->dwScale > 0x7FFFFFFF) return AVIERR_BADPARAM;
  if (info->fccType == streamtypeAUDIO) {
    if (const HRESULT refused = CreateSoundStream(*file, *info); refused != AVIERR_OK) return refused;
  } else {
    if (info->dwRate == 0 || info->dwScale == 0) return AVIERR_BADPARAM;
    if (file->hasVideo) return AVIERR_UNSUPPORTED;  // one video stream per file
    file->hasVideo = true;
  }
  auto created = std::make_unique<IAVIStream>();
  created->info = *info;
  created->file = file;
  AddReference(file);
  *stream = liveStreams.Add(std::move(created));
  if (IsSound(**stream)) file->sound = *stream;
  return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                const CLSID* handler) {
  if (!compressed) return AVIERR_BADPARAM;
  *compressed = nullptr;
  if (!liveStreams.Contains(source) || source->compressor) return AVIERR_BADHANDLE;
  if (!options || handler) return AVIERR_BADPARAM;
  if (IsSound(*source)) return AVIERR_UNSUPPORTED;  // sound is coded by its own stream
  if (options->fccType != 0 && options->fccType != streamtypeVIDEO) return AVIERR_UNSUPPORTED;
  const codec::CompressorEntry* entry = codec::FindInstalledCompressor(options->fccHandler);
  if (!entry) return AVIERR_NOCOMPRESSOR;
  auto created = std::make_unique<IAVIStream>();
  created->info = source->info;
  created->info.fccHandler = entry->fourcc;
  created->file = source->file;
  AddReference(created->file);
  created->source = source;
  AddReference(source);
  created->compressor = entry;
  created->options = *options;
  *compressed = liveStreams.Add(std::move(created));
  return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, std::int32_t position, const void* format, std::int32_t formatSize) {
  if (!liveStreams.Contains(stream)) return AVIERR_BADHANDLE;
  if (IsSound(*stream)) return SetSoundFormat(*stream, position, format, formatSize);
  // Uncompressed streams are not written here; the format of a stream is fixed once set.
  if (!stream->compressor || stream->encoder) return AVIERR_UNSUPPORTED;
  if (position != 0 || !format || formatSize < 0) return AVIERR_BADPARAM;
  const auto dib = codec::ReadDibFormat(format, static_cast<std::size_t>(formatSize));
  if (!dib || !codec::TakesFormat(*stream->compressor, *dib)) return AVIERR_BADFORMAT;
  // Never a file its players cannot read.
  const codec::Container container = stream->file->container;
  if (!codec::ContainerTakes(container, *stream->compressor)) return AVIERR_UNSUPPORTED;

  codec::EncoderSetup setup;
  setup.input = *dib;
  setup.quality = QualityOf(stream->options);
  setup.rate = static_cast<int>(stream->info.dwRate);
  setup.scale = static_cast<int>(stream->info.dwScale);
  setup.settings = codec::SettingValues(*stream->compressor);
  setup.globalHeader = container != codec::Container::Avi && container != codec::Container::Gif;
  auto encoder = stream->compressor->makeEncoder(*stream->compressor, setup);
  if (!encoder) return AVIERR_BADFORMAT;

  codec::VideoStreamFormat& streamFormat = stream->videoFormat;
  streamFormat.codecId = stream->compressor->codecId;
  streamFormat.fourcc = stream->compressor->fourcc;
  streamFormat.width = dib->width;
  streamFormat.height = dib->height;
  streamFormat.bitsPerCodedSample = encoder->BitsPerCodedSample();
  streamFormat.codecPrivateData = encoder->CodecPrivateData();
  streamFormat.rate = setup.rate;
  streamFormat.scale = setup.scale;
  streamFormat.name.assign(stream->info.szName, strnlen(stream->info.szName, sizeof stream->info.szName));
  stream->encoder = std::move(encoder);
  stream->format = *dib;
  stream->file->writing = stream;
  // Without a sound stream the header is written now; with one, once the sound has its format.
  const HRESULT result = StartWhenReady(*stream->file);
  if (result != AVIERR_OK) {
    stream->file->writing = nullptr;
    stream->encoder.reset();
  }
  return result;
}

HRESULT AVIStreamWrite(PAVISTREAM stream, std::int32_t start, std::int32_t samples, const void* buffer,
                       std::int32_t bufferSize, std::uint32_t /*flags*/, std::int32_t* samplesWritten,
                       std::int32_t* bytesWritten) {
  if (samplesWritten) *samplesWritten = 0;
  if (bytesWritten) *bytesWritten = 0;
  if (!liveStreams.Contains(stream)) return AVIERR_BADHANDLE;
  if (IsSound(*stream)) return WriteSound(*stream, start, samples, buffer, bufferSize, samplesWritten, bytesWritten);
  // No format set, not a compressed stream, or the header still waits for the sound's format.
  if (!stream->pipeline) return AVIERR_UNSUPPORTED;
  const std::int64_t position = start == -1 ? stream->lastPosition + 1 : start;
  if (samples != 1 || !buffer || position < 0 || position <= stream->lastPosition) return AVIERR_BADPARAM;
  if (bufferSize < 0 || static_cast<std::size_t>(bufferSize) < stream->format.ImageSize()) return AVIERR_BADSIZE;

  const bool key = KeyFrameDue(*stream, position);
  HRESULT result = stream->pipeline->Write(position, key, static_cast<const std::uint8_t*>(buffer));
  std::size_t codedBytes = 0;
  if (result == AVIERR_OK && bytesWritten) result = stream->pipeline->Drain(&codedBytes);
  if (result != AVIERR_OK) return result;
  stream->lastPosition = position;
  if (key) stream->lastDemandedKey = position;
  if (samplesWritten) *samplesWritten = 1;
  if (bytesWritten) *bytesWritten = static_cast<std::int32_t>(codedBytes);
  return AVIERR_OK;
}

HRESULT AVIStreamEndStreaming(PAVISTREAM stream) {
  if (!liveStreams.Contains(stream)) return AVIERR_BADHANDLE;
  if (stream->soundStream) return stream->soundStream->End();
  return stream->pipeline ? stream->pipeline->Drain() : AVIERR_OK;
}

std::uint32_t AVIStreamRelease(PAVISTREAM stream) {
  if (!liveStreams.Contains(stream)) return 0;
  return DropReference(stream);
}

std::uint32_t AVIFileRelease(PAVIFILE file) {
  if (!liveFiles.Contains(file)) return 0;
  return DropReference(file);
}

HRESULT AVIFileFinish(PAVIFILE file) {
  if (!liveFiles.Contains(file)) return AVIERR_BADHANDLE;
  CompleteStreams(*file);
  return file->writer->Finish();
}

HRESULT AVIFileRemoveIfEmpty(PAVIFILE file) {
  if (!liveFiles.Contains(file)) return AVIERR_BADHANDLE;
  // A frame still in flight may yet be stored.
  CompleteStreams(*file);
  static_cast<void>(file->writer->Finish());
  // Sound alone does not make a recording: an attempt whose video failed before its first frame
  // leaves nothing, whatever sound came meanwhile.
  if (file->writer->FrameStored()) return AVIERR_ERROR;
  return file->writer->RemoveCreatedFile() ? AVIERR_OK : AVIERR_ERROR;
}

std::string AVIFileWriteFailure(PAVIFILE file) {
  if (!liveFiles.Contains(file)) return {};
  return file->writer->WriteFailure();
}

HRESULT AVISaveOptionsFree(int /*streams*/, LPAVICOMPRESSOPTIONS* /*options*/) { return AVIERR_OK; }
