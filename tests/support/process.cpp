/*
 * Starts and watches child processes for tests. Run hands a command to /bin/sh through popen and
 * gathers its standard output. ChildProcess forks and execs a program in the background. Running
 * is the one place that reaps it with waitpid and keeps its exit status, and Wait and the
 * destructor both go through it. Once the child is reaped, Signal does nothing.
 */
#include "tests/support/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace testsupport {

CommandResult Run(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  // When popen fails, the result keeps exitCode -1 and empty output.
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A command ended by a signal reports 128 plus the signal number, as the shell does.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A single quote cannot appear inside single quotes, so it closes them, adds an escaped quote
    // and reopens them: it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv) {
  pid_ = ::fork();
  // Only the child takes this branch: the extra variables go into its own environment before exec,
  // and 127 is its exit status when the program cannot be started.
  if (pid_ == 0) {
    for (const auto& [key, value] : extraEnv) ::setenv(key.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || reaped_) return;
  Signal(SIGTERM);
  // SIGTERM gets five seconds and SIGKILL another five; a child still running after that is left
  // unreaped.
  if (Wait(std::chrono::milliseconds(5000)) == -1) {
    Signal(SIGKILL);
    Wait(std::chrono::milliseconds(5000));
  }
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  // WNOHANG returns at once; only a return of the pid itself means the child has ended and is now
  // reaped.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  // status_ is set only when Running reaps the child, so a successful wait returns that stored
  // status.
  if (WaitUntil([this] { return !Running(); }, timeout)) return status_;
  return -1;
}

}  // namespace testsupport
