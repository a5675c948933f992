/*
 * Turns the recording's interleaved 16-bit stereo samples into packets: raw PCM for AVI, AAC for
 * MP4, Opus for Matroska and WebM. Write places each batch at its sample position, filling a gap
 * before it with silence; Take gathers samples and passes whole packets of packetSamples_ to
 * CodeGathered. That hands PCM bytes straight to the sink, or converts them into a libavcodec
 * frame and drains the coder through Receive. gatheredAt_ counts sample frames handed to coding
 * and gives each frame its pts. Finish codes the rest, padded when the coder takes only whole
 * frames, then flushes the coder; Write after it is refused.
 */
#include "camera/codec/sound_encoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace codec {
namespace {

// PCM goes out in packets of 50 ms: few enough chunks for an AVI's index, and little held back.
constexpr int kPcmPacketSamples = kSoundRate / 20;
// AAC at 128 kb/s and Opus at 96 kb/s: stereo that listeners cannot tell from the source, at a
// tenth of PCM's 1536 kb/s.
constexpr int kAacBitRate = 128000;
constexpr int kOpusBitRate = 96000;
// Silence for a skipped stretch is gathered and coded a second at a time.
constexpr std::int64_t kSilenceStep = kSoundRate;

// codec stays null when no coder is found; both fields stay empty for containers without a coder.
struct CoderChoice {
  const AVCodec* codec = nullptr;
  int bitRate = 0;
};

// AVI never reaches this: Open handles its PCM before asking for a coder.
CoderChoice CoderOf(Container container) {
  switch (container) {
    case Container::Mp4: return {avcodec_find_encoder_by_name("aac"), kAacBitRate};
    case Container::Matroska:
    case Container::WebM: {
      // libopus where it is installed; libavcodec's own coder otherwise.
      const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
      if (!codec) codec = avcodec_find_encoder_by_name("opus");
      return {codec, kOpusBitRate};
    }
    case Container::Avi:
    case Container::Gif: break;
  }
  return {};
}

// The coder's sample format nearest ours: 16-bit as it is, else float, interleaved or planar.
AVSampleFormat SampleFormatOf(const AVCodec& codec) {
  const AVSampleFormat wanted[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP};
  for (const AVSampleFormat format : wanted)
    for (const AVSampleFormat* offered = codec.sample_fmts; offered && *offered != AV_SAMPLE_FMT_NONE; ++offered)
      if (*offered == format) return format;
  // None of the three offered: Open fails.
  return AV_SAMPLE_FMT_NONE;
}

// Copies `count` interleaved 16-bit stereo sample frames into the frame's buffers.
void Convert(const std::int16_t* samples, int count, AVFrame& frame) {
  // Maps -32768..32767 onto -1.0 up to just under 1.0; 16384 becomes 0.5.
  constexpr float kScale = 1.0F / 32768.0F;
  switch (static_cast<AVSampleFormat>(frame.format)) {
    case AV_SAMPLE_FMT_S16:
      std::memcpy(frame.data[0], samples, static_cast<std::size_t>(count) * kSoundFrameBytes);
      break;
    case AV_SAMPLE_FMT_FLT: {
      auto* out = reinterpret_cast<float*>(frame.data[0]);
      for (int i = 0; i < count * kSoundChannels; ++i) out[i] = samples[i] * kScale;
      break;
    }
    case AV_SAMPLE_FMT_FLTP:
      // Planar: channel c of sample frame i sits at samples[i * channels + c]; in stereo, frame
      // 3's right channel is samples[7].
      for (int channel = 0; channel < kSoundChannels; ++channel) {
        auto* out = reinterpret_cast<float*>(frame.data[channel]);
        for (int i = 0; i < count; ++i) out[i] = samples[i * kSoundChannels + channel] * kScale;
      }
      break;
    // frame.format is the format SampleFormatOf chose, so only the three cases above arise.
    default: break;
  }
}

}  // namespace

// Null for a container without sound or when no coder can be opened.
std::unique_ptr<SoundEncoder> SoundEncoder::Create(Container container) {
  if (!ContainerHoldsSound(container)) return nullptr;
  std::unique_ptr<SoundEncoder> encoder(new SoundEncoder);
  if (!encoder->Open(container)) return nullptr;
  return encoder;
}

bool SoundEncoder::Open(Container container) {
  format_.sampleRate = kSoundRate;
  format_.channels = kSoundChannels;
  // context_ stays null, which CodeGathered and Finish take as the PCM path.
  if (container == Container::Avi) {
    format_.codecId = AV_CODEC_ID_PCM_S16LE;
    format_.bitRate = kSoundRate * kSoundFrameBytes * 8;
    packetSamples_ = kPcmPacketSamples;
    return true;
  }
  const CoderChoice choice = CoderOf(container);
  if (!choice.codec) return false;
  const AVSampleFormat sampleFormat = SampleFormatOf(*choice.codec);
  if (sampleFormat == AV_SAMPLE_FMT_NONE) return false;
  context_ = avcodec_alloc_context3(choice.codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!context_ || !frame_ || !packet_) return false;
  context_->sample_rate = kSoundRate;
  av_channel_layout_default(&context_->ch_layout, kSoundChannels);
  context_->sample_fmt = sampleFormat;
  context_->bit_rate = choice.bitRate;
  context_->time_base = AVRational{1, kSoundRate};
  // Every container but AVI keeps the coder's header in the stream's description.
  context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // libavcodec's own Opus coder is marked experimental; it is the fall-back only.
  if (std::strcmp(choice.codec->name, "opus") == 0) context_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  if (avcodec_open2(context_, choice.codec, nullptr) < 0) return false;
  if (context_->extradata_size > 0)
    privateData_.assign(context_->extradata, context_->extradata + context_->extradata_size);
  format_.codecId = choice.codec->id;
  format_.frameSize = context_->frame_size;
  format_.bitRate = choice.bitRate;
  // The coder's priming, which the writer passes on to the muxer.
  format_.initialPadding = context_->initial_padding;
  format_.codecPrivateData = privateData_;
  // A coder reporting frame_size 0 takes any count; 1024 sample frames is then the packet size.
  packetSamples_ = context_->frame_size > 0 ? context_->frame_size : 1024;
  return true;
}

