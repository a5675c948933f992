// Recordings into the containers people share (MP4, Matroska, WebM, GIF) beside AVI: the file
// name's extension chooses, each kind takes only what its players read, the slot clock holds in
// each, an MP4 ends with its index in front, a killed recording plays to its last second, and
// the writers take a second stream.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "camera/codec/compressor_table.h"
#include "camera/codec/container.h"
#include "camera/codec/container_writer.h"
#include "camera/codec/vfw.h"
#include "tests/codec/codec_test_support.h"
#include "tests/support/process.h"

namespace codectest {
namespace {

using codec::Container;

constexpr std::uint32_t kMsvc = mmioFOURCC('M', 'S', 'V', 'C');
constexpr std::uint32_t kH264 = mmioFOURCC('H', '2', '6', '4');
constexpr std::uint32_t kVp8 = mmioFOURCC('V', 'P', '8', '0');
constexpr std::uint32_t kVp9 = mmioFOURCC('V', 'P', '9', '0');
constexpr std::uint32_t kGif = mmioFOURCC('G', 'I', 'F', ' ');
constexpr std::uint32_t kUnknown = mmioFOURCC('o', 'l', 'd', '!');

TEST(Containers, TheExtensionChoosesTheKind) {
  const struct {
    const char* name;
    Container kind;
  } cases[] = {
      {"clip.mp4", Container::Mp4},     {"CLIP.MP4", Container::Mp4},        {"a/b/clip.mkv", Container::Matroska},
      {"clip.webm", Container::WebM},   {"clip.gif", Container::Gif},        {"My video.avi", Container::Avi},
      {"My video", Container::Avi},     {"folder.mp4/clip", Container::Avi}, {".mp4", Container::Avi},
      {"clip.mp4.avi", Container::Avi}, {"clip.mov", Container::Avi},        {"clip.", Container::Avi},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::ContainerOfFile(c.name), c.kind) << c.name;
}

TEST(Containers, EachKindTakesWhatItsPlayersRead) {
  const struct {
    Container kind;
    std::uint32_t fourcc;
    bool takes;
  } cases[] = {
      {Container::Avi, kMsvc, true},      {Container::Avi, kH264, true},      {Container::Avi, kUnknown, true},
      {Container::Avi, kGif, false},      {Container::Mp4, kH264, true},      {Container::Mp4, kMsvc, false},
      {Container::Mp4, kVp8, false},      {Container::Mp4, kUnknown, false},  {Container::Matroska, kMsvc, true},
      {Container::Matroska, kH264, true}, {Container::Matroska, kGif, false}, {Container::WebM, kVp8, true},
      {Container::WebM, kVp9, true},      {Container::WebM, kH264, false},    {Container::Gif, kGif, true},
      {Container::Gif, kMsvc, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(codec::ContainerTakes(c.kind, c.fourcc), c.takes)
        << codec::ContainerName(c.kind) << " " << Text(c.fourcc);
  for (const Container kind : codec::kContainers)
    EXPECT_TRUE(codec::ContainerTakes(kind, codec::DefaultCompressorOf(kind))) << codec::ContainerName(kind);
}

TEST(Containers, TheKindsPeopleShareAskForAKeyFrameEveryTwoSeconds) {
  const struct {
    Container kind;
    std::uint32_t requested;
    int framesPerSecond;
    std::uint32_t every;
  } cases[] = {
      {Container::Avi, 5, 50, 5}, {Container::Mp4, 5, 50, 100},   {Container::Matroska, 5, 10, 20},
      {Container::WebM, 5, 1, 5}, {Container::Mp4, 500, 50, 500}, {Container::Mp4, 0, 50, 0},
      {Container::Gif, 5, 50, 0}, {Container::Avi, 0, 50, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(codec::KeyFrameEveryFor(c.kind, c.requested, c.framesPerSecond), c.every)
        << codec::ContainerName(c.kind) << " " << c.requested << " at " << c.framesPerSecond;
}

// One kind of file with its default compressor, as a recording into it uses.
struct Kind {
  const char* extension;
  std::uint32_t fourcc;
  const char* format;  // ffprobe's format name
  const char* codec;   // ffprobe's codec name
};
const Kind kKinds[] = {
    {".avi", kMsvc, "avi", "msvideo1"},
    {".mp4", kH264, "mov,mp4,m4a,3gp,3g2,mj2", "h264"},
    {".mkv", kH264, "matroska,webm", "h264"},
    {".webm", kVp8, "matroska,webm", "vp8"},
    {".gif", kGif, "gif", "gif"},
};

std::string Ffprobe(const std::string& arguments, const std::string& path) {
  return testsupport::Run("ffprobe -v error " + arguments + " " + testsupport::ShellQuote(path)).output;
}

std::vector<double> FrameTimes(const std::string& path) {
  std::istringstream lines(Ffprobe("-select_streams v:0 -show_entries frame=pts_time -of csv=p=0", path));
  std::vector<double> times;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) times.push_back(std::stod(line));
  return times;
}

double Duration(const std::string& path) {
  const std::string text = Ffprobe("-show_entries format=duration -of csv=p=0", path);
  return text.empty() || text == "N/A\n" ? -1 : std::stod(text);
}

// The top-level boxes of an MP4, in order.
std::vector<std::string> TopLevelBoxes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> boxes;
  for (;;) {
    unsigned char head[16];
    if (!file.read(reinterpret_cast<char*>(head), 8)) break;
    std::uint64_t size = std::uint64_t{head[0]} << 24 | std::uint64_t{head[1]} << 16 | std::uint64_t{head[2]} << 8 |
                         head[3];
    boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
    std::uint64_t header = 8;
    if (size == 1) {
      if (!file.read(reinterpret_cast<char*>(head + 8), 8)) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
      header = 16;
    }
    if (size == 0) break;  // to the end of the file
    file.seekg(static_cast<std::streamoff>(size - header), std::ios::cur);
  }
  return boxes;
}

std::vector<PackedDib> Frames(int count, int width = 160, int height = 120) {
  std::vector<PackedDib> frames;
  for (int i = 0; i < count; ++i) frames.push_back(ScreenDib(width, height, 32, i));
  return frames;
}

using ContainerFiles = FolderTest;

// Slots 3 and 4 were dropped: in every kind of file the frames keep their slots' times, and the
// recording lasts its wall-clock second.
TEST_F(ContainerFiles, EachKindKeepsTheSlotClock) {
  const std::vector<int> positions{0, 1, 2, 5, 6, 7, 8, 9};
  const std::vector<PackedDib> frames = Frames(static_cast<int>(positions.size()));
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.extension);
    const std::string path = Path(std::string("clip") + kind.extension);
    WriteSettings settings;
    settings.fourcc = kind.fourcc;
    ASSERT_TRUE(WriteAvi(path, settings, frames, positions).AllOk());
    EXPECT_EQ(Ffprobe("-show_entries format=format_name -of default=nw=1:nk=1", path), std::string(kind.format) + "\n");
    EXPECT_EQ(Ffprobe("-select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0", path),
              std::string(kind.codec) + ",160,120\n");
    EXPECT_NEAR(Duration(path), 1.0, 0.021);
    const Decoded decoded = DecodeRgb(path, 160, 120);
    EXPECT_EQ(decoded.messages, "");
    if (std::string(kind.extension) == ".avi") continue;  // AVI keeps the clock with empty chunks
    const std::vector<double> times = FrameTimes(path);
    ASSERT_EQ(times.size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) EXPECT_NEAR(times[i], positions[i] / 10.0, 0.006) << i;
  }
}

TEST_F(ContainerFiles, AGifShowsEachScreenFrameInItsOwnColours) {
  const std::vector<PackedDib> frames = Frames(4);
  const std::string path = Path("clip.gif");
  WriteSettings settings;
  settings.fourcc = kGif;
  ASSERT_TRUE(WriteAvi(path, settings, frames, {0, 1, 2, 3}).AllOk());
  const Decoded decoded = DecodeRgb(path, 160, 120);
  ASSERT_EQ(decoded.frames.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(SameColours(decoded.frames[i], frames[i])) << i;
  EXPECT_EQ(Ffprobe("-show_entries stream_tags -show_entries format_tags -of csv=p=0", path).find("error"),
            std::string::npos);
}

// Browsers and previews read an MP4 whose index (moov) comes before its frames (mdat); the
// fragments written while recording are gone, and the copy took the file's place and its rights.
TEST_F(ContainerFiles, AnMp4EndsWithItsIndexInFront) {
  const std::string path = Path("clip.mp4");
  WriteSettings settings;
  settings.fourcc = kH264;
  ASSERT_TRUE(WriteAvi(path, settings, Frames(12), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).AllOk());
  const std::vector<std::string> boxes = TopLevelBoxes(path);
  const auto at = [&boxes](const char* type) { return std::find(boxes.begin(), boxes.end(), type) - boxes.begin(); };
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), "ftyp");
  EXPECT_LT(at("moov"), at("mdat"));
  EXPECT_EQ(at("mdat") + 1, static_cast<long>(boxes.size()) - (at("free") > at("mdat") ? 1 : 0));
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0);
  EXPECT_EQ(DecodeRgb(path, 160, 120).frames.size(), 12u);
  // Nothing else is left in the folder, and the file keeps the rights a new file gets.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
}

