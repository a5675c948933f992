// Recordings with sound through the AVI services: the video written by the recording thread and a
// tone by a sound thread at once, in the camera's order of calls; each kind of file read back by
// ffprobe and decoded by ffmpeg (codec, rate, channels, length, pitch, level, a skipped stretch
// kept as silence at its place); what the services refuse; and what a file with sound but no
// video frame is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "camera/codec/container.h"
#include "camera/codec/vfw.h"
#include "tests/codec/codec_test_support.h"
#include "tests/support/process.h"

namespace codectest {
namespace {

constexpr std::uint32_t kMsvc = mmioFOURCC('M', 'S', 'V', 'C');
constexpr std::uint32_t kH264 = mmioFOURCC('H', '2', '6', '4');
constexpr std::uint32_t kVp8 = mmioFOURCC('V', 'P', '8', '0');
constexpr std::uint32_t kGif = mmioFOURCC('G', 'I', 'F', ' ');
constexpr int kRate = 48000;
constexpr int kFramesPerSecond = 10;
constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 0.5;  // of full scale

AVISTREAMINFOA VideoInfo() {
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.dwScale = 1;
  info.dwRate = kFramesPerSecond;
  return info;
}

AVICOMPRESSOPTIONS VideoOptions(std::uint32_t fourcc) {
  AVICOMPRESSOPTIONS options{};
  options.fccType = streamtypeVIDEO;
  options.fccHandler = fourcc;
  return options;
}

AVISTREAMINFOA SoundInfo() {
  AVISTREAMINFOA info{};
  info.fccType = streamtypeAUDIO;
  info.dwScale = 1;
  info.dwRate = kRate;
  info.dwSampleSize = 4;
  return info;
}

WAVEFORMATEX SoundFormat() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = kRate;
  format.nAvgBytesPerSec = kRate * 4;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  return format;
}

// The tone at `count` sample frames from `position` on, interleaved stereo; its phase follows
// the position, so pieces written apart join as one tone.
std::vector<std::int16_t> Tone(std::int64_t position, int count) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    const double value = kToneAmplitude * std::sin(2 * M_PI * kToneHz * static_cast<double>(position + i) / kRate);
    samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(value * 32767));
  }
  return samples;
}

// How far the video is written, for a sound thread that keeps in step with it as a recording's
// does (its sound comes as the time passes): no sound is written ahead of the video's time.
class VideoProgress {
 public:
  void FrameWritten() {
    frames_.fetch_add(1);
    frames_.notify_all();
  }
  void Done() {
    frames_.store(std::numeric_limits<int>::max());
    frames_.notify_all();
  }
  // Waits until the video has passed sample position `position`.
  void WaitPast(std::int64_t position) const {
    for (int frames = frames_.load(); std::int64_t{frames} * (kRate / kFramesPerSecond) <= position;
         frames = frames_.load())
      frames_.wait(frames);
  }

 private:
  std::atomic<int> frames_{0};
};

// A recording's file with its video and sound streams, opened in the camera's order.
struct SoundRecording {
  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, sound = nullptr, compressed = nullptr;
  HRESULT opened = -1;

