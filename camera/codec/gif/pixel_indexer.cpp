#include "camera/codec/gif/pixel_indexer.h"

#include <algorithm>
#include <limits>

namespace gif {
namespace {

constexpr std::uint16_t kUnknown = 0xFFFF;
constexpr int kCellBits = 6;
constexpr int kCellShift = 8 - kCellBits;
// Floyd-Steinberg's weights, out of 16.
constexpr int kErrorScale = 16;

int Red(std::uint32_t c) { return static_cast<int>(c >> 16 & 0xFF); }
int Green(std::uint32_t c) { return static_cast<int>(c >> 8 & 0xFF); }
int Blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }

int WithError(int value, int error) {
  // Rounded to nearest: the error is in sixteenths.
  return std::clamp(value + ((error + kErrorScale / 2) >> 4), 0, 255);
}

}  // namespace

void PixelIndexer::Index(const BlockPixels& block, ColourCounter& counter, std::span<const std::uint32_t> palette,
                         bool exact, int transparentIndex, std::vector<std::uint8_t>& indices) {
  indices.resize(static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height));
  if (exact) {
    IndexExact(block, counter, transparentIndex, indices.data());
  } else {
    IndexDithered(block, counter, palette, transparentIndex, indices.data());
  }
}

void PixelIndexer::IndexExact(const BlockPixels& block, ColourCounter& counter, int transparentIndex,
                              std::uint8_t* indices) {
  const auto transparent = static_cast<std::uint8_t>(transparentIndex);
  const std::uint32_t* pixel = block.pixels.data();
  for (int y = 0; y < block.height; ++y) {
    std::uint32_t* shown = block.canvas + static_cast<std::size_t>(y) * block.canvasStride;
    for (int x = 0; x < block.width; ++x, ++pixel, ++indices) {
      const std::uint32_t colour = *pixel;
      if (colour & kKeepShown) {
        *indices = transparent;
      } else if (transparentIndex >= 0 && shown[x] == colour) {
        *indices = transparent;  // changed back to what an earlier, approximated frame shows
      } else {
        *indices = static_cast<std::uint8_t>(counter.Find(colour)->index);
        shown[x] = colour;
      }
    }
  }
}

void PixelIndexer::IndexDithered(const BlockPixels& block, ColourCounter& counter,
                                 std::span<const std::uint32_t> palette, int transparentIndex, std::uint8_t* indices) {
  nearest_.assign(std::size_t{1} << (3 * kCellBits), kUnknown);
  const std::size_t rowErrors = 3 * (static_cast<std::size_t>(block.width) + 2);
  errorHere_.assign(rowErrors, 0);
  errorNext_.assign(rowErrors, 0);
  const auto transparent = static_cast<std::uint8_t>(transparentIndex);

  for (int y = 0; y < block.height; ++y) {
    // Rows alternate direction, so that the error does not pile up on one side.
    const bool rightward = y % 2 == 0;
    const int step = rightward ? 1 : -1;
    const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(block.width);
    std::uint32_t* shown = block.canvas + static_cast<std::size_t>(y) * block.canvasStride;
    std::fill(errorNext_.begin(), errorNext_.end(), 0);
    for (int i = 0; i < block.width; ++i) {
      const int x = rightward ? i : block.width - 1 - i;
      const std::size_t at = rowStart + static_cast<std::size_t>(x);
      const std::uint32_t colour = block.pixels[at];
      if (colour & kKeepShown) {
        indices[at] = transparent;
        continue;
      }
      const CountedColour* counted = counter.Find(colour);
      if (counted->index != kNoIndex) {
        // In the table as it is: no error to pass on, and none taken from neighbours.
        if (transparentIndex >= 0 && shown[x] == colour) {
          indices[at] = transparent;
        } else {
          indices[at] = static_cast<std::uint8_t>(counted->index);
          shown[x] = colour;
        }
        continue;
      }
      const std::size_t e = 3 * static_cast<std::size_t>(x + 1);
      const int r = WithError(Red(colour), errorHere_[e]);
      const int g = WithError(Green(colour), errorHere_[e + 1]);
      const int b = WithError(Blue(colour), errorHere_[e + 2]);
      const int index = Nearest(r, g, b, palette);
      const std::uint32_t chosen = palette[static_cast<std::size_t>(index)];
      const int error[3] = {r - Red(chosen), g - Green(chosen), b - Blue(chosen)};
      const std::size_t ahead = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(e) + 3 * step);
      const std::size_t behind = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(e) - 3 * step);
      for (std::size_t c = 0; c < 3; ++c) {
        errorHere_[ahead + c] += error[c] * 7;
        errorNext_[behind + c] += error[c] * 3;
        errorNext_[e + c] += error[c] * 5;
        errorNext_[ahead + c] += error[c];
      }
      if (transparentIndex >= 0 && shown[x] == chosen) {
        indices[at] = transparent;
      } else {
        indices[at] = static_cast<std::uint8_t>(index);
        shown[x] = chosen;
      }
    }
    std::swap(errorHere_, errorNext_);
  }
}

int PixelIndexer::Nearest(int r, int g, int b, std::span<const std::uint32_t> palette) {
  const std::size_t cell = static_cast<std::size_t>((r >> kCellShift) << (2 * kCellBits) |
                                                    (g >> kCellShift) << kCellBits | (b >> kCellShift));
  if (nearest_[cell] != kUnknown) return nearest_[cell];
  // Measured from the middle of the cell, so that the answer holds for all of it.
  const int half = 1 << (kCellShift - 1);
  const int cr = (r >> kCellShift << kCellShift) + half, cg = (g >> kCellShift << kCellShift) + half,
            cb = (b >> kCellShift << kCellShift) + half;
  int best = 0, bestDistance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const int dr = cr - Red(palette[i]), dg = cg - Green(palette[i]), db = cb - Blue(palette[i]);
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
