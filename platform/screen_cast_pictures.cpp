/*
 * Fits per-monitor screen-cast pictures to the X screen and copies rectangles out of them into
 * bottom-up DIB rows. FitAreasToScreen rewrites each picture's area in screen coordinates.
 * CropPictures clips the requested rectangle against each area and passes each overlap to CropOne,
 * which converts the rows in one call when a picture has one pixel per point, and otherwise takes
 * each point's centre pixel. CursorOnScreen maps the pointer of the first picture that shows it
 * from pixels to the same coordinates.
 */
#include "platform/screen_cast_pictures.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Every picture is read as four bytes a pixel, whatever its format.
constexpr std::size_t kPictureBytesPerPixel = 4;

struct Span {
  long long begin = 0, end = 0;
  // Half-open; the Intersect of two ranges that do not meet gives begin >= end.
  bool Empty() const { return begin >= end; }
};

// Example: [50, 150) and [120, 320) give [120, 150).
Span Intersect(long long aBegin, long long aLength, long long bBegin, long long bLength) {
  return Span{std::max(aBegin, bBegin), std::min(aBegin + aLength, bBegin + bLength)};
}

// The pixel under the centre of logical point `point` (counted from the area's start).
int PixelAt(long long point, int points, int pixels) {
  // Example at scale 2 (1440 points, 2880 pixels): point 10 gives (21 * 2880) / 2880 = 21, the
  // second of its two pixels; the clamp keeps the index inside the picture.
  const long long pixel = ((2 * point + 1) * pixels) / (2LL * points);
  return static_cast<int>(std::clamp<long long>(pixel, 0, pixels - 1));
}

void CropOne(const PlacedPicture& picture, int x, int y, int height, int dibBits, std::uint8_t* dstBottomRow,
             std::size_t dstStride, const Span& columns, const Span& rows) {
  const std::size_t dibPixelBytes = static_cast<std::size_t>(dibBits / 8);
  const int width = static_cast<int>(columns.end - columns.begin);
  const auto dibRowOf = [&](long long line) {  // line in logical coordinates
    return dstBottomRow + static_cast<std::size_t>(y + height - 1 - line) * dstStride +
           static_cast<std::size_t>(columns.begin - x) * dibPixelBytes;
  };
  const bool unscaled = picture.width == picture.areaWidth && picture.height == picture.areaHeight;
  if (unscaled) {
    const long long lines = rows.end - rows.begin;
    const std::uint8_t* source = picture.pixels +
                                 static_cast<std::size_t>(rows.begin - picture.areaY) * picture.stride +
                                 static_cast<std::size_t>(columns.begin - picture.areaX) * kPictureBytesPerPixel;
    // Handed the row of the overlap's last line, which is the lowest in memory.
    ConvertToDibRows(source, picture.stride, picture.format, width, static_cast<int>(lines), dibBits,
                     dibRowOf(rows.end - 1), dstStride);
    return;
  }
  // Scaled: gather each line's pixels first, then convert the line.
  std::vector<std::size_t> sourceColumns(static_cast<std::size_t>(width));
  for (int i = 0; i < width; ++i) {
    sourceColumns[static_cast<std::size_t>(i)] =
        static_cast<std::size_t>(PixelAt(columns.begin + i - picture.areaX, picture.areaWidth, picture.width)) *
        kPictureBytesPerPixel;
  }
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * kPictureBytesPerPixel);
  for (long long logicalLine = rows.begin; logicalLine < rows.end; ++logicalLine) {
    const std::uint8_t* sourceLine =
        picture.pixels +
        static_cast<std::size_t>(PixelAt(logicalLine - picture.areaY, picture.areaHeight, picture.height)) *
            picture.stride;
    for (std::size_t i = 0; i < sourceColumns.size(); ++i) {
      std::memcpy(&line[i * kPictureBytesPerPixel], sourceLine + sourceColumns[i], kPictureBytesPerPixel);
    }
    // The gathered line is tightly packed, so its size serves as its stride.
    ConvertToDibRows(line.data(), line.size(), picture.format, width, 1, dibBits, dibRowOf(logicalLine), dstStride);
  }
}

}  // namespace

