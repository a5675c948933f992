/*
 * Turns a recording command line into one request to the running window over the command socket,
 * and that window's one-line answer into output and an exit status. A success answer carries the
 * recording's file name after a space; the name goes to standard output with 0, and every other
 * outcome prints a reason to standard error and gives 1.
 */
#include "app/recording_command.h"

#include <cstdio>
#include <string>

#include "app/window_command_protocol.h"
#include "platform/command_channel.h"

namespace app {
namespace {

constexpr int kDone = 0;
constexpr int kNotDone = 1;

// Start, stop and pause map to their own requests; any other mode, toggle among them, asks for the
// toggle.
const char* RequestOf(CommandLine::Mode mode) {
  switch (mode) {
    case CommandLine::Mode::StartRecording: return window_command::kStartRecording;
    case CommandLine::Mode::StopRecording: return window_command::kStopRecording;
    case CommandLine::Mode::PauseRecording: return window_command::kPauseRecording;
    default: return window_command::kToggleRecording;
  }
}

}  // namespace

int AskRunningWindowToRecord(const CommandLine& command) {
  std::string why;
  // An empty path means no socket could be named, and `why` then holds the reason.
  const std::string path = platform::CommandSocketPath(&why);
  if (path.empty()) {
    std::fprintf(stderr, "vorlix: %s; only a running Vorlix window records on command\n", why.c_str());
    return kNotDone;
  }
  const platform::AskResult asked =
      platform::AskRunningProgram(path, window_command::RequestLine(RequestOf(command.mode), command.delaySeconds));
  using Outcome = platform::AskResult::Outcome;
  // With no window listening, the command has nothing to do.
  if (asked.outcome == Outcome::NobodyListening) {
    std::fprintf(stderr, "vorlix: no Vorlix window is running; start one, choose its region, then ask again\n");
    return kNotDone;
  }
  if (asked.outcome != Outcome::Answered) {
    std::fprintf(stderr, "vorlix: %s\n", asked.why.c_str());
    return kNotDone;
  }
  const std::string& answer = asked.answer;
  // Only a success word followed by a space counts: "stopped a.avi" prints "a.avi", while a bare
  // "stopped" falls through to the not-understood message.
  for (const std::string done :
       {window_command::kStarted, window_command::kStopped, window_command::kPaused, window_command::kResumed}) {
    if (answer.rfind(done + " ", 0) == 0) {
      std::printf("%s\n", answer.c_str() + done.size() + 1);
      return kDone;
    }
  }
  if (answer == window_command::kAlreadyRecording) {
    std::fprintf(stderr, "vorlix: the Vorlix window is recording already\n");
  } else if (answer == window_command::kNotRecording) {
    std::fprintf(stderr, "vorlix: the Vorlix window is not recording\n");
  } else if (answer == window_command::kCancelled) {
    std::fprintf(stderr, "vorlix: the count before the recording was cancelled; nothing was recorded\n");
  } else if (answer == window_command::kBusy) {
    std::fprintf(stderr, "vorlix: the Vorlix window was busy with a still or a stop; nothing was done\n");
  } else if (answer == window_command::kFailed) {
    std::fprintf(stderr, "vorlix: the Vorlix window could not do it; its message says why\n");
  } else {
    std::fprintf(stderr, "vorlix: the Vorlix window did not understand the command\n");
  }
  return kNotDone;
}

}  // namespace app
