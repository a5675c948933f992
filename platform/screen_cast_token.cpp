/*
 * Keeps the screen-cast portal's restore token in a file named screen-cast-token, in a vorlix
 * folder under XDG_STATE_HOME or else HOME/.local/state. ScreenCastTokenPath builds the path
 * through Folder, and both reading and keeping use that path. Both reject text that
 * LooksLikeAToken refuses. Keeping writes a per-process temporary file, syncs it and renames it
 * over the old file; reading takes one bounded read and strips line endings.
 */
#include "platform/screen_cast_token.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/file_system.h"

namespace platform {
namespace {

// A portal's tokens are short (a UUID on the desktops we know); anything longer is not one.
constexpr std::size_t kLongestToken = 1024;

std::string AbsoluteFolder(const char* value) {
  if (value == nullptr || value[0] != '/') return {};  // a relative XDG path is to be ignored
  return value;
}

bool LooksLikeAToken(std::string_view text) {
  return !text.empty() && text.size() <= kLongestToken &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

std::string Folder() {
  std::string state = AbsoluteFolder(std::getenv("XDG_STATE_HOME"));
  if (state.empty()) {
    const std::string home = AbsoluteFolder(std::getenv("HOME"));
    if (home.empty()) return {};
    state = home + "/.local/state";
  }
  return state + "/vorlix";
}

// Loops because write may take only part of the text; an interrupted call is retried, while an
// error or a zero-byte write ends with false.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string ScreenCastTokenPath() {
  const std::string folder = Folder();
  return folder.empty() ? std::string() : folder + "/screen-cast-token";
}

std::string ReadScreenCastToken() {
  const std::string path = ScreenCastTokenPath();
  if (path.empty()) return {};
  // O_NOFOLLOW refuses a symlink at the path, and O_NONBLOCK keeps the open from waiting on a FIFO
  // placed there.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  // Two bytes past the longest token leave room for a CR LF ending. Longer content is still over
  // 1024 characters after stripping, so it is rejected: 1030 token characters read as 1026 and
  // fail.
  std::string text(kLongestToken + 2, '\0');
  ssize_t got;
  while ((got = ::read(fd, text.data(), text.size())) < 0 && errno == EINTR) {
  }
  ::close(fd);
  if (got <= 0) return {};
  text.resize(static_cast<std::size_t>(got));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return LooksLikeAToken(text) ? text : std::string();
}

bool KeepScreenCastToken(const std::string& token, std::string& why) {
  if (!LooksLikeAToken(token)) {
    why = "the portal's restore token is not one";
    return false;
  }
  const std::string path = ScreenCastTokenPath();
  if (path.empty()) {
    why = "neither XDG_STATE_HOME nor HOME names a folder";
    return false;
  }
  const std::string folder = Folder();
  if (!ForcePrivateDirectories(folder)) {
    why = "cannot create " + folder;
    return false;
  }
  // Written beside it under a name of this process's own, then put in its place.
  const std::string temporary = path + ".new." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    why = "cannot write " + temporary + ": " + SystemErrorText(errno);
    return false;
  }
  const bool written = WriteAll(fd, token + "\n") && ::fsync(fd) == 0;
  // errno is saved before close, which may change it, so the message gives the write's or fsync's
  // error.
  const int error = errno;
  ::close(fd);
  // A rename within one folder swaps the files in a single step; after any failure the temporary
  // file is unlinked.
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    why = "cannot write " + path + ": " + SystemErrorText(written ? errno : error);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