void FitAreasToScreen(std::vector<PlacedPicture>& pictures, int screenWidth, int screenHeight) {
  long long left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (PlacedPicture& p : pictures) {
    // A picture without an area takes the whole screen and stays out of the bounding box [left,
    // right) x [top, bottom) of the others.
    if (p.areaWidth <= 0 || p.areaHeight <= 0) {
      p.areaX = p.areaY = 0;
      p.areaWidth = screenWidth;
      p.areaHeight = screenHeight;
      continue;
    }
    left = any ? std::min<long long>(left, p.areaX) : p.areaX;
    top = any ? std::min<long long>(top, p.areaY) : p.areaY;
    right = any ? std::max<long long>(right, 0LL + p.areaX + p.areaWidth) : 0LL + p.areaX + p.areaWidth;
    bottom = any ? std::max<long long>(bottom, 0LL + p.areaY + p.areaHeight) : 0LL + p.areaY + p.areaHeight;
    any = true;
  }
  if (!any || screenWidth <= 0 || screenHeight <= 0) return;
  const long long spanWidth = right - left, spanHeight = bottom - top;
  // Areas that already span the screen from (0, 0) are kept as they are.
  if (spanWidth == screenWidth && spanHeight == screenHeight && left == 0 && top == 0) return;
  // Scales edges rather than sizes, so neighbouring areas meet without a gap. Example: two outputs
  // 2560 wide side by side (span 5120) on a screen 2560 wide: the second's left edge 2560 becomes
  // 1280, and its width is 2560 - 1280 = 1280.
  const auto scale = [](long long value, long long to, long long from) { return static_cast<int>(value * to / from); };
  for (PlacedPicture& p : pictures) {
    const long long x0 = p.areaX - left, y0 = p.areaY - top;
    const int x = scale(x0, screenWidth, spanWidth), y = scale(y0, screenHeight, spanHeight);
    p.areaWidth = scale(x0 + p.areaWidth, screenWidth, spanWidth) - x;
    p.areaHeight = scale(y0 + p.areaHeight, screenHeight, spanHeight) - y;
    p.areaX = x;
    p.areaY = y;
  }
}

ScreenCursor CursorOnScreen(const std::vector<PlacedPicture>& pictures) {
  ScreenCursor screen;
  for (const PlacedPicture& p : pictures) {
    if (!p.cursor.known) continue;
    // Known once any stream has metadata, even when its pointer is on another monitor; the first
    // picture that shows the pointer gives the place.
    screen.known = true;
    if (!p.cursor.shown || p.width <= 0 || p.height <= 0) continue;
    // Picture pixels to logical points: a scaled output has more of the one than of the other.
    const auto points = [](long long pixels, int area, int size) { return static_cast<int>(pixels * area / size); };
    screen.shown = true;
    // Example: a picture 2880 pixels wide over 1440 points at areaX 1440 puts cursor x 1000 at
    // 1440 + 500 = 1940.
    screen.x = p.areaX + points(p.cursor.x, p.areaWidth, p.width);
    screen.y = p.areaY + points(p.cursor.y, p.areaHeight, p.height);
    screen.hotX = points(p.cursor.hotX, p.areaWidth, p.width);
    screen.hotY = points(p.cursor.hotY, p.areaHeight, p.height);
    return screen;
  }
  return screen;
}

void CropPictures(const std::vector<PlacedPicture>& pictures, int x, int y, int width, int height, int dibBits,
                  std::uint8_t* dstBottomRow, std::size_t dstStride, bool clearUncovered) {
  // An empty rectangle writes nothing, padding included.
  if (width <= 0 || height <= 0) return;
  if (clearUncovered) {
    const auto covers = [&](const PlacedPicture& p) {
      return p.pixels && p.areaX <= x && p.areaY <= y &&
             static_cast<long long>(p.areaX) + p.areaWidth >= 0LL + x + width &&
             static_cast<long long>(p.areaY) + p.areaHeight >= 0LL + y + height;
    };
    if (std::any_of(pictures.begin(), pictures.end(), covers)) {
      // One monitor holds it all (the usual case): only the rows' padding is left to zero.
      const std::size_t used = static_cast<std::size_t>(width) * static_cast<std::size_t>(dibBits / 8);
      for (int row = 0; row < height; ++row)
        std::memset(dstBottomRow + static_cast<std::size_t>(row) * dstStride + used, 0, dstStride - used);
    } else {
      // Otherwise the whole block is cleared first, so gaps between monitors read as zero.
      std::memset(dstBottomRow, 0, dstStride * static_cast<std::size_t>(height));
    }
  }
  // Where areas overlap, a later picture overwrites an earlier one.
  for (const PlacedPicture& picture : pictures) {
    if (!picture.pixels || picture.areaWidth <= 0 || picture.areaHeight <= 0) continue;
    const Span columns = Intersect(x, width, picture.areaX, picture.areaWidth);
    const Span rows = Intersect(y, height, picture.areaY, picture.areaHeight);
    if (columns.Empty() || rows.Empty()) continue;
    CropOne(picture, x, y, height, dibBits, dstBottomRow, dstStride, columns, rows);
  }
}

}  // namespace platform
