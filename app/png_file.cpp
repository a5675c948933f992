#include "png_file.h"

#include <png.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>

namespace app {
namespace {

// Screens are mostly flat areas and repeated glyphs, which zlib's fast levels already find: on a
// 4K desktop of windows with text, level 3 takes ~70 ms, level 6 nearly twice that for a file 10%
// smaller, level 9 ten times as long.
constexpr int kZlibLevel = 3;
// The Up filter alone (a screen's rows mostly repeat the row above) compresses screens within a
// few percent of libpng's per-row choice among all five, in half the time. Palette indices are no
// colours to take differences of: their rows are not filtered, as the PNG specification advises.
constexpr int kColourRowFilters = PNG_FILTER_UP;
constexpr int kIndexRowFilters = PNG_FILTER_NONE;
// libpng hands its output over in blocks of this size.
constexpr std::size_t kOutputBlockBytes = 256 * 1024;

constexpr std::size_t kPaletteEntries = 256;

// One encoding: libpng's state, its output so far and its last error, all freed once whichever
// way the encoding ends.
struct Encoding {
  Encoding() = default;
  ~Encoding() { png_destroy_write_struct(&png, &info); }
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t> output;
  char message[256] = "Cannot encode the PNG image";
};

// libpng's default writes to stderr and then jumps; we keep the message for the exception.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<Encoding*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message);
  png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

void AppendOutput(png_structp png, png_bytep data, std::size_t length) {
  auto* job = static_cast<Encoding*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    job->output.insert(job->output.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  // Outside the try block: png_error jumps, and nothing may be left to destroy on the way.
  if (!stored) png_error(png, "Out of memory");
}

void FlushNothing(png_structp) {}

// 5 bits widened to 8 by repeating the high bits: white stays white, as BMP readers show it.
std::uint8_t Widen5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

void RgbFrom555(const std::uint8_t* src, int width, std::uint8_t* rgb) {
  for (int x = 0; x < width; ++x, src += 2, rgb += 3) {
    const unsigned v = src[0] | unsigned(src[1]) << 8;
    rgb[0] = Widen5((v >> 10) & 31);
    rgb[1] = Widen5((v >> 5) & 31);
    rgb[2] = Widen5(v & 31);
  }
}

void DescribeImage(const StillImage& image, Encoding& job) {
  const bool indexed = image.bitsPerPixel == 8;
  png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    // All 256 entries, unused ones black, as the BMP's colour table: every index has a colour.
    png_color palette[kPaletteEntries] = {};
    for (std::size_t i = 0; i < image.palette.size() && i < kPaletteEntries; ++i) {
      palette[i].red = static_cast<png_byte>(image.palette[i] >> 16);
      palette[i].green = static_cast<png_byte>(image.palette[i] >> 8);
      palette[i].blue = static_cast<png_byte>(image.palette[i]);
    }
    png_set_PLTE(job.png, job.info, palette, static_cast<int>(kPaletteEntries));
  }
  if (image.bitsPerPixel == 16) {
    png_color_8 significant{};
    significant.red = significant.green = significant.blue = 5;
    png_set_sBIT(job.png, job.info, &significant);
  }
}

// libpng's errors jump back into this function: nothing here may need destroying. False, with
// libpng's message, when the encoding failed. `row` holds one converted row of a 5-5-5 still.
bool Compress(const StillImage& image, Encoding& job, std::vector<std::uint8_t>& row) {
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, IgnorePngWarning);
  if (!job.png) return false;
  if (setjmp(png_jmpbuf(job.png))) return false;
  job.info = png_create_info_struct(job.png);
  if (!job.info) png_error(job.png, "Out of memory");
  png_set_write_fn(job.png, &job, AppendOutput, FlushNothing);
  png_set_compression_level(job.png, kZlibLevel);
  png_set_filter(job.png, PNG_FILTER_TYPE_BASE, image.bitsPerPixel == 8 ? kIndexRowFilters : kColourRowFilters);
  png_set_compression_buffer_size(job.png, kOutputBlockBytes);
  DescribeImage(image, job);
  png_write_info(job.png, job.info);
  // DIB rows hold blue first; 32-bit rows end each pixel with an unused byte.
  if (image.bitsPerPixel >= 24) png_set_bgr(job.png);
  if (image.bitsPerPixel == 32) png_set_filler(job.png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < image.height; ++y) {
    if (image.bitsPerPixel == 16) {
      RgbFrom555(image.Row(y), image.width, row.data());
      png_write_row(job.png, row.data());
    } else {
      png_write_row(job.png, image.Row(y));
    }
  }
  png_write_end(job.png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const StillImage& image) {
  std::vector<std::uint8_t> row(image.bitsPerPixel == 16 ? static_cast<std::size_t>(image.width) * 3 : 0);
  Encoding job;
  if (!Compress(image, job, row)) throw std::runtime_error(job.message);
  return std::move(job.output);
}

}  // namespace app
