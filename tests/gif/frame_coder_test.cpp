// Our GIF frame coder, read back by ImageMagick and ffmpeg: pictures whose colours fit a table
// come back pixel for pixel, others close; later frames cover only what changed and decode right
// over the frames before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "camera/codec/gif/frame_coder.h"
#include "tests/gif/gif_readback.h"
#include "tests/support/temp_folder.h"

namespace {

using giftest::Picture;

// `colours` distinct colours, each on at least one pixel, scattered at random: LZW finds few
// repeats in it, so its table fills and starts over many times in a large picture.
Picture Scatter(int width, int height, int colours, unsigned seed) {
  std::mt19937 random(seed);
  Picture picture = giftest::Blank(width, height, 0);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const auto n = static_cast<std::uint32_t>(i < static_cast<std::size_t>(colours) ? i : random() % colours);
    picture.pixels[i] = n * 0x010307 % 0xFFFFFF;  // distinct for every n below 2^16
  }
  std::shuffle(picture.pixels.begin(), picture.pixels.end(), random);
  return picture;
}

// A photograph: smooth in all three channels, with sensor noise.
Picture Photo(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Picture picture = giftest::Blank(width, height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int noise = static_cast<int>(random() % 7) - 3;
      auto channel = [&](int v) { return static_cast<std::uint32_t>(std::clamp(v + noise, 0, 255)); };
      picture.At(x, y) = channel(40 + 200 * x / width) << 16 | channel(220 - 180 * y / height) << 8 |
                         channel(90 + 60 * (x + y) / (width + height));
    }
  return picture;
}

// A window of text: a title bar, a page and lines of glyph strokes.
Picture Screen(int width, int height) {
  Picture picture = giftest::Blank(width, height, 0xF4F4F0);
  for (int y = 0; y < std::min(height, 12); ++y)
    for (int x = 0; x < width; ++x) picture.At(x, y) = 0x3050A0;
  std::mt19937 random(3);
  for (int y = 16; y + 6 < height; y += 9)
    for (int x = 4; x + 3 < width; x += 4)
      if (random() % 5) picture.At(x, y + static_cast<int>(random() % 6)) = 0x202020;
  return picture;
}

void Draw(Picture& on, int left, int top, const Picture& what) {
  for (int y = 0; y < what.height; ++y)
    for (int x = 0; x < what.width; ++x)
      on.At(left + x, top + y) = what.pixels[static_cast<std::size_t>(y) * what.width + x];
}

std::vector<std::uint8_t> Code(gif::FrameCoder& coder, const Picture& picture, bool whole) {
  const std::vector<std::uint8_t> bgrx = picture.Bgrx();
  std::vector<std::uint8_t> block;
  coder.Code(bgrx.data(), picture.width * 4, whole, block);
  return block;
}

// How close a decoded frame must come: 1000 is pixel for pixel.
constexpr double kExact = 1000;

class GifFiles : public ::testing::Test {
 protected:
  // Decodes `blocks` with both readers and compares each shown frame with `want` (one for each
  // block that is not empty).
  void ExpectFrames(const std::string& name, const std::vector<std::vector<std::uint8_t>>& blocks,
                    const std::vector<Picture>& want, const std::vector<double>& minPsnr) {
    const std::string path = giftest::WriteGif(folder_, name, want[0].width, want[0].height, blocks);
    using Reader = std::function<std::vector<Picture>(const std::string&, int, int)>;
    for (const auto& [reader, read] : {std::pair<const char*, Reader>{"ImageMagick", giftest::ReadWithImageMagick},
                                       std::pair<const char*, Reader>{"ffmpeg", giftest::ReadWithFfmpeg}}) {
      const std::vector<Picture> got = read(path, want[0].width, want[0].height);
      ASSERT_EQ(got.size(), want.size()) << reader << " read " << path;
      for (std::size_t i = 0; i < want.size(); ++i) {
        if (minPsnr[i] >= kExact) {
          EXPECT_EQ(giftest::FirstDifference(want[i], got[i]), "") << reader << ", frame " << i;
        } else {
          EXPECT_GE(giftest::Psnr(want[i], got[i]), minPsnr[i]) << reader << ", frame " << i;
        }
      }
    }
  }

  std::string folder_ = testsupport::MakeTempFolder("gif-coder");
};

