/*
 * Turns the program's arguments into one CommandLine, or into an error message, and builds the
 * help text. ParseCommandLine reads the arguments in one pass. Each option takes the argument
 * after it by moving the loop's shared index, and at most one command mode is kept. Numbers and
 * regions are checked through ParseInt and ParseRegion. Only after the pass does it check how the
 * options combine: options that only a recording takes, an audio device without audio, sound in a
 * kind of file that holds none, and a delay or region with a command that takes neither.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "camera/codec/container.h"

namespace app {
namespace {

// Accepts only a base-10 number that fills the whole text and lies in low..high, both ends
// included, and writes out only on success. strtol skips leading blanks and takes a sign, so " -3"
// passes when low is -3 or less, while "12x" stops at the x and fails the end check.
bool ParseInt(const std::string& text, long low, long high, int& out) {
  // On an empty text strtol consumes nothing and returns 0 with end on the terminator, which the
  // end check would accept as zero.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno only on overflow, so it is cleared first; a value left from earlier calls
  // would otherwise reject a good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

// Splits at every comma, keeps empty pieces, and wants exactly four. "1,2,3" and "1,2,3,4," both
// fail on the count, and "1,,3,4" fails on the empty piece. The fields of region may be partly
// written on failure, so the caller passes a scratch Region.
bool ParseRegion(const std::string& text, Region& region) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    parts.push_back(text.substr(start, comma - start));
  }
  parts.push_back(text.substr(start));
  // 1 << 20 is 1048576: X and Y may run from -1048576 to 1048576, and width and height from 1 to
  // 1048576.
  constexpr long kLimit = 1 << 20;
  return parts.size() == 4 && ParseInt(parts[0], -kLimit, kLimit, region.x) &&
         ParseInt(parts[1], -kLimit, kLimit, region.y) && ParseInt(parts[2], 1, kLimit, region.width) &&
         ParseInt(parts[3], 1, kLimit, region.height);
}

// Range(0, 10) gives "0..10", the form in which the help text shows ranges.
std::string Range(int low, int high) { return std::to_string(low) + ".." + std::to_string(high); }

}  // namespace

// Built once, on the first call, into a static string, so the returned pointer stays valid for the
// rest of the program. The ranges and defaults in it come from the same recording constants that
// the parser checks against.
const char* UsageText() {
  static const std::string text =
      "Usage: vorlix [OPTION]...\n"
      "Without options, opens the Vorlix window.\n"
      "\n"
      // help2man puts what follows this heading under OPTIONS in the man page.
      "Options:\n"
      "  --still FILE [--region X,Y,W,H]\n"
      "        take a still of the screen (or the region) into FILE, .bmp, .jpg or .png\n"
      "  --record SECONDS FILE [--region X,Y,W,H] [--fps N] [--codec FOURCC] [--quality Q] [--no-cursor]\n"
      "         [--audio none|desktop|mic|both] [--audio-device NAME]\n"
      "        record the screen (or the region) into the video file FILE, for SECONDS or, with 0,\n"
      "        until Ctrl+C or SIGTERM. FILE's extension chooses the kind: .avi, .mp4 (H.264; plays in\n"
      "        browsers), .mkv (Matroska), .webm (VP8 or VP9) or .gif (a looping GIF); N is " +
      Range(recording::kMinFramesPerSecond, recording::kMaxFramesPerSecond) + " (" +
      std::to_string(recording::kDefaultFramesPerSecond) + "), Q is " + Range(0, recording::kMaxQuality) + " (" +
      std::to_string(recording::kDefaultQuality) +
      "), FOURCC one of\n"
      "        --list-codecs that the kind can hold (by default MSVC for .avi, H264 for .mp4 and .mkv,\n"
      "        VP80 for .webm, GIF for .gif). On a terminal a line shows the time, frames and file size.\n"
      "        --audio records sound beside the picture, in step with it (none by default): the\n"
      "        desktop's (what the default output plays), the microphone's (the default input, or the\n"
      "        source NAME), or both mixed; 48 kHz stereo, stored as PCM in .avi, AAC in .mp4, Opus in\n"
      "        .mkv and .webm. A GIF holds no sound.\n"
      "  --clipboard    take a still to the clipboard, as Ctrl+Shift+F1 does\n"
      "  --to-file      take a still to the image file, as Ctrl+Shift+F2 does\n"
      "        Both ask the running Vorlix window, which uses its region and file name; without one\n"
      "        the whole screen goes to the clipboard (offered until another program takes it over)\n"
      "        or to ~/Temp Vorlix/My screenshot.bmp. The exit status is 0 when the still was taken.\n"
      "  --start-recording, --stop-recording, --toggle-recording\n"
      "        ask the running Vorlix window to do what its Record button does: start recording its\n"
      "        region into the next free video file name, stop and finish the file, or whichever of\n"
      "        the two it would do now. Each prints the file's name and exits with 0 when it was\n"
      "        done; without a window, or when there was nothing to do, it says why and exits with 1.\n"
      "  --pause-recording\n"
      "        pause the running window's recording, or resume it, as its Pause button and\n"
      "        Ctrl+Shift+F3 do: nothing is recorded meanwhile, and the file has no paused stretch\n"
      "  --delay SECONDS\n"
      "        with a still or a start of a recording: count down SECONDS (" +
      Range(0, recording::kMaxStartDelaySeconds) +
      ") first, so that a menu can be\n"
      "        opened; the running window shows the count beside its region (Esc or Stop cancels\n"
      "        it) and otherwise uses its own start delay; without a window the count is printed\n"
      "  --screen-source x11|portal\n"
      "        read the screen from the X server, or from the desktop's screen-cast portal (the\n"
      "        default on a Wayland session; the desktop may ask once per run); also\n"
      "        VORLIX_SCREEN_SOURCE\n"
      "  --list-codecs  list the installed compressors and the kinds of file that can hold each\n"
      "  --list-audio   list the sound server's sources (NAME, a tab, the description), the\n"
      "        desktop's and the microphone's defaults marked\n"
      "  --help         show this help\n"
      "  --version      show the version\n"
      "\n"
      "Names are numbered (FILE, 001_FILE, 002_FILE ...) so that no file is ever overwritten.\n";
  return text.c_str();
}

namespace {

// The commands that take nothing of their own.
const std::map<std::string, CommandLine::Mode> kPlainCommands = {
    {"--list-codecs", CommandLine::Mode::ListCodecs},
    {"--list-audio", CommandLine::Mode::ListAudio},
    {"--clipboard", CommandLine::Mode::Clipboard},
    {"--to-file", CommandLine::Mode::ToFile},
    {"--start-recording", CommandLine::Mode::StartRecording},
    {"--stop-recording", CommandLine::Mode::StopRecording},
    {"--toggle-recording", CommandLine::Mode::ToggleRecording},
    {"--pause-recording", CommandLine::Mode::PauseRecording},
};

// The commands that --delay may go with; the check after the parse loop rejects it with any other
// mode, the default Window mode included.
bool TakesADelay(CommandLine::Mode mode) {
  switch (mode) {
    case CommandLine::Mode::Still:
    case CommandLine::Mode::Record:
    case CommandLine::Mode::Clipboard:
    case CommandLine::Mode::ToFile:
    case CommandLine::Mode::StartRecording:
    case CommandLine::Mode::ToggleRecording: return true;
    default: return false;
  }
}

}  // namespace

// An option may come before or after its command, since the combinations are checked only once the
// loop ends. The first error returns at once, with no command line; success returns the line with
// an empty error.
ParseResult ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto fail = [](const std::string& message) { return ParseResult{std::nullopt, message}; };
  bool modeSet = false;
  // Allows one command per call; a second one makes this return false. Help and Version have their
  // own message, so "--still a.png --help" reports that --help takes no other command.
  auto setMode = [&](CommandLine::Mode mode) {
    if (modeSet) return false;
    modeSet = true;
    line.mode = mode;
    return true;
  };
  bool recordOnly = false;  // an option that only a recording takes

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument by advancing the loop's own index, so the loop's ++i then moves past
    // it. Returns false when the option comes last. Whatever follows is taken, so with "--still
    // --help" the file is named "--help".
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      if (!setMode(CommandLine::Mode::Help)) return fail("--help takes no other command");
    } else if (arg == "--version") {
      if (!setMode(CommandLine::Mode::Version)) return fail("--version takes no other command");
    } else if (const auto plain = kPlainCommands.find(arg); plain != kPlainCommands.end()) {
      if (!setMode(plain->second)) return fail("only one command at a time");
    } else if (arg == "--still") {
      if (!setMode(CommandLine::Mode::Still)) return fail("only one command at a time");
      if (!value(line.file) || line.file.empty()) return fail("--still needs a file name");
    } else if (arg == "--record") {
      if (!setMode(CommandLine::Mode::Record)) return fail("only one command at a time");
      int seconds = 0;
      // 0 to 86400 seconds, one day; 0 leaves the end of the recording to a signal.
      if (!value(v) || !ParseInt(v, 0, 86400, seconds)) return fail("--record needs a number of seconds (0..86400)");
      line.seconds = seconds;
      if (!value(line.file) || line.file.empty()) return fail("--record needs a file name");
    } else if (arg == "--region") {
      Region region;
      // A later --region replaces an earlier one, and line.region is set only once the whole text
      // has parsed.
      if (!value(v) || !ParseRegion(v, region)) return fail("--region needs X,Y,W,H with W and H at least 1");
      line.region = region;
    } else if (arg == "--fps") {
      if (!value(v) || !ParseInt(v, recording::kMinFramesPerSecond, recording::kMaxFramesPerSecond, line.fps)) {
        return fail("--fps needs a number from " + std::to_string(recording::kMinFramesPerSecond) + " to " +
                    std::to_string(recording::kMaxFramesPerSecond));
      }
      recordOnly = true;
    } else if (arg == "--codec") {
      if (!value(line.codec) || line.codec.size() != 4) return fail("--codec needs a four-character code");
      recordOnly = true;
    } else if (arg == "--quality") {
      if (!value(v) || !ParseInt(v, 0, recording::kMaxQuality, line.quality)) {
        return fail("--quality needs a number from 0 to " + std::to_string(recording::kMaxQuality));
      }
      recordOnly = true;
    } else if (arg == "--screen-source") {
      // The result of ParseScreenSource is stored and tested in one step, and an empty result
      // rejects the word.
      if (!value(v) || !(line.screenSource = platform::ParseScreenSource(v)))
        return fail("--screen-source needs x11 or portal");
    } else if (arg == "--audio") {
      std::optional<sound::SoundSources> sources;
      if (!value(v) || !(sources = sound::SourcesFromWord(v))) return fail("--audio needs none, desktop, mic or both");
      line.sound = *sources;
      recordOnly = true;
    } else if (arg == "--audio-device") {
      if (!value(line.soundDevice) || line.soundDevice.empty()) return fail("--audio-device needs a source's name");
      recordOnly = true;
    } else if (arg == "--delay") {
      int seconds = 0;
      if (!value(v) || !ParseInt(v, 0, recording::kMaxStartDelaySeconds, seconds)) {
        return fail("--delay needs a number of seconds from 0 to " + std::to_string(recording::kMaxStartDelaySeconds));
      }
      // Stored even when it is 0, so "--delay 0" counts as given: it still replaces the window's
      // own delay, and it still fails with a command that takes no delay.
      line.delaySeconds = seconds;
    } else if (arg == "--no-cursor") {
      line.withCursor = false;
      recordOnly = true;
    } else {
      return fail("unknown argument '" + arg + "'");
    }
  }
  // Checked after the loop, so "--fps 10 --record 5 a.avi" passes.
  if (recordOnly && line.mode != CommandLine::Mode::Record)
    return fail("--fps, --codec, --quality, --no-cursor, --audio and --audio-device go with --record");
  // soundDevice is set only by --audio-device, so this rejects a device given with --audio none or
  // with no --audio at all.
  if (!line.soundDevice.empty() && line.sound == sound::SoundSources::None)
    return fail("--audio-device goes with --audio desktop, mic or both");
  // --audio sets recordOnly, so a line that reaches here with sound is a recording, and FILE's
  // extension decides the kind.
  if (line.sound != sound::SoundSources::None && !codec::ContainerHoldsSound(codec::ContainerOfFile(line.file))) {
    return fail(std::string(codec::ContainerName(codec::ContainerOfFile(line.file))) +
                " files hold no sound: use --audio none, or another type of file");
  }
  // Tests whether the option was given, not what its value is.
  if (line.delaySeconds && !TakesADelay(line.mode)) {
    return fail("--delay goes with --still, --record, --clipboard, --to-file, --start-recording or --toggle-recording");
  }
  if (line.region && line.mode != CommandLine::Mode::Still && line.mode != CommandLine::Mode::Record) {
    return fail("--region goes with --still or --record");
  }
  return ParseResult{line, ""};
}

}  // namespace app