  SoundRecording(const std::string& path, const PackedDib& frame, std::uint32_t fourcc) {
    const AVISTREAMINFOA videoInfo = VideoInfo();
    const AVISTREAMINFOA soundInfo = SoundInfo();
    AVICOMPRESSOPTIONS options = VideoOptions(fourcc);
    options.dwKeyFrameEvery = 20;
    options.dwQuality = 7500;
    options.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
    const WAVEFORMATEX wave = SoundFormat();
    opened = AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr);
    if (opened == AVIERR_OK) opened = AVIFileCreateStreamA(file, &video, &videoInfo);
    if (opened == AVIERR_OK) opened = AVIFileCreateStreamA(file, &sound, &soundInfo);
    if (opened == AVIERR_OK) opened = AVIMakeCompressedStream(&compressed, video, &options, nullptr);
    if (opened == AVIERR_OK)
      opened = AVIStreamSetFormat(compressed, 0, frame.bytes.data(), static_cast<std::int32_t>(frame.FormatSize()));
    if (opened == AVIERR_OK) opened = AVIStreamSetFormat(sound, 0, &wave, sizeof wave);
  }
  ~SoundRecording() {
    AVIStreamRelease(compressed);
    AVIStreamRelease(sound);
    AVIStreamRelease(video);
    AVIFileRelease(file);
  }
  SoundRecording(const SoundRecording&) = delete;
  SoundRecording& operator=(const SoundRecording&) = delete;

  HRESULT WriteFrame(int position, const PackedDib& frame) {
    return AVIStreamWrite(compressed, position, 1, frame.Bits(), static_cast<std::int32_t>(frame.Header().biSizeImage),
                          0, nullptr, nullptr);
  }
  // Writes the tone from `from` to `to` (sample frames) in pieces of 10 ms, as a sound thread
  // hands them over: the first at its position, the rest each right after the last; each once
  // the video has passed its time, when `video` is given.
  HRESULT WriteTone(std::int64_t from, std::int64_t to, const VideoProgress* video = nullptr) {
    constexpr int kPiece = kRate / 100;
    for (std::int64_t at = from; at < to; at += kPiece) {
      if (video) video->WaitPast(at);
      const int count = static_cast<int>(std::min<std::int64_t>(kPiece, to - at));
      const std::vector<std::int16_t> samples = Tone(at, count);
      const HRESULT result = AVIStreamWrite(sound, at == from ? static_cast<std::int32_t>(at) : -1, count,
                                            samples.data(), count * 4, 0, nullptr, nullptr);
      if (result != AVIERR_OK) return result;
    }
    return AVIERR_OK;
  }
};

struct ToneStretch {
  std::int64_t from, to;  // sample frames
};

// Writes `frames` video frames on this thread while a second thread writes the tone's stretches,
// then ends both streams and the file. Every result must be AVIERR_OK.
void Record(const std::string& path, std::uint32_t fourcc, int frames, const std::vector<ToneStretch>& tone) {
  const std::vector<PackedDib> pictures{ScreenDib(160, 120, 32, 0), ScreenDib(160, 120, 32, 1)};
  SoundRecording recording(path, pictures[0], fourcc);
  ASSERT_EQ(recording.opened, AVIERR_OK);
  HRESULT soundResult = AVIERR_OK;
  VideoProgress progress;
  std::thread soundThread([&] {
    for (const ToneStretch& stretch : tone)
      if (soundResult == AVIERR_OK) soundResult = recording.WriteTone(stretch.from, stretch.to, &progress);
    if (soundResult == AVIERR_OK) soundResult = AVIStreamEndStreaming(recording.sound);
  });
  HRESULT videoResult = AVIERR_OK;
  for (int i = 0; i < frames && videoResult == AVIERR_OK; ++i) {
    videoResult = recording.WriteFrame(i, pictures[static_cast<std::size_t>(i / 5 % 2)]);
    progress.FrameWritten();
  }
  progress.Done();
  if (videoResult == AVIERR_OK) videoResult = AVIStreamEndStreaming(recording.compressed);
  soundThread.join();
  EXPECT_EQ(videoResult, AVIERR_OK);
  EXPECT_EQ(soundResult, AVIERR_OK);
  EXPECT_EQ(AVIFileFinish(recording.file), AVIERR_OK);
}

std::string Ffprobe(const std::string& arguments, const std::string& path) {
  return testsupport::Run("ffprobe -v error " + arguments + " " + testsupport::ShellQuote(path)).output;
}

double StartTime(const std::string& path, const char* stream) {
  const std::string text =
      Ffprobe(std::string("-select_streams ") + stream + " -show_entries stream=start_time -of csv=p=0", path);
  return text.empty() || text.rfind("N/A", 0) == 0 ? 0 : std::stod(text);
}