struct PictureCase {
  const char* name;
  std::function<Picture()> make;
  double minPsnr;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class WholePictures : public GifFiles, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(WholePictures, DecodeAlone) {
  const Picture picture = GetParam().make();
  gif::FrameCoder coder(picture.width, picture.height);
  const std::vector<std::uint8_t> block = Code(coder, picture, true);
  const giftest::BlockFacts facts = giftest::ReadBlock(block);
  EXPECT_EQ(facts.width, picture.width);
  EXPECT_EQ(facts.height, picture.height);
  EXPECT_FALSE(facts.transparent);
  ExpectFrames(GetParam().name, {block}, {picture}, {GetParam().minPsnr});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholePictures,
    ::testing::Values(PictureCase{"one_pixel", [] { return giftest::Blank(1, 1, 0x123456); }, kExact},
                      PictureCase{"one_colour", [] { return giftest::Blank(17, 9, 0xFFFFFF); }, kExact},
                      PictureCase{"two_colours", [] { return Scatter(31, 7, 2, 1); }, kExact},
                      PictureCase{"five_colours", [] { return Scatter(40, 30, 5, 2); }, kExact},
                      PictureCase{"255_colours", [] { return Scatter(32, 32, 255, 3); }, kExact},
                      PictureCase{"256_colours", [] { return Scatter(32, 32, 256, 4); }, kExact},
                      // One colour too many: two close ones share an entry.
                      PictureCase{"257_colours", [] { return Scatter(32, 32, 257, 5); }, 30},
                      // Few repeats in 120000 pixels: the table of codes fills and is cleared dozens of times.
                      PictureCase{"table_fills", [] { return Scatter(400, 300, 200, 6); }, kExact},
                      PictureCase{"text", [] { return Screen(203, 101); }, kExact},
                      PictureCase{"photo", [] { return Photo(320, 200, 7); }, 33}),
    [](const auto& info) { return std::string(info.param.name); });

// A window of text with parts that change: each block covers what changed, its unchanged pixels
// transparent, and decodes over what is shown.
TEST_F(GifFiles, LaterFramesCodeWhatChanged) {
  constexpr int kWidth = 160, kHeight = 100;
  std::vector<Picture> frames(7, Screen(kWidth, kHeight));
  // An L of new colour: its rectangle holds pixels that stay.
  for (int i = 0; i < 6; ++i) frames[1].At(40 + i, 20) = frames[1].At(40, 20 + i) = 0xC02020;
  frames[2] = frames[1];  // nothing changes
  // 255 new colours, one a pixel, with the old ones between them: with the transparent index, a
  // full table.
  frames[3] = frames[2];
  const Picture many = Scatter(17, 15, 255, 8);
  for (int i = 0; i < 255; ++i) frames[3].At(60 + 2 * (i % 17), 50 + 2 * (i / 17)) = many.pixels[i];
  frames[4] = frames[0];  // asked to be whole
  frames[4].At(0, 0) = 0x00FF00;
  frames[5] = frames[4];  // a photograph opens over the text: too many colours
  const Picture photo = Photo(90, 60, 9);
  Draw(frames[5], 30, 30, photo);
  frames[6] = frames[4];  // and closes again

  gif::FrameCoder coder(kWidth, kHeight);
  std::vector<std::vector<std::uint8_t>> blocks;
  for (std::size_t i = 0; i < frames.size(); ++i) blocks.push_back(Code(coder, frames[i], i == 4));

  const giftest::BlockFacts small = giftest::ReadBlock(blocks[1]);
  EXPECT_EQ((std::vector<int>{small.left, small.top, small.width, small.height}), (std::vector<int>{40, 20, 6, 6}));
  EXPECT_TRUE(small.transparent);
  EXPECT_LT(blocks[1].size(), 80u);
  EXPECT_TRUE(blocks[2].empty());
  const giftest::BlockFacts whole = giftest::ReadBlock(blocks[4]);
  EXPECT_EQ((std::vector<int>{whole.left, whole.top, whole.width, whole.height}),
            (std::vector<int>{0, 0, kWidth, kHeight}));
  EXPECT_FALSE(whole.transparent);
  const giftest::BlockFacts closing = giftest::ReadBlock(blocks[6]);
  EXPECT_EQ((std::vector<int>{closing.left, closing.top, closing.width, closing.height}),
            (std::vector<int>{30, 30, 90, 60}));

  ExpectFrames("sequence", blocks, {frames[0], frames[1], frames[3], frames[4], frames[5], frames[6]},
               {kExact, kExact, kExact, kExact, 33, kExact});
  // The whole block alone shows its frame: nothing of the frames before it shows through.
  ExpectFrames("whole_alone", {blocks[4]}, {frames[4]}, {kExact});
}

// A window dragged over a photograph: every block is approximated, and each must be measured
// against what the decoder already shows, or errors pile up from frame to frame.
TEST_F(GifFiles, ApproximatedFramesStayClose) {
  constexpr int kWidth = 200, kHeight = 150, kFrames = 8;
  const Picture photo = Photo(kWidth, kHeight, 10);
  const Picture window = Screen(70, 50);
  std::vector<Picture> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(photo);
    Draw(frames.back(), 10 + 13 * i, 5 + 9 * i, window);
  }
  gif::FrameCoder coder(kWidth, kHeight);
  std::vector<std::vector<std::uint8_t>> blocks;
  for (const Picture& frame : frames) blocks.push_back(Code(coder, frame, false));
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    const giftest::BlockFacts facts = giftest::ReadBlock(blocks[i]);
    EXPECT_LT(facts.width * facts.height, kWidth * kHeight / 2) << "frame " << i << " covers only the window's path";
  }
  ExpectFrames("dragged", blocks, frames, std::vector<double>(kFrames, 33));
}

// Lines drawn over an approximated photograph: the photograph between them must stay as the
// decoder shows it, however the lines' colours fall in the block's table.
TEST_F(GifFiles, PhotographBetweenNewLinesStays) {
  constexpr int kWidth = 120, kHeight = 80;
  std::vector<Picture> frames(2, Photo(kWidth, kHeight, 11));
  for (int y = 10; y < 70; ++y)
    for (int x = 10; x < 110; x += 3) frames[1].At(x, y) = y % 2 ? 0x000000 : 0xFFFFFF;
  gif::FrameCoder coder(kWidth, kHeight);
  std::vector<std::vector<std::uint8_t>> blocks;
  for (const Picture& frame : frames) blocks.push_back(Code(coder, frame, false));
  EXPECT_TRUE(giftest::ReadBlock(blocks[1]).transparent);
  ExpectFrames("lines", blocks, frames, {33, 33});
}

}  // namespace
