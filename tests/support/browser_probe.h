#pragma once
// What a real browser makes of video and image files: headless Chromium loads them in a page
// (tests/support/browser_probe.html) and reports. Offline, as root, without a display; one browser for
// many files. Chromium reads video through FFmpegDemuxer, its own separately built copy of FFmpeg
// (H.264 decoded by that copy too, VP8 and VP9 by libvpx), and GIF with its own image decoder: this is
// whether a browser accepts and plays a file, not a reader independent of libavformat (GStreamer is).
#include <string>
#include <vector>

namespace testsupport {

// How the page shows a file: a <video> plays it, an <img> decodes it.
enum class BrowserElement { Video, Image };

struct BrowserFile {
  std::string path;
  BrowserElement element = BrowserElement::Video;
};

struct BrowserRead {
  bool answered = false;  // the page reported on this file (see BrowserReport::failure when not)
  // Video: its metadata was read (loadedmetadata). Image: img.decode() succeeded.
  bool loaded = false;
  // Why reading stopped short, if it did. Video: "MEDIA_ERR_SRC_NOT_SUPPORTED: ..." when the file was
  // refused, "MEDIA_ERR_DECODE: ..." when playback broke off (a cut file's last fragment); the fields
  // below still say how far it got. Image: decode()'s or the frame decoder's reason.
  std::string error;
  int width = 0, height = 0;  // videoWidth/videoHeight, or naturalWidth/naturalHeight
  // Video: `duration` once the metadata is read; -1 when not finite (a stream whose header gives no
  // length). Image: the animation's length, the sum of its frames' delays. Seconds.
  double duration = -1;
  // Video: it played to its end (the ended event), at 16 times normal speed with no fixed waits;
  // endTime is its currentTime then or where an error stopped it.
  bool ended = false;
  double endTime = -1;
  // Video: pictures the browser decoded on the way (totalVideoFrames; counted whether shown or
  // dropped). Image: the frames the image decoder found. -1 when not counted.
  int frames = -1;
};

struct BrowserReport {
  // Empty when the page answered for every file; otherwise why not (the browser did not start, died,
  // or the page went kPatience without an answer: a hung load), with the browser's last words.
  std::string failure;
  std::vector<BrowserRead> files;  // one per file asked, in that order
};

// Starts one browser with a private profile, waits for the page's answers, then ends the browser.
BrowserReport ReadInBrowser(const std::vector<BrowserFile>& files);

}  // namespace testsupport
