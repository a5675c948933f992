// Quality 0..10000 reaches each lossy encoder's own control: lower quality, smaller files.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/codec/codec_test_support.h"

namespace codectest {
namespace {

// Records eight changing 320x240 frames at slots 0 to 7 with the given compressor and quality, and
// returns the file's size in bytes. It returns -1 when the write fails, ffmpeg reports anything,
// or the decoded frame count differs from the eight written.
long RecordedSize(const std::string& path, std::uint32_t fourcc, std::uint32_t quality) {
  std::vector<PackedDib> frames;
  std::vector<int> positions;
  for (int i = 0; i < 8; ++i) {
    frames.push_back(ScreenDib(320, 240, 32, i));
    positions.push_back(i);
  }
  WriteSettings settings;
  settings.fourcc = fourcc;
  settings.quality = quality;
  std::filesystem::remove(path);  // the last entry's file: names are never replaced
  if (!WriteAvi(path, settings, frames, positions).AllOk()) return -1;
  const Decoded decoded = DecodeRgb(path, 320, 240);
  if (!decoded.messages.empty() || decoded.frames.size() != frames.size()) return -1;
  return FileSize(path);
}

TEST(Quality, LowerQualityGivesSmallerFilesForLossyEntries) {
  const std::string folder = TempFolder();
  // Counts the lossy entries checked, so a table of only lossless ones fails below instead of
  // passing on nothing.
  int lossy = 0;
  ASSERT_FALSE(AviFourccs().empty()) << "a loop over no compressor checks nothing";
  for (std::uint32_t fourcc : AviFourccs()) {
    if (IsLossless(fourcc)) continue;
    ++lossy;
    const long low = RecordedSize(folder + "/low.avi", fourcc, 1000);
    const long high = RecordedSize(folder + "/high.avi", fourcc, 9000);
    // A failed low recording ends the test here; a failed high one (-1) then fails the comparison.
    ASSERT_GT(low, 0) << Text(fourcc);
    EXPECT_LT(low, high) << Text(fourcc);
  }
  EXPECT_GT(lossy, 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace codectest
