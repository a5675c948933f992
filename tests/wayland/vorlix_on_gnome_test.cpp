// The real program on a GNOME desktop, whose screen-cast portal asks the user in its "Screen
// Share" dialog (answered here through the accessibility bus, as a user would): asked once, and
// later runs take their stills without a dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/support/image_probe.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/wayland/gnome_dialog_answerer.h"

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

}  // namespace
