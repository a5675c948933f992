// The program as a screen reader and a keyboard user meet it: through AT-SPI every control of the
// main window, the region window and the options dialog has a name, and the main window's
// command buttons say what they do; the commands work from the keyboard alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/record_session.h"
#include "tests/support/process.h"
#include "tests/support/x_session.h"

namespace {

struct Control {
  std::string window, role, name, description;
};

// What AT-SPI lists of the running program's controls; empty until it is on the bus.
std::vector<Control> Controls() {
  const auto listed = testsupport::Run(std::string("/usr/bin/python3 ") + ATSPI_CONTROLS_SCRIPT + " Vorlix");
  std::vector<Control> controls;
  if (listed.exitCode != 0) return controls;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    Control control;
    std::istringstream fields(line);
    std::getline(fields, control.window, '\t');
    std::getline(fields, control.role, '\t');
    std::getline(fields, control.name, '\t');
    std::getline(fields, control.description, '\t');
    controls.push_back(control);
  }
  return controls;
}

class Accessibility : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt serves AT-SPI when asked to, on the accessibility bus of the test's session bus, which
    // is started before the program so that the program finds it.
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    testsupport::Run("/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0)'");
  }
};

TEST_F(Accessibility, EveryControlHasANameAndEachCommandButtonSaysWhatItDoes) {
  e2e::RecordSession session("vorlix-accessibility");
  std::vector<Control> controls;
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        controls = Controls();
        return !controls.empty();
      },
      testsupport::kPatience));
  std::string unnamed, undescribed;
  int mainWindow = 0, regionWindow = 0, options = 0;
  for (const Control& control : controls) {
    // The file dialogs are Qt's own.
    if (control.window == "Save As") continue;
    mainWindow += control.window == "Vorlix";
    regionWindow += control.window == "Screen capture Window";
    options += control.window == "Video Options";
    const std::string seen = control.window + ": " + control.role + " '" + control.name + "'\n";
    if (control.name.empty()) unnamed += seen;
    if (control.window == "Vorlix" && control.description.empty()) undescribed += seen;
  }
  EXPECT_EQ(unnamed, "");
  EXPECT_EQ(undescribed, "");
  EXPECT_GE(mainWindow, 10);  // Region ... Exit, Pause, both Modify buttons
  EXPECT_GE(regionWindow, 1);
  EXPECT_GE(options, 8);
}

TEST_F(Accessibility, TheCommandsWorkFromTheKeyboardAlone) {
  e2e::RecordSession session("vorlix-keyboard");
  const std::string main = session.Vorlix().MainWindow();
  ASSERT_FALSE(main.empty());
  const auto keys = [&](const std::string& combination) {
    testsupport::Xdotool("windowactivate --sync " + main);
    testsupport::Xdotool("key --clearmodifiers " + combination);
  };
  keys("alt+f");
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return std::filesystem::exists(session.Vorlix().OutputFolder() + "My screenshot.bmp"); },
      testsupport::kPatience));

  keys("alt+o");
  const std::string dialog = testsupport::WaitForWindow("^Video Options$", testsupport::kPatience);
  ASSERT_FALSE(dialog.empty());
  // Real keys, as a user's: a key sent to one window with XSendEvent leaves Qt ignoring that
  // key's next real press.
  testsupport::Xdotool("windowactivate --sync " + dialog);
  testsupport::Xdotool("key --clearmodifiers Escape");
  EXPECT_TRUE(testsupport::WaitUntil([] { return testsupport::FindWindows("^Video Options$").empty(); },
                                     testsupport::kPatience));

  // The region window shows by the main window's key and closes by its own.
  keys("alt+g");
  std::string region = testsupport::WaitForWindow(e2e::kRegionWindow, testsupport::kPatience);
  ASSERT_FALSE(region.empty());
  testsupport::Xdotool("windowactivate --sync " + region);
  testsupport::Xdotool("key --clearmodifiers Escape");
  ASSERT_TRUE(testsupport::WaitUntil([] { return testsupport::FindWindows(e2e::kRegionWindow).empty(); },
                                     testsupport::kPatience));

  keys("alt+g");
  region = testsupport::WaitForWindow(e2e::kRegionWindow, testsupport::kPatience);
  ASSERT_FALSE(region.empty());
  keys("alt+r");
  const std::string video = session.VideoPath("My video.avi");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(video); }, testsupport::kPatience));
  // A screen reader hears the pause button's caption as it changes.
  const auto named = [](const std::string& name) {
    for (const Control& control : Controls())
      if (control.window == "Vorlix" && control.name == name) return true;
    return false;
  };
  keys("alt+p");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return named("Resume"); }, testsupport::kPatience));
  keys("alt+p");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return named("Pause"); }, testsupport::kPatience));
  keys("alt+r");  // the same key stops it, though the button's caption is "Stop" now
  ASSERT_TRUE(session.Vorlix().AnswerMessageBox(testsupport::kPatience));
  EXPECT_EQ(session.Vorlix().Messages().back(), "Vorlix\tFile '" + video + "' created.");
}

}  // namespace
