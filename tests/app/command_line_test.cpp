/*
 * Tests app::ParseCommandLine: one test checks each mode flag, the option values and their
 * defaults; the other runs a table of argument lists that must be refused with a reason. The Parse
 * helper prepends a program name and builds argv from the strings in its own args parameter, which
 * live until the parse returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

app::ParseResult Parse(std::vector<std::string> args) {
  // The insert comes before any c_str is taken, so no pointer is left dangling when the vector
  // grows.
  args.insert(args.begin(), "vorlix");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, AcceptsEachCommandWithItsOptions) {
  using Mode = app::CommandLine::Mode;
  // With no arguments at all, the result is the window mode.
  EXPECT_EQ(Parse({}).commandLine->mode, Mode::Window);
  EXPECT_EQ(Parse({"--help"}).commandLine->mode, Mode::Help);
  EXPECT_EQ(Parse({"--version"}).commandLine->mode, Mode::Version);
  EXPECT_EQ(Parse({"--list-codecs"}).commandLine->mode, Mode::ListCodecs);
  EXPECT_EQ(Parse({"--clipboard"}).commandLine->mode, Mode::Clipboard);
  EXPECT_EQ(Parse({"--to-file"}).commandLine->mode, Mode::ToFile);
  EXPECT_EQ(Parse({"--start-recording"}).commandLine->mode, Mode::StartRecording);
  EXPECT_EQ(Parse({"--stop-recording"}).commandLine->mode, Mode::StopRecording);
  EXPECT_EQ(Parse({"--toggle-recording"}).commandLine->mode, Mode::ToggleRecording);
  EXPECT_EQ(Parse({"--pause-recording"}).commandLine->mode, Mode::PauseRecording);

  // "a b.jpg" arrives as a single argument with its space. The region is x,y,width,height, and x
  // may be negative: -5,7,30,40 gives x -5 and height 40.
  const auto still = Parse({"--still", "a b.jpg", "--region", "-5,7,30,40"}).commandLine;
  ASSERT_TRUE(still);
  EXPECT_EQ(still->mode, Mode::Still);
  EXPECT_EQ(still->file, "a b.jpg");
  ASSERT_TRUE(still->region);
  EXPECT_EQ(still->region->x, -5);
  EXPECT_EQ(still->region->height, 40);

  // --record takes two values, the seconds and then the file. A quality of 0 is accepted, and
  // without --region the region stays unset.
  const auto record =
      Parse({"--record", "3", "v.avi", "--fps", "50", "--codec", "H264", "--quality", "0", "--no-cursor"}).commandLine;
  ASSERT_TRUE(record);
  EXPECT_EQ(record->mode, Mode::Record);
  EXPECT_EQ(record->seconds, 3);
  EXPECT_EQ(record->fps, 50);
  EXPECT_EQ(record->codec, "H264");
  EXPECT_EQ(record->quality, 0);
  EXPECT_FALSE(record->withCursor);
  EXPECT_FALSE(record->region);

  // The defaults are 10 fps, an empty codec, quality 6550, the cursor shown and no sound.
  const auto defaults = Parse({"--record", "1", "v.avi"}).commandLine;
  EXPECT_EQ(defaults->fps, 10);
  EXPECT_EQ(defaults->codec, "") << "the file's kind chooses its default compressor";
  EXPECT_EQ(defaults->quality, 6550);
  EXPECT_TRUE(defaults->withCursor);
  EXPECT_EQ(defaults->sound, sound::SoundSources::None) << "a recording without sound, as always";

  EXPECT_EQ(Parse({"--list-audio"}).commandLine->mode, Mode::ListAudio);
  const auto withSound = Parse({"--record", "1", "v.mkv", "--audio", "both", "--audio-device", "mic 2"}).commandLine;
  ASSERT_TRUE(withSound);
  EXPECT_EQ(withSound->sound, sound::SoundSources::Both);
  EXPECT_EQ(withSound->soundDevice, "mic 2");
  EXPECT_EQ(Parse({"--record", "1", "v.avi", "--audio", "mic"}).commandLine->sound, sound::SoundSources::Microphone);
  // "none" is accepted for a GIF even though other sound is refused for it.
  EXPECT_EQ(Parse({"--record", "1", "v.gif", "--audio", "none"}).commandLine->sound, sound::SoundSources::None);

  EXPECT_FALSE(Parse({"--to-file"}).commandLine->delaySeconds) << "the window's own delay";
  EXPECT_EQ(Parse({"--to-file", "--delay", "0"}).commandLine->delaySeconds, 0);
  // --delay may come before the mode flag. 0 and 10 are accepted, while -1 and 11 are refused in
  // the table below.
  EXPECT_EQ(Parse({"--delay", "10", "--toggle-recording"}).commandLine->delaySeconds, 10);
  EXPECT_EQ(Parse({"--record", "1", "v.avi", "--delay", "3"}).commandLine->delaySeconds, 3);

  const auto untilStopped = Parse({"--record", "0", "v.avi"}).commandLine;
  ASSERT_TRUE(untilStopped);
  EXPECT_EQ(untilStopped->seconds, 0) << "records until a signal stops it";
}

// Every list must give no command line and a non-empty error. The table bounds the values: seconds
// refused at -1 and 86401, fps at 0 and 51, quality at 10001, a region of width 0 or with three or
// five values, and a codec name of "H26".
TEST(CommandLine, RefusesWhatItCannotDoWithAReason) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"--still"},
      {"--still", ""},
      {"--record", "-1", "v.avi"},
      {"--record", "86401", "v.avi"},
      {"--record", "x", "v.avi"},
      {"--record", "2"},
      {"--record", "2", "v.avi", "--fps", "0"},
      {"--record", "2", "v.avi", "--fps", "51"},
      {"--record", "2", "v.avi", "--quality", "10001"},
      {"--record", "2", "v.avi", "--codec", "H26"},
      {"--still", "x.bmp", "--region", "1,2,0,4"},
      {"--still", "x.bmp", "--region", "1,2,3"},
      {"--still", "x.bmp", "--region", "1,2,3,4,5"},
      {"--still", "x.bmp", "--region", "a,2,3,4"},
      {"--still", "x.bmp", "--fps", "5"},
      {"--still", "x.bmp", "--record", "2", "v.avi"},
      {"--region", "1,2,3,4"},
      {"--clipboard", "--to-file"},
      {"--to-file", "x.bmp"},
      {"--clipboard", "--region", "1,2,3,4"},
      {"--start-recording", "--stop-recording"},
      {"--toggle-recording", "--fps", "5"},  // the window records with its own settings
      {"--start-recording", "--region", "1,2,3,4"},
      {"--help", "--version"},
      {"--record", "2", "v.avi", "--audio", "loud"},
      {"--record", "2", "v.avi", "--audio"},
      {"--record", "2", "v.avi", "--audio-device", "mic"},  // a device without sound asked for
      {"--still", "x.png", "--audio", "desktop"},
      {"--record", "2", "v.gif", "--audio", "desktop"},  // a GIF holds no sound
      {"--list-audio", "--list-codecs"},
      {"--to-file", "--delay", "11"},
      {"--to-file", "--delay", "-1"},
      {"--to-file", "--delay"},
      {"--stop-recording", "--delay", "2"},  // a stop never waits
      {"--delay", "2"},
  };
  for (const auto& args : bad) {
    const app::ParseResult result = Parse(args);
    EXPECT_FALSE(result.commandLine) << args[0];
    EXPECT_FALSE(result.error.empty()) << args[0];
  }
  // The GIF refusal is also checked for its exact wording.
  EXPECT_NE(Parse({"--record", "2", "v.gif", "--audio", "mic"}).error.find("GIF files hold no sound"),
            std::string::npos);
}

}  // namespace
