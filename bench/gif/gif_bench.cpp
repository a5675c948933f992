// Our GIF coder against ffmpeg's two-pass GIF (palettegen, then paletteuse, both with their
// defaults) on 10 s of a busy 640x480 screen region at 15 fps: bytes and SSIM (ffmpeg's ssim
// filter, against a lossless copy of the source), and our processor time per frame. Needs ffmpeg
// on the PATH.
//
//   gif_bench [--frames N] [--keep 1]   (--keep leaves the files in their folder)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "bench/gif/busy_region.h"
#include "camera/codec/gif/frame_coder.h"
#include "camera/codec/gif/gif_file.h"

namespace {

constexpr int kRate = 15;
constexpr int kWidth = BusyRegion::kWidth, kHeight = BusyRegion::kHeight;

// Processor time, not wall time: the machine may be shared.
double CpuMs() { return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

long FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  return file ? static_cast<long>(file.tellg()) : -1;
}

// SSIM of `gif` against the source, frame by frame at the source's rate: the GIF's frames are
// taken at their times, so a frame that stays longer counts for each frame it stands for. Both
// go through the same rate filter, so that times rounded to milliseconds (the source) and to
// hundredths (the GIF) meet on the same frames.
double Ssim(const std::string& source, const std::string& gif) {
  const std::string out =
      Run("ffmpeg -v info -nostats -i '" + source + "' -i '" + gif + "' -lavfi '[0:v]fps=" + std::to_string(kRate) +
          ",format=gbrp[a];[1:v]fps=" + std::to_string(kRate) + ",format=gbrp[b];[a][b]ssim' -f null - 2>&1");
  const std::size_t at = out.rfind("All:");
  return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 4);
}

// When frame `index` starts, in hundredths of a second.
int StartOf(int index) { return (index * 100 + kRate / 2) / kRate; }

}  // namespace

int main(int argc, char** argv) {
  int frameCount = 10 * kRate;
  bool keep = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--frames") frameCount = std::atoi(argv[i + 1]);
    else if (option == "--keep") keep = std::atoi(argv[i + 1]) != 0;
    else {
      std::fprintf(stderr, "usage: %s [--frames N] [--keep 1]\n", argv[0]);
      return 2;
    }
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  char folderTemplate[] = "/tmp/gif-bench-XXXXXX";
  if (!mkdtemp(folderTemplate)) return 1;
  const std::string folder = folderTemplate;
  const std::string source = folder + "/source.mkv", ours = folder + "/ours.gif", palette = folder + "/palette.png",
                    theirs = folder + "/ffmpeg.gif";

  const BusyRegion scene;
  std::vector<std::vector<std::uint8_t>> frames(static_cast<std::size_t>(frameCount));
  for (int i = 0; i < frameCount; ++i) scene.RenderFrame(i, frames[static_cast<std::size_t>(i)]);
  {
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    FILE* encoder = popen(("ffmpeg -v error -y -f rawvideo -pix_fmt bgr0 -s " + size + " -r " + std::to_string(kRate) +
                           " -i - -c:v ffv1 '" + source + "'")
                              .c_str(),
                          "w");
    if (!encoder) return 1;
    for (const auto& frame : frames) std::fwrite(frame.data(), 1, frame.size(), encoder);
    if (pclose(encoder) != 0) return 1;
  }

  // Ours: blocks in a file as the recording's writer puts them, a frame that changed nothing
  // lengthening the block before it.
  gif::FrameCoder coder(kWidth, kHeight);
  std::vector<std::uint8_t> file = gif::FileHeader(kWidth, kHeight), block;
  std::size_t lastBlockAt = 0;
  int lastStart = 0, empty = 0;
  double totalMs = 0, worstMs = 0;
  auto closeLastBlock = [&](int end) {
    if (lastBlockAt) gif::SetDelay(std::span(file).subspan(lastBlockAt), static_cast<std::uint16_t>(end - lastStart));
  };
  for (int i = 0; i < frameCount; ++i) {
    const double start = CpuMs();
    coder.Code(frames[static_cast<std::size_t>(i)].data(), kWidth * 4, i == 0, block);
    const double elapsed = CpuMs() - start;
    totalMs += elapsed;
    worstMs = std::max(worstMs, elapsed);
    if (block.empty()) {
      ++empty;
      continue;
    }
    closeLastBlock(StartOf(i));
    lastBlockAt = file.size();
    lastStart = StartOf(i);
    file.insert(file.end(), block.begin(), block.end());
  }
  closeLastBlock(StartOf(frameCount));
  file.push_back(gif::kTrailer);
  std::ofstream(ours, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  Run("ffmpeg -v error -y -i '" + source + "' -vf palettegen '" + palette + "'");
  Run("ffmpeg -v error -y -i '" + source + "' -i '" + palette + "' -lavfi paletteuse '" + theirs + "'");

  std::printf("%d frames of %dx%d at %d fps, a busy screen region (%d frames changed nothing)\n", frameCount, kWidth,
              kHeight, kRate, empty);
  std::printf("%-22s %10s %8s %s\n", "", "bytes", "SSIM", "coding time (processor)");
  std::printf("%-22s %10ld %8.5f %.2f ms/frame, worst %.2f ms\n", "ours", FileBytes(ours), Ssim(source, ours),
              totalMs / frameCount, worstMs);
  std::printf("%-22s %10ld %8.5f\n", "ffmpeg two-pass", FileBytes(theirs), Ssim(source, theirs));
  if (keep) {
    std::printf("files in %s\n", folder.c_str());
  } else {
    Run("rm -r '" + folder + "'");
  }
  return 0;
}
