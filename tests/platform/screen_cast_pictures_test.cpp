// Rectangles cropped out of screen-cast pictures: monitors placed in logical coordinates, scaled
// outputs, both colour orders, and the parts no monitor covers.
#include "platform/screen_cast_pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Colour = std::uint32_t;  // 0xRRGGBB

// A picture whose pixel (px, py) has the colour `at(px, py)`, stored in either byte order.
struct TestPicture {
  // placed.pixels points into bytes. Moving a TestPicture keeps the vector's buffer, so the
  // pointer stays valid after it is pushed into a Case.
  std::vector<std::uint8_t> bytes;
  platform::PlacedPicture placed;
};

// Builds a width × height picture of 4-byte pixels, placed over the logical area given by areaX,
// areaY, areaWidth and areaHeight.
TestPicture MakePicture(int width, int height, bool redFirst, int areaX, int areaY, int areaWidth, int areaHeight,
                        const std::function<Colour(int, int)>& at) {
  TestPicture picture;
  // The 12 extra bytes per row mean a crop that assumed width × 4 per row would read the wrong
  // pixels.
  const std::size_t stride = static_cast<std::size_t>(width) * 4 + 12;  // padded, as buffers often are
  // The 0x55 filler stays only in each row's padding.
  picture.bytes.assign(stride * static_cast<std::size_t>(height), 0x55);
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      const Colour c = at(px, py);
      std::uint8_t* p = &picture.bytes[static_cast<std::size_t>(py) * stride + static_cast<std::size_t>(px) * 4];
      // With redFirst the bytes in memory run red, green, blue; otherwise blue, green, red. The
      // masks below describe the same order.
      const std::uint8_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
      p[0] = redFirst ? r : b;
      p[1] = g;
      p[2] = redFirst ? b : r;
      // Any copy of this byte into a colour would show up as a wrong colour in Check.
      p[3] = 0x99;  // the unused byte carries nothing
    }
  }
  platform::PlacedPicture& placed = picture.placed;
  placed.pixels = picture.bytes.data();
  placed.stride = stride;
  placed.width = width;
  placed.height = height;
  placed.format.depth = 24;
  placed.format.bitsPerPixel = 32;
  placed.format.greenMask = 0xff00;
  placed.format.redMask = redFirst ? 0xff : 0xff0000;
  placed.format.blueMask = redFirst ? 0xff0000 : 0xff;
  placed.areaX = areaX;
  placed.areaY = areaY;
  placed.areaWidth = areaWidth;
  placed.areaHeight = areaHeight;
  return picture;
}

// Distinct for each pixel in these small pictures, e.g. (3, 2) gives 0x100000 + 0x303 + 0x20000 =
// 0x120303.
Colour Unique(int px, int py) { return static_cast<Colour>(0x100000 + px * 0x101 + py * 0x10000); }

struct Case {
  std::string name;
  std::vector<TestPicture> pictures;
  // The rectangle wanted, in logical coordinates, and the DIB depth: 24 or 32 bits per pixel.
  int x, y, width, height, dibBits;
  bool clearUncovered;
  // The colour expected at logical point (x, y); nothing where no monitor is.
  std::function<std::optional<Colour>(int, int)> expected;
};

// The DIB starts filled with this value, so bytes the crop leaves alone can be told from zeroed
// ones.
constexpr std::uint8_t kUntouched = 0xab;

