// vorlix --clipboard with no Vorlix window running, as a desktop's key binding runs it, on a Wayland
// desktop: the still must be on the clipboard for Wayland programs and for X programs (through
// Xwayland), and offered on. Built once for sway and once for
// GNOME (ON_GNOME).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/image_probe.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#ifdef ON_GNOME
#include "tests/wayland/gnome_dialog_answerer.h"
#endif

namespace {

namespace fs = std::filesystem;
using testsupport::kPatience;
using testsupport::ShellQuote;

// What `reader` (a shell command writing image/png to standard output) pastes; width 0 when
// nothing came.
testsupport::RgbImage Pasted(const std::string& reader, const std::string& path) {
  testsupport::Run(reader + " > " + ShellQuote(path) + " 2>/dev/null");
  return testsupport::ReadImage(path);
}

// The command run under a name of its own, which tells its offering process from others.
struct OfferingCommand {
  explicit OfferingCommand(const std::string& folder) : program(folder + "/vorlix-offer") {
    fs::create_symlink(VORLIX_EXECUTABLE, program);
  }
  testsupport::CommandResult Run(const std::string& home) const {
    return testsupport::Run("HOME=" + ShellQuote(home) + " XDG_STATE_HOME=" + ShellQuote(home) + " " +
                            ShellQuote(program) + " --clipboard 2>&1");
  }
  bool Offering() const {
    // The bracket keeps the pattern from matching the shell that runs pgrep.
    const std::string name = fs::path(program).parent_path().string() + "/[v]orlix-offer --clipboard";
    return testsupport::Run("pgrep -f " + ShellQuote(name) + " >/dev/null").exitCode == 0;
  }
  void End() const { testsupport::Run("kill -TERM $(pgrep -f " + ShellQuote(program + " --clipboard") + ")"); }
  std::string program;
};

#ifndef ON_GNOME

// sway's background, #3366cc, fills the screen: the still must show it.
constexpr std::uint32_t kBackground = 0x3366cc;

TEST(ClipboardOnWayland, WithoutAWindowTheStillIsPastedByWaylandAndXPrograms) {
  const std::string folder = testsupport::MakeTempFolder("wayland-clipboard");
  const OfferingCommand command(folder);
  const auto run = command.Run(folder);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(command.Offering());

  for (const auto& [who, reader] : {std::pair<std::string, std::string>{"wl-paste", "wl-paste --type image/png"},
                                    {"xclip", "xclip -selection clipboard -t image/png -o"}}) {
    SCOPED_TRACE(who);
    const testsupport::RgbImage pasted = Pasted(reader, folder + "/" + who + ".png");
    EXPECT_EQ(pasted.width, 1920);
    EXPECT_EQ(pasted.height, 1080);
    if (pasted.width > 0) {
      EXPECT_EQ(pasted.At(1900, 1000), kBackground);
    }
  }
}

#else

testsupport::RgbImage PastedByX(const std::string& path) {
  return Pasted("xclip -selection clipboard -t image/png -o", path);
}

// GNOME has no protocol for a windowless Wayland client to set the clipboard, and its headless
// seat no keyboard to paste with; the shell itself carries an X program's clipboard over to Wayland
// programs and keeps a copy once that program is gone. That copy shows the shell had it.
TEST(ClipboardOnGnome, WithoutAWindowTheStillIsPastedByXProgramsAndHeldByTheShell) {
  const std::string folder = testsupport::MakeTempFolder("gnome-clipboard");
  const OfferingCommand command(folder);
  waylandtest::DialogAnswerer answerer(folder + "/answers.log");
  const auto run = command.Run(folder);
  answerer.Stop();
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const testsupport::RgbImage pasted = PastedByX(folder + "/pasted.png");
  EXPECT_EQ(pasted.width, 1920);
  EXPECT_EQ(pasted.height, 1080);
  ASSERT_TRUE(command.Offering());

  command.End();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !command.Offering(); }, kPatience));
  testsupport::RgbImage kept;
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] {
        kept = PastedByX(folder + "/kept.png");
        return kept.width > 0;
      },
      kPatience))
      << "the shell kept no copy: it never had the still";
  EXPECT_EQ(kept.width, 1920);
  EXPECT_EQ(kept.height, 1080);
}

#endif

}  // namespace
