// Recordings of the real program into each kind of file people share, read back by readers that
// share no code with the FFmpeg libraries it writes with: GStreamer's own demuxers and a browser.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/browser_probe.h"
#include "tests/support/gstreamer_probe.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/video_probe.h"

namespace {

using testsupport::ShellQuote;

std::string Vorlix(const std::string& arguments) { return std::string(VORLIX_EXECUTABLE) + " " + arguments; }

double Ffprobe(const std::string& entry, const std::string& path) {
  const std::string text =
      testsupport::Run("ffprobe -v error -show_entries " + entry + " -of default=nw=1:nk=1 " + ShellQuote(path)).output;
  return text.empty() || text.rfind("N/A", 0) == 0 ? -1 : std::stod(text);
}

struct Kind {
  const char* extension;
  const char* container;  // GStreamer's media type of the container; none for GIF, which GStreamer
                          // reads only through FFmpeg's decoder: ImageMagick reads it instead
  const char* video;      // and of the video stream
};
const Kind kKinds[] = {
    {".mp4", "video/quicktime", "video/x-h264"},
    {".mkv", "video/x-matroska", "video/x-h264"},
    {".webm", "video/webm", "video/x-vp8"},
    {".gif", nullptr, nullptr},
};

// What ImageMagick reads of a GIF: its frames' sizes, and how long they show in all (seconds).
struct GifRead {
  int frames = 0, width = 0, height = 0;
  double seconds = 0;
};
GifRead ReadGifWithImageMagick(const std::string& path) {
  const std::string text = testsupport::Run("identify -format '%W %H %T\\n' " + ShellQuote(path)).output;
  GifRead read;
  std::istringstream lines(text);
  for (int width = 0, height = 0, hundredths = 0; lines >> width >> height >> hundredths; ++read.frames) {
    read.width = width;
    read.height = height;
    read.seconds += hundredths / 100.0;
  }
  return read;
}

// Paints the whole screen in the next of a few colours: a recording of it changes.
void ChangeTheScreen() {
  static int next = 0;
  const char* colours[] = {"#204080", "#e0c040", "#40a060"};
  testsupport::Run(std::string("xsetroot -solid '") + colours[next++ % 3] + "'");
}

// Two seconds of a region at 10 fps into each kind, with its default compressor; GStreamer finds
// the container and stream and plays it to its end, a browser plays the MP4 and the WebM to their
// ends and shows the GIF, each as long as ffprobe says.
TEST(RecordContainers, EachKindPlaysInIndependentReaders) {
  const std::string folder = testsupport::MakeTempFolder("vorlix-containers");
  std::vector<testsupport::BrowserFile> forBrowser;
  std::vector<double> durations;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.extension);
    const std::string path = folder + "/clip" + kind.extension;
    const auto run = testsupport::Run(
        Vorlix("--record 2 " + ShellQuote(path) + " --region 40,30,320,240 --fps 10 --no-cursor 2>&1"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const double duration = Ffprobe("format=duration", path);
    EXPECT_GE(duration, 1.9);
    EXPECT_LE(duration, 4.0);  // the stop waits for the event loop: late on a loaded machine
    EXPECT_EQ(testsupport::DecodeVideo(path).messages, "");

    if (kind.container) {
      const testsupport::GStreamerDiscovery found = testsupport::DiscoverWithGStreamer(path);
      EXPECT_TRUE(found.recognised) << found.problem;
      EXPECT_EQ(found.container, kind.container);
      ASSERT_EQ(found.video.size(), 1u);
      EXPECT_EQ(found.video[0].mediaType, kind.video);
      EXPECT_EQ(found.video[0].width, 320);
      EXPECT_EQ(found.video[0].height, 240);
      const testsupport::GStreamerPlayback played =
          testsupport::PlayWithGStreamer(path, testsupport::GStreamerDepth::Demux);
      EXPECT_TRUE(played.reachedEnd) << played.error;
      EXPECT_NEAR(played.endTime, duration, 0.11);
      // A key frame every two seconds, not every fifth frame as in AVI files.
      const std::string keys = testsupport::Run(
                                   "ffprobe -v error -select_streams v:0 -show_entries packet=flags "
                                   "-of csv=p=0 " +
                                   ShellQuote(path) + " | grep -c K")
                                   .output;
      EXPECT_LE(std::stoi(keys), 2) << keys;
    } else {
      const GifRead read = ReadGifWithImageMagick(path);
      EXPECT_GE(read.frames, 1);
      EXPECT_EQ(read.width, 320);
      EXPECT_EQ(read.height, 240);
      EXPECT_NEAR(read.seconds, duration, 0.011);
    }
    if (std::string(kind.extension) == ".mkv") continue;
    forBrowser.push_back({path, std::string(kind.extension) == ".gif" ? testsupport::BrowserElement::Image
                                                                      : testsupport::BrowserElement::Video});
    durations.push_back(duration);
  }
  const testsupport::BrowserReport report = testsupport::ReadInBrowser(forBrowser);
  ASSERT_EQ(report.failure, "");
  ASSERT_EQ(report.files.size(), forBrowser.size());
  for (std::size_t i = 0; i < forBrowser.size(); ++i) {
    SCOPED_TRACE(forBrowser[i].path);
    const testsupport::BrowserRead& read = report.files[i];
    EXPECT_TRUE(read.loaded) << read.error;
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.width, 320);
    EXPECT_EQ(read.height, 240);
    EXPECT_NEAR(read.duration, durations[i], 0.11);
    if (forBrowser[i].element == testsupport::BrowserElement::Video) {
      EXPECT_TRUE(read.ended);
    }
  }
  std::filesystem::remove_all(folder);
}

