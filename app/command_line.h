#pragma once
// The command line for scripted and headless use.
#include <optional>
#include <string>

#include "camera/recording_settings.h"
#include "camera/sound/sound_settings.h"
#include "platform/screen_source.h"

namespace app {

struct Region {
  int x = 0, y = 0, width = 0, height = 0;
};

struct CommandLine {
  // Clipboard and ToFile: a still as Ctrl+Shift+F1 / Ctrl+Shift+F2 take it, by the running window
  // when there is one. StartRecording, StopRecording, ToggleRecording: what the running window's
  // Record button does; PauseRecording what its Pause button does.
  enum class Mode {
    Window,
    Still,
    Record,
    Clipboard,
    ToFile,
    StartRecording,
    StopRecording,
    ToggleRecording,
    PauseRecording,
    ListCodecs,
    ListAudio,
    Help,
    Version
  };
  Mode mode = Mode::Window;
  std::string file;
  std::optional<Region> region;  // the whole screen when absent
  double seconds = 0;            // a recording's length; 0 until it is stopped by a signal
  int fps = recording::kDefaultFramesPerSecond;
  std::string codec;  // empty: the default of the file's kind
  int quality = recording::kDefaultQuality;
  bool withCursor = true;
  sound::SoundSources sound = sound::SoundSources::None;
  std::string soundDevice;  // the microphone's source (the desktop's with --audio desktop); empty: the default
  // Seconds counted down before the capture starts; the window's own start delay when absent.
  std::optional<int> delaySeconds;
  // Where the screen's pixels come from, when forced; chosen by the session otherwise.
  std::optional<platform::ScreenSource> screenSource;
};

struct ParseResult {
  std::optional<CommandLine> commandLine;
  std::string error;  // set when the arguments are not understood
};

ParseResult ParseCommandLine(int argc, const char* const* argv);
const char* UsageText();

}  // namespace app
