/*
 * Remembers the created file's device and inode, read by fstat on its own descriptor, and before
 * removing or renaming over the name compares them with what lstat finds there now, so neither
 * acts on something else standing under that name.
 */
#include "camera/codec/created_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"

namespace codec {

CreatedFile::CreatedFile(const std::string& path) : fd_(platform::CreateNewFile(path)), path_(path) {
  if (fd_ >= 0 && !Identify()) {
    // errno is saved across close so the caller still sees why the identity could not be read, and
    // the object then reports itself not opened.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    errno = error;
  }
}

CreatedFile::~CreatedFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool CreatedFile::Identify() {
  struct stat created {};
  if (::fstat(fd_, &created) != 0) return false;
  device_ = created.st_dev;
  inode_ = created.st_ino;
  return true;
}

std::string CreatedFile::DescriptorUrl() const { return "file:/proc/self/fd/" + std::to_string(fd_); }

bool CreatedFile::UnderItsName() const {
  if (fd_ < 0 || path_.empty()) return false;
  struct stat now {};
  // The name as it is now, not where a link there would lead.
  if (::lstat(path_.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return false;
  return now.st_dev == device_ && now.st_ino == inode_;
}

bool CreatedFile::Remove() {
  if (!UnderItsName() || ::unlink(path_.c_str()) != 0) return false;
  path_.clear();
  return true;
}

bool CreatedFile::ReplaceWith(const std::string& replacement) {
  if (!UnderItsName()) return false;
  const int replacementFd = ::open(replacement.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (replacementFd < 0) return false;
  if (::rename(replacement.c_str(), path_.c_str()) != 0) {
    ::close(replacementFd);
    return false;
  }
  ::close(fd_);
  fd_ = replacementFd;
  return Identify();
}

}  // namespace codec
