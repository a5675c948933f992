/*
 * Helpers that let the codec tests build uncompressed DIB frames, write them through the AVI
 * stream calls, and read the results back with ffprobe, ffmpeg or a raw scan of the RIFF bytes.
 * Frames come from ScreenDib, which turns a numbered test picture into a packed header, palette
 * and bottom-up pixels at 8, 16, 24 or 32 bits. WriteAvi runs the whole open, stream, compressor,
 * format and write chain at once, while OpenStreams keeps the handles so a test can call each step
 * itself and release them when it chooses. DecodeRgb's top-down rgb24 frames are compared with the
 * source through Colour, in MeanError and SameColours. kTable backs AllFourccs, IsLossless and
 * EncoderName, while InstalledFourccs and AviFourccs ask the installed compressors instead.
 */
#include "tests/codec/codec_test_support.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "camera/codec/container.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace codectest {
namespace {

// One compressor's four-character code as text, the encoder name paired with it, and whether its
// output is expected to match the input exactly.
struct Expected {
  const char* fourcc;
  const char* encoder;
  bool lossless;
};
// The compressor table as the program promises it, in compressor-number order.
const Expected kTable[] = {
    {"MSVC", "msvideo1", false}, {"ZMBV", "zmbv", true},     {"MJPG", "mjpeg", false},  {"H264", "libx264", false},
    {"FMP4", "mpeg4", false},    {"ULRG", "utvideo", true},  {"HFYU", "huffyuv", true}, {"FFV1", "ffv1", true},
    {"MPNG", "png", true},       {"cvid", "cinepak", false}, {"VP80", "libvpx", false}, {"VP90", "libvpx-vp9", false},
    {"GIF ", "gif", false},
};

// Reads exactly four characters, so each table code is padded to four, as the trailing space in
// "GIF " shows.
std::uint32_t Pack(const char* text) { return mmioFOURCC(text[0], text[1], text[2], text[3]); }

// Linear search of kTable; nullptr for a code the table does not list.
const Expected* Find(std::uint32_t fourcc) {
  for (const Expected& e : kTable)
    if (Pack(e.fourcc) == fourcc) return &e;
  return nullptr;
}

// Indices 0 to 215 form a 6 x 6 x 6 cube in steps of 51, e.g. 43 gives r = 1, g = 1, b = 1, so
// 0x333333. Indices 216 to 255 are a grey ramp, 216 giving 0 and 255 giving 255.
std::uint32_t PaletteColour(int index) {
  if (index < 216) {
    const int r = index / 36, g = index / 6 % 6, b = index % 6;
    return static_cast<std::uint32_t>(r * 51) << 16 | static_cast<std::uint32_t>(g * 51) << 8 |
           static_cast<std::uint32_t>(b * 51);
  }
  const auto grey = static_cast<std::uint32_t>((index - 216) * 255 / 39);
  return grey << 16 | grey << 8 | grey;
}

// Squared RGB distance against all 256 entries; the strict less-than keeps the lowest index on a
// tie. The start of 1 << 30 is above any possible distance, 3 * 255 * 255 = 195075, so index 0 is
// always examined.
int NearestPaletteIndex(std::uint32_t rgb) {
  int best = 0;
  long bestDistance = 1L << 30;
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t p = PaletteColour(i);
    long distance = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const long d = static_cast<long>((rgb >> shift) & 0xFF) - static_cast<long>((p >> shift) & 0xFF);
      distance += d * d;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// Returns the rest of the first line that begins with "key="; the rfind at position 0 is a prefix
// test. Empty when no line matches.
std::string FfprobeValue(const std::string& output, const std::string& key) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// Copies four bytes into a host-order integer with no bounds check; callers check the size before
// calling.
std::uint32_t Le32(const std::string& data, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, data.data() + at, 4);
  return v;
}

}  // namespace