TEST_F(ContainerFiles, ACompressorTheKindCannotHoldIsRefusedBeforeAnyFrame) {
  const struct {
    const char* name;
    std::uint32_t fourcc;
  } cases[] = {{"a.mp4", kMsvc}, {"a.webm", kH264}, {"a.gif", kH264}, {"a.avi", kGif}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings settings;
    settings.fourcc = c.fourcc;
    const WriteResult result = WriteAvi(Path(c.name), settings, Frames(1), {0});
    EXPECT_EQ(result.format, AVIERR_UNSUPPORTED);
    EXPECT_TRUE(result.writes.empty());
  }
}

// A recording killed after 40 frames (4 s at 10 fps) with nothing released: each kind of file
// plays up to its last second (MP4 fragments and Matroska clusters are a second long at most, and
// their muxers hold the one being filled).
TEST_F(ContainerFiles, AKilledRecordingPlaysToItsLastSecond) {
  constexpr int kWritten = 40;
  const std::vector<PackedDib> frames = Frames(kWritten);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.extension);
    const std::string path = Path(std::string("killed") + kind.extension);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Fewer key frames than fragments: MP4 fragments end by time too.
      OpenStreams streams(path, frames[0], kind.fourcc, 50);
      bool ok = streams.format == AVIERR_OK;
      for (int i = 0; ok && i < kWritten; ++i) ok = streams.Write(i, frames[static_cast<std::size_t>(i)]) == AVIERR_OK;
      // Every frame handed over has reached its muxer (a kill in the middle of a write would tear
      // the last one, which players stop at: not what this test is about).
      if (!ok || AVIStreamEndStreaming(streams.compressed) != AVIERR_OK) ::_exit(1);
      ::kill(::getpid(), SIGKILL);  // no release, no clean-up
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed before the kill";
    const Decoded decoded = DecodeRgb(path, 160, 120);
    EXPECT_EQ(decoded.messages, "");
    EXPECT_GE(decoded.frames.size(), static_cast<std::size_t>(kWritten - 10));
  }
}

