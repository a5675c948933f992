#pragma once
// vorlix --start-recording, --stop-recording, --toggle-recording and --pause-recording: the
// running Vorlix window of this user and display does what its Record or Pause button does.
// There is nothing to do without one.
#include "app/command_line.h"

namespace app {

// Asks the running window; prints the recording's file name and returns 0 when it was started,
// stopped, paused or resumed, else says why on standard error and returns 1.
int AskRunningWindowToRecord(const CommandLine& command);

}  // namespace app