// Rows are padded to four bytes, e.g. width 101 at 24 bits gives (2424 + 31) / 32 * 4 = 304, and
// stored bottom-up, so y = 0 is the last row in memory. The 8-bit case looks up the palette after
// the 40-byte header and masks off the reserved byte; the 16-bit case moves each 5-bit field to
// the top of its byte, so 31 becomes 248.
std::uint32_t PackedDib::Colour(int x, int y) const {
  const BITMAPINFOHEADER& h = Header();
  const std::size_t stride = (static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  const std::uint8_t* row = Bits() + stride * static_cast<std::size_t>(h.biHeight - 1 - y);
  switch (h.biBitCount) {
    case 8: {
      std::uint32_t entry;
      std::memcpy(&entry, bytes.data() + 40 + 4 * row[x], 4);
      return entry & 0xFFFFFF;
    }
    case 16: {
      const std::uint16_t v = static_cast<std::uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
      return static_cast<std::uint32_t>((v >> 10) & 31) << 19 | static_cast<std::uint32_t>((v >> 5) & 31) << 11 |
             static_cast<std::uint32_t>(v & 31) << 3;
    }
    default: {
      // 24- and 32-bit pixels are stored blue, green, red; the fourth byte of a 32-bit pixel is
      // not read.
      const std::size_t bytesPerPixel = h.biBitCount / 8;
      const std::uint8_t* p = row + bytesPerPixel * static_cast<std::size_t>(x);
      return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    }
  }
}

// Lays out a 40-byte header, 2^bits palette entries for depths up to 8, then padded bottom-up
// rows. biClrUsed is 0 for 16 bits and more.
PackedDib MakeDib(const testsupport::RgbPicture& picture, int bitsPerPixel) {
  const int w = picture.width, h = picture.height;
  const std::size_t stride = (static_cast<std::size_t>(w) * bitsPerPixel + 31) / 32 * 4;
  const std::uint32_t colours = bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0;
  PackedDib dib;
  dib.bytes.assign(40 + 4 * colours + stride * static_cast<std::size_t>(h), 0);
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = static_cast<std::uint16_t>(bitsPerPixel);
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h));
  header.biClrUsed = colours;
  std::memcpy(dib.bytes.data(), &header, sizeof header);
  // Depths below 8, such as 4, return here with zeroed palette and pixels: enough for a compressor
  // to refuse the format.
  if (bitsPerPixel != 8 && bitsPerPixel < 16) return dib;  // a format only, for refusals
  if (bitsPerPixel == 8)
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t c = PaletteColour(i);
      std::memcpy(dib.bytes.data() + 40 + 4 * i, &c, 4);
    }
  std::uint8_t* bits = dib.bytes.data() + 40 + 4 * colours;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = bits + stride * static_cast<std::size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = picture.At(x, y);
      const std::uint8_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      switch (bitsPerPixel) {
        case 8: row[x] = static_cast<std::uint8_t>(NearestPaletteIndex(c)); break;
        case 16: {
          // Keeps the top five bits of each channel in 5-5-5 order, e.g. r = 255, g = 128, b = 0
          // gives 0x7E00, stored low byte first.
          const auto v = static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
          row[2 * x] = static_cast<std::uint8_t>(v & 0xFF);
          row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        default: {
          std::uint8_t* p = row + static_cast<std::size_t>(x) * (bitsPerPixel / 8);
          p[0] = b;
          p[1] = g;
          p[2] = r;
        }
      }
    }
  }
  return dib;
}

// The same index always gives the same frame, so tests can rebuild a written frame to compare with
// the decoded one.
PackedDib ScreenDib(int width, int height, int bitsPerPixel, int index) {
  return MakeDib(testsupport::ScreenFrame(width, height, index), bitsPerPixel);
}

std::vector<std::uint32_t> AllFourccs() {
  std::vector<std::uint32_t> all;
  for (const Expected& e : kTable) all.push_back(Pack(e.fourcc));
  return all;
}

// Probes compressor slots 0 to 31 and keeps the code of each slot ICInfo answers for, in slot
// order.
std::vector<std::uint32_t> InstalledFourccs() {
  std::vector<std::uint32_t> installed;
  ICINFO info;
  for (std::uint32_t i = 0; i < 32; ++i)
    if (ICInfo(ICTYPE_VIDEO, i, &info)) installed.push_back(info.fccHandler);
  return installed;
}