// Sound coded as the sound issue's files will hold it: a 1 kHz tone at 48 kHz, stereo.
struct CodedSound {
  std::vector<std::uint8_t> privateData;
  int frameSize = 0;
  struct Packet {
    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0, length = 0;  // samples
  };
  std::vector<Packet> packets;
};

CodedSound CodeTone(const char* encoderName, double seconds) {
  CodedSound sound;
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  if (!codec) return sound;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->sample_rate = 48000;
  av_channel_layout_default(&context->ch_layout, 2);
  context->sample_fmt = codec->sample_fmts[0];
  context->bit_rate = 128000;
  context->time_base = AVRational{1, 48000};
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return sound;
  }
  sound.privateData.assign(context->extradata, context->extradata + context->extradata_size);
  sound.frameSize = context->frame_size;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  const auto take = [&] {
    while (avcodec_receive_packet(context, packet) == 0) {
      sound.packets.push_back({{packet->data, packet->data + packet->size}, packet->pts, packet->duration});
      av_packet_unref(packet);
    }
  };
  const int total = static_cast<int>(seconds * 48000);
  for (int at = 0; at < total; at += context->frame_size) {
    frame->nb_samples = context->frame_size;
    frame->format = context->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    av_frame_get_buffer(frame, 0);
    for (int i = 0; i < frame->nb_samples; ++i) {
      const double value = 0.5 * std::sin(2 * M_PI * 1000 * (at + i) / 48000.0);
      for (int channel = 0; channel < 2; ++channel) {
        if (context->sample_fmt == AV_SAMPLE_FMT_FLTP)
          reinterpret_cast<float*>(frame->data[channel])[i] = static_cast<float>(value);
        else if (context->sample_fmt == AV_SAMPLE_FMT_S16)
          reinterpret_cast<std::int16_t*>(frame->data[0])[2 * i + channel] = static_cast<std::int16_t>(value * 32767);
      }
    }
    frame->pts = at;
    avcodec_send_frame(context, frame);
    av_frame_unref(frame);
    take();
  }
  avcodec_send_frame(context, nullptr);
  take();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return sound;
}

