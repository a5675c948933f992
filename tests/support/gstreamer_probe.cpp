#include "tests/support/gstreamer_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace testsupport {
namespace {

// This test program's GStreamer registry and gst-launch outputs.
const std::string& GStreamerFolder() {
  static const std::string folder = MakeTempFolder("vorlix-gstreamer");
  return folder;
}

// The GStreamer tools' environment. The loading whitelist names the source modules whose plugins may
// load at all, so gst-libav's never does, whatever ranks it would have had. A registry of our own
// keeps the machine's cache (built without the whitelist) out; it is built once a test program, in
// a fraction of a second.
std::map<std::string, std::string> GStreamerEnvironment() {
  return {{"GST_REGISTRY", GStreamerFolder() + "/registry.bin"},
          {"GST_PLUGIN_LOADING_WHITELIST", "gstreamer:gst-plugins-base:gst-plugins-good:gst-plugins-bad"},
          {"GST_PLUGIN_PATH", ""}};
}

// Runs a GStreamer tool's shell command in that environment; a hung tool ends as a failed read rather
// than as the test's own time-out.
CommandResult RunGStreamerTool(const std::string& command) {
  std::string environment;
  for (const auto& [name, value] : GStreamerEnvironment()) environment += name + "=" + ShellQuote(value) + " ";
  return Run(environment + "timeout -k 5 " + std::to_string(kPatience.count()) + " " + command);
}

// gst-launch-1.0 with `arguments`, its output and errors together, and the element factory's log of
// every element made. gst-launch-1.0 1.22 now and then hangs after an error stopped the preroll (a
// broken file), its verdict printed: it is ended then.
CommandResult RunGstLaunch(const std::string& arguments) {
  static std::atomic<int> runs{0};
  const std::string output = GStreamerFolder() + "/launch-" + std::to_string(++runs) + ".txt";
  auto environment = GStreamerEnvironment();
  environment["GST_DEBUG"] = "GST_ELEMENT_FACTORY:4";
  environment["GST_DEBUG_NO_COLOR"] = "1";
  ChildProcess launch({"/bin/sh", "-c", "exec gst-launch-1.0 " + arguments + " >" + ShellQuote(output) + " 2>&1"},
                      environment);
  const std::string prerollFailed = "ERROR: pipeline doesn't want to preroll.";
  CommandResult result;
  bool running = true;
  const bool verdict = WaitUntil(
      [&] {
        running = launch.Running();
        result.output = ReadWholeFile(output);
        return !running || result.output.find(prerollFailed) != std::string::npos;
      },
      kPatience);
  if (!running) result.exitCode = launch.Wait(std::chrono::milliseconds(0));
  else if (verdict) result.exitCode = 1;  // as it would have ended
  std::remove(output.c_str());
  return result;
}

// "0:00:03.000000000" in seconds; -1 for "none" or GStreamer's "no time" (99:99:99.999999999).
double ClockTime(const std::string& text) {
  int hours = 0, minutes = 0;
  double seconds = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) != 3 || minutes >= 60) return -1;
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The text after `key` up to the next ',' or end, e.g. Field(caps, "width=(int)") -> "320".
std::string Field(const std::string& text, const std::string& key) {
  const auto at = text.find(key);
  if (at == std::string::npos) return {};
  const auto start = at + key.size();
  return text.substr(start, text.find_first_of(",;", start) - start);
}

