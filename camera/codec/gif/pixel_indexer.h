#pragma once
// Turns a block's pixels into indices of its colour table. Colours in the table are taken as they
// are; the others (only when the table is not exact) go to the nearest entry, and in smooth areas
// their error is diffused onto neighbours that are also approximated, so that gradients do not
// band while flat areas, text and texture stay clean. Pixels that would show what is already shown
// become transparent when the block has a transparent index, unless the run they are in goes on.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "camera/codec/gif/colour_counter.h"

namespace gif {

// Marks a block pixel that did not change: it stays as shown (the transparent index).
inline constexpr std::uint32_t kKeepShown = 0x01000000;

struct BlockPixels {
  std::span<const std::uint32_t> pixels;    // width x height, 0x00RRGGBB, or kKeepShown | colour
  std::span<const std::uint32_t> colourOf;  // for each pixel not kept, its colour's place in the counted colours
  int width = 0, height = 0;
  std::uint32_t* canvas = nullptr;  // the colours a decoder shows at the block's place; updated here
  std::size_t canvasStride = 0;     // in pixels
};

class PixelIndexer {
 public:
  // Writes an index for every pixel of `block` into `indices`. `colours` are the block's counted
  // colours with their indices in `palette` (kNoIndex for those it has approximately); `exact`
  // when there are none of those. `transparentIndex` is -1 when the block has none.
  void Index(const BlockPixels& block, std::span<const CountedColour> colours, std::span<const std::uint32_t> palette,
             bool exact, int transparentIndex, std::vector<std::uint8_t>& indices);

 private:
  void IndexExact(const BlockPixels& block, std::span<const CountedColour> colours,
                  std::span<const std::uint32_t> palette, int transparentIndex, std::uint8_t* indices);
  void IndexDithered(const BlockPixels& block, std::span<const CountedColour> colours,
                     std::span<const std::uint32_t> palette, int transparentIndex, std::uint8_t* indices);
  void SetPalette(std::span<const std::uint32_t> palette);
  int Nearest(int r, int g, int b);

  // The nearest entry for each cell of 6 bits a channel; kUnknown until asked for.
  std::vector<std::uint16_t> nearest_;
  // The palette's channels apart, for a search the compiler vectorises.
  std::vector<int> reds_, greens_, blues_;
  // Error carried to this row and the next, three channels a pixel, with a pixel of margin each side.
  std::vector<int> errorHere_, errorNext_;
};

}  // namespace gif
