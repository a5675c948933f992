// The independent readers that recording tests check video files with (GStreamer's own plugins and
// headless Chromium), tried on files made with the ffmpeg command line: whole files, and copies cut
// where a killed recording ends, which each reader must read as far as they go.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/browser_probe.h"
#include "tests/support/gstreamer_probe.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace testsupport {
namespace {

// Every sample: 3 s of 320x240 at 10 frames a second, a keyframe every second.
constexpr int kFrames = 30;
constexpr double kSeconds = 3.0;
constexpr double kFrameSeconds = 0.1;
// A cut copy keeps this share of the bytes. What remains always holds the first second (a whole
// fragment, cluster or group of pictures) and never the last frame.
constexpr double kCutShare = 0.6;
constexpr int kFramesBeforeAnyCut = 10;

struct Sample {
  const char* name;
  const char* format;  // ffmpeg's name for the container
  const char* codec;   // ffmpeg's encoder options
};
const std::map<std::string, Sample> kSamples = [] {
  std::map<std::string, Sample> samples;
  for (const Sample& sample : {
           Sample{"h264.mp4", "mp4", "-c:v libx264 -pix_fmt yuv420p -movflags +faststart"},
           Sample{"h264-index-last.mp4", "mp4", "-c:v libx264 -pix_fmt yuv420p"},
           Sample{"fragmented.mp4", "mp4",
                  "-c:v libx264 -pix_fmt yuv420p -movflags frag_keyframe+empty_moov+default_base_moof"},
           Sample{"vp8.webm", "webm", "-c:v libvpx -pix_fmt yuv420p -b:v 500k"},
           Sample{"vp9.webm", "webm", "-c:v libvpx-vp9 -pix_fmt yuv420p -b:v 500k"},
           Sample{"h264.mkv", "matroska", "-c:v libx264 -pix_fmt yuv420p"},
           Sample{"mjpeg.avi", "avi", "-c:v mjpeg -pix_fmt yuvj420p"},
           Sample{"msvideo1.avi", "avi", "-c:v msvideo1"},
           Sample{"animation.gif", "gif", ""},
       })
    samples.emplace(sample.name, sample);
  return samples;
}();

std::string SampleFolder() {
  static const std::string folder = MakeTempFolder("vorlix-media-readers");
  return folder;
}

void Encode(const Sample& sample, const std::string& output) {
  const std::string command = "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=10 -frames:v " +
                              std::to_string(kFrames) + " -g 10 " + sample.codec + " -f " + sample.format + " " +
                              output;
  ASSERT_EQ(Run(command).exitCode, 0) << command;
}

// The sample as a finished recording leaves it.
std::string Whole(const std::string& name) {
  const std::string path = SampleFolder() + "/" + name;
  if (!std::filesystem::exists(path)) Encode(kSamples.at(name), ShellQuote(path));
  return path;
}

// The sample as a killed recording leaves it: the first part of the bytes, and a header as it was
// first written. Through a pipe the muxer cannot go back to complete it (no length in a Matroska
// header, no frame count in an AVI one); an MP4 that keeps its index at the end needs a seekable file.
std::string Cut(const std::string& name) {
  const std::string path = SampleFolder() + "/cut-" + name;
  if (std::filesystem::exists(path)) return path;
  const std::string written = path + ".written";
  if (name == "h264-index-last.mp4") Encode(kSamples.at(name), ShellQuote(written));
  else Encode(kSamples.at(name), "pipe:1 >" + ShellQuote(written));
  std::ifstream in(written, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::ofstream(path, std::ios::binary) << bytes.substr(0, static_cast<std::size_t>(bytes.size() * kCutShare));
  return path;
}

// gst-libav's readers are avdemux_* and avdec_* (GStreamer's own AVI demuxer is avidemux).
bool NoLibavElement(const GStreamerPlayback& playback) {
  for (const std::string& element : playback.elements)
    if (element.rfind("avdemux_", 0) == 0 || element.rfind("avdec_", 0) == 0) return false;
  return true;
}

TEST(GStreamerReader, HasItsOwnDemuxersAndDecodersAndNoneFromLibav) {
  for (const char* element : {"qtdemux", "matroskademux", "avidemux", "openh264dec", "vp8dec", "vp9dec", "jpegdec"})
    EXPECT_TRUE(GStreamerHasElement(element)) << element;
  for (const char* element : {"avdec_h264", "avdemux_gif", "avdec_msvideo1"})
    EXPECT_FALSE(GStreamerHasElement(element)) << element;
}

struct GStreamerCase {
  const char* sample;
  const char* container;  // the type GStreamer finds
  const char* codec;      // the video stream's caps as demultiplexed
  const char* demuxer;
  const char* decoder;  // nullptr: none outside gst-libav, so only the demultiplexer reads it
  // Whether the discoverer's duration is the whole length. A fragmented MP4 gives none in its header;
  // GStreamer estimates it from the last fragment's start.
  bool discoversDuration = true;
};
const GStreamerCase kGStreamerCases[] = {
    {"h264.mp4", "video/quicktime", "video/x-h264", "qtdemux", "openh264dec"},
    {"fragmented.mp4", "video/quicktime", "video/x-h264", "qtdemux", "openh264dec", false},
    {"vp8.webm", "video/webm", "video/x-vp8", "matroskademux", "vp8dec"},
    {"vp9.webm", "video/webm", "video/x-vp9", "matroskademux", "vp9dec"},
    {"h264.mkv", "video/x-matroska", "video/x-h264", "matroskademux", "openh264dec"},
    {"mjpeg.avi", "video/x-msvideo", "image/jpeg", "avidemux", "jpegdec"},
    {"msvideo1.avi", "video/x-msvideo", "video/x-msvideocodec", "avidemux", nullptr},
};

TEST(GStreamerReader, ReadsWholeFilesToTheEndWithItsOwnElements) {
  for (const GStreamerCase& c : kGStreamerCases) {
    SCOPED_TRACE(c.sample);
    const std::string path = Whole(c.sample);

    const GStreamerPlayback demuxed = PlayWithGStreamer(path, GStreamerDepth::Demux);
    EXPECT_TRUE(demuxed.reachedEnd) << demuxed.error;
    EXPECT_EQ(demuxed.container, c.container);
    EXPECT_EQ(demuxed.stream.mediaType, c.codec);
    EXPECT_EQ(demuxed.stream.width, 320);
    EXPECT_EQ(demuxed.stream.height, 240);
    EXPECT_EQ(demuxed.buffers, kFrames);
    EXPECT_NEAR(demuxed.Span(), kSeconds, 1e-6);
    EXPECT_TRUE(demuxed.Used(c.demuxer));
    EXPECT_TRUE(NoLibavElement(demuxed));

    const GStreamerDiscovery discovery = DiscoverWithGStreamer(path);
    const GStreamerPlayback decoded = PlayWithGStreamer(path, GStreamerDepth::Decode);
    if (!c.decoder) {
      // What gst-libav would have read: proof that it is kept out.
      EXPECT_FALSE(discovery.recognised);
      EXPECT_NE(discovery.problem.find("Missing plugins"), std::string::npos) << discovery.problem;
      EXPECT_FALSE(decoded.reachedEnd);
      EXPECT_EQ(decoded.buffers, 0);
      continue;
    }
    EXPECT_TRUE(discovery.recognised) << discovery.problem;
    EXPECT_EQ(discovery.container, c.container);
    ASSERT_EQ(discovery.video.size(), 1u);
    EXPECT_EQ(discovery.video[0].mediaType, c.codec);
    EXPECT_EQ(discovery.video[0].width, 320);
    EXPECT_EQ(discovery.video[0].height, 240);
    EXPECT_EQ(discovery.video[0].frameRate, "10/1");
    EXPECT_TRUE(discovery.audio.empty());
    if (c.discoversDuration) {
      EXPECT_NEAR(discovery.durationSeconds, kSeconds, kFrameSeconds / 2);
    }

    EXPECT_TRUE(decoded.reachedEnd) << decoded.error;
    EXPECT_EQ(decoded.stream.mediaType, "video/x-raw");
    EXPECT_EQ(decoded.buffers, kFrames);
    EXPECT_NEAR(decoded.Span(), kSeconds, 1e-6);
    EXPECT_TRUE(decoded.Used(c.demuxer));
    EXPECT_TRUE(decoded.Used(c.decoder));
    EXPECT_TRUE(NoLibavElement(decoded));
  }
}

TEST(GStreamerReader, ReadsCutFilesAsFarAsTheyGo) {
  for (const GStreamerCase& c : kGStreamerCases) {
    // A killed recording never has its MP4 index at the start; ReportsWhatItCannotRead has it at the end.
    if (c.sample == std::string("h264.mp4")) continue;
    SCOPED_TRACE(c.sample);
    const std::string path = Cut(c.sample);
    for (GStreamerDepth depth : {GStreamerDepth::Demux, GStreamerDepth::Decode}) {
      if (depth == GStreamerDepth::Decode && !c.decoder) continue;
      SCOPED_TRACE(depth == GStreamerDepth::Demux ? "demultiplexed" : "decoded");
      const GStreamerPlayback played = PlayWithGStreamer(path, depth);
      EXPECT_TRUE(played.reachedEnd) << played.error;
      EXPECT_GE(played.buffers, kFramesBeforeAnyCut);
      EXPECT_LT(played.buffers, kFrames);
      EXPECT_NEAR(played.Span(), played.buffers * kFrameSeconds, 1e-6);
    }
  }
}

TEST(GStreamerReader, ReportsWhatItCannotRead) {
  // No index, no stream: an MP4 that keeps its index at the end, cut.
  const GStreamerPlayback cutMp4 = PlayWithGStreamer(Cut("h264-index-last.mp4"), GStreamerDepth::Demux);
  EXPECT_FALSE(cutMp4.reachedEnd);
  EXPECT_EQ(cutMp4.buffers, 0);
  EXPECT_NE(cutMp4.error.find("no playable streams"), std::string::npos) << cutMp4.error;
  EXPECT_FALSE(DiscoverWithGStreamer(Cut("h264-index-last.mp4")).recognised);

  // GStreamer's only GIF reader is gst-libav's: the type is found, the file not read.
  const GStreamerDiscovery gif = DiscoverWithGStreamer(Whole("animation.gif"));
  EXPECT_FALSE(gif.recognised);
  EXPECT_NE(gif.problem.find("image/gif"), std::string::npos) << gif.problem;
}

// What the browser must make of a file.
struct BrowserCase {
  std::string path;
  BrowserElement element;
  bool whole;  // false: cut, to be read up to the cut
};

TEST(BrowserReader, PlaysWholeAndCutVideosAndShowsGifs) {
  std::vector<BrowserCase> cases;
  for (const char* sample : {"h264.mp4", "fragmented.mp4", "vp8.webm", "vp9.webm", "h264.mkv"}) {
    cases.push_back({Whole(sample), BrowserElement::Video, true});
    if (std::string(sample) != "h264.mp4") cases.push_back({Cut(sample), BrowserElement::Video, false});
  }
  cases.push_back({Whole("animation.gif"), BrowserElement::Image, true});
  cases.push_back({Cut("animation.gif"), BrowserElement::Image, false});
  const std::string unreadable = Cut("h264-index-last.mp4");
  std::vector<BrowserFile> files;
  for (const BrowserCase& c : cases) files.push_back({c.path, c.element});
  files.push_back({unreadable, BrowserElement::Video});

  const BrowserReport report = ReadInBrowser(files);
  ASSERT_EQ(report.failure, "");
  ASSERT_EQ(report.files.size(), files.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const BrowserCase& c = cases[i];
    const BrowserRead& read = report.files[i];
    SCOPED_TRACE(std::filesystem::path(c.path).filename().string());
    ASSERT_TRUE(read.answered);
    EXPECT_TRUE(read.loaded) << read.error;
    EXPECT_EQ(read.width, 320);
    EXPECT_EQ(read.height, 240);
    if (c.whole) {
      EXPECT_EQ(read.error, "");
      EXPECT_EQ(read.frames, kFrames);
      // An MP4 whose first picture is shown after the first decoded (B-frames) and that has no edit
      // list to say so, as fragmented ones here, lasts one frame longer in the browser.
      EXPECT_NEAR(read.duration, kSeconds, 1.5 * kFrameSeconds);
      EXPECT_EQ(read.ended, c.element == BrowserElement::Video);
      continue;
    }
    EXPECT_GE(read.frames, kFramesBeforeAnyCut);
    EXPECT_LT(read.frames, kFrames);
    // The browser either plays to the cut and ends, or stops there with an error (a fragment it has
    // the index of but not all the data).
    if (c.element == BrowserElement::Video && !read.ended) {
      EXPECT_EQ(read.error.rfind("MEDIA_ERR_DECODE", 0), 0u) << read.error;
    }
  }
  const BrowserRead& refused = report.files.back();
  EXPECT_TRUE(refused.answered);
  EXPECT_FALSE(refused.loaded);
  EXPECT_EQ(refused.error.rfind("MEDIA_ERR_SRC_NOT_SUPPORTED", 0), 0u) << refused.error;
}

}  // namespace
}  // namespace testsupport
