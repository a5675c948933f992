/*
 * Runs a Python helper that answers screen-share dialogs, its output going to a log file; Stop
 * ends it with SIGTERM and counts each "answered" in that log, and Said reads the log as it
 * stands.
 */
#include "tests/wayland/gnome_dialog_answerer.h"

#include <csignal>

#include "tests/support/process.h"

namespace waylandtest {

using testsupport::ShellQuote;

// The exec puts python in the shell's place, so the SIGTERM that Stop sends reaches the helper
// itself.
DialogAnswerer::DialogAnswerer(const std::string& log)
    : log_(log),
      process_({"/bin/sh", "-c",
                "exec /usr/bin/python3 " +
                    ShellQuote(std::string(VORLIX_SOURCE_DIR) + "/tests/support/answer_screen_share.py") +
                    " --keep-answering >" + ShellQuote(log) + " 2>&1"}) {}

int DialogAnswerer::Stop() {
  process_.Signal(SIGTERM);
  process_.Wait(testsupport::kPatience);
  const std::string said = testsupport::ReadWholeFile(log_);
  int answered = 0;
  // Searching on from one past each find counts every occurrence, even two on one line.
  for (std::size_t at = said.find("answered"); at != std::string::npos; at = said.find("answered", at + 1)) ++answered;
  return answered;
}

std::string DialogAnswerer::Said() const { return testsupport::ReadWholeFile(log_); }

}  // namespace waylandtest
