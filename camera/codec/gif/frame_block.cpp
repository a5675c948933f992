#include "camera/codec/gif/frame_block.h"

#include <algorithm>

namespace gif {
namespace {

void AppendWord(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Graphic control extension: disposal method 1 (the next frame draws over this one) in bits 2-4,
// the transparent colour flag in bit 0.
constexpr std::uint8_t kLeaveInPlace = 1 << 2;
constexpr std::uint8_t kHasTransparency = 1;
// Image descriptor: a local colour table follows (bit 7); its size is 2^(bits 0-2 + 1).
constexpr std::uint8_t kLocalTable = 0x80;

}  // namespace

int TableBits(int entries) {
  int bits = 1;
  while ((1 << bits) < entries) ++bits;
  return bits;
}

void AppendBlockHead(const BlockHead& head, std::vector<std::uint8_t>& out) {
  const bool transparent = head.transparentIndex >= 0;
  const int used = std::max(static_cast<int>(head.colours.size()), transparent ? head.transparentIndex + 1 : 0);
  const int bits = TableBits(used);
  const std::uint8_t control[] = {0x21,
                                  0xF9,
                                  4,
                                  static_cast<std::uint8_t>(kLeaveInPlace | (transparent ? kHasTransparency : 0)),
                                  0,
                                  0,  // the delay, set by the file's writer
                                  static_cast<std::uint8_t>(transparent ? head.transparentIndex : 0),
                                  0};
  out.insert(out.end(), std::begin(control), std::end(control));
  out.push_back(0x2C);
  AppendWord(out, head.left);
  AppendWord(out, head.top);
  AppendWord(out, head.width);
  AppendWord(out, head.height);
  out.push_back(static_cast<std::uint8_t>(kLocalTable | (bits - 1)));
  for (const std::uint32_t colour : head.colours) {
    out.push_back(static_cast<std::uint8_t>(colour >> 16));
    out.push_back(static_cast<std::uint8_t>(colour >> 8));
    out.push_back(static_cast<std::uint8_t>(colour));
  }
  out.insert(out.end(), 3 * ((std::size_t{1} << bits) - head.colours.size()), 0);
}

}  // namespace gif
