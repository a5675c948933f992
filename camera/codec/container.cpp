#include "camera/codec/container.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "camera/codec/compressor_table.h"
#include "camera/codec/vfw_types.h"

namespace codec {
namespace {

struct ContainerFacts {
  Container container;
  const char* extension;
  const char* name;
  const char* muxer;  // libavformat's; none for GIF, which is written by our own writer
  std::uint32_t defaultCompressor;
  const char* sound;  // how its sound is stored; "" for none
};

constexpr std::uint32_t kGifFourcc = mmioFOURCC('G', 'I', 'F', ' ');

const std::array<ContainerFacts, 5> kFacts{{
    // Sound: AVI as every player takes it; each other kind with the codec its players expect.
    {Container::Avi, ".avi", "AVI", "avi", mmioFOURCC('M', 'S', 'V', 'C'), "PCM"},
    {Container::Mp4, ".mp4", "MP4", "mp4", mmioFOURCC('H', '2', '6', '4'), "AAC"},
    {Container::Matroska, ".mkv", "Matroska", "matroska", mmioFOURCC('H', '2', '6', '4'), "Opus"},
    {Container::WebM, ".webm", "WebM", "webm", mmioFOURCC('V', 'P', '8', '0'), "Opus"},
    {Container::Gif, ".gif", "GIF", nullptr, kGifFourcc, ""},
}};

const ContainerFacts& FactsOf(Container container) {
  return *std::find_if(kFacts.begin(), kFacts.end(),
                       [container](const ContainerFacts& facts) { return facts.container == container; });
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

Container ContainerOfFile(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return Container::Avi;  // ".mp4" alone is a hidden name
  const std::string extension = Lower(base.substr(dot));
  for (const ContainerFacts& facts : kFacts)
    if (extension == facts.extension) return facts.container;
  return Container::Avi;
}

const char* ContainerName(Container container) { return FactsOf(container).name; }

const char* ContainerExtension(Container container) { return FactsOf(container).extension; }

bool ContainerTakes(Container container, const CompressorEntry& entry) {
  const bool gifFrames = entry.codecId == AV_CODEC_ID_GIF;
  if (container == Container::Gif || gifFrames) return container == Container::Gif && gifFrames;
  // AVI takes every other entry, as it always has; Matroska keeps what has no name of its own
  // there the way AVI does (its VFW mode), so it takes them all too.
  if (container == Container::Avi || container == Container::Matroska) return true;
  const AVOutputFormat* muxer = av_guess_format(FactsOf(container).muxer, nullptr, nullptr);
  return muxer && avformat_query_codec(muxer, static_cast<AVCodecID>(entry.codecId), FF_COMPLIANCE_NORMAL) == 1;
}

bool ContainerTakes(Container container, std::uint32_t fourcc) {
  const CompressorEntry* entry = FindInstalledCompressor(fourcc);
  return entry ? ContainerTakes(container, *entry) : container == Container::Avi;
}

std::uint32_t KeyFrameEveryFor(Container container, std::uint32_t requested, int framesPerSecond) {
  constexpr std::uint32_t kSharedKeyFrameSeconds = 2;
  switch (container) {
    case Container::Avi: return requested;
    case Container::Gif: return 0;
    case Container::Mp4:
    case Container::Matroska:
    case Container::WebM: break;
  }
  if (requested == 0) return 0;
  return std::max(requested, kSharedKeyFrameSeconds * static_cast<std::uint32_t>(std::max(framesPerSecond, 1)));
}

std::uint32_t DefaultCompressorOf(Container container) { return FactsOf(container).defaultCompressor; }

bool ContainerHoldsSound(Container container) { return *FactsOf(container).sound != '\0'; }

const char* SoundCodecName(Container container) { return FactsOf(container).sound; }

}  // namespace codec
