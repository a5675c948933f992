/*
 * Carries out the still, recording and codec-listing commands without the window and turns each
 * into the process's exit status. The status is 0 when the command is done, 1 on failure or on any
 * std::exception, and 2 when the still's file type is not supported. RunHeadless dispatches on the
 * mode. A still captures the region, or the whole screen, and saves it.
 */
#include "headless.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

#include "app/default_outputs.h"
#include "app/headless_record.h"
#include "app/still_files.h"
#include "app/still_image.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace app {
namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

// Width and height become right and bottom edges: region 10,20,100,50 gives {10, 20, 110, 70}.
CaptureRectangle RectangleOf(const CommandLine& command) {
  if (!command.region) return WholeScreenRectangle();
  const Region& r = *command.region;
  return CaptureRectangle{r.x, r.y, r.x + r.width, r.y + r.height};
}

// The extension is checked before the capture, so an unsupported file costs no capture; the name
// printed is the one SaveStill returns.
int TakeStill(const CommandLine& command) {
  if (KindOfStillFile(command.file) == StillFileKind::Unsupported) {
    std::fprintf(stderr, "vorlix: %s: stills are written as .bmp, .jpg or .png files only\n", command.file.c_str());
    return kBadArguments;
  }
  const StillImage image = CaptureRect(RectangleOf(command));
  const std::string written = SaveStill(command.file, image);
  std::printf("%s\n", written.c_str());
  return 0;
}

// --to-file without a window: where the window puts it before any name is chosen.
int TakeStillToDefaultFile() {
  const std::string folder = DefaultOutputFolder();
  platform::ForcePrivateDirectories(folder);  // a failure shows when the still is written
  // A fresh CommandLine has no region, so the default file gets the whole screen.
  CommandLine command;
  command.file = folder + kDefaultImageName;
  return TakeStill(command);
}

}  // namespace

// Prints nothing for an absent or zero delay. With 3 it prints 3, 2 and 1, a second apart, and
// returns after the last second.
void CountDownInTerminal(const CommandLine& command) {
  for (int left = command.delaySeconds.value_or(0); left > 0; --left) {
    std::fprintf(stderr, "vorlix: starting in %d s\n", left);
    platform::SleepMs(1000);
  }
}

int RunHeadless(const CommandLine& command, int argc, char** argv) {
  try {
    switch (command.mode) {
      case CommandLine::Mode::Still:
      case CommandLine::Mode::ToFile: {
        // The screen-cast portal's answers come through Qt's event loops, which need an application.
        const QCoreApplication application(argc, argv);
        return command.mode == CommandLine::Mode::Still ? TakeStill(command) : TakeStillToDefaultFile();
      }
      case CommandLine::Mode::Record: return RecordFromCommandLine(command, argc, argv);
      case CommandLine::Mode::ListCodecs: return ListCodecs(argc, argv);
      default: std::fprintf(stderr, "vorlix: this command has no headless form\n"); return kFailed;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorlix: %s\n", error.what());
    return kFailed;
  }
}

}  // namespace app
