// The GIF entry's FrameEncoder: DIBs of every depth in (rows bottom first, padded), the right
// pixels out, with the next frame loaded on another thread while the last is coded, as the
// recording's coding thread does.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "camera/codec/compressor_table.h"
#include "camera/codec/gif_frame_encoder.h"
#include "tests/gif/gif_readback.h"
#include "tests/msvc1/screen_pictures.h"
#include "tests/support/temp_folder.h"

namespace {

using msvc1test::Dib;

// 37 pixels: rows of 8 and 24 bits carry padding.
constexpr int kWidth = 37, kHeight = 23;

giftest::Picture Shown(const Dib& dib) {
  giftest::Picture picture = giftest::Blank(dib.Width(), dib.Height(), 0);
  for (int y = 0; y < dib.Height(); ++y)
    for (int x = 0; x < dib.Width(); ++x) picture.At(x, y) = dib.Get(x, y);
  return picture;
}

// The DIB's rows at `bits`: Dib draws at 8, 16 and 32 bits, and 24-bit rows are made from 32-bit ones.
std::vector<std::uint8_t> Rows(const Dib& dib, int bits) {
  // Depths other than 24 are passed on as the Dib holds them, stride padding included.
  if (bits != 24) return {dib.Bits(), dib.Bits() + dib.Stride() * static_cast<std::size_t>(dib.Height())};
  // Rows are padded to a multiple of 4 bytes: 37 × 3 = 111 rounds up to 112.
  const std::size_t stride = (static_cast<std::size_t>(dib.Width()) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(dib.Height()));
  for (std::size_t row = 0; row < static_cast<std::size_t>(dib.Height()); ++row)
    for (std::size_t x = 0; x < static_cast<std::size_t>(dib.Width()); ++x)
      std::memcpy(&rows[row * stride + 3 * x], dib.Bits() + row * dib.Stride() + 4 * x, 3);
  return rows;
}

class GifFrameEncoderDepths : public ::testing::TestWithParam<int> {};

TEST_P(GifFrameEncoderDepths, CodesTheDibsPixels) {
  const int bits = GetParam();
  // 24-bit frames are drawn at 32 bits and converted by Rows.
  std::vector<Dib> frames(4, Dib(kWidth, kHeight, bits == 24 ? 32 : bits));
  msvc1test::DrawText(frames[0], 0, 0, 7, 3, msvc1test::GridColour(2, 3, 20), msvc1test::GridColour(30, 30, 28), 5);
  frames[1] = frames[0];
  frames[1].Fill(30, 15, 5, 4, msvc1test::GridColour(31, 0, 0));
  frames[2] = frames[1];  // nothing changes
  frames[3] = frames[2];  // a key frame is asked for
  frames[3].Fill(0, 0, 2, 2, msvc1test::GridColour(0, 31, 0));

  codec::EncoderSetup setup;
  setup.input.width = kWidth;
  setup.input.height = kHeight;
  setup.input.bitsPerPixel = bits;
  // At 8 bits the encoder is given the Dib's 256 palette entries along with the pixels.
  if (bits == 8) std::copy(frames[3].Palette(), frames[3].Palette() + 256, setup.input.palette.begin());
  const std::unique_ptr<codec::FrameEncoder> encoder = codec::MakeGifEncoder(codec::CompressorEntry{}, setup);
  ASSERT_TRUE(encoder);
  // The GIF output is 8 bits a sample whatever the input depth.
  EXPECT_EQ(encoder->BitsPerCodedSample(), 8);

  std::vector<std::vector<std::uint8_t>> rows;
  for (const Dib& frame : frames) rows.push_back(Rows(frame, bits));
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<bool> keyFrames;
  // The first frame is loaded before the loop; each pass then codes frame i while frame i+1 loads
  // on another thread, so Load and Code must be able to overlap.
  ASSERT_TRUE(encoder->Load(rows[0].data()));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::thread nextLoad;
    bool loaded = true;
    // The thread captures `i` by reference, and it is joined before `i` advances, so the frame it
    // loads stays fixed.
    if (i + 1 < frames.size()) nextLoad = std::thread([&] { loaded = encoder->Load(rows[i + 1].data()); });
    codec::EncodedFrame coded;
    const bool codedOk = encoder->Code(i == 3, coded);
    blocks.emplace_back(coded.bytes.begin(), coded.bytes.end());
    keyFrames.push_back(coded.keyFrame);
    if (nextLoad.joinable()) nextLoad.join();
    ASSERT_TRUE(codedOk && loaded) << "frame " << i;
  }
  // The first frame is a key frame on its own, and frame 3 because it was asked to be one.
  EXPECT_EQ(keyFrames, (std::vector<bool>{true, false, false, true}));
  // An unchanged frame gives an empty block.
  EXPECT_TRUE(blocks[2].empty());

  const std::string path = giftest::WriteGif(testsupport::MakeTempFolder("gif-encoder"), "depth" + std::to_string(bits),
                                             kWidth, kHeight, blocks);
  const std::vector<giftest::Picture> shown = giftest::ReadWithImageMagick(path, kWidth, kHeight);
  // WriteGif skips the empty block, so 4 coded frames show as 3.
  ASSERT_EQ(shown.size(), 3u);
  const Dib* want[] = {&frames[0], &frames[1], &frames[3]};
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(giftest::FirstDifference(Shown(*want[i]), shown[i]), "") << "shown frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Depths, GifFrameEncoderDepths, ::testing::Values(8, 16, 24, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_bits"; });

}  // namespace