SoundEncoder::~SoundEncoder() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&context_);
}

HRESULT SoundEncoder::Write(std::int64_t position, const std::int16_t* samples, std::int64_t count,
                            const PacketSink& sink) {
  if (finished_) return AVIERR_UNSUPPORTED;
  // A position before next_ would overlap samples already taken.
  if (position < next_ || count < 0 || (count > 0 && !samples)) return AVIERR_BADPARAM;
  // A skipped stretch becomes silence of its length, so what follows keeps its time.
  HRESULT result = Take(nullptr, position - next_, sink);
  if (result == AVIERR_OK) result = Take(samples, count, sink);
  // next_ moves only when both parts were taken.
  if (result == AVIERR_OK) next_ = position + count;
  return result;
}

HRESULT SoundEncoder::Take(const std::int16_t* samples, std::int64_t count, const PacketSink& sink) {
  while (count > 0) {
    // Silence is added at most kSilenceStep at a time, so a long gap never makes gathered_ grow by
    // its whole length.
    const std::int64_t step = samples ? count : std::min(count, kSilenceStep);
    if (samples) {
      gathered_.insert(gathered_.end(), samples, samples + step * kSoundChannels);
      samples += step * kSoundChannels;
    } else {
      gathered_.resize(gathered_.size() + static_cast<std::size_t>(step * kSoundChannels), 0);
    }
    count -= step;
    HRESULT result = AVIERR_OK;
    std::size_t coded = 0;  // sample frames
    // Codes whole packets from the front: with packetSamples_ 1024 and 2500 gathered, packets at
    // offsets 0 and 1024, leaving 452.
    while (result == AVIERR_OK &&
           gathered_.size() / kSoundChannels - coded >= static_cast<std::size_t>(packetSamples_)) {
      result = CodeGathered(static_cast<std::int64_t>(coded), packetSamples_, sink);
      coded += static_cast<std::size_t>(packetSamples_);
    }
    // Erased even after a failure, so packets already handed on are not coded again.
    gathered_.erase(gathered_.begin(), gathered_.begin() + static_cast<std::ptrdiff_t>(coded * kSoundChannels));
    if (result != AVIERR_OK) return result;
  }
  return AVIERR_OK;
}

HRESULT SoundEncoder::CodeGathered(std::int64_t offset, std::int64_t count, const PacketSink& sink) {
  // offset and count are in sample frames; the int16 index is that times the channels.
  const std::int16_t* samples = gathered_.data() + offset * kSoundChannels;
  const std::int64_t position = gatheredAt_;
  // Advanced before coding, so the next packet's position is set even if this one fails.
  gatheredAt_ += count;
  if (!context_) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
    return sink(position, count, {bytes, static_cast<std::size_t>(count * kSoundFrameBytes)});
  }
  // Fresh buffers for each frame, sized for count sample frames.
  av_frame_unref(frame_);
  frame_->nb_samples = static_cast<int>(count);
  frame_->format = context_->sample_fmt;
  frame_->sample_rate = kSoundRate;
  if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0 || av_frame_get_buffer(frame_, 0) < 0)
    return AVIERR_MEMORY;
  Convert(samples, static_cast<int>(count), *frame_);
  // In sample frames, matching the coder's time base of 1 / kSoundRate.
  frame_->pts = position;
  if (avcodec_send_frame(context_, frame_) < 0) return AVIERR_COMPRESSOR;
  return Receive(sink);
}

// Drains every packet ready: EAGAIN means the coder wants more input, EOF that a flush is
// complete.
HRESULT SoundEncoder::Receive(const PacketSink& sink) {
  for (;;) {
    const int received = avcodec_receive_packet(context_, packet_);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return AVIERR_OK;
    if (received < 0) return AVIERR_COMPRESSOR;
    // A packet without a duration is taken to hold one packet's worth of sample frames.
    const std::int64_t length = packet_->duration > 0 ? packet_->duration : packetSamples_;
    const HRESULT result = sink(packet_->pts, length, {packet_->data, static_cast<std::size_t>(packet_->size)});
    av_packet_unref(packet_);
    if (result != AVIERR_OK) return result;
  }
}

HRESULT SoundEncoder::Finish(const PacketSink& sink) {
  if (finished_) return AVIERR_OK;
  finished_ = true;
  auto left = static_cast<std::int64_t>(gathered_.size() / kSoundChannels);
  if (left > 0) {
    // A coder that takes only whole frames gets the last one padded with silence.
    const bool takesShort = !context_ || (context_->codec->capabilities &
                                          (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    if (!takesShort) {
      gathered_.resize(static_cast<std::size_t>(packetSamples_) * kSoundChannels, 0);
      left = packetSamples_;
    }
    const HRESULT result = CodeGathered(0, left, sink);
    gathered_.clear();
    if (result != AVIERR_OK) return result;
  }
  if (!context_) return AVIERR_OK;
  // A null frame starts the coder's draining; Receive then collects held-back packets until EOF.
  if (avcodec_send_frame(context_, nullptr) < 0) return AVIERR_COMPRESSOR;
  return Receive(sink);
}

}  // namespace codec