// The installed compressors that codec::ContainerTakes accepts for AVI; the killed-writer test
// refuses to run over an empty list.
std::vector<std::uint32_t> AviFourccs() {
  std::vector<std::uint32_t> avi;
  for (const std::uint32_t fourcc : InstalledFourccs())
    if (codec::ContainerTakes(codec::Container::Avi, fourcc)) avi.push_back(fourcc);
  return avi;
}

// Inverse of Pack: the lowest byte is the first character, as mmioFOURCC packs it.
std::string Text(std::uint32_t fourcc) {
  std::string text;
  for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>((fourcc >> (8 * i)) & 0xFF));
  return text;
}

// An unlisted code counts as lossy, and EncoderName below gives it an empty name.
bool IsLossless(std::uint32_t fourcc) {
  const Expected* e = Find(fourcc);
  return e && e->lossless;
}

std::string EncoderName(std::uint32_t fourcc) {
  const Expected* e = Find(fourcc);
  return e ? e->encoder : "";
}

// Zero is AVIERR_OK; any other value, including the value a step keeps when it never ran, makes
// the result fail.
bool WriteResult::AllOk() const {
  if (open || stream || compressed || format) return false;
  for (HRESULT w : writes)
    if (w) return false;
  return true;
}

// Each step runs only when the one before it returned AVIERR_OK, so the first failure shows in its
// own field and later fields keep their initial values. frames.at(0) throws on an empty list, and
// frames.at(i) throws when there are more positions than frames.
WriteResult WriteAvi(const std::string& path, const WriteSettings& settings, const std::vector<PackedDib>& frames,
                     const std::vector<int>& positions) {
  WriteResult result;
  const BITMAPINFOHEADER& first = frames.at(0).Header();
  AVISTREAMINFOA header{};
  header.fccType = streamtypeVIDEO;
  header.dwScale = 1;
  header.dwRate = static_cast<std::uint32_t>(settings.framesPerSecond);
  header.dwSuggestedBufferSize = first.biSizeImage;
  header.rcFrame = RECT{0, 0, first.biWidth, first.biHeight};
  AVICOMPRESSOPTIONS options{};
  options.fccType = streamtypeVIDEO;
  options.fccHandler = settings.fourcc;
  options.dwKeyFrameEvery = settings.keyFrameEvery;
  options.dwQuality = settings.quality;
  options.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;

  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr, compressed = nullptr;
  AVICOMPRESSOPTIONS* optionList[1] = {&options};
  AVIFileInit();
  result.open = AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr);
  if (result.open == AVIERR_OK) result.stream = AVIFileCreateStreamA(file, &stream, &header);
  if (result.stream == AVIERR_OK) result.compressed = AVIMakeCompressedStream(&compressed, stream, &options, nullptr);
  if (result.compressed == AVIERR_OK)
    result.format =
        AVIStreamSetFormat(compressed, 0, frames[0].bytes.data(), static_cast<std::int32_t>(frames[0].FormatSize()));
  // Frame i goes to positions[i]; writing stops at the first failure, so writes holds that failure
  // as its last entry.
  if (result.format == AVIERR_OK)
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const PackedDib& frame = frames.at(i);
      result.writes.push_back(AVIStreamWrite(compressed, positions[i], 1, frame.Bits(),
                                             static_cast<std::int32_t>(frame.Header().biSizeImage), 0, nullptr,
                                             nullptr));
      if (result.writes.back() != AVIERR_OK) break;
    }
  AVISaveOptionsFree(1, optionList);
  // Released in the same order as OpenStreams::Release; the file is complete only once its last
  // holder is released.
  if (file) AVIFileRelease(file);
  if (stream) AVIStreamRelease(stream);
  if (compressed) AVIStreamRelease(compressed);
  AVIFileExit();
  return result;
}

