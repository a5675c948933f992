// The real program on a GNOME desktop, whose screen-cast portal asks the user in its "Screen
// Share" dialog (answered here through the accessibility bus, as a user would): asked once, and
// later runs take their stills without a dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>

#include "tests/support/image_probe.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vorlix_process.h"
#include "tests/wayland/gnome_dialog_answerer.h"
#include "tests/wayland/vorlix_on_wayland.h"

namespace {

using testsupport::ShellQuote;
using waylandtest::DialogAnswerer;

// A still of the whole screen into `path`, as a key binding would take it: no window running.
testsupport::CommandResult TakeStill(const std::string& stateHome, const std::string& path) {
  return testsupport::Run("XDG_STATE_HOME=" + ShellQuote(stateHome) + " " + ShellQuote(VORLIX_EXECUTABLE) +
                          " --still " + ShellQuote(path) + " 2>&1");
}

TEST(VorlixOnGnome, TheDesktopAsksOnceAndLaterRunsTakeTheirStillsWithoutADialog) {
  const std::string folder = testsupport::MakeTempFolder("gnome-asked-once");
  const std::string state = folder + "/state";
  const std::string tokenPath = state + "/vorlix/screen-cast-token";

  std::string token;
  {
    DialogAnswerer answerer(folder + "/first-answers.log");
    const auto first = TakeStill(state, folder + "/first.bmp");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(answerer.Stop(), 1) << "the first run's dialog: " << answerer.Said();
    token = testsupport::ReadWholeFile(tokenPath);
    ASSERT_FALSE(token.empty()) << "no restore token was kept";
    struct stat st {};
    ASSERT_EQ(::stat(tokenPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // Each run keeps the token its start gave (the newest), and the one after starts without a dialog.
  for (const char* run : {"second", "third"}) {
    SCOPED_TRACE(run);
    DialogAnswerer answerer(folder + "/" + run + "-answers.log");
    const std::string still = folder + "/" + run + ".bmp";
    const auto later = TakeStill(state, still);
    EXPECT_EQ(answerer.Stop(), 0) << "a dialog came although the token was kept: " << answerer.Said();
    ASSERT_EQ(later.exitCode, 0) << later.output;
    const testsupport::RgbImage image = testsupport::ReadImage(still);
    EXPECT_EQ(image.width, 1920);
    EXPECT_EQ(image.height, 1080);
  }
}

// The shell's screen-cast sessions: what its sharing indicator in the top bar shows.
int ScreenCastSessions() {
  const auto listed = testsupport::Run(
      "gdbus introspect --session --dest org.gnome.Mutter.ScreenCast --object-path /org/gnome/Mutter/ScreenCast/Session"
      " | grep -c '^ \\+node [^/]'");
  return std::stoi("0" + listed.output);
}

// With the token kept, the cast is ended after each still: the indicator is off between captures.
TEST(VorlixOnGnome, TheScreenIsSharedOnlyWhileAStillIsTaken) {
  const std::string folder = testsupport::MakeTempFolder("gnome-shared-while");
  testsupport::VorlixProcess vorlix(folder + "/home");
  ASSERT_FALSE(vorlix.MainWindow().empty());
  struct Still {
    const char* name;
    int dialogs;
  };
  for (const Still still : {Still{"first", 1}, Still{"second", 0}}) {
    SCOPED_TRACE(still.name);
    DialogAnswerer answerer(folder + "/" + still.name + "-answers.log");
    const auto run = testsupport::Run("HOME=" + ShellQuote(folder + "/elsewhere") + " " +
                                      ShellQuote(VORLIX_EXECUTABLE) + " --to-file 2>&1");
    EXPECT_EQ(answerer.Stop(), still.dialogs) << answerer.Said();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(testsupport::WaitUntil([] { return ScreenCastSessions() == 0; }, testsupport::kPatience))
        << "the screen is still shared after the still";
  }
}

// The compressor catalogue (the options dialog's list, --list-codecs) asks the compressors about a
// frame's format, which needs no screen: no dialog for it.
TEST(VorlixOnGnome, ListingTheCompressorsAsksTheDesktopNothing) {
  const std::string folder = testsupport::MakeTempFolder("gnome-codecs");
  DialogAnswerer answerer(folder + "/answers.log");
  const auto listed = testsupport::Run("XDG_STATE_HOME=" + ShellQuote(folder) + " " + ShellQuote(VORLIX_EXECUTABLE) +
                                       " --list-codecs 2>&1");
  EXPECT_EQ(answerer.Stop(), 0) << answerer.Said();
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_NE(listed.output.find("MSVC"), std::string::npos) << listed.output;
}

// A Wayland-native window of one colour (colour_window), where the shell places it; closed with
// the object.
class GnomeColourWindow {
 public:
  GnomeColourWindow(std::uint32_t colour, int width, int height, const std::string& folder)
      : process_({"/bin/sh", "-c",
                  "exec " + ShellQuote(COLOUR_WINDOW) + " --colour " + ShellQuote(waylandtest::Hex(colour)) +
                      " --title gnome-colour --size " + std::to_string(width) + "x" + std::to_string(height) + " >" +
                      ShellQuote(folder + "/colour-window.txt")},
                 {{"QT_QPA_PLATFORM", "wayland"}}) {
    // Where its colour fills the screen, as the shell's own screenshot shows it.
    testsupport::WaitUntil(
        [&] {
          testsupport::Run("gnome-screenshot -f " + ShellQuote(folder + "/placed.png") + " 2>/dev/null");
          const testsupport::RgbImage screen = testsupport::ReadImage(folder + "/placed.png");
          int left = screen.width, top = screen.height, right = -1, bottom = -1;
          for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x < screen.width; ++x)
              if (screen.At(x, y) == colour) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x), bottom = std::max(bottom, y);
              }
          content_ = {left, top, right - left + 1, bottom - top + 1};
          return content_.width == width && content_.height == height;
        },
        testsupport::kPatience);
  }
  // Where its contents are on the screen; the size asked for once it is there.
  const waylandtest::Rect& Content() const { return content_; }

 private:
  testsupport::ChildProcess process_;
  waylandtest::Rect content_;
};

// Holds the desktop's own pointer (not Xwayland's) at a place while it lives.
class GnomePointer {
 public:
  GnomePointer(int x, int y, const std::string& log)
      : log_(log),
        input_(log + ".in"),
        // Its input is a FIFO it holds open itself: it never ends, so the pointer stays put.
        process_({"/bin/sh", "-c",
                  "mkfifo " + ShellQuote(input_) + " && exec /usr/bin/python3 " +
                      ShellQuote(std::string(VORLIX_SOURCE_DIR) + "/tests/support/gnome_pointer.py") + " " +
                      std::to_string(x) + " " + std::to_string(y) + " <>" + ShellQuote(input_) + " >" +
                      ShellQuote(log) + " 2>&1"}) {}
  // Whether the pointer is at (x, y), the first place or a later one, waited for.
  bool WaitUntilAt(int x, int y) const {
    const std::string at = "at " + std::to_string(x) + " " + std::to_string(y) + "\n";
    return testsupport::WaitUntil([&] { return Said().find(at) != std::string::npos; }, testsupport::kPatience);
  }
  void MoveTo(int x, int y) const {
    std::FILE* input = std::fopen(input_.c_str(), "w");
    if (!input) return;
    std::fprintf(input, "%d %d\n", x, y);
    std::fclose(input);
  }
  std::string Said() const { return testsupport::ReadWholeFile(log_); }

