#pragma once
// What vorlix --clipboard, --to-file and the recording commands say to a running Vorlix window
// over the command socket, and what it answers: one line each way.
#include <charconv>
#include <optional>
#include <string>

#include "camera/recording_settings.h"

namespace app::window_command {

inline constexpr const char* kClipboard = "clipboard";  // what Ctrl+Shift+F1 runs
inline constexpr const char* kToFile = "to-file";       // what Ctrl+Shift+F2 runs
// What the Record button does: start, stop, or whichever of them it would do now.
inline constexpr const char* kStartRecording = "start-recording";
inline constexpr const char* kStopRecording = "stop-recording";
inline constexpr const char* kToggleRecording = "toggle-recording";
inline constexpr const char* kPauseRecording = "pause-recording";  // what Pause and Ctrl+Shift+F3 do

// A still or a start may add " " and the seconds to count down before it, in place of the
// window's own start delay.
struct Request {
  std::string command;
  std::optional<int> delaySeconds;
};

inline std::string RequestLine(const std::string& command, std::optional<int> delaySeconds) {
  return delaySeconds ? command + " " + std::to_string(*delaySeconds) : command;
}

// An unreadable or too long delay leaves the whole line as the command, which is then unknown.
inline Request ParseRequest(const std::string& line) {
  const std::size_t space = line.find(' ');
  if (space == std::string::npos) return {line, std::nullopt};
  int seconds = 0;
  const char* first = line.data() + space + 1;
  const char* last = line.data() + line.size();
  const auto [end, error] = std::from_chars(first, last, seconds);
  if (error != std::errc() || end != last || first == last || seconds < 0 || seconds > recording::kMaxStartDelaySeconds)
    return {line, std::nullopt};
  return {line.substr(0, space), seconds};
}

inline constexpr const char* kTaken = "taken";          // a still to a file adds " " and the file's name
inline constexpr const char* kStarted = "started";      // a recording: " " and its file's name
inline constexpr const char* kStopped = "stopped";      // " " and the file's name; the window reports it
inline constexpr const char* kPaused = "paused";        // " " and the recording's file name
inline constexpr const char* kResumed = "resumed";      // " " and the recording's file name
inline constexpr const char* kBusy = "busy";            // a still or a stop was in progress: this one was ignored
inline constexpr const char* kFailed = "failed";        // the window told its user why
inline constexpr const char* kCancelled = "cancelled";  // the count before it was cancelled: nothing done
inline constexpr const char* kAlreadyRecording = "recording";  // a start while recording: nothing done
inline constexpr const char* kNotRecording = "not-recording";  // a stop or pause with no recording
inline constexpr const char* kUnknown = "unknown";

}  // namespace app::window_command
