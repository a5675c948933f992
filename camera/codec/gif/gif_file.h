#pragma once
// The pieces of a GIF file around its frame blocks: the opening, the trailer and each block's delay.
// A file is FileHeader(), then the blocks FrameCoder makes, each with its delay set, then kTrailer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gif {

// GIF keeps sizes in 16 bits.
inline constexpr int kMaxSide = 65535;

// "GIF89a", the logical screen (`width` x `height`, no global colour table: every frame block
// brings its own) and the NETSCAPE2.0 extension that plays the frames in a loop for ever.
std::vector<std::uint8_t> FileHeader(int width, int height);

// The byte that ends the file.
inline constexpr std::uint8_t kTrailer = 0x3B;

// Every frame block opens with its graphic control extension, whose delay (hundredths of a second,
// little-endian) is at these two bytes. The coder writes 0: the delay is known when the next frame comes.
inline constexpr std::size_t kDelayOffset = 4;

// Writes `hundredths` into the delay of `block`, a frame block as FrameCoder makes it.
void SetDelay(std::span<std::uint8_t> block, std::uint16_t hundredths);

}  // namespace gif
