#pragma once
// The GNOME desktop's "Screen Share" dialog, answered through the accessibility bus as a user
// would, for tests that let the program start a screen cast there.
#include <string>

#include "tests/support/process.h"

namespace waylandtest {

// Answers every "Screen Share" dialog that comes while it runs, and writes "answered" for each.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(const std::string& log);
  // How many dialogs it answered; it answers no more.
  int Stop();
  std::string Said() const;

 private:
  std::string log_;
  testsupport::ChildProcess process_;
};

}  // namespace waylandtest