// The program killed in the middle of a recording: each kind of file plays to where it stopped.
TEST(RecordContainers, AKilledRecordingPlays) {
  const std::string folder = testsupport::MakeTempFolder("vorlix-killed");
  for (const std::string extension : {".avi", ".mp4", ".mkv", ".webm", ".gif"}) {
    SCOPED_TRACE(extension);
    const std::string path = folder + "/killed" + extension;
    testsupport::ChildProcess vorlix(
        {VORLIX_EXECUTABLE, "--record", "0", path, "--region", "40,30,320,240", "--fps", "10", "--no-cursor"});
    // Well into the recording: twenty different pictures readable in the file.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
          ChangeTheScreen();
          return std::filesystem::exists(path) && testsupport::DecodeVideo(path).frames >= 20;
        },
        testsupport::kPatience));
    const int framesBefore = testsupport::DecodeVideo(path).frames;
    vorlix.Signal(SIGKILL);
    ASSERT_EQ(vorlix.Wait(testsupport::kPatience), 128 + SIGKILL);
    // The kill may tear the write in progress: players stop there, after every earlier frame.
    EXPECT_GE(testsupport::DecodeVideo(path).frames, framesBefore);
    if (extension == ".gif") {
      EXPECT_GE(ReadGifWithImageMagick(path).frames, framesBefore);
    } else {
      const testsupport::GStreamerPlayback played =
          testsupport::PlayWithGStreamer(path, testsupport::GStreamerDepth::Demux);
      EXPECT_GE(played.buffers, framesBefore) << played.error;
    }
  }
  std::filesystem::remove_all(folder);
}

// A compressor the kind of file cannot hold: said before anything is written, exit status 1.
TEST(RecordContainers, ACompressorTheKindCannotHoldIsRefused) {
  const std::string folder = testsupport::MakeTempFolder("vorlix-refused");
  const std::string path = folder + "/clip.mp4";
  const auto run = testsupport::Run(Vorlix("--record 1 " + ShellQuote(path) + " --codec MSVC 2>&1"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("MP4 files cannot hold Video 1 (fast, large files)"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(path));
  std::filesystem::remove_all(folder);
}

}  // namespace
