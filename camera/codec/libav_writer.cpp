#include "camera/codec/libav_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "camera/codec/mp4_index.h"

namespace codec {
namespace {

constexpr std::int64_t kMaxInterleaveDelay = AV_TIME_BASE;  // a second

const char* MuxerOf(Container container) {
  switch (container) {
    case Container::Avi: return "avi";
    case Container::Mp4: return "mp4";
    case Container::Matroska: return "matroska";
    case Container::WebM: return "webm";
    case Container::Gif: break;
  }
  return nullptr;
}

// How each muxer keeps a recording that dies readable: MP4 in fragments of at most a second
// (and at each key frame), Matroska and WebM in clusters of at most a second. The muxers hold a
// fragment or cluster in memory until it is complete, so that is what a killed recording loses.
// An MP4 with sound writes its index with the first fragment, not before it: only then does it
// know the sound coder's priming (its first packets, before 0) and give the sound an edit list,
// which players skip. With an empty index the muxer would shift the streams so that the priming
// starts at 0, its fragments would not keep where the video starts, and the priming would play
// before the sound: 21 ms late.
const char* MuxerOptions(Container container, bool withSound) {
  switch (container) {
    case Container::Mp4:
      return withSound ? "movflags=+frag_keyframe+delay_moov+default_base_moof:frag_duration=1000000"
                       : "movflags=+frag_keyframe+empty_moov+default_base_moof:frag_duration=1000000";
    case Container::Matroska:
    case Container::WebM: return "cluster_time_limit=1000";
    case Container::Avi:
    case Container::Gif: break;
  }
  return "";
}

bool CopyPrivateData(AVCodecParameters* parameters, std::span<const std::uint8_t> data) {
  if (data.empty()) return true;
  parameters->extradata = static_cast<std::uint8_t*>(av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!parameters->extradata) return false;
  std::memcpy(parameters->extradata, data.data(), data.size());
  parameters->extradata_size = static_cast<int>(data.size());
  return true;
}

}  // namespace

LibavWriter::LibavWriter(const std::string& path, Container container) : ContainerWriter(path), container_(container) {
  if (!File().Opened()) return;
  if (avformat_alloc_output_context2(&context_, nullptr, MuxerOf(container), nullptr) < 0) {
    context_ = nullptr;
    RemoveCreatedFile();
    errno = ENOMEM;
    return;
  }
  // libavformat opens this very file through our descriptor: the name is not looked up again.
  if (avio_open(&context_->pb, File().DescriptorUrl().c_str(), AVIO_FLAG_WRITE) < 0) {
    const int error = errno;
    avformat_free_context(context_);
    context_ = nullptr;
    RemoveCreatedFile();  // ours, and still empty
    errno = error;
  }
}

LibavWriter::~LibavWriter() { Finish(); }

int LibavWriter::AddStream(const StreamClock& clock, std::span<const std::uint8_t> codecPrivateData) {
  if (!context_ || started_) return -1;
  AVStream* stream = avformat_new_stream(context_, nullptr);
  if (!stream || !CopyPrivateData(stream->codecpar, codecPrivateData)) return -1;
  stream->time_base = AVRational{clock.scale, clock.rate};
  clocks_.push_back(clock);
  return stream->index;
}

int LibavWriter::AddVideoStream(const VideoStreamFormat& format) {
  const std::lock_guard<std::mutex> guard(muxerLock_);
  const int index = AddStream({format.rate, format.scale, true, std::nullopt}, format.codecPrivateData);
  if (index < 0) return -1;
  AVStream* stream = context_->streams[index];
  AVCodecParameters* parameters = stream->codecpar;
  parameters->codec_type = AVMEDIA_TYPE_VIDEO;
  parameters->codec_id = static_cast<AVCodecID>(format.codecId);
  // AVI stores the compressor's own FOURCC; the other containers name the codec their own way.
  if (container_ == Container::Avi) parameters->codec_tag = format.fourcc;
  parameters->width = format.width;
  parameters->height = format.height;
  parameters->bits_per_coded_sample = format.bitsPerCodedSample;
  stream->avg_frame_rate = AVRational{format.rate, format.scale};
  if (!format.name.empty()) av_dict_set(&stream->metadata, "title", format.name.c_str(), 0);
  return index;
}

int LibavWriter::AddAudioStream(const AudioStreamFormat& format) {
  const std::lock_guard<std::mutex> guard(muxerLock_);
  const int index = AddStream({format.sampleRate, 1, false, std::nullopt}, format.codecPrivateData);
  if (index < 0) return -1;
  AVCodecParameters* parameters = context_->streams[index]->codecpar;
  parameters->codec_type = AVMEDIA_TYPE_AUDIO;
  parameters->codec_id = static_cast<AVCodecID>(format.codecId);
  parameters->sample_rate = format.sampleRate;
  av_channel_layout_default(&parameters->ch_layout, format.channels);
  parameters->frame_size = format.frameSize;
  parameters->bit_rate = format.bitRate;
  // Matroska and WebM store it as the track's CodecDelay, which players skip. (Muxers before
  // libavformat 60 still shift every stream by it, so the video starts 7 ms late there.)
  parameters->initial_padding = format.initialPadding;
  if (format.codecId == AV_CODEC_ID_PCM_S16LE) {
    parameters->bits_per_coded_sample = 16;
    parameters->block_align = 2 * format.channels;
  }
  return index;
}

HRESULT LibavWriter::Start() {
  const std::lock_guard<std::mutex> guard(muxerLock_);
  if (!context_ || started_ || finished_ || clocks_.empty()) return AVIERR_UNSUPPORTED;
  AVDictionary* options = nullptr;
  av_dict_parse_string(&options, MuxerOptions(container_, clocks_.size() > 1), "=", ":", 0);
  // With sound beside the video the muxer holds each packet until the other stream has caught up
  // with its time. Sound that stops coming (a device gone) would hold the video back in memory,
  // and out of a killed recording's file, for ten seconds by default: at most a second here.
  if (clocks_.size() > 1) context_->max_interleave_delta = kMaxInterleaveDelay;
  const int written = avformat_write_header(context_, &options);
  av_dict_free(&options);
  if (written < 0) {
    NoteAvError(written);
    return Flush() ? AVIERR_BADFORMAT : AVIERR_FILEWRITE;
  }
  started_ = true;
  return Flush() ? AVIERR_OK : AVIERR_FILEWRITE;
}

HRESULT LibavWriter::Write(int stream, std::int64_t position, std::int64_t length, std::span<const std::uint8_t> bytes,
                           bool keyFrame) {
  const std::lock_guard<std::mutex> guard(muxerLock_);
  if (!started_ || finished_) return AVIERR_UNSUPPORTED;
  if (stream < 0 || static_cast<std::size_t>(stream) >= clocks_.size() || length < 1) return AVIERR_BADPARAM;
  StreamClock& clock = clocks_[static_cast<std::size_t>(stream)];
  if (clock.lastPosition && position <= *clock.lastPosition) return AVIERR_BADPARAM;
  // AVI's muxer fills gaps between packets with empty chunks, but not a gap before the first one;
  // the other containers keep each packet's time.
  if (container_ == Container::Avi && !clock.lastPosition && position > 0) {
    const HRESULT result = WritePacket(stream, 0, 1, {}, false);
    if (result != AVIERR_OK) return result;
  }
  const HRESULT result = WritePacket(stream, position, length, bytes, keyFrame);
  if (result != AVIERR_OK) return result;
  clock.lastPosition = position;
  if (clock.video) NoteFrameStored();
  return AVIERR_OK;
}

HRESULT LibavWriter::WritePacket(int stream, std::int64_t position, std::int64_t length,
                                 std::span<const std::uint8_t> bytes, bool keyFrame) {
  const StreamClock& clock = clocks_[static_cast<std::size_t>(stream)];
  const AVRational unit{clock.scale, clock.rate};
  const AVRational timeBase = context_->streams[stream]->time_base;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return AVIERR_MEMORY;
  packet->data = const_cast<std::uint8_t*>(bytes.data());
  packet->size = static_cast<int>(bytes.size());
  packet->stream_index = stream;
  packet->pts = packet->dts = av_rescale_q(position, unit, timeBase);
  packet->duration = av_rescale_q(position + length, unit, timeBase) - packet->pts;
  if (keyFrame) packet->flags |= AV_PKT_FLAG_KEY;
  // Everything before this packet is on disk: where the file ends now.
  const std::int64_t completeSize = avio_tell(context_->pb);
  // With one stream every packet goes out in order as it comes; with two, the muxer puts them in
  // the order of their times.
  const int result = clocks_.size() > 1 ? av_interleaved_write_frame(context_, packet)
                                        : av_write_frame(context_, packet);
  av_packet_free(&packet);
  // Flushed whatever the muxer said, so that a failed write of the bytes is seen here.
  if (!Flush()) {
    // A full disk or a size limit cut the write short: without its broken end the file still
    // plays cleanly up to the last whole frame. When even that fails, the broken end stays;
    // players stop at it.
    if (completeSize >= 0) static_cast<void>(::ftruncate(File().Descriptor(), completeSize));
    return AVIERR_FILEWRITE;
  }
  if (result < 0) {
    NoteAvError(result);
    return AVIERR_ERROR;
  }
  return AVIERR_OK;
}

bool LibavWriter::Flush() {
  avio_flush(context_->pb);
  if (context_->pb->error >= 0) return true;
  NoteAvError(context_->pb->error);
  return false;
}

void LibavWriter::NoteAvError(int averror) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, text, sizeof text);
  NoteFailure(text);
}

HRESULT LibavWriter::Finish() {
  const std::lock_guard<std::mutex> guard(muxerLock_);
  if (finished_ || !context_) return AVIERR_OK;
  finished_ = true;
  HRESULT result = AVIERR_OK;
  if (started_ && context_->pb) {
    if (const int written = av_write_trailer(context_); written < 0) {
      NoteAvError(written);
      result = AVIERR_FILEWRITE;
    }
    if (!Flush()) result = AVIERR_FILEWRITE;
  }
  if (context_->pb) {
    if (const int closed = avio_closep(&context_->pb); closed < 0) {
      NoteAvError(closed);
      result = AVIERR_FILEWRITE;
    }
  }
  avformat_free_context(context_);
  context_ = nullptr;
  // The fragments stay when the index cannot be put in front (no room for the copy, say): the
  // file plays as it is.
  if (result == AVIERR_OK && container_ == Container::Mp4 && FrameStored()) PutIndexInFront(File());
  return result;
}

}  // namespace codec