 private:
  std::string log_, input_;
  testsupport::ChildProcess process_;
};

long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// Waits until `path` has grown `times` times: frames are being written.
bool WaitForFrames(const std::string& path, int times) {
  long last = FileSize(path);
  int grown = 0;
  return testsupport::WaitUntil(
      [&] {
        const long now = FileSize(path);
        if (now > last) ++grown;
        last = now;
        return grown >= times;
      },
      testsupport::kPatience);
}

// Xwayland learns where the pointer is only over X windows; a move over a Wayland window during the
// recording is seen in the screen cast's cursor metadata.
TEST(VorlixOnGnome, TheArrowFollowsThePointerOverAWaylandWindow) {
  constexpr std::uint32_t kTeal = 0x208080;
  const std::string folder = testsupport::MakeTempFolder("gnome-arrow");
  const GnomeColourWindow window(kTeal, 800, 500, folder);
  const waylandtest::Rect& c = window.Content();
  ASSERT_EQ(c.width, 800) << "the colour window never showed";
  const GnomePointer pointer(c.x + 40, c.y + 40, folder + "/pointer.log");
  ASSERT_TRUE(pointer.WaitUntilAt(c.x + 40, c.y + 40)) << pointer.Said();

  // A lossless compressor that codes every frame whole, so the file grows with each.
  DialogAnswerer answerer(folder + "/answers.log");
  const std::string video = folder + "/arrow.avi";
  testsupport::ChildProcess recording({"/bin/sh", "-c",
                                       "HOME=" + ShellQuote(folder) + " exec " + ShellQuote(VORLIX_EXECUTABLE) +
                                           " --record 120 " + ShellQuote(video) + " --fps 5 --codec ULRG >" +
                                           ShellQuote(folder + "/record.log") + " 2>&1"});
  ASSERT_TRUE(WaitForFrames(video, 2)) << testsupport::ReadWholeFile(folder + "/record.log");
  const int pointerX = c.x + 220, pointerY = c.y + 170;
  pointer.MoveTo(pointerX, pointerY);
  ASSERT_TRUE(pointer.WaitUntilAt(pointerX, pointerY)) << pointer.Said();
  ASSERT_TRUE(WaitForFrames(video, 3)) << testsupport::ReadWholeFile(folder + "/record.log");
  // For the message: without the metadata the arrow is where Xwayland thinks the pointer is, which
  // is mostly where it started (the middle of the screen); on a loaded machine it sometimes learns.
  const std::string xPointer = testsupport::Run("xdotool getmouselocation --shell | head -2 | tr '\\n' ' '").output;
  recording.Signal(SIGINT);
  ASSERT_EQ(recording.Wait(testsupport::kPatience), 0) << testsupport::ReadWholeFile(folder + "/record.log");
  answerer.Stop();

  const waylandtest::DecodedFrames frames = waylandtest::DecodeFrames(video);
  ASSERT_FALSE(frames.frames.empty()) << frames.messages;
  // The last frame (lossless): the arrow is what is not the window's colour in the window's left
  // part (the shell's notices come at the top middle of the screen).
  const testsupport::RgbImage& frame = frames.frames.back();
  testsupport::WritePpm(folder + "/last-frame.ppm", frame);  // for a look after a failure (KEEP=1)
  int left = c.x + c.width, top = c.y + c.height, right = -1, bottom = -1;
  for (int y = c.y; y < c.y + 300; ++y)
    for (int x = c.x; x < c.x + 300; ++x)
      if (frame.At(x, y) != kTeal) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0) << "no arrow over the window; Xwayland's pointer: " << xPointer;
  // The arrow's tip is the pointer, less the desktop cursor's hot spot (a few pixels).
  EXPECT_TRUE(left <= pointerX && left >= pointerX - 16 && top <= pointerY && top >= pointerY - 16)
      << "the arrow is at " << left << "," << top << ", the pointer at " << pointerX << "," << pointerY
      << ", Xwayland's " << xPointer;
  EXPECT_LE(right - left, 40) << "more than one arrow, or not an arrow";
  EXPECT_LE(bottom - top, 40);
}

}  // namespace
