#pragma once
// GIF's LZW: colour indices into the image data of a frame block, in variable-width codes that
// start over with a clear code whenever the table of 4096 codes is full.
#include <cstdint>
#include <span>
#include <vector>

namespace gif {

class LzwCoder {
 public:
  LzwCoder();

  // Appends the image data for `indices` (at least one, each below 2^bits) to `out`: the minimum
  // code size, the codes in sub-blocks of up to 255 bytes and the empty sub-block that ends them.
  // `bits` is that of the block's colour table (1..8).
  void Append(std::span<const std::uint8_t> indices, int bits, std::vector<std::uint8_t>& out);

 private:
  void ClearTable();

  // Open addressing: each slot holds a string's key (its prefix code and last index) above its code.
  std::vector<std::uint32_t> slots_;
};

}  // namespace gif