void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  // DIB rows are rounded up to 4 bytes, e.g. 5 pixels at 24 bits use 15 bytes and get a stride of
  // 16.
  const std::size_t pixelBytes = static_cast<std::size_t>(c.dibBits / 8);
  const std::size_t used = static_cast<std::size_t>(c.width) * pixelBytes;
  const std::size_t stride = (used + 3) / 4 * 4;
  std::vector<std::uint8_t> dib(stride * static_cast<std::size_t>(c.height), kUntouched);
  std::vector<platform::PlacedPicture> placed;
  for (const TestPicture& p : c.pictures) placed.push_back(p.placed);
  platform::CropPictures(placed, c.x, c.y, c.width, c.height, c.dibBits, dib.data(), stride, c.clearUncovered);
  for (int line = 0; line < c.height; ++line) {
    const std::uint8_t* row = &dib[static_cast<std::size_t>(c.height - 1 - line) * stride];
    for (int column = 0; column < c.width; ++column) {
      const std::uint8_t* p = row + static_cast<std::size_t>(column) * pixelBytes;
      const std::optional<Colour> want = c.expected(c.x + column, c.y + line);
      // Byte 0 is read as the low byte, so blue, green, red in memory come back as 0xRRGGBB.
      const Colour got = static_cast<Colour>(p[0] | (p[1] << 8) | (p[2] << 16));
      if (want) {
        ASSERT_EQ(got, *want) << "at " << c.x + column << "," << c.y + line;
      } else {
        const std::uint8_t blank = c.clearUncovered ? 0 : kUntouched;
        ASSERT_TRUE(p[0] == blank && p[1] == blank && p[2] == blank)
            << "uncovered " << c.x + column << "," << c.y + line;
      }
    }
    // Row padding is zeroed when uncovered parts are cleared and otherwise left untouched.
    for (std::size_t padding = used; padding < stride; ++padding) {
      ASSERT_EQ(row[padding], c.clearUncovered ? 0 : kUntouched) << "padding of line " << line;
    }
  }
}

TEST(ScreenCastPictures, CropsPlacesAndScalesMonitorsIntoDibRows) {
  std::vector<Case> cases;
  {
    // Fields in order: name, pictures, x, y, width, height, dibBits, clearUncovered, expected.
    Case c{"one monitor, unscaled, a rectangle inside it", {}, 3, 2, 5, 4, 32, true, nullptr};
    c.pictures.push_back(MakePicture(10, 8, false, 0, 0, 10, 8, Unique));
    c.expected = [](int x, int y) { return std::optional<Colour>(Unique(x, y)); };
    cases.push_back(std::move(c));
  }
  {
    // Output scale 2: each point is the pixel at its centre, (2x + 1, 2y + 1).
    Case c{"one monitor at scale 2", {}, 1, 1, 3, 2, 32, true, nullptr};
    // 8 × 8 pixels cover a 4 × 4 logical area, so logical point (1, 1) comes from pixel (3, 3).
    c.pictures.push_back(MakePicture(8, 8, false, 0, 0, 4, 4, Unique));
    c.expected = [](int x, int y) { return std::optional<Colour>(Unique(2 * x + 1, 2 * y + 1)); };
    cases.push_back(std::move(c));
  }
  {
    // A rectangle across two monitors; the right one sends red first and lies one line lower.
    Case c{"across two monitors, each in its own colour order", {}, 2, 0, 5, 4, 24, true, nullptr};
    c.pictures.push_back(MakePicture(4, 4, false, 0, 0, 4, 4, Unique));
    // XOR 0xff changes only the blue byte, so a crop that used the left monitor's colour order
    // here would give a wrong colour.
    c.pictures.push_back(MakePicture(4, 4, true, 4, 1, 4, 4, [](int px, int py) { return Unique(px, py) ^ 0xff; }));
    c.expected = [](int x, int y) -> std::optional<Colour> {
      if (x < 4) return Unique(x, y);
      if (y < 1) return std::nullopt;  // nothing above the lower monitor
      return Unique(x - 4, y - 1) ^ 0xff;
    };
    cases.push_back(std::move(c));
  }
  {
    // Covers x from -2 to 2 and y from -1 to 1, so the first two columns and the top line lie off
    // the desktop.
    Case c{"over the desktop's edge, the outside zeroed", {}, -2, -1, 5, 3, 24, true, nullptr};
    c.pictures.push_back(MakePicture(6, 6, false, 0, 0, 6, 6, Unique));
    c.expected = [](int x, int y) -> std::optional<Colour> {
      if (x < 0 || y < 0) return std::nullopt;
      return Unique(x, y);
    };
    cases.push_back(std::move(c));
  }
  {
    Case c{"over the desktop's edge, the outside left alone", {}, 4, 4, 3, 3, 32, false, nullptr};
    c.pictures.push_back(MakePicture(6, 6, false, 0, 0, 6, 6, Unique));
    c.expected = [](int x, int y) -> std::optional<Colour> {
      if (x >= 6 || y >= 6) return std::nullopt;
      return Unique(x, y);
    };
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) Check(c);
}