GStreamerStream StreamFromCaps(const std::string& caps) {
  GStreamerStream stream;
  stream.caps = caps;
  stream.mediaType = caps.substr(0, caps.find(','));
  stream.width = std::atoi(Field(caps, "width=(int)").c_str());
  stream.height = std::atoi(Field(caps, "height=(int)").c_str());
  stream.frameRate = Field(caps, "framerate=(fraction)");
  return stream;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The element factory's log line `... creating element "qtdemux"`: the factory's name.
std::string MadeElement(const std::string& line) {
  const std::string mark = "creating element \"";
  const auto at = line.find(mark);
  if (at == std::string::npos) return {};
  const auto start = at + mark.size();
  return line.substr(start, line.find('"', start) - start);
}

// One fakesink buffer line: "... chain ******* (fakesink0:sink) (115200 bytes, dts: none,
// pts: 0:00:03.000000000, duration: 0:00:00.100000000, ...".
void AddBuffer(const std::string& line, GStreamerPlayback& playback) {
  double time = ClockTime(Field(line, "pts: "));
  if (time < 0) time = ClockTime(Field(line, "dts: "));
  const double duration = std::max(0.0, ClockTime(Field(line, "duration: ")));
  ++playback.buffers;
  if (time < 0) return;
  if (playback.firstTime < 0 || time < playback.firstTime) playback.firstTime = time;
  playback.endTime = std::max(playback.endTime, time + duration);
}

// A line gst-launch -v prints about an object in the pipeline: "/GstPipeline:pipeline0/...: caps = ..."
// or "...fakesink0: last-message = chain ...".
void AddObjectLine(const std::string& line, GStreamerPlayback& playback) {
  const std::string object = line.substr(0, line.find(": "));
  if (line.find("last-message = chain ") != std::string::npos) AddBuffer(line, playback);
  const std::string capsMark = ": caps = ";
  const auto at = line.find(capsMark);
  if (at == std::string::npos) return;
  const std::string caps = line.substr(at + capsMark.size());
  if (caps != "NULL" && object.ends_with("fakesink0.GstPad:sink")) playback.stream = StreamFromCaps(caps);
}

// The file's type as GStreamer's typefinder sees it ("video/quicktime"); empty when it finds none.
std::string FoundType(const std::string& path) {
  const std::string output = RunGStreamerTool("gst-typefind-1.0 " + ShellQuote(path)).output;
  const auto dash = output.rfind(" - ");
  if (dash == std::string::npos || output.compare(dash + 3, 7, "FAILED:") == 0) return {};
  return output.substr(dash + 3, output.find_first_of(",\n", dash) - dash - 3);
}

// The pipeline from the file to the sink. Containers we write get their demuxer by name, its video
// pad (video_0 in all three) linked: parsebin and decodebin, which would pick it themselves, now and
// then drop a demuxer's error while they try it (a cut MP4 with no index), and the pipeline then
// waits forever.
std::string Pipeline(const std::string& path, const std::string& type, GStreamerDepth depth) {
  static const std::map<std::string, std::string> demuxers = {{"video/quicktime", "qtdemux"},
                                                              {"video/x-matroska", "matroskademux"},
                                                              {"video/webm", "matroskademux"},
                                                              {"video/x-msvideo", "avidemux"}};
  const bool decode = depth == GStreamerDepth::Decode;
  std::string pipeline = "filesrc location=" + ShellQuote(path) + " ! ";
  const auto demuxer = demuxers.find(type);
  if (demuxer != demuxers.end()) pipeline += demuxer->second + " name=demuxer demuxer.video_0 ! ";
  else if (!decode) pipeline += "parsebin ! ";
  if (decode) pipeline += "decodebin ! video/x-raw ! ";
  return pipeline + "fakesink silent=false";
}

}  // namespace

GStreamerDiscovery DiscoverWithGStreamer(const std::string& path) {
  const auto run = RunGStreamerTool("gst-discoverer-1.0 -v -t " + std::to_string(kPatience.count()) + " " +
                                    ShellQuote(path) + " 2>&1");
  GStreamerDiscovery discovery;
  bool inReport = false, inProblem = false;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const std::string text = Trimmed(line);
    if (text.rfind("Done discovering", 0) == 0) {
      inProblem = true;
      continue;
    }
    if (text == "Properties:") inReport = true, inProblem = false;
    if (inProblem && !text.empty()) discovery.problem += (discovery.problem.empty() ? "" : " ") + text;
    if (!inReport) continue;
    if (text.rfind("Duration: ", 0) == 0) discovery.durationSeconds = ClockTime(text.substr(10));
    const auto hash = text.find(" #");
    const auto colon = text.find(": ");
    if (hash == std::string::npos || colon == std::string::npos || hash > colon) continue;
    const std::string kind = text.substr(0, hash), caps = text.substr(colon + 2);
    if (kind == "container" && discovery.container.empty()) {
      discovery.containerCaps = caps;
      discovery.container = caps.substr(0, caps.find(','));
    }
    if (kind == "video") discovery.video.push_back(StreamFromCaps(caps));
    if (kind == "audio") discovery.audio.push_back(StreamFromCaps(caps));
  }
  if (run.exitCode != 0 && discovery.problem.empty())
    discovery.problem = "gst-discoverer-1.0 ended with " + std::to_string(run.exitCode);
  discovery.recognised = inReport && discovery.problem.empty();
  return discovery;
}

GStreamerPlayback PlayWithGStreamer(const std::string& path, GStreamerDepth depth) {
  GStreamerPlayback playback;
  playback.container = FoundType(path);
  // -v shows the pads' caps as they are set and the fakesink's message for every buffer; gst-launch
  // prints them all before it ends.
  const auto run = RunGstLaunch("-v " + Pipeline(path, playback.container, depth));
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("/GstPipeline:", 0) == 0) AddObjectLine(line, playback);
    const std::string made = MadeElement(line);
    if (!made.empty() && !playback.Used(made)) playback.elements.push_back(made);
    const std::string errorStart = "ERROR: from element ";
    if (line.rfind(errorStart, 0) == 0 && playback.error.empty()) {
      const auto message = line.find(": ", errorStart.size());
      playback.error = message == std::string::npos ? line : line.substr(message + 2);
    }
  }
  if (run.exitCode == -1)
    playback.error = "gst-launch-1.0 gave no verdict in " + std::to_string(kPatience.count()) + " s";
  else if (run.exitCode != 0 && playback.error.empty())
    playback.error = "gst-launch-1.0 ended with " + std::to_string(run.exitCode);
  playback.reachedEnd = run.exitCode == 0 && playback.error.empty() && run.output.find("Got EOS") != std::string::npos;
  return playback;
}

bool GStreamerPlayback::Used(const std::string& factory) const {
  return std::find(elements.begin(), elements.end(), factory) != elements.end();
}

bool GStreamerHasElement(const std::string& factory) {
  return RunGStreamerTool("gst-inspect-1.0 --exists " + ShellQuote(factory)).exitCode == 0;
}

}  // namespace testsupport
