/*
 * Makes one GIF block per frame. ChangedRect bounds what differs from last_, TakeRect copies that
 * box, marking unchanged pixels, counting the changed ones' colours and storing them into last_.
 * Then the palette is built, pixels are indexed together with the matching stretch of canvas_, and
 * the head and LZW data are appended. last_ and canvas_ carry over between calls, so frames must
 * come in order.
 */
#include "camera/codec/gif/frame_coder.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "camera/codec/gif/frame_block.h"
#include "camera/codec/gif/gif_file.h"

namespace gif {
namespace {

static_assert(std::endian::native == std::endian::little, "pixels are read as B,G,R,x words");

constexpr std::uint32_t kColourBits = 0x00FFFFFF;
constexpr int kTableSize = 256;

const std::uint32_t* Row(const std::uint8_t* bgrx, std::ptrdiff_t stride, int y) {
  return reinterpret_cast<const std::uint32_t*>(bgrx + stride * y);
}

std::uint32_t Load(const std::uint32_t* row, int x) {
  std::uint32_t word;
  std::memcpy(&word, row + x, sizeof word);  // rows need not be aligned
  return word & kColourBits;
}

}  // namespace

bool FrameCoder::AcceptsSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

FrameCoder::FrameCoder(int width, int height) : width_(width), height_(height) {
  if (!AcceptsSize(width, height)) throw std::invalid_argument("GIF: picture size out of range");
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  last_.resize(pixels);
  canvas_.resize(pixels);
}

FrameCoder::Rect FrameCoder::ChangedRect(const std::uint8_t* bgrx, std::ptrdiff_t stride) const {
  // left starts at width_ and right at -1 so the first differing row sets both; top stays -1 while
  // no row differs.
  int top = -1, bottom = -1, left = width_, right = -1;
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* row = Row(bgrx, stride, y);
    const std::uint32_t* last = last_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    // First whether the row differs at all, in a loop the compiler vectorises.
    std::uint32_t differs = 0;
    for (int x = 0; x < width_; ++x) differs |= Load(row, x) ^ last[x];
    if (!differs) continue;
    if (top < 0) top = y;
    bottom = y;
    int x = 0;
    while (x < left && Load(row, x) == last[x]) ++x;
    left = std::min(left, x);
    x = width_ - 1;
    while (x > right && Load(row, x) == last[x]) --x;
    right = std::max(right, x);
  }
  // The empty Rect's width 0 tells Code to write nothing.
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

bool FrameCoder::TakeRect(const std::uint8_t* bgrx, std::ptrdiff_t stride, const Rect& rect, bool whole) {
  const std::size_t area = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height);
  pixels_.resize(area);
  colourOf_.resize(area);
  counter_.Clear(area);
  bool keeps = false;
  std::uint32_t* pixel = pixels_.data();
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    const std::uint32_t* row = Row(bgrx, stride, y);
    std::uint32_t* last = last_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    for (int x = rect.left; x < rect.left + rect.width; ++x, ++pixel) {
      const std::uint32_t colour = Load(row, x);
      // A whole block marks nothing, so it has no transparency. Kept pixels already equal last_,
      // so only changed ones are counted and stored there.
      if (!whole && colour == last[x]) {
        *pixel = colour | kKeepShown;
        keeps = true;
      } else {
        *pixel = colour;
        colourOf_[static_cast<std::size_t>(pixel - pixels_.data())] = counter_.Add(colour);
        last[x] = colour;
      }
    }
  }
  return keeps;
}

bool FrameCoder::Code(const std::uint8_t* bgrx, std::ptrdiff_t stride, bool whole, std::vector<std::uint8_t>& out) {
  if (!bgrx) throw std::invalid_argument("GIF: no picture");
  out.clear();
  whole = whole || !started_;
  const Rect rect = whole ? Rect{0, 0, width_, height_} : ChangedRect(bgrx, stride);
  if (rect.width == 0) return false;
  started_ = true;

  const bool keeps = TakeRect(bgrx, stride, rect, whole);
  // Unchanged pixels take the index after the colours, so the table keeps one free for it.
  const bool exact = paletteBuilder_.Build(counter_, keeps ? kTableSize - 1 : kTableSize, palette_);
  // Kept pixels leave at most 255 colours, so the index just past them (200 for 200 colours) is
  // free for transparency.
  const int transparentIndex = keeps ? static_cast<int>(palette_.size()) : -1;
  BlockPixels block{pixels_,
                    colourOf_,
                    rect.width,
                    rect.height,
                    canvas_.data() + static_cast<std::size_t>(rect.top) * static_cast<std::size_t>(width_) +
                        static_cast<std::size_t>(rect.left),
                    static_cast<std::size_t>(width_)};
  indexer_.Index(block, counter_.Colours(), palette_, exact, transparentIndex, indices_);

  AppendBlockHead({rect.left, rect.top, rect.width, rect.height, palette_, transparentIndex}, out);
  // The code width counts the transparent index too: 200 colours plus it need 8 bits, 3 colours
  // plus it need 2.
  lzw_.Append(indices_, TableBits(static_cast<int>(palette_.size()) + (keeps ? 1 : 0)), out);
  return whole;
}

}  // namespace gif