// The writers take a second stream beside the video, in every kind that holds sound: 16-bit PCM
// in AVI and Matroska, AAC in MP4 (kept through the copy that puts its index in front), Opus in
// Matroska and WebM. A GIF holds none.
TEST_F(ContainerFiles, TheWritersTakeASoundStreamBesideTheVideo) {
  const struct {
    const char* name;
    Container kind;
    std::uint32_t fourcc;
    const char* encoder;  // libavcodec's; nullptr for 16-bit PCM as it is
    const char* codecName;
  } cases[] = {
      {"sound.avi", Container::Avi, kMsvc, nullptr, "pcm_s16le"},
      {"sound.mkv", Container::Matroska, kMsvc, nullptr, "pcm_s16le"},
      {"sound.mp4", Container::Mp4, kH264, "aac", "aac"},
      {"opus.mkv", Container::Matroska, kH264, "libopus", "opus"},
      {"sound.webm", Container::WebM, kVp8, "libopus", "opus"},
  };
  const PackedDib frame = ScreenDib(160, 120, 32, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    auto writer = codec::ContainerWriter::Create(path, c.kind);
    ASSERT_TRUE(writer);
    codec::EncoderSetup setup;
    setup.input.width = 160;
    setup.input.height = 120;
    setup.input.bitsPerPixel = 32;
    setup.globalHeader = c.kind != Container::Avi;
    const codec::CompressorEntry& entry = *codec::FindInstalledCompressor(c.fourcc);
    const auto encoder = entry.makeEncoder(entry, setup);
    ASSERT_TRUE(encoder);
    codec::VideoStreamFormat video;
    video.codecId = entry.codecId;
    video.fourcc = c.fourcc;
    video.width = 160;
    video.height = 120;
    video.bitsPerCodedSample = encoder->BitsPerCodedSample();
    video.codecPrivateData = encoder->CodecPrivateData();
    video.rate = 10;

    CodedSound coded;
    codec::AudioStreamFormat sound;
    if (c.encoder) {
      coded = CodeTone(c.encoder, 1.0);
      ASSERT_FALSE(coded.packets.empty()) << "no " << c.encoder << " encoder";
      sound.codecId = avcodec_find_encoder_by_name(c.encoder)->id;
      sound.frameSize = coded.frameSize;
      sound.codecPrivateData = coded.privateData;
    } else {
      sound.codecId = AV_CODEC_ID_PCM_S16LE;
      for (int i = 0; i < 10; ++i)  // tenths of a second of silence
        coded.packets.push_back({std::vector<std::uint8_t>(4800 * 4, 0), i * 4800, 4800});
    }
    const int videoStream = writer->AddVideoStream(video);
    const int soundStream = writer->AddAudioStream(sound);
    ASSERT_GE(videoStream, 0);
    ASSERT_GE(soundStream, 0);
    ASSERT_NE(videoStream, soundStream);
    ASSERT_EQ(writer->Start(), AVIERR_OK);
    // Interleaved as a recording hands them over: each tenth's frame, then its sound.
    std::size_t next = 0;
    for (int i = 0; i < 10; ++i) {
      codec::EncodedFrame picture;
      ASSERT_TRUE(encoder->Encode(frame.Bits(), i == 0, picture));
      ASSERT_EQ(writer->Write(videoStream, i, 1, picture.bytes, picture.keyFrame), AVIERR_OK);
      for (; next < coded.packets.size() && coded.packets[next].position < (i + 1) * 4800; ++next) {
        const CodedSound::Packet& packet = coded.packets[next];
        ASSERT_EQ(writer->Write(soundStream, packet.position, packet.length, packet.bytes, true), AVIERR_OK);
      }
    }
    ASSERT_EQ(writer->Finish(), AVIERR_OK);
    EXPECT_EQ(Ffprobe("-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels -of csv=p=0", path),
              std::string(c.codecName) + ",48000,2\n");
    EXPECT_NEAR(Duration(path), 1.0, 0.05);
    const auto decoded =
        testsupport::Run("ffmpeg -nostdin -v error -i " + testsupport::ShellQuote(path) + " -map 0:a -f null - 2>&1");
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.output, "");
    if (c.kind == Container::Mp4) {
      EXPECT_EQ(TopLevelBoxes(path).at(1), "moov") << "the copy kept its index in front";
    }
  }
  auto gif = codec::ContainerWriter::Create(Path("sound.gif"), Container::Gif);
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->AddAudioStream({}), -1);
}

}  // namespace
}  // namespace codectest