// Width and height read 0 when missing; a frame count that is missing or "N/A" becomes -1.
StreamProbe ProbeStream(const std::string& path) {
  const auto run = testsupport::Run(
      "ffprobe -v error -select_streams v:0 -show_entries stream=codec_tag_string,width,height,r_frame_rate,"
      "nb_frames -of default=nw=1 " +
      testsupport::ShellQuote(path));
  StreamProbe probe;
  probe.codecTag = FfprobeValue(run.output, "codec_tag_string");
  probe.frameRate = FfprobeValue(run.output, "r_frame_rate");
  probe.width = std::atoi(FfprobeValue(run.output, "width").c_str());
  probe.height = std::atoi(FfprobeValue(run.output, "height").c_str());
  const std::string frames = FfprobeValue(run.output, "nb_frames");
  probe.frames = frames.empty() || frames == "N/A" ? -1 : std::atol(frames.c_str());
  return probe;
}

// Each line is read as dts, size and flags separated by '|'; an "N/A" dts becomes -1, and a 'K'
// anywhere in the flags marks a key frame.
std::vector<PacketProbe> ProbePackets(const std::string& path) {
  const auto run = testsupport::Run(
      "ffprobe -v error -select_streams v:0 -show_entries packet=dts,size,flags -of "
      "compact=p=0:nk=1 " +
      testsupport::ShellQuote(path));
  std::vector<PacketProbe> packets;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string dts, size, flags;
    std::getline(fields, dts, '|');
    std::getline(fields, size, '|');
    std::getline(fields, flags, '|');
    PacketProbe packet;
    packet.position = dts == "N/A" ? -1 : std::atol(dts.c_str());
    packet.size = std::atol(size.c_str());
    packet.key = flags.find('K') != std::string::npos;
    packets.push_back(packet);
  }
  return packets;
}

// ffmpeg writes raw rgb24 beside the video and its messages go into the result, so an empty string
// means a clean decode. The file is cut into whole frames, e.g. 64 x 48 gives 9216 bytes each; a
// trailing partial frame is dropped. The zero check avoids an endless loop when the width or
// height is 0.
Decoded DecodeRgb(const std::string& path, int width, int height) {
  const std::string raw = path + ".rgb";
  const auto run = testsupport::Run("ffmpeg -nostdin -v error -y -i " + testsupport::ShellQuote(path) +
                                    " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 " +
                                    testsupport::ShellQuote(raw) + " 2>&1");
  Decoded decoded;
  decoded.messages = run.output;
  decoded.exitCode = run.exitCode;
  std::ifstream in(raw, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3;
  for (std::size_t at = 0; frameBytes && at + frameBytes <= data.size(); at += frameBytes)
    decoded.frames.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                                data.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
  std::filesystem::remove(raw);
  return decoded;
}

// Mean absolute difference per channel over all w * h * 3 values; rgb must hold at least that many
// bytes, top-down, as DecodeRgb gives it.
double MeanError(const std::vector<std::uint8_t>& rgb, const PackedDib& dib) {
  const int w = dib.Header().biWidth, h = dib.Header().biHeight;
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = dib.Colour(x, y);
      const std::uint8_t* p = rgb.data() + 3 * (static_cast<std::size_t>(y) * w + x);
      sum += std::abs(p[0] - static_cast<int>((c >> 16) & 0xFF)) + std::abs(p[1] - static_cast<int>((c >> 8) & 0xFF)) +
             std::abs(p[2] - static_cast<int>(c & 0xFF));
    }
  return sum / (3.0 * w * h);
}

// At 16 bits only the top five bits are compared, since Colour fills the low three with zeros and
// a decoder may not, e.g. 248 and 255 both give 31.
bool SameColours(const std::vector<std::uint8_t>& rgb, const PackedDib& dib) {
  const int w = dib.Header().biWidth, h = dib.Header().biHeight;
  const bool fiveBits = dib.Header().biBitCount == 16;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = dib.Colour(x, y);
      const std::uint8_t* p = rgb.data() + 3 * (static_cast<std::size_t>(y) * w + x);
      const std::uint8_t expected[3] = {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                        static_cast<std::uint8_t>(c)};
      for (int i = 0; i < 3; ++i)
        if (fiveBits ? (p[i] >> 3) != (expected[i] >> 3) : p[i] != expected[i]) return false;
    }
  return true;
}

