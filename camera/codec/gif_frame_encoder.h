#pragma once
// The "GIF" entry's encoder: our GIF frame coder (camera/codec/gif/) behind FrameEncoder. Each
// coded frame is a GIF frame block; the file's writer puts gif::FileHeader before them, sets each
// block's delay and ends the file with gif::kTrailer. A frame in which nothing changed codes to no
// bytes at all: the writer then lengthens the last block's delay.
#include <memory>

#include "camera/codec/compressor_table.h"
#include "camera/codec/frame_encoder.h"

namespace codec {

// nullptr for a depth other than 8, 16, 24 or 32 bits per pixel, or a size GIF does not take.
std::unique_ptr<FrameEncoder> MakeGifEncoder(const CompressorEntry& entry, const EncoderSetup& setup);

}  // namespace codec