// The sound as players hear it, mixed to one channel, in full-scale units, on the video's clock:
// ffmpeg keeps the file's times (the coders' priming skipped) and pads or trims the sound to begin
// at time 0; the video's first frame is the recording's start.
struct Heard {
  std::vector<double> samples;
  double start = 0;  // seconds from the first frame to the first sample
  std::string messages;
  double Time(std::size_t index) const { return start + static_cast<double>(index) / kRate; }
  std::size_t Index(double seconds) const {
    return static_cast<std::size_t>(std::max(0.0, std::round((seconds - start) * kRate)));
  }
  // Root mean square over [from, to) seconds.
  double Rms(double from, double to) const {
    double sum = 0;
    const std::size_t end = std::min(Index(to), samples.size());
    std::size_t count = 0;
    for (std::size_t i = Index(from); i < end; ++i, ++count) sum += samples[i] * samples[i];
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
  }
  // Rising zero crossings per second over [from, to).
  double Pitch(double from, double to) const {
    int crossings = 0;
    const std::size_t end = std::min(Index(to), samples.size());
    for (std::size_t i = Index(from) + 1; i < end; ++i)
      if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
    return crossings / (to - from);
  }
  // The time of the first sample at or after `from` louder than half the tone.
  double Onset(double from) const {
    for (std::size_t i = Index(from); i < samples.size(); ++i)
      if (std::abs(samples[i]) > kToneAmplitude / 2) return Time(i);
    return -1;
  }
  double Length() const { return static_cast<double>(samples.size()) / kRate; }
};

Heard Hear(const std::string& path) {
  Heard heard;
  const auto decoded = testsupport::Run("ffmpeg -nostdin -v error -copyts -i " + testsupport::ShellQuote(path) +
                                        " -map 0:a -af aresample=async=1:first_pts=0 -f s16le -ac 1 -");
  heard.samples.resize(decoded.output.size() / 2);
  for (std::size_t i = 0; i < heard.samples.size(); ++i) {
    std::int16_t value = 0;
    std::memcpy(&value, decoded.output.data() + 2 * i, 2);
    heard.samples[i] = value / 32768.0;
  }
  heard.start = -StartTime(path, "v:0");
  heard.messages =
      testsupport::Run("ffmpeg -nostdin -v error -i " + testsupport::ShellQuote(path) + " -map 0:a -f null - 2>&1")
          .output;
  return heard;
}

// Each kind of file that holds sound, with a compressor it takes.
struct SoundKind {
  const char* extension;
  std::uint32_t fourcc;
  const char* codec;  // ffprobe's name of the sound codec
};
const SoundKind kSoundKinds[] = {
    {".avi", kMsvc, "pcm_s16le"},
    {".mp4", kH264, "aac"},
    {".mkv", kH264, "opus"},
    {".webm", kVp8, "opus"},
};

using SoundFiles = FolderTest;

// Three seconds of video; a tone for the first second, nothing written for the next (a stretch
// the sound thread skipped), the tone again for the last. Every kind holds one sound stream of
// its codec at 48 kHz stereo, as long as the video, the tone at its pitch and level, the skipped
// second silent, and the second tone at its own time.
TEST_F(SoundFiles, EachKindHoldsTheSoundAtItsTimeBesideTheVideo) {
  for (const SoundKind& kind : kSoundKinds) {
    SCOPED_TRACE(kind.extension);
    const std::string path = Path(std::string("tone") + kind.extension);
    Record(path, kind.fourcc, 3 * kFramesPerSecond, {{0, kRate}, {2 * kRate, 3 * kRate}});
    EXPECT_EQ(Ffprobe("-select_streams a -show_entries stream=codec_name,sample_rate,channels -of csv=p=0", path),
              std::string(kind.codec) + ",48000,2\n");
    EXPECT_EQ(Ffprobe("-select_streams v -show_entries stream=index -of csv=p=0", path), "0\n") << "video first";
    const Heard heard = Hear(path);
    EXPECT_EQ(heard.messages, "");
    EXPECT_NEAR(heard.start + heard.Length(), 3.0, 0.03) << "the sound ends with the video";
    EXPECT_NEAR(heard.Onset(-1), 0.0, 0.02) << "the first tone with the first frame";
    EXPECT_NEAR(heard.Pitch(0.1, 0.9), kToneHz, 5);
    EXPECT_NEAR(heard.Pitch(2.1, 2.9), kToneHz, 5);
    const double toneRms = kToneAmplitude / std::sqrt(2.0);
    EXPECT_NEAR(20 * std::log10(heard.Rms(0.1, 0.9) / toneRms), 0, 1) << "dB from the tone written";
    EXPECT_NEAR(20 * std::log10(heard.Rms(2.1, 2.9) / toneRms), 0, 1);
    EXPECT_LT(heard.Rms(1.05, 1.95), 0.001) << "the skipped second is silence";
    EXPECT_NEAR(heard.Onset(1.5), 2.0, 0.02) << "the second tone at its own time";
  }
}