// Offsets follow the stream header and BITMAPINFOHEADER layouts: scale at 20, rate at 24, length
// at 32, frame rectangle at 48, bit count at 14 and compression at 16 of the format. found stays
// false when the RIFF tag is missing or either chunk is cut short.
AviHeaders ReadAviHeaders(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  AviHeaders headers;
  // The stream header and format sit in RIFF AVI / LIST hdrl / LIST strl; a flat search for the
  // chunk ids is enough for files with one stream.
  const std::size_t strh = data.find("strh");
  const std::size_t strf = data.find("strf");
  if (data.compare(0, 4, "RIFF") != 0 || strh == std::string::npos || strf == std::string::npos ||
      strh + 8 + 56 > data.size() || strf + 8 + 40 > data.size())
    return headers;
  const std::size_t h = strh + 8;
  headers.found = true;
  headers.fccType = Le32(data, h);
  headers.fccHandler = Le32(data, h + 4);
  headers.scale = Le32(data, h + 20);
  headers.rate = Le32(data, h + 24);
  headers.length = Le32(data, h + 32);
  std::memcpy(headers.frame, data.data() + h + 48, 8);
  const std::size_t f = strf + 8;
  std::memcpy(&headers.bitCount, data.data() + f + 14, 2);
  headers.compression = Le32(data, f + 16);
  // The last "idx1" is taken, and its length is clamped to the file; each 16-byte entry gives the
  // chunk length at 12 and the key-frame flag 0x10 in the flags at 4.
  const std::size_t idx1 = data.rfind("idx1");
  if (idx1 != std::string::npos && idx1 + 8 <= data.size()) {
    const std::size_t end = std::min<std::size_t>(data.size(), idx1 + 8 + Le32(data, idx1 + 4));
    for (std::size_t at = idx1 + 8; at + 16 <= end; at += 16)
      headers.index.push_back({Le32(data, at + 12), (Le32(data, at + 4) & 0x10) != 0});
  }
  return headers;
}

std::string TempFolder() { return testsupport::MakeTempFolder("vorlix-codec"); }

void FolderTest::TearDown() { std::filesystem::remove_all(folder_); }

// The rate is fixed at 10 frames per second with a scale of 1, which the empty-video test reads
// back. Failures before the format are reported through EXPECT_EQ but do not stop construction;
// the format result is kept for the test to check.
OpenStreams::OpenStreams(const std::string& path, const PackedDib& frame, std::uint32_t fourcc,
                         std::uint32_t keyFrameEvery) {
  AVISTREAMINFOA header{};
  header.fccType = streamtypeVIDEO;
  header.dwScale = 1;
  header.dwRate = 10;
  AVICOMPRESSOPTIONS options{};
  options.fccType = streamtypeVIDEO;
  options.fccHandler = fourcc;
  options.dwKeyFrameEvery = keyFrameEvery;
  options.dwQuality = 7500;
  options.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
  EXPECT_EQ(AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIFileCreateStreamA(file, &stream, &header), AVIERR_OK);
  EXPECT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_OK);
  format = AVIStreamSetFormat(compressed, 0, frame.bytes.data(), static_cast<std::int32_t>(frame.FormatSize()));
}

// A negative size means the frame's full biSizeImage; tests pass a smaller one to get
// AVIERR_BADSIZE.
HRESULT OpenStreams::Write(int position, const PackedDib& frame, std::int32_t size) {
  return AVIStreamWrite(compressed, position, 1, frame.Bits(),
                        size < 0 ? static_cast<std::int32_t>(frame.Header().biSizeImage) : size, 0, nullptr, nullptr);
}

// Handles are not checked or cleared, so each test calls this once, after any direct releases it
// makes itself.
void OpenStreams::Release() {
  AVIFileRelease(file);
  AVIStreamRelease(stream);
  AVIStreamRelease(compressed);
}

// -1 when the size cannot be read, as for a missing path.
long FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<long>(size);
}

}  // namespace codectest
