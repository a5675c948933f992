// The start delay with the real program: the count shows beside the area to be captured and is
// never in the capture; Esc or Stop cancels it, and then nothing is captured.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "tests/e2e/record_session.h"
#include "tests/support/image_probe.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_session.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ShellQuote;
// The title pattern of the window that shows the count on its own; while the region window is
// shown, the count appears on its strip instead and this window does not exist.
constexpr char kBadge[] = "^Vorlix countdown$";

// A command to the running window, answered in the background: the test acts during its count.
std::future<testsupport::CommandResult> Ask(const std::string& home, const std::string& arguments) {
  // The lambda captures `home` and `arguments` by copy, so the command's thread keeps its own
  // strings; the test blocks only when it calls get() on the future.
  return std::async(std::launch::async, [=] {
    // The `2>&1` folds error text into the output, so a test can find "cancelled" in one string.
    return testsupport::Run("HOME=" + ShellQuote(home) + " " + ShellQuote(VORLIX_EXECUTABLE) + " " + arguments +
                            " 2>&1");
  });
}

// The result is -1 when the sizes differ, so an expectation of 0 still fails; otherwise it counts
// differing pixels, e.g. one changed pixel in a 2×2 image gives 1.
int Mismatches(const testsupport::RgbImage& image, const testsupport::RgbImage& pattern) {
  if (image.width != pattern.width || image.height != pattern.height) return -1;
  int bad = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) bad += image.At(x, y) != pattern.At(x, y);
  return bad;
}

// Whether the region window's strip shows text beside its icon, where the count stands.
bool StripShowsACount(const std::string& region) {
  // The strip is sampled over rows 4 to 21 and columns 32 to 119 from the client origin, 18 × 88 =
  // 1584 pixels, with columns clipped at the screen's right edge.
  const testsupport::WindowGeometry at = testsupport::ClientOrigin(region);
  const testsupport::RgbImage screen = testsupport::ReadScreen();
  int dark = 0;
  for (int y = at.y + 4; y < at.y + 22; ++y) {
    // A pixel counts as dark when its low byte is below 0x60.
    for (int x = at.x + 32; x < at.x + 120 && x < screen.width; ++x) dark += (screen.At(x, y) & 0xff) < 0x60;
  }
  // More than 20 dark pixels is read as text, so a few stray dark pixels do not count.
  return dark > 20;
}

// The root is painted with a known pattern, so a still of the whole screen must match it pixel for
// pixel.
TEST(StartDelay, TheCountStandsBesideTheScreenAndIsNotInTheStill) {
  const testsupport::WindowGeometry screen = testsupport::ScreenSize();
  const testsupport::RgbImage pattern = testsupport::MakePattern(screen.width, screen.height);
  testsupport::PaintRoot(pattern);
  e2e::RecordSession session("vorlix-delay");
  const std::string elsewhere = testsupport::MakeTempFolder("vorlix-delay-command");

  auto still = Ask(elsewhere, "--to-file --delay 6");  // long enough to see the count on a loaded machine
  // The count window must appear while the command is still waiting.
  EXPECT_FALSE(testsupport::WaitForWindow(kBadge, testsupport::kPatience).empty());
  const testsupport::CommandResult taken = still.get();
  // The still lands in the running window's output folder, not in the command's own home.
  const std::string file = session.Vorlix().OutputFolder() + "My screenshot.bmp";
  ASSERT_EQ(taken.exitCode, 0) << taken.output;
  EXPECT_EQ(taken.output, file + "\n");
  // Zero mismatches shows that the still was taken with both the count window and the program's
  // window off the screen.
  EXPECT_EQ(Mismatches(testsupport::ReadImage(file), pattern), 0) << "neither the count nor the window is in it";
  EXPECT_TRUE(testsupport::FindWindows(kBadge).empty());
}

TEST(StartDelay, EscCancelsTheCountAndNothingIsTaken) {
  e2e::RecordSession session("vorlix-delay-esc");
  const std::string elsewhere = testsupport::MakeTempFolder("vorlix-delay-command");

  auto still = Ask(elsewhere, "--to-file --delay 10");
  ASSERT_FALSE(testsupport::WaitForWindow(kBadge, testsupport::kPatience).empty());
  // Activating the main window with --sync before sending the key makes Escape reach that window;
  // --clearmodifiers keeps held modifiers from changing the key.
  testsupport::Xdotool("windowactivate --sync " + session.Vorlix().MainWindow());
  testsupport::Xdotool("key --clearmodifiers Escape");
  const testsupport::CommandResult cancelled = still.get();
  // A cancelled count ends the waiting command with exit code 1.
  EXPECT_EQ(cancelled.exitCode, 1);
  EXPECT_NE(cancelled.output.find("cancelled"), std::string::npos) << cancelled.output;
  EXPECT_TRUE(testsupport::FindWindows(kBadge).empty());
  EXPECT_FALSE(fs::exists(session.Vorlix().OutputFolder() + "My screenshot.bmp"));

  // Without a delay of its own the command takes the options dialog's, none by default.
  const auto next = Ask(elsewhere, "--to-file").get();
  // The cancelled count leaves nothing behind that would stop the next still.
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(next.output, session.Vorlix().OutputFolder() + "My screenshot.bmp\n");
}

TEST(StartDelay, StopCancelsTheCountBeforeARecordingOnTheRegionWindowsStrip) {
  e2e::RecordSession session("vorlix-delay-record");
  // An empty id means the region window did not appear.
  const std::string region = session.ShowRegion();
  ASSERT_FALSE(region.empty());
  // This baseline of no text on the strip is what makes the later wait for a count meaningful.
  ASSERT_FALSE(StripShowsACount(region));
  const std::string home = session.Vorlix().Home();
  const std::string video = session.VideoPath("My video.avi");

  auto start = Ask(home, "--start-recording --delay 10");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return StripShowsACount(region); }, testsupport::kPatience));
  EXPECT_TRUE(testsupport::FindWindows(kBadge).empty()) << "the strip shows the count";
  // While the count runs, a pause command is refused with exit code 1.
  EXPECT_EQ(Ask(home, "--pause-recording").get().exitCode, 1) << "busy with the count";
  session.ClickRecord();  // its caption is Stop during the count
  const testsupport::CommandResult cancelled = start.get();
  EXPECT_EQ(cancelled.exitCode, 1);
  EXPECT_NE(cancelled.output.find("cancelled"), std::string::npos) << cancelled.output;
  EXPECT_FALSE(fs::exists(video));
  // Cancelling the count does not close the region window.
  EXPECT_FALSE(testsupport::FindWindows(e2e::kRegionWindow).empty()) << "the region stays chosen";
  // The strip has to clear its count text after the cancel.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !StripShowsACount(region); }, testsupport::kPatience));

  const testsupport::CommandResult started = Ask(home, "--start-recording --delay 1").get();
  EXPECT_EQ(started.exitCode, 0) << started.output;
  EXPECT_EQ(started.output, video + "\n");
  const testsupport::CommandResult stopped = Ask(home, "--stop-recording").get();
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  // Stopping the recording raises a message box, which has to be answered before the session ends.
  EXPECT_TRUE(session.Vorlix().AnswerMessageBox(testsupport::kPatience));
}

}  // namespace