// AVI's sound is plain 16-bit PCM with the stream header players want: whole 4-byte sample frames
// at 48000 a second.
TEST_F(SoundFiles, AnAviHoldsPcmAsPlayersWantIt) {
  const std::string path = Path("pcm.avi");
  Record(path, kMsvc, 10, {{0, kRate}});
  EXPECT_EQ(Ffprobe("-select_streams a -show_entries stream=codec_tag_string,bits_per_sample,bit_rate -of csv=p=0",
                    path),
            "[1][0][0][0],16,1536000\n");
  // The sound's strh and strf, found by a walk over the header's chunks.
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto le32 = [&data](std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, data.data() + at, 4);
    return value;
  };
  std::size_t strh = data.find("strh");
  while (strh != std::string::npos && data.compare(strh + 8, 4, "auds") != 0) strh = data.find("strh", strh + 4);
  ASSERT_NE(strh, std::string::npos);
  const std::size_t h = strh + 8;
  EXPECT_EQ(le32(h + 20), 1u) << "dwScale";
  EXPECT_EQ(le32(h + 24), 48000u) << "dwRate";
  EXPECT_NEAR(le32(h + 32), 48000, 4800) << "dwLength, in sample frames";
  EXPECT_EQ(le32(h + 44), 4u) << "dwSampleSize";
  const std::size_t strf = data.find("strf", h);
  ASSERT_NE(strf, std::string::npos);
  WAVEFORMATEX wave{};
  std::memcpy(&wave, data.data() + strf + 8, 16);
  EXPECT_EQ(wave.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(wave.nChannels, 2);
  EXPECT_EQ(wave.nSamplesPerSec, 48000u);
  EXPECT_EQ(wave.nAvgBytesPerSec, 192000u);
  EXPECT_EQ(wave.nBlockAlign, 4);
  EXPECT_EQ(wave.wBitsPerSample, 16);
}

// Without a sound stream a recording is video alone, in every kind.
TEST_F(SoundFiles, AVideoOnlyRecordingHasNoSoundStream) {
  const struct {
    const char* extension;
    std::uint32_t fourcc;
  } kinds[] = {{".avi", kMsvc}, {".mp4", kH264}, {".mkv", kH264}, {".webm", kVp8}, {".gif", kGif}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.extension);
    const std::string path = Path(std::string("silent") + kind.extension);
    WriteSettings settings;
    settings.fourcc = kind.fourcc;
    std::vector<PackedDib> frames;
    for (int i = 0; i < 3; ++i) frames.push_back(ScreenDib(160, 120, 32, i));
    ASSERT_TRUE(WriteAvi(path, settings, frames, {0, 1, 2}).AllOk());
    EXPECT_EQ(Ffprobe("-show_entries stream=codec_type -of csv=p=0", path), "video\n");
  }
}

