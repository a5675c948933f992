/*
 * Rewrites a finished fragmented MP4 into a hidden file beside it with its index in front, then
 * lets that copy take the recording's name. PutIndexInFront creates the copy through SiblingFile,
 * gives it the recording's permission bits and has CopyWithIndexInFront remux every packet from
 * one descriptor to the other. Both files are reached as /proc/self/fd paths of descriptors
 * already open. The copy is synced before ReplaceWith and given away only once that succeeds; on
 * every earlier return the SiblingFile destructor unlinks it. The closer types let each early
 * return in the copy release its libav objects.
 */
#include "camera/codec/mp4_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace codec {
namespace {

// For the demuxer from avformat_open_input, which frees the context together with the I/O it
// opened.
struct InputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// avformat_free_context leaves an output's I/O open, so it is closed first when avio_open got that
// far.
struct OutputCloser {
  void operator()(AVFormatContext* context) const {
    if (context->pb) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// A file of its own beside `path`, created where nothing stands under its name; removed on
// destruction unless it was given away.
class SiblingFile {
 public:
  // For "/videos/clip.mp4" the pattern is "/videos/.clip.mp4.XXXXXX"; a path without a slash puts
  // ".clip.mp4.XXXXXX" in the working folder. mkostemp writes the chosen name into the buffer,
  // hence the writable vector.
  explicit SiblingFile(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<char> pattern(folder.begin(), folder.end());
    const std::string hidden = "." + base + ".XXXXXX";
    pattern.insert(pattern.end(), hidden.begin(), hidden.end());
    pattern.push_back('\0');
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    // Only a created file gets a path, so a failed mkostemp leaves nothing to unlink.
    if (fd_ >= 0) path_ = pattern.data();
  }
  ~SiblingFile() {
    if (fd_ >= 0) ::close(fd_);
    // After GiveAway the path is empty and the file, now under the recording's name, is kept.
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  SiblingFile(const SiblingFile&) = delete;
  SiblingFile& operator=(const SiblingFile&) = delete;

  bool Opened() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  void GiveAway() { path_.clear(); }

 private:
  int fd_ = -1;
  std::string path_;
};

bool CopyWithIndexInFront(const std::string& fromUrl, const std::string& toUrl) {
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, fromUrl.c_str(), nullptr, nullptr) < 0) return false;
  const std::unique_ptr<AVFormatContext, InputCloser> input(opened);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return false;

  AVFormatContext* created = nullptr;
  if (avformat_alloc_output_context2(&created, nullptr, "mp4", nullptr) < 0) return false;
  const std::unique_ptr<AVFormatContext, OutputCloser> output(created);
  // The muxer reads its own output again to move the index in front: through this name.
  output->url = av_strdup(toUrl.c_str());
  if (!output->url) return false;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVStream* to = avformat_new_stream(output.get(), nullptr);
    if (!to || avcodec_parameters_copy(to->codecpar, input->streams[i]->codecpar) < 0) return false;
    // Zeroed so the MP4 muxer picks its own tag for the codec id instead of keeping the input's.
    to->codecpar->codec_tag = 0;
    to->time_base = input->streams[i]->time_base;
    to->avg_frame_rate = input->streams[i]->avg_frame_rate;
  }
  if (avio_open(&output->pb, toUrl.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  AVDictionary* options = nullptr;
  // With +faststart, av_write_trailer moves the index ahead of the frames after the last packet,
  // reading the output again through its url.
  av_dict_set(&options, "movflags", "+faststart", 0);
  const int header = avformat_write_header(output.get(), &options);
  av_dict_free(&options);
  if (header < 0) return false;

  const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!packet) return false;
  for (;;) {
    const int read = av_read_frame(input.get(), packet.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) return false;
    const int stream = packet->stream_index;
    // avformat_write_header may have chosen other time bases than the input's.
    av_packet_rescale_ts(packet.get(), input->streams[stream]->time_base, output->streams[stream]->time_base);
    // A byte position in the fragmented file means nothing in the copy.
    packet->pos = -1;
    if (av_interleaved_write_frame(output.get(), packet.get()) < 0) return false;
  }
  if (av_write_trailer(output.get()) < 0) return false;
  avio_flush(output->pb);
  // Flushed and checked before closing, so a failed write of the last bytes returns false.
  return output->pb->error >= 0 && avio_closep(&output->pb) >= 0;
}

}  // namespace

bool PutIndexInFront(CreatedFile& file) {
  if (!file.UnderItsName()) return false;
  SiblingFile copy(file.Path());
  if (!copy.Opened()) return false;
  // The copy is read and written as the recording was: the same permissions.
  struct stat recorded {};
  // Only the permission bits of st_mode are copied, not the file type bits.
  if (::fstat(file.Descriptor(), &recorded) != 0 || ::fchmod(copy.Descriptor(), recorded.st_mode & 07777) != 0)
    return false;
  const std::string fromUrl = "file:/proc/self/fd/" + std::to_string(file.Descriptor());
  const std::string toUrl = "file:/proc/self/fd/" + std::to_string(copy.Descriptor());
  // The copy's bytes are on disk before it takes the recording's name.
  if (!CopyWithIndexInFront(fromUrl, toUrl) || ::fsync(copy.Descriptor()) != 0) return false;
  if (!file.ReplaceWith(copy.Path())) return false;
  copy.GiveAway();
  return true;
}

}  // namespace codec