TEST(ScreenCastPictures, AreasAreFittedToTheXScreen) {
  struct Row {
    const char* name;
    std::vector<std::vector<int>> areas;  // x, y, w, h as the portal gives them; w = 0: none given
    std::vector<std::vector<int>> placed;
  };
  // In the last row the areas together span 3840 × 1080 and are fitted to the 960 × 540 screen, so
  // each 1920-wide area becomes 480 wide and 1080 high becomes 540.
  const Row rows[] = {
      {"no area: the whole screen", {{0, 0, 0, 0}}, {{0, 0, 960, 540}}},
      {"output pixels at scale 2", {{0, 0, 1920, 1080}}, {{0, 0, 960, 540}}},
      {"logical already", {{0, 0, 960, 540}}, {{0, 0, 960, 540}}},
      {"two monitors in output pixels",
       {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
       {{0, 0, 480, 540}, {480, 0, 480, 540}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<platform::PlacedPicture> pictures(row.areas.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      pictures[i].areaX = row.areas[i][0];
      pictures[i].areaY = row.areas[i][1];
      pictures[i].areaWidth = row.areas[i][2];
      pictures[i].areaHeight = row.areas[i][3];
    }
    platform::FitAreasToScreen(pictures, 960, 540);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_EQ((std::vector<int>{pictures[i].areaX, pictures[i].areaY, pictures[i].areaWidth, pictures[i].areaHeight}),
                row.placed[i]);
    }
  }
}

// The pointer from the streams' cursor metadata, in picture pixels, to the X screen's points.
TEST(ScreenCastPictures, ThePointerOfTheStreamThatShowsItIsPlacedOnTheScreen) {
  // Fills only size, area and cursor; cursor placement needs no pixels.
  const auto picture = [](int width, int height, int areaX, int areaY, int areaWidth, int areaHeight,
                          platform::PictureCursor cursor) {
    platform::PlacedPicture p;
    p.width = width;
    p.height = height;
    p.areaX = areaX;
    p.areaY = areaY;
    p.areaWidth = areaWidth;
    p.areaHeight = areaHeight;
    p.cursor = cursor;
    return p;
  };
  // `none` carries no metadata; `away` is known but not shown.
  const platform::PictureCursor none, away{true, false, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<platform::PlacedPicture> pictures;
    platform::ScreenCursor expected;
  };
  const Case cases[] = {
      {"no metadata", {picture(1920, 1080, 0, 0, 1920, 1080, none)}, {}},
      {"one monitor",
       {picture(1920, 1080, 0, 0, 1920, 1080, {true, true, 300, 200, 4, 2})},
       {true, true, 300, 200, 4, 2}},
      // An output at scale 2 sends twice the pixels of its logical area, hot spot included.
      {"scaled", {picture(3840, 2160, 0, 0, 1920, 1080, {true, true, 600, 400, 8, 4})}, {true, true, 300, 200, 4, 2}},
      {"the second of two monitors",
       {picture(1920, 1080, 0, 0, 1920, 1080, away),
        picture(1280, 1024, 1920, 0, 1280, 1024, {true, true, 10, 20, 0, 0})},
       {true, true, 1930, 20, 0, 0}},
      // Metadata that says the pointer is on no shared monitor: none is drawn, nor the X server's.
      {"on no shared monitor", {picture(1920, 1080, 0, 0, 1920, 1080, away)}, {true, false, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::ScreenCursor got = platform::CursorOnScreen(c.pictures);
    EXPECT_EQ(got.known, c.expected.known);
    EXPECT_EQ(got.shown, c.expected.shown);
    // Position and hot spot mean something only for a pointer that is shown.
    if (!c.expected.shown) continue;
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
    EXPECT_EQ(got.hotX, c.expected.hotX);
    EXPECT_EQ(got.hotY, c.expected.hotY);
  }
}

}  // namespace