// What the services refuse, each before anything of it is stored.
TEST_F(SoundFiles, TheServicesRefuseWhatTheyCannotStore) {
  const PackedDib frame = ScreenDib(160, 120, 32, 0);
  const WAVEFORMATEX good = SoundFormat();

  {  // A GIF holds no sound.
    PAVIFILE file = nullptr;
    PAVISTREAM sound = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, Path("clip.gif").c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
    const AVISTREAMINFOA info = SoundInfo();
    EXPECT_EQ(AVIFileCreateStreamA(file, &sound, &info), AVIERR_UNSUPPORTED);
    EXPECT_EQ(sound, nullptr);
    AVIFileRelease(file);
  }

  {  // Stream headers for sound that is not 16-bit stereo at 48 kHz; a second sound stream.
    PAVIFILE file = nullptr;
    PAVISTREAM sound = nullptr, other = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, Path("headers.avi").c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
    AVISTREAMINFOA info = SoundInfo();
    info.dwRate = 44100;
    EXPECT_EQ(AVIFileCreateStreamA(file, &other, &info), AVIERR_BADFORMAT);
    info = SoundInfo();
    info.dwSampleSize = 2;
    EXPECT_EQ(AVIFileCreateStreamA(file, &other, &info), AVIERR_BADFORMAT);
    info = SoundInfo();
    info.dwScale = 2;
    info.dwRate = 96000;  // the same rate, said otherwise
    ASSERT_EQ(AVIFileCreateStreamA(file, &sound, &info), AVIERR_OK);
    EXPECT_EQ(AVIFileCreateStreamA(file, &other, &info), AVIERR_UNSUPPORTED);
    AVIStreamRelease(sound);
    AVIFileRelease(file);
  }

  {  // Formats, writes before the header, positions that go back, short buffers.
    const std::string path = Path("refusals.mkv");
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr, sound = nullptr, compressed = nullptr, wrong = nullptr;
    const AVISTREAMINFOA videoInfo = VideoInfo();
    const AVISTREAMINFOA soundInfo = SoundInfo();
    const AVICOMPRESSOPTIONS options = VideoOptions(kH264);
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIFileCreateStreamA(file, &video, &videoInfo), AVIERR_OK);
    ASSERT_EQ(AVIFileCreateStreamA(file, &sound, &soundInfo), AVIERR_OK);
    EXPECT_EQ(AVIMakeCompressedStream(&wrong, sound, &options, nullptr), AVIERR_UNSUPPORTED);
    ASSERT_EQ(AVIMakeCompressedStream(&compressed, video, &options, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(compressed, 0, frame.bytes.data(), static_cast<std::int32_t>(frame.FormatSize())),
              AVIERR_OK);
    const std::vector<std::int16_t> tone = Tone(0, 960);
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, frame.Bits(), static_cast<std::int32_t>(frame.Header().biSizeImage), 0,
                             nullptr, nullptr),
              AVIERR_UNSUPPORTED)
        << "the header waits for the sound's format";
    EXPECT_EQ(AVIStreamWrite(sound, 0, 960, tone.data(), 960 * 4, 0, nullptr, nullptr), AVIERR_UNSUPPORTED);
    EXPECT_EQ(FileSize(path), 0) << "nothing written before the header";

    const struct {
      const char* what;
      std::uint16_t WAVEFORMATEX::*field;
      std::uint16_t value;
    } wrongFormats[] = {
        {"mono", &WAVEFORMATEX::nChannels, 1},
        {"8 bits", &WAVEFORMATEX::wBitsPerSample, 8},
        {"not PCM", &WAVEFORMATEX::wFormatTag, 3},
        {"block of 2", &WAVEFORMATEX::nBlockAlign, 2},
    };
    for (const auto& w : wrongFormats) {
      WAVEFORMATEX format = good;
      format.*w.field = w.value;
      EXPECT_EQ(AVIStreamSetFormat(sound, 0, &format, sizeof format), AVIERR_BADFORMAT) << w.what;
    }
    WAVEFORMATEX other = good;
    other.nSamplesPerSec = 44100;
    other.nAvgBytesPerSec = 44100 * 4;
    EXPECT_EQ(AVIStreamSetFormat(sound, 0, &other, sizeof other), AVIERR_BADFORMAT) << "44.1 kHz";
    EXPECT_EQ(AVIStreamSetFormat(sound, 0, &good, 12), AVIERR_BADPARAM) << "too short";
    EXPECT_EQ(AVIStreamSetFormat(sound, 0, &good, sizeof good), AVIERR_OK);
    EXPECT_EQ(AVIStreamSetFormat(sound, 0, &good, sizeof good), AVIERR_UNSUPPORTED) << "once";

    std::int32_t samplesWritten = -1, bytesWritten = -1;
    EXPECT_EQ(AVIStreamWrite(sound, 960, 960, tone.data(), 960 * 4, 0, &samplesWritten, &bytesWritten), AVIERR_OK);
    EXPECT_EQ(samplesWritten, 960);
    EXPECT_EQ(bytesWritten, 960 * 4);
    EXPECT_EQ(AVIStreamWrite(sound, 1000, 960, tone.data(), 960 * 4, 0, nullptr, nullptr), AVIERR_BADPARAM)
        << "goes back";
    EXPECT_EQ(AVIStreamWrite(sound, -1, 960, tone.data(), 960 * 4 - 1, 0, nullptr, nullptr), AVIERR_BADSIZE);
    EXPECT_EQ(AVIStreamWrite(sound, -1, 0, tone.data(), 0, 0, nullptr, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(AVIStreamWrite(sound, -1, 960, tone.data(), 960 * 4, 0, nullptr, nullptr), AVIERR_OK);
    EXPECT_EQ(AVIStreamEndStreaming(sound), AVIERR_OK);
    EXPECT_EQ(AVIStreamWrite(sound, -1, 960, tone.data(), 960 * 4, 0, nullptr, nullptr), AVIERR_UNSUPPORTED)
        << "after its end";
    AVIStreamRelease(compressed);
    AVIStreamRelease(sound);
    AVIStreamRelease(video);
    AVIFileRelease(file);
  }
}

