// The command line of the real program.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/image_probe.h"
#include "tests/support/process.h"
#include "tests/support/vorlix_process.h"
#include "tests/support/x_session.h"

namespace {

using testsupport::ShellQuote;

// Joins the program's path and the arguments into one shell command without quoting, so callers
// quote file names with ShellQuote and may add redirections such as 2>&1.
std::string Vorlix(const std::string& arguments) { return std::string(VORLIX_EXECUTABLE) + " " + arguments; }

TEST(CommandLineEndToEnd, HelpVersionAndBadArgumentsNeedNoDisplay) {
  // A leading DISPLAY= empties the variable for this command alone, so these options must be
  // answered without any X connection.
  const auto help = testsupport::Run("DISPLAY= " + Vorlix("--help"));
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("--record SECONDS FILE"), std::string::npos);
  EXPECT_EQ(testsupport::Run("DISPLAY= " + Vorlix("--version")).output, "vorlix 1.1\n");
  // 99 is out of range for --fps, so this must give exit code 2 and a message starting "vorlix: ",
  // which 2>&1 brings into the captured output.
  const auto bad = testsupport::Run("DISPLAY= " + Vorlix("--fps 99 2>&1"));
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.output.rfind("vorlix: ", 0), 0u);
}

TEST(CommandLineEndToEnd, MissingDisplayIsOneClearLine) {
  // An empty DISPLAY and one naming a server that is not running must both give exit code 1 and
  // the same single line.
  for (const char* display : {"", ":97"}) {
    const auto result = testsupport::Run(std::string("DISPLAY=") + display + " " + Vorlix("2>&1"));
    EXPECT_EQ(result.exitCode, 1) << display;
    EXPECT_EQ(result.output, "vorlix: cannot open the X display (is DISPLAY set and the X server running?)\n");
  }
}

TEST(CommandLineEndToEnd, StillOfARegionIsNumberedAndHoldsTheScreensPixels) {
  const testsupport::WindowGeometry screen = testsupport::ScreenSize();
  const testsupport::RgbImage pattern = testsupport::MakePattern(screen.width, screen.height);
  // The root window is painted with a known pattern, so each captured pixel can be checked against
  // the pattern at the region's offset.
  testsupport::PaintRoot(pattern);
  const std::string folder = testsupport::MakeTempFolder("vorlix-cli");
  // The lossless files: each holds the screen's pixels exactly.
  for (const char* extension : {".bmp", ".png"}) {
    SCOPED_TRACE(extension);
    const std::string name = folder + "/shot 'one'" + extension;
    const auto first = testsupport::Run(Vorlix("--still " + ShellQuote(name) + " --region 100,50,64,32"));
    const auto second = testsupport::Run(Vorlix("--still " + ShellQuote(name) + " --region 100,50,64,32"));
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.output, name + "\n");
    // The second run finds the name taken and prints the path it wrote, with 001_ put before the
    // file name in the same folder.
    EXPECT_EQ(second.output, folder + "/001_shot 'one'" + extension + "\n");
    const testsupport::RgbImage still = testsupport::ReadImage(name);
    ASSERT_EQ(still.width, 64);
    ASSERT_EQ(still.height, 32);
    int bad = 0;
    // Still pixel (x, y) is screen pixel (100 + x, 50 + y), so still (0, 0) must equal pattern
    // (100, 50).
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) bad += still.At(x, y) != pattern.At(100 + x, 50 + y);
    EXPECT_EQ(bad, 0);
  }

  const auto gif = testsupport::Run(Vorlix("--still " + ShellQuote(folder + "/x.gif") + " 2>&1"));
  EXPECT_EQ(gif.exitCode, 2);
  EXPECT_EQ(gif.output, "vorlix: " + folder + "/x.gif: stills are written as .bmp, .jpg or .png files only\n");
  EXPECT_FALSE(std::filesystem::exists(folder + "/x.gif"));
  // A folder that does not exist fails at run time with exit code 1, unlike the exit code 2 of the
  // refused .gif name.
  const auto missing = testsupport::Run(Vorlix("--still " + ShellQuote(folder + "/none/x.bmp") + " 2>&1"));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("Cannot create file"), std::string::npos);
}

}  // namespace
