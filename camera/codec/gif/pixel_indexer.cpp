#include "camera/codec/gif/pixel_indexer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace gif {
namespace {

constexpr std::uint16_t kUnknown = 0xFFFF;
constexpr int kCellBits = 6;
constexpr int kCellShift = 8 - kCellBits;
// Floyd-Steinberg's weights, out of 16.
constexpr int kErrorScale = 16;
// The share of the error passed on, in sixteenths: all of it leaves more noise in smooth gradients
// than the bands it breaks up are worth.
constexpr int kDiffusedShare = 12;
// Texture hides bands, and dithering it only costs bytes: a pixel that differs from a neighbour by
// more than this in some channel passes no error on.
constexpr int kTextureStep = 5;

int Red(std::uint32_t c) { return static_cast<int>(c >> 16 & 0xFF); }
int Green(std::uint32_t c) { return static_cast<int>(c >> 8 & 0xFF); }
int Blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }

int WithError(int value, int error) {
  // Rounded to nearest: the error is in sixteenths.
  return std::clamp(value + ((error + kErrorScale / 2) >> 4), 0, 255);
}

int Step(std::uint32_t a, std::uint32_t b) {
  return std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
}

bool Textured(const BlockPixels& block, int x, int y) {
  const std::size_t width = static_cast<std::size_t>(block.width);
  const std::size_t at = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
  const std::uint32_t colour = block.pixels[at];
  auto steep = [&](std::size_t other) { return Step(colour, block.pixels[other] & ~kKeepShown) > kTextureStep; };
  return (x > 0 && steep(at - 1)) || (x + 1 < block.width && steep(at + 1)) || (y > 0 && steep(at - width)) ||
         (y + 1 < block.height && steep(at + width));
}

// The index for a pixel that is to stay as shown: the transparent one, or the index of the pixel
// coded before it in the row when that has the colour shown here, so that a run goes on (LZW
// codes a long run in few codes, a run broken by transparent pixels in many).
std::uint8_t Unchanged(int before, std::uint32_t shown, std::span<const std::uint32_t> palette, int transparent) {
  const bool continues = before >= 0 && before != transparent && palette[static_cast<std::size_t>(before)] == shown;
  return static_cast<std::uint8_t>(continues ? before : transparent);
}

}  // namespace

void PixelIndexer::Index(const BlockPixels& block, std::span<const CountedColour> colours,
                         std::span<const std::uint32_t> palette, bool exact, int transparentIndex,
                         std::vector<std::uint8_t>& indices) {
  indices.resize(static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height));
  if (exact) {
    IndexExact(block, colours, palette, transparentIndex, indices.data());
  } else {
    IndexDithered(block, colours, palette, transparentIndex, indices.data());
  }
}

void PixelIndexer::IndexExact(const BlockPixels& block, std::span<const CountedColour> colours,
                              std::span<const std::uint32_t> palette, int transparentIndex, std::uint8_t* indices) {
  const std::uint32_t* pixel = block.pixels.data();
  const std::uint32_t* colourOf = block.colourOf.data();
  for (int y = 0; y < block.height; ++y) {
    std::uint32_t* shown = block.canvas + static_cast<std::size_t>(y) * block.canvasStride;
    int before = -1;
    for (int x = 0; x < block.width; ++x, ++pixel, ++colourOf, ++indices) {
      const std::uint32_t colour = *pixel;
      // A pixel may also change back to what an earlier, approximated frame shows.
      if ((colour & kKeepShown) || (transparentIndex >= 0 && shown[x] == colour)) {
        *indices = Unchanged(before, shown[x], palette, transparentIndex);
      } else {
        *indices = static_cast<std::uint8_t>(colours[*colourOf].index);
        shown[x] = colour;
      }
      before = *indices;
    }
  }
}

