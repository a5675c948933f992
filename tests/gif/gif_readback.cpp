/*
 * Assembles GIF files from coded blocks with the coder's own header and trailer, then runs
 * ImageMagick's convert and ffmpeg as child processes to decode them into raw 4-byte pixels.
 * SplitFrames turns either reader's output into Pictures; the readers differ only in which byte
 * holds red and which holds blue. Psnr and FirstDifference compare the decoded frames with what
 * was coded, and ReadBlock reads a block's header bytes directly.
 */
#include "tests/gif/gif_readback.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "camera/codec/gif/gif_file.h"
#include "tests/support/process.h"

namespace giftest {
namespace {

constexpr std::uint16_t kTenth = 10;
// This value matches no 0x00RRGGBB colour, so an uncovered pixel always counts as a difference.
constexpr std::uint32_t kUncovered = 0xFF000000;

// Frames of 4 bytes a pixel, in the channel order `red, green, blue, alpha` gives.
std::vector<Picture> SplitFrames(const std::string& bytes, int width, int height, int red, int blue) {
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
  // An empty frame size, or output that is not a whole number of frames, gives no frames, which
  // the tests see as a wrong frame count; e.g. 37 × 23 needs a multiple of 3404 bytes.
  if (frameBytes == 0 || bytes.size() % frameBytes != 0) return {};
  std::vector<Picture> frames;
  for (std::size_t at = 0; at < bytes.size(); at += frameBytes) {
    Picture picture{width, height, {}};
    picture.pixels.reserve(frameBytes / 4);
    for (std::size_t i = at; i < at + frameBytes; i += 4) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + i);
      // Green is byte 1 in both RGBA and BGRA.
      const std::uint32_t colour = static_cast<std::uint32_t>(p[red]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 |
                                   p[blue];
      picture.pixels.push_back(p[3] == 0xFF ? colour : kUncovered);
    }
    frames.push_back(std::move(picture));
  }
  return frames;
}

}  // namespace

std::vector<std::uint8_t> Picture::Bgrx() const {
  std::vector<std::uint8_t> bytes(pixels.size() * 4);
  // On a little-endian machine each 0x00RRGGBB pixel is stored as B, G, R, 0.
  std::memcpy(bytes.data(), pixels.data(), bytes.size());
  return bytes;
}

Picture Blank(int width, int height, std::uint32_t colour) {
  return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, colour)};
}

std::string WriteGif(const std::string& folder, const std::string& name, int width, int height,
                     const std::vector<std::vector<std::uint8_t>>& blocks) {
  std::vector<std::uint8_t> file = gif::FileHeader(width, height);
  // Each block is taken by copy because SetDelay edits it; the caller's blocks stay unchanged.
  for (std::vector<std::uint8_t> block : blocks) {
    if (block.empty()) continue;
    // GIF delays count hundredths of a second, so 10 is a tenth.
    gif::SetDelay(block, kTenth);
    file.insert(file.end(), block.begin(), block.end());
  }
  file.push_back(gif::kTrailer);
  const std::string path = folder + "/" + name + ".gif";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path;
}

std::vector<Picture> ReadWithImageMagick(const std::string& path, int width, int height) {
  // The -coalesce option yields every frame as displayed, with earlier frames beneath it; stderr
  // is dropped so the output holds only pixels.
  const auto result = testsupport::Run("convert " + testsupport::ShellQuote(path) + " -coalesce rgba:- 2>/dev/null");
  return result.exitCode == 0 ? SplitFrames(result.output, width, height, 0, 2) : std::vector<Picture>{};
}

std::vector<Picture> ReadWithFfmpeg(const std::string& path, int width, int height) {
  // Every frame as it comes, not resampled to a constant rate.
  const auto result = testsupport::Run("ffmpeg -v error -i " + testsupport::ShellQuote(path) +
                                       " -fps_mode passthrough -f rawvideo -pix_fmt bgra - 2>/dev/null");
  // In BGRA, red is byte 2 and blue is byte 0.
  return result.exitCode == 0 ? SplitFrames(result.output, width, height, 2, 0) : std::vector<Picture>{};
}

double Psnr(const Picture& a, const Picture& b) {
  // Different sizes or an empty picture give 0 dB.
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift = 0; shift <= 16; shift += 8) {
      const double d = static_cast<double>((a.pixels[i] >> shift) & 0xFF) -
                       static_cast<double>((b.pixels[i] >> shift) & 0xFF);
      squares += d * d;
    }
  // 1000 stands for equal pictures and matches kExact in the tests.
  if (squares == 0) return 1000;
  // For example, one pixel with one channel off by 255 gives 10·log10(3) ≈ 4.77 dB.
  return 10 * std::log10(255.0 * 255.0 * 3.0 * static_cast<double>(a.pixels.size()) / squares);
}

std::string FirstDifference(const Picture& want, const Picture& got) {
  if (want.width != got.width || want.height != got.height || want.pixels.size() != got.pixels.size())
    return "sizes differ";
  for (std::size_t i = 0; i < want.pixels.size(); ++i)
    if (want.pixels[i] != got.pixels[i]) {
      char text[96];
      // The pixel's x is i % width and its y is i / width; `got` prints 8 hex digits so an
      // uncovered 0xFF000000 shows in full.
      std::snprintf(text, sizeof text, "pixel %zu,%zu: want %06X, got %08X", i % static_cast<std::size_t>(want.width),
                    i / static_cast<std::size_t>(want.width), want.pixels[i], got.pixels[i]);
      return text;
    }
  return "";
}

BlockFacts ReadBlock(const std::vector<std::uint8_t>& block) {
  // The graphic control extension (8 bytes), then the image descriptor: 0x2C and four words.
  if (block.size() < 18 || block[0] != 0x21 || block[1] != 0xF9 || block[8] != 0x2C)
    throw std::runtime_error("not a frame block");
  // GIF words are little-endian.
  auto word = [&](std::size_t at) { return block[at] | block[at + 1] << 8; };
  // Left, top, width and height follow the 0x2C at offsets 9, 11, 13 and 15; bit 0 of the
  // extension's packed byte at offset 3 is the transparency flag.
  return {word(9), word(11), word(13), word(15), (block[3] & 1) != 0};
}

}  // namespace giftest