// An attempt whose video failed before its first frame leaves nothing, however much sound came
// meanwhile; one frame makes it a recording.
TEST_F(SoundFiles, SoundAloneDoesNotMakeARecording) {
  const PackedDib frame = ScreenDib(160, 120, 32, 0);
  for (const SoundKind& kind : kSoundKinds) {
    for (const int frames : {0, 1}) {
      SCOPED_TRACE(std::string(kind.extension) + " with " + std::to_string(frames) + " frames");
      const std::string path = Path(std::string("attempt") + std::to_string(frames) + kind.extension);
      SoundRecording recording(path, frame, kind.fourcc);
      ASSERT_EQ(recording.opened, AVIERR_OK);
      ASSERT_EQ(recording.WriteTone(0, 2 * kRate), AVIERR_OK);
      if (frames == 1) {
        ASSERT_EQ(recording.WriteFrame(0, frame), AVIERR_OK);
      }
      EXPECT_EQ(AVIFileRemoveIfEmpty(recording.file), frames == 0 ? AVIERR_OK : AVIERR_ERROR);
      EXPECT_EQ(std::filesystem::exists(path), frames == 1);
    }
  }
}

// A recording killed after four seconds, with nothing ended or released: every kind keeps its
// sound up to about its last second, as it keeps its video. Sound that stopped coming after a
// second (a device gone) holds the video back by a second at most, so the video is kept.
TEST_F(SoundFiles, AKilledRecordingKeepsItsSoundToItsLastSecond) {
  constexpr int kVideoSeconds = 4;
  constexpr int kFrames = kVideoSeconds * kFramesPerSecond;
  for (const SoundKind& kind : kSoundKinds) {
    for (const int soundSeconds : {kVideoSeconds, 1}) {
      SCOPED_TRACE(std::string(kind.extension) + " with " + std::to_string(soundSeconds) + " s of sound");
      const std::string path = Path("killed" + std::to_string(soundSeconds) + kind.extension);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const PackedDib frame = ScreenDib(160, 120, 32, 0);
        SoundRecording recording(path, frame, kind.fourcc);
        bool ok = recording.opened == AVIERR_OK;
        HRESULT sound = AVIERR_OK;
        VideoProgress progress;
        std::thread soundThread([&] { sound = recording.WriteTone(0, std::int64_t{soundSeconds} * kRate, &progress); });
        for (int i = 0; ok && i < kFrames; ++i) {
          ok = recording.WriteFrame(i, frame) == AVIERR_OK;
          progress.FrameWritten();
        }
        progress.Done();
        soundThread.join();
        // Every frame handed over has reached the muxer; the sound's writes have returned.
        if (!ok || sound != AVIERR_OK || AVIStreamEndStreaming(recording.compressed) != AVIERR_OK) ::_exit(1);
        ::kill(::getpid(), SIGKILL);  // no end, no release
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed before the kill";
      if (soundSeconds == kVideoSeconds) {
        const Heard heard = Hear(path);
        EXPECT_EQ(heard.messages, "");
        EXPECT_GE(heard.start + heard.Length(), kVideoSeconds - 1.2) << "seconds of sound";
        EXPECT_NEAR(heard.Pitch(0.1, 0.9), kToneHz, 5);
      }
      // A second held by the muxer's cluster or fragment (which closes at the first frame past its
      // second), at most another waiting for the sound, and a frame or two either side of each.
      constexpr int kEdgeFrames = 3;
      EXPECT_GE(DecodeRgb(path, 160, 120).frames.size(),
                static_cast<std::size_t>(kFrames - 2 * kFramesPerSecond - kEdgeFrames));
    }
  }
}

}  // namespace
}  // namespace codectest
