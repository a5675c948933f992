#pragma once
// A recording's file as this program created it: made only where nothing stands under its name and
// never through a link, and known again by its identity, so that it is removed or replaced only
// while its name still leads to that very file (not after it was renamed away, replaced, or its
// name made a link).
#include <sys/types.h>

#include <string>

namespace codec {

class CreatedFile {
 public:
  // Creates the file, open for writing; check Opened(). On failure errno says why.
  explicit CreatedFile(const std::string& path);
  ~CreatedFile();
  CreatedFile(const CreatedFile&) = delete;
  CreatedFile& operator=(const CreatedFile&) = delete;

  bool Opened() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  // A name under which libavformat opens this very file through the descriptor, without looking
  // the name up again.
  std::string DescriptorUrl() const;

  // Whether the name still leads to the file created here.
  bool UnderItsName() const;
  // Removes the file when its name still leads to it. True when it was removed.
  bool Remove();
  // Puts the file `replacement` (of the same folder) under this file's name, when the name still
  // leads to this file; from then on this object stands for the replacement, opened for writing.
  // False, with both files as they were, when it cannot.
  bool ReplaceWith(const std::string& replacement);

 private:
  bool Identify();
  int fd_ = -1;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace codec
