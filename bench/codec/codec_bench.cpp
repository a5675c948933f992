// Encodes a 1920 x 1080 screen-like sequence (a static desktop with text, one window moving over
// it, a clock that changes) through every installed compressor into an AVI file, the way a
// recording does, and prints for each: frames coded per second, the processor time a frame
// takes (all threads), how many cores were busy, bytes per frame and bytes per second of
// recording at the stream's rate.
//
// Usage: codec_bench [--frames N] [--seconds S] [--size WxH] [--bits B] [--quality Q] [--rate R]
//                    [--keys K] [--only FOURCC,FOURCC] [--each-choice 1] [--repeat N]
//   --rate: frames per second of the stream (the encoders' rate control reads it)
//   --keys: a key frame every K frames
//   --each-choice 1: one row per choice of each compressor's first setting (its speed, where it
//                    has one), instead of the current choice only
//   --repeat: run each row N times and keep the fastest run, the one other processes disturbed
//             least
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/codec/compressor_settings.h"
#include "camera/codec/compressor_table.h"
#include "camera/codec/vfw.h"
#include "tests/support/screen_frames.h"

namespace {

struct Options {
  int frames = 16;      // at most this many frames per compressor
  double seconds = 20;  // and no longer than this
  int width = 1920, height = 1080, bits = 32;
  std::uint32_t quality = 6550;  // the camera's default
  int rate = 10;
  int keyFrameEvery = 5;  // the camera's default
  std::string only;       // FOURCCs to run, comma-separated; empty: all
  bool eachChoice = false;
  int repeat = 1;
};

// The picture as a packed DIB at 32 (B,G,R,0) or 16 (5-5-5) bits, bottom row first.
std::vector<std::uint8_t> ToDib(const testsupport::RgbPicture& picture, int bits) {
  const std::size_t stride = (static_cast<std::size_t>(picture.width) * bits + 31) / 32 * 4;
  std::vector<std::uint8_t> dib(40 + stride * picture.height);
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = picture.width;
  header.biHeight = picture.height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<std::uint16_t>(bits);
  header.biSizeImage = static_cast<std::uint32_t>(stride * picture.height);
  std::memcpy(dib.data(), &header, 40);
  for (int y = 0; y < picture.height; ++y) {
    std::uint8_t* row = dib.data() + 40 + stride * (picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t c = picture.At(x, y);
      if (bits == 16) {
        const auto v = static_cast<std::uint16_t>(((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31));
        std::memcpy(row + 2 * x, &v, 2);
      } else {
        std::memcpy(row + 4 * x, &c, 4);
      }
    }
  }
  return dib;
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--frames") options.frames = std::atoi(value);
    else if (key == "--seconds") options.seconds = std::atof(value);
    else if (key == "--bits") options.bits = std::atoi(value);
    else if (key == "--quality") options.quality = static_cast<std::uint32_t>(std::atoi(value));
    else if (key == "--size") std::sscanf(value, "%dx%d", &options.width, &options.height);
    else if (key == "--rate") options.rate = std::atoi(value);
    else if (key == "--keys") options.keyFrameEvery = std::atoi(value);
    else if (key == "--only") options.only = value;
    else if (key == "--each-choice") options.eachChoice = std::atoi(value) != 0;
    else if (key == "--repeat") options.repeat = std::max(1, std::atoi(value));
  }
  return options;
}

// Processor time of the whole process, every thread.
double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Run {
  HRESULT result = 0;
  int written = 0;
  long long bytes = 0;
  double seconds = 0, processorSeconds = 0;
};

// Writes the frames through the compressor the way a recording does, for up to options.frames
// frames and about options.seconds.
Run Record(std::uint32_t fourcc, const Options& options, const std::vector<std::vector<std::uint8_t>>& frames,
           const std::string& path) {
  AVISTREAMINFOA header{};
  header.fccType = streamtypeVIDEO;
  header.dwScale = 1;
  header.dwRate = static_cast<std::uint32_t>(options.rate);
  header.rcFrame = RECT{0, 0, options.width, options.height};
  AVICOMPRESSOPTIONS compression{};
  compression.fccType = streamtypeVIDEO;
  compression.fccHandler = fourcc;
  compression.dwKeyFrameEvery = static_cast<std::uint32_t>(options.keyFrameEvery);
  compression.dwQuality = options.quality;
  compression.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr, compressed = nullptr;
  std::filesystem::remove(path);  // the writer never replaces a file
  AVIFileInit();
  Run run;
  run.result = AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr);
  if (!run.result) run.result = AVIFileCreateStreamA(file, &stream, &header);
  if (!run.result) run.result = AVIMakeCompressedStream(&compressed, stream, &compression, nullptr);
  if (!run.result) run.result = AVIStreamSetFormat(compressed, 0, frames[0].data(), 40);
  const auto start = std::chrono::steady_clock::now();
  const double processorStart = ProcessSeconds();
  while (!run.result && run.written < options.frames && (run.written < 3 || run.seconds < options.seconds)) {
    const auto& frame = frames[static_cast<std::size_t>(run.written)];
    std::int32_t frameBytes = 0;
    run.result = AVIStreamWrite(compressed, run.written, 1, frame.data() + 40,
                                static_cast<std::int32_t>(frame.size() - 40), 0, nullptr, &frameBytes);
    if (!run.result) {
      ++run.written;
      run.bytes += frameBytes;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (file) AVIFileRelease(file);
  if (stream) AVIStreamRelease(stream);
  if (compressed) AVIStreamRelease(compressed);
  AVIFileExit();
  run.processorSeconds = ProcessSeconds() - processorStart;
  return run;
}

Run FastestOf(std::uint32_t fourcc, const Options& options, const std::vector<std::vector<std::uint8_t>>& frames,
              const std::string& path) {
  Run fastest = Record(fourcc, options, frames, path);
  for (int i = 1; i < options.repeat && !fastest.result; ++i) {
    const Run run = Record(fourcc, options, frames, path);
    if (run.result || run.written / run.seconds > fastest.written / fastest.seconds) fastest = run;
  }
  return fastest;
}

void PrintRow(const std::string& fourcc, const std::string& description, const Options& options, const Run& run) {
  if (run.result || run.written == 0) {
    std::printf("%-6s %-44s failed: 0x%08X\n", fourcc.c_str(), description.c_str(), static_cast<unsigned>(run.result));
  } else {
    const double bytesPerFrame = static_cast<double>(run.bytes) / run.written;
    std::printf("%-6s %-44s %6d %8.2f %9.1f %6.2f %11.0f %12.0f\n", fourcc.c_str(), description.substr(0, 44).c_str(),
                run.written, run.written / run.seconds, 1000.0 * run.processorSeconds / run.written,
                run.processorSeconds / run.seconds, bytesPerFrame, bytesPerFrame * options.rate);
  }
  std::fflush(stdout);
}

bool Selected(const Options& options, const std::string& fourcc) {
  return options.only.empty() || options.only.find(fourcc) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  std::printf(
      "Screen-like sequence %dx%d at %d bits, %d frames/s, quality %u, key frame every %d, up to %d frames / "
      "%.0f s per compressor\n",
      options.width, options.height, options.bits, options.rate, options.quality, options.keyFrameEvery, options.frames,
      options.seconds);
  std::vector<std::vector<std::uint8_t>> frames;
  for (int i = 0; i < options.frames; ++i)
    frames.push_back(ToDib(testsupport::ScreenFrame(options.width, options.height, i), options.bits));
  // A private folder: two runs at once never write the same file.
  std::string folder = (std::filesystem::temp_directory_path() / "vorlix-codec-bench.XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string path = folder + "/bench.avi";

  std::printf("%-6s %-44s %6s %8s %9s %6s %11s %12s\n", "FOURCC", "description", "frames", "fps", "cpu ms/fr", "cores",
              "bytes/frame", "bytes/s");
  for (const codec::CompressorEntry& entry : codec::InstalledCompressors()) {
    const std::string fourcc = codec::FourccText(entry.fourcc);
    if (!Selected(options, fourcc)) continue;
    std::string description;
    for (char16_t c : entry.description) description.push_back(static_cast<char>(c));
    if (!options.eachChoice || entry.settings.empty()) {
      PrintRow(fourcc, description, options, FastestOf(entry.fourcc, options, frames, path));
      continue;
    }
    const std::vector<int> before = codec::SettingChoices(entry);
    const codec::ChoiceSetting& setting = entry.settings[0];
    for (std::size_t c = 0; c < setting.choices.size(); ++c) {
      std::vector<int> choices = before;
      choices[0] = static_cast<int>(c);
      codec::SetSettingChoices(entry, choices);
      const std::string row = description.substr(0, 26) + " " + setting.option + "=" + setting.choices[c].value;
      PrintRow(fourcc, row, options, FastestOf(entry.fourcc, options, frames, path));
    }
    codec::SetSettingChoices(entry, before);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