void PixelIndexer::IndexDithered(const BlockPixels& block, std::span<const CountedColour> colours,
                                 std::span<const std::uint32_t> palette, int transparentIndex, std::uint8_t* indices) {
  SetPalette(palette);
  const std::size_t rowErrors = 3 * (static_cast<std::size_t>(block.width) + 2);
  errorHere_.assign(rowErrors, 0);
  errorNext_.assign(rowErrors, 0);
  for (int y = 0; y < block.height; ++y) {
    // Rows alternate direction, so that the error does not pile up on one side.
    const bool rightward = y % 2 == 0;
    const int step = rightward ? 1 : -1;
    const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(block.width);
    std::uint32_t* shown = block.canvas + static_cast<std::size_t>(y) * block.canvasStride;
    std::fill(errorNext_.begin(), errorNext_.end(), 0);
    int before = -1;  // in the order of coding, which is enough for runs
    for (int i = 0; i < block.width; ++i) {
      const int x = rightward ? i : block.width - 1 - i;
      const std::size_t at = rowStart + static_cast<std::size_t>(x);
      const std::uint32_t colour = block.pixels[at];
      if (colour & kKeepShown) {
        before = indices[at] = Unchanged(before, shown[x], palette, transparentIndex);
        continue;
      }
      const CountedColour& counted = colours[block.colourOf[at]];
      if (counted.index != kNoIndex) {
        // In the table as it is: no error to pass on, and none taken from neighbours.
        if (transparentIndex >= 0 && shown[x] == colour) {
          indices[at] = Unchanged(before, shown[x], palette, transparentIndex);
        } else {
          indices[at] = static_cast<std::uint8_t>(counted.index);
          shown[x] = colour;
        }
        before = indices[at];
        continue;
      }
      const std::size_t e = 3 * static_cast<std::size_t>(x + 1);
      const int r = WithError(Red(colour), errorHere_[e]);
      const int g = WithError(Green(colour), errorHere_[e + 1]);
      const int b = WithError(Blue(colour), errorHere_[e + 2]);
      const int index = Nearest(r, g, b);
      const std::uint32_t chosen = palette[static_cast<std::size_t>(index)];
      if (!Textured(block, x, y)) {
        const int error[3] = {(r - Red(chosen)) * kDiffusedShare / kErrorScale,
                              (g - Green(chosen)) * kDiffusedShare / kErrorScale,
                              (b - Blue(chosen)) * kDiffusedShare / kErrorScale};
        const std::size_t ahead = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(e) + 3 * step);
        const std::size_t behind = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(e) - 3 * step);
        for (std::size_t c = 0; c < 3; ++c) {
          errorHere_[ahead + c] += error[c] * 7;
          errorNext_[behind + c] += error[c] * 3;
          errorNext_[e + c] += error[c] * 5;
          errorNext_[ahead + c] += error[c];
        }
      }
      if (transparentIndex >= 0 && shown[x] == chosen) {
        indices[at] = Unchanged(before, shown[x], palette, transparentIndex);
      } else {
        indices[at] = static_cast<std::uint8_t>(index);
        shown[x] = chosen;
      }
      before = indices[at];
    }
    std::swap(errorHere_, errorNext_);
  }
}

void PixelIndexer::SetPalette(std::span<const std::uint32_t> palette) {
  nearest_.assign(std::size_t{1} << (3 * kCellBits), kUnknown);
  reds_.clear();
  greens_.clear();
  blues_.clear();
  for (const std::uint32_t colour : palette) {
    reds_.push_back(Red(colour));
    greens_.push_back(Green(colour));
    blues_.push_back(Blue(colour));
  }
}

int PixelIndexer::Nearest(int r, int g, int b) {
  const std::size_t cell = static_cast<std::size_t>((r >> kCellShift) << (2 * kCellBits) |
                                                    (g >> kCellShift) << kCellBits | (b >> kCellShift));
  if (nearest_[cell] != kUnknown) return nearest_[cell];
  // Measured from the middle of the cell, so that the answer holds for all of it.
  const int half = 1 << (kCellShift - 1);
  const int cr = (r >> kCellShift << kCellShift) + half, cg = (g >> kCellShift << kCellShift) + half,
            cb = (b >> kCellShift << kCellShift) + half;
  int best = 0, bestDistance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < reds_.size(); ++i) {
    const int dr = cr - reds_[i], dg = cg - greens_[i], db = cb - blues_[i];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  nearest_[cell] = static_cast<std::uint16_t>(best);
  return best;
}

}  // namespace gif
