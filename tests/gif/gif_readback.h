#pragma once
// Our GIF blocks made into files and read back by independent decoders (ImageMagick, ffmpeg),
// and the few facts a test reads straight from a block.
#include <cstdint>
#include <string>
#include <vector>

namespace giftest {

// A picture as 0x00RRGGBB, top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // As the coder takes it: B,G,R,x bytes, top row first, no padding.
  std::vector<std::uint8_t> Bgrx() const;
};

Picture Blank(int width, int height, std::uint32_t colour);

// A looping GIF file in `folder` of `blocks` (empty ones skipped, as the file's writer skips
// them), each shown for a tenth of a second; its path.
std::string WriteGif(const std::string& folder, const std::string& name, int width, int height,
                     const std::vector<std::vector<std::uint8_t>>& blocks);

// Every frame of the file as shown (earlier frames beneath later ones), in colours; a frame that
// is not fully opaque comes back with its pixels 0xFF000000 where nothing covers them.
std::vector<Picture> ReadWithImageMagick(const std::string& path, int width, int height);
std::vector<Picture> ReadWithFfmpeg(const std::string& path, int width, int height);

// Peak signal-to-noise ratio over the three channels, in dB (1000 for equal pictures).
double Psnr(const Picture& a, const Picture& b);
// The first pixel where the pictures differ, "" when none does.
std::string FirstDifference(const Picture& want, const Picture& got);

// What a frame block says of itself: the rectangle it covers and whether it has a transparent index.
struct BlockFacts {
  int left, top, width, height;
  bool transparent;
};
BlockFacts ReadBlock(const std::vector<std::uint8_t>& block);

}  // namespace giftest
