#pragma once
// What vorlix --clipboard, --to-file and the recording commands say to a running Vorlix window
// over the command socket, and what it answers: one line each way.
namespace app::window_command {

inline constexpr const char* kClipboard = "clipboard";  // what Ctrl+Shift+F1 runs
inline constexpr const char* kToFile = "to-file";       // what Ctrl+Shift+F2 runs
// What the Record button does: start, stop, or whichever of them it would do now.
inline constexpr const char* kStartRecording = "start-recording";
inline constexpr const char* kStopRecording = "stop-recording";
inline constexpr const char* kToggleRecording = "toggle-recording";
inline constexpr const char* kPauseRecording = "pause-recording";  // what Pause and Ctrl+Shift+F3 do

inline constexpr const char* kTaken = "taken";      // a still to a file adds " " and the file's name
inline constexpr const char* kStarted = "started";  // a recording: " " and its file's name
inline constexpr const char* kStopped = "stopped";  // " " and the file's name; the window reports it
inline constexpr const char* kPaused = "paused";    // " " and the recording's file name
inline constexpr const char* kResumed = "resumed";  // " " and the recording's file name
inline constexpr const char* kBusy = "busy";        // a still or a stop was in progress: this one was ignored
inline constexpr const char* kFailed = "failed";    // the window told its user why
inline constexpr const char* kAlreadyRecording = "recording";  // a start while recording: nothing done
inline constexpr const char* kNotRecording = "not-recording";  // a stop or pause with no recording
inline constexpr const char* kUnknown = "unknown";

}  // namespace app::window_command
