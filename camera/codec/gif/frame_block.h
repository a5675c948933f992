#pragma once
// What comes before a frame block's pixel data: its graphic control extension, image descriptor
// and local colour table.
#include <cstdint>
#include <span>
#include <vector>

namespace gif {

struct BlockHead {
  int left = 0, top = 0, width = 0, height = 0;  // the rectangle of the screen the block covers
  std::span<const std::uint32_t> colours;        // 0x00RRGGBB, one for each index used (1..256)
  int transparentIndex = -1;                     // the index that leaves the pixel shown; -1 for none
};

// The bits of a colour table that holds `entries` indices: the smallest power of two, at least 2.
int TableBits(int entries);

// Appends the block's head to `out`: delay 0, disposal "leave in place", then the table padded
// with black to its power of two.
void AppendBlockHead(const BlockHead& head, std::vector<std::uint8_t>& out);

}  // namespace gif
