// vorlix --start-recording, --stop-recording and --toggle-recording with the real program: the
// running window does what its Record button does, and the command says what came of it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/record_session.h"
#include "tests/support/hotkey_probe.h"
#include "tests/support/process.h"
#include "tests/support/video_probe.h"
#include "tests/support/x_session.h"

namespace {

testsupport::CommandResult Command(const std::string& arguments) {
  return testsupport::Run(std::string(VORLIX_EXECUTABLE) + " " + arguments + " 2>&1");
}

// The pictures in a file so far (a file being written included).
long VideoPackets(const std::string& path) {
  return std::filesystem::exists(path) ? testsupport::ProbeVideo(path).packets : 0;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Start, stop and toggle, as the button: each recording into the next free name, the stop's
// report shown by the window after the command has its answer, and a command that finds nothing
// to do says so and fails.
TEST(RecordingCommands, TheRunningWindowStartsAndStopsAsItsRecordButtonDoes) {
  e2e::RecordSession session("vorlix-recording-commands");
  ASSERT_FALSE(session.ShowRegion().empty());
  const std::string first = session.VideoPath("My video.avi"), second = session.VideoPath("001_My video.avi");

  const auto started = Command("--start-recording");
  EXPECT_EQ(started.exitCode, 0) << started.output;
  EXPECT_EQ(started.output, first + "\n");
  EXPECT_TRUE(testsupport::WaitUntil([] { return testsupport::FindWindows(e2e::kRegionWindow).empty(); },
                                     testsupport::kPatience))
      << "the region window is hidden while it is recorded";
  ASSERT_TRUE(testsupport::WaitUntil([&] { return VideoPackets(first) >= 5; }, testsupport::kPatience));
  const auto again = Command("--start-recording");
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(Contains(again.output, "recording already")) << again.output;

  const std::size_t shown = session.Vorlix().Messages().size();
  const auto stopped = Command("--stop-recording");
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  EXPECT_EQ(stopped.output, first + "\n");
  ASSERT_TRUE(session.Vorlix().WaitForMessages(shown + 1, testsupport::kPatience));
  EXPECT_EQ(session.Vorlix().Messages().back(), "Vorlix\tFile '" + first + "' created.");
  ASSERT_TRUE(session.Vorlix().AnswerMessageBox(testsupport::kPatience));
  EXPECT_EQ(testsupport::DecodeVideo(first).messages, "");
  EXPECT_FALSE(testsupport::WaitForWindow(e2e::kRegionWindow, testsupport::kPatience).empty())
      << "the region window is back for the next recording";
  const auto none = Command("--stop-recording");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(Contains(none.output, "not recording")) << none.output;

  const auto toggledOn = Command("--toggle-recording");
  EXPECT_EQ(toggledOn.exitCode, 0) << toggledOn.output;
  EXPECT_EQ(toggledOn.output, second + "\n");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return VideoPackets(second) >= 5; }, testsupport::kPatience));
  const auto toggledOff = Command("--toggle-recording");
  EXPECT_EQ(toggledOff.exitCode, 0) << toggledOff.output;
  EXPECT_EQ(toggledOff.output, second + "\n");
  ASSERT_TRUE(session.Vorlix().AnswerMessageBox(testsupport::kPatience));
  EXPECT_EQ(testsupport::DecodeVideo(second).messages, "");
  EXPECT_GE(testsupport::ProbeVideo(second).packets, 5);
}

// The file's length in seconds, as ffprobe reads it.
double Duration(const std::string& path) {
  const std::string text =
      testsupport::Run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + testsupport::ShellQuote(path))
          .output;
  return text.empty() ? -1 : std::stod(text);
}

// The stretches in which ffmpeg's freezedetect sees the same picture for a second or more.
std::string FrozenStretches(const std::string& path) {
  const std::string text = testsupport::Run("ffmpeg -nostdin -hide_banner -i " + testsupport::ShellQuote(path) +
                                            " -vf freezedetect=n=0.001:d=1 -map 0:v:0 -f null - 2>&1")
                               .output;
  std::istringstream lines(text);
  std::string frozen;
  for (std::string line; std::getline(lines, line);)
    if (Contains(line, "freeze_start")) frozen += line + "\n";
  return frozen;
}

// A recording paused for three seconds, by Ctrl+Shift+F3 and resumed by the command, over a
// desktop whose colour changes every tenth of a second: the file holds only the recorded time,
// with no frozen stretch where the pause was.
TEST(RecordingCommands, APausedRecordingHoldsOnlyItsRecordedTime) {
  e2e::RecordSession session("vorlix-recording-pause");
  ASSERT_TRUE(testsupport::WaitForProgramHotkeys(testsupport::kPatience));
  ASSERT_FALSE(session.ShowRegion().empty());
  const std::string file = session.VideoPath("My video.avi");
  testsupport::ChildProcess colours(
      {"/bin/sh", "-c", "while :; do for c in red green blue; do xsetroot -solid $c; sleep 0.1; done; done"});

  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(Command("--start-recording").exitCode, 0);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return VideoPackets(file) >= 10; }, testsupport::kPatience));
  testsupport::Xdotool("key ctrl+shift+F3");
  // The pause is the scenario itself: three seconds of it, measured.
  const auto pausedAt = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const auto resumed = Command("--pause-recording");
  const auto resumedAt = std::chrono::steady_clock::now();
  EXPECT_EQ(resumed.exitCode, 0) << resumed.output;
  EXPECT_EQ(resumed.output, file + "\n");
  const long atResume = VideoPackets(file);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return VideoPackets(file) >= atResume + 10; }, testsupport::kPatience));
  const auto stopped = Command("--stop-recording");
  const auto after = std::chrono::steady_clock::now();
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  ASSERT_TRUE(session.Vorlix().AnswerMessageBox(testsupport::kPatience));
  const auto none = Command("--pause-recording");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(Contains(none.output, "not recording")) << none.output;

  using Seconds = std::chrono::duration<double>;
  const double wall = Seconds(after - before).count(), paused = Seconds(resumedAt - pausedAt).count();
  const double length = Duration(file);
  // The recorded time, give or take the commands' own time; a paused stretch would add three seconds.
  EXPECT_LE(length, wall - paused + 0.5) << "wall " << wall << " s, paused " << paused << " s";
  EXPECT_GE(length, 1.5);
  EXPECT_EQ(FrozenStretches(file), "");
  EXPECT_EQ(testsupport::DecodeVideo(file).messages, "");
}

// Without a region the window says what its button says, and the command fails once the box is
// answered; without a window there is nothing to ask.
TEST(RecordingCommands, WithoutARegionOrAWindowNothingIsRecorded) {
  {
    e2e::RecordSession session("vorlix-recording-commands");
    auto asked = std::async(std::launch::async, [] { return Command("--start-recording"); });
    ASSERT_TRUE(session.Vorlix().WaitForMessages(1, testsupport::kPatience));
    EXPECT_EQ(session.Vorlix().Messages().front(), "Vorlix\tSelect the Screen Region, please!");
    ASSERT_TRUE(session.Vorlix().AnswerMessageBox(testsupport::kPatience));
    const auto answer = asked.get();
    EXPECT_EQ(answer.exitCode, 1);
    EXPECT_TRUE(Contains(answer.output, "its message says why")) << answer.output;
    EXPECT_FALSE(std::filesystem::exists(session.VideoPath("My video.avi")));
  }
  const auto alone = Command("--toggle-recording");
  EXPECT_EQ(alone.exitCode, 1);
  EXPECT_TRUE(Contains(alone.output, "no Vorlix window is running")) << alone.output;
}

}  // namespace
