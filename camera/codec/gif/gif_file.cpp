#include "camera/codec/gif/gif_file.h"

#include <stdexcept>

namespace gif {
namespace {

void AppendWord(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The logical screen's packed byte: no global colour table, 8 bits of colour resolution.
constexpr std::uint8_t kScreenFlags = 0x70;

}  // namespace

std::vector<std::uint8_t> FileHeader(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    throw std::invalid_argument("GIF: picture size out of range");
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  AppendWord(out, width);
  AppendWord(out, height);
  out.push_back(kScreenFlags);
  out.push_back(0);  // background colour index: unused without a global table
  out.push_back(0);  // pixel aspect ratio: square
  // Application extension: 11 bytes of name, then a sub-block of 3: 1, loop count 0 (for ever).
  const std::uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  out.insert(out.end(), std::begin(loop), std::end(loop));
  return out;
}

void SetDelay(std::span<std::uint8_t> block, std::uint16_t hundredths) {
  if (block.size() < kDelayOffset + 2) throw std::invalid_argument("GIF: not a frame block");
  block[kDelayOffset] = static_cast<std::uint8_t>(hundredths & 0xFF);
  block[kDelayOffset + 1] = static_cast<std::uint8_t>(hundredths >> 8);
}

}  // namespace gif
