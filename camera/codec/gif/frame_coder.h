#pragma once
// Codes a recording's frames as GIF frame blocks, each with a colour table of its own. A frame
// that need not decode alone codes only the rectangle that changed since the frame before, its
// unchanged pixels transparent; a block whose colours fit in a table is lossless, others keep
// their frequent colours exactly and dither only what they approximate. gif_file.h has the
// pieces that make the blocks a file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "camera/codec/gif/colour_counter.h"
#include "camera/codec/gif/lzw_coder.h"
#include "camera/codec/gif/palette_builder.h"
#include "camera/codec/gif/pixel_indexer.h"

namespace gif {

class FrameCoder {
 public:
  // Any size from 1x1 up to kMaxSide on a side.
  static bool AcceptsSize(int width, int height);

  // Throws std::invalid_argument for a size AcceptsSize refuses.
  FrameCoder(int width, int height);

  // Codes one frame of B,G,R,x pixels (4 bytes each, x ignored), top row first, rows `stride`
  // bytes apart (negative for rows stored bottom first, `bgrx` then pointing at the top row),
  // into `out`, which it replaces. `whole` asks for a block that decodes alone (the whole
  // picture, no transparency); the first frame is always one. Otherwise the block covers what
  // changed since the last frame, and `out` is left empty when nothing did: the frame before
  // then simply stays longer. Returns true when the block is whole. Not for two threads at once.
  bool Code(const std::uint8_t* bgrx, std::ptrdiff_t stride, bool whole, std::vector<std::uint8_t>& out);

  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  };
  // The bounds of the pixels that differ from the last frame; width 0 when none do.
  Rect ChangedRect(const std::uint8_t* bgrx, std::ptrdiff_t stride) const;
  // Reads `rect` into pixels_ (marking what is unchanged when not `whole`), counts its colours and
  // keeps it as the last frame. True when some pixel is unchanged.
  bool TakeRect(const std::uint8_t* bgrx, std::ptrdiff_t stride, const Rect& rect, bool whole);

  int width_, height_;
  bool started_ = false;
  std::vector<std::uint32_t> last_;      // the last frame's colours, 0x00RRGGBB
  std::vector<std::uint32_t> canvas_;    // what a decoder shows now: last_ where blocks were exact
  std::vector<std::uint32_t> pixels_;    // the block being coded
  std::vector<std::uint32_t> colourOf_;  // for each of its changed pixels, the colour's place in counter_
  std::vector<std::uint32_t> palette_;
  std::vector<std::uint8_t> indices_;
  ColourCounter counter_;
  PaletteBuilder paletteBuilder_;
  PixelIndexer indexer_;
  LzwCoder lzw_;
};

}  // namespace gif
