// Recordings of the real program with sound, beside a private sound server: tones of known
// frequency played into the desktop's output and into what the microphone hears come out of the
// file's sound track as ffmpeg decodes it; a flash on the screen and a beep heard at the same
// moment come out of the file within a frame of each other; and sound failures (no server, a
// server killed mid-recording) cost the sound, never the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/sound_probe.h"
#include "tests/support/temp_folder.h"
#include "tests/support/video_probe.h"

namespace {

using testsupport::ShellQuote;

const char* kSoundTrouble = "vorlix: Sound: The sound could not be recorded";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Vorlix(const std::string& arguments) { return std::string(VORLIX_EXECUTABLE) + " " + arguments; }

double StreamDuration(const std::string& path, const char* stream) {
  const std::string text = testsupport::Run(std::string("ffprobe -v error -select_streams ") + stream +
                                            " -show_entries stream=duration:format=duration -of csv=p=0 " +
                                            ShellQuote(path))
                               .output;
  // The stream's own duration where the container keeps one, else the file's.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line != "N/A") return std::stod(line);
  return -1;
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A tone played into a sink for as long as the player lives.
class Tone {
 public:
  Tone(const std::string& folder, const std::string& sink, int frequency)
      : file_(folder + "/tone" + std::to_string(frequency) + ".wav") {
    // A minute of it at ffmpeg's default amplitude, an eighth of full scale (-21 dB RMS), the
    // same in both channels.
    testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=" + std::to_string(frequency) +
                     ":sample_rate=48000:duration=60 -af 'pan=stereo|c0=c0|c1=c0' " + ShellQuote(file_));
    player_ =
        std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{"paplay", "--device=" + sink, file_});
  }

 private:
  std::string file_;
  std::unique_ptr<testsupport::ChildProcess> player_;
};

// Waits until the sound server plays `count` streams into its sinks.
bool WaitForPlayers(int count) {
  return testsupport::WaitUntil(
      [count] { return std::stoi("0" + testsupport::Run("pactl list short sink-inputs | wc -l").output) >= count; },
      testsupport::kPatience);
}

// The test's sound server keeps its clock with the system's; a recording follows the server's
// clock by small corrections of its rate, so a tone's pitch is its own within a per cent.
constexpr double kSlowestServer = 0.01, kFastestServer = 0.01;

// The share of the power of samples [begin, end) that lies at `frequency` as this server plays it.
double ShareNear(const std::vector<float>& samples, std::size_t begin, std::size_t end, double frequency) {
  double best = 0;
  for (double ratio = 1 - kSlowestServer; ratio <= 1 + kFastestServer + 1e-9; ratio += 0.002)
    best = std::max(best, testsupport::ToneShare(samples, begin, end, frequency * ratio));
  return best;
}

// The level of each quarter second, for the failure messages.
std::string LevelProfile(const testsupport::DecodedSound& sound) {
  std::ostringstream text;
  text << "levels (dB) by quarter second from " << sound.TimeOf(0) << " s:";
  const std::size_t quarter = testsupport::DecodedSound::kRate / 4;
  for (std::size_t begin = 0; begin < sound.samples.size(); begin += quarter)
    text << " " << std::lround(testsupport::LevelDb(sound.samples, begin, begin + quarter));
  return text.str();
}

// The pictures in a file so far (a file being written included): its video stream's packets.
long VideoPackets(const std::string& path) {
  return std::filesystem::exists(path) ? testsupport::ProbeVideo(path).packets : 0;
}

// The sound server the test's wrapper gives each test case.
void RequireSoundServer() {
  ASSERT_NE(Env("PULSE_SERVER"), "") << "run beside a private sound server (scripts/with-sound-server.sh)";
  ASSERT_NE(Env("VORLIX_TEST_DESKTOP_SINK"), "");
  ASSERT_NE(Env("VORLIX_TEST_MIC_SINK"), "");
}

// 1000 Hz into the desktop's output and 440 Hz into what the microphone hears, at once: each
// choice of sources records its own tones at their level and not the other's, in each kind of
// file's sound format, from the start to the end of the recording; none records no sound stream.
TEST(RecordSound, TonesOfEachSourceInEachKindOfFile) {
  RequireSoundServer();
  const std::string folder = testsupport::MakeTempFolder("vorlix-tones");
  Tone desktop(folder, Env("VORLIX_TEST_DESKTOP_SINK"), 1000);
  Tone microphone(folder, Env("VORLIX_TEST_MIC_SINK"), 440);
  ASSERT_TRUE(WaitForPlayers(2));
  struct Case {
    const char* sources;
    const char* extension;
    const char* codec;  // "" for no sound stream
    bool desktop, microphone;
  };
  const Case cases[] = {
      {"desktop", ".avi", "pcm_s16le", true, false},
      {"mic", ".mp4", "aac", false, true},
      {"both", ".mkv", "opus", true, true},
      {"desktop", ".webm", "opus", true, false},
      {"none", ".mkv", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sources) + " into " + c.extension);
    const std::string path = folder + "/" + c.sources + c.extension;
    const auto run =
        testsupport::Run(Vorlix("--record 3 " + ShellQuote(path) +
                                " --region 40,30,160,120 --fps 10 --no-cursor --audio " + c.sources + " 2>&1"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, kSoundTrouble), 0) << run.output;
    const testsupport::SoundProbe probe = testsupport::ProbeSound(path);
    if (std::string(c.codec).empty()) {
      EXPECT_EQ(probe.streams, 0);
      continue;
    }
    ASSERT_EQ(probe.streams, 1);
    EXPECT_EQ(probe.codec, c.codec);
    EXPECT_EQ(probe.sampleRate, 48000);
    EXPECT_EQ(probe.channels, 2);
    EXPECT_EQ(testsupport::DecodeVideo(path).messages, "");
    // The sound covers the picture.
    const double video = StreamDuration(path, "v:0"), sound = StreamDuration(path, "a:0");
    EXPECT_GE(video, 2.9);
    EXPECT_NEAR(sound, video, 0.25);

    const testsupport::DecodedSound decoded = testsupport::DecodeSound(path);
    ASSERT_EQ(decoded.problem, "");
    const std::size_t rate = testsupport::DecodedSound::kRate, size = decoded.samples.size();
    ASSERT_GE(size, 2 * rate);
    // Each tenth of a second after the first half second holds the tones at their level (mixed,
    // each keeps its own), and nothing of the other source. A loaded machine may cost a sink's
    // monitor a stretch now and then, which the file keeps as a short gap: all but a tenth of
    // the tenths.
    const double share = c.desktop && c.microphone ? 0.4 : 0.8;
    const double level = c.desktop && c.microphone ? -18 : -21;
    std::vector<double> frequencies;
    int tenths = 0;
    std::string bad;
    for (std::size_t begin = rate / 2; begin + rate / 10 <= size - rate / 10; begin += rate / 10, ++tenths) {
      const std::size_t end = begin + rate / 10;
      const double at = decoded.TimeOf(begin), dB = testsupport::LevelDb(decoded.samples, begin, end);
      const double at1000 = ShareNear(decoded.samples, begin, end, 1000);
      const double at440 = ShareNear(decoded.samples, begin, end, 440);
      frequencies.push_back(testsupport::ZeroCrossingFrequency(decoded.samples, begin, end));
      if (std::fabs(dB - level) > 3 || (c.desktop ? at1000 < share : at1000 > 0.15) ||
          (c.microphone ? at440 < share : at440 > 0.15)) {
        std::ostringstream line;
        line << "at " << at << " s: " << dB << " dB, 1000 Hz " << at1000 << ", 440 Hz " << at440 << "\n";
        bad += line.str();
      }
    }
    EXPECT_GE(tenths, 20);
    EXPECT_LE(Count(bad, "\n"), tenths / 10) << bad;
    if (c.desktop != c.microphone) {
      // The pitch of a typical tenth: the sound plays at its speed, from the right source.
      std::nth_element(frequencies.begin(), frequencies.begin() + frequencies.size() / 2, frequencies.end());
      const double expected = c.desktop ? 1000 : 440;
      EXPECT_GE(frequencies[frequencies.size() / 2], expected * (1 - kSlowestServer));
      EXPECT_LE(frequencies[frequencies.size() / 2], expected * (1 + kFastestServer));
    }
  }
  std::filesystem::remove_all(folder);
}

// flash_and_beep's own account of each event: how long after its beep was heard the flash was
// surely on the screen (its round trip to the X server came back).
std::vector<double> FlashLags(const std::string& toolOutput) {
  std::vector<double> lags;
  std::istringstream lines(toolOutput);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string event, beepWord, paintingWord, flashWord;
    int index = 0;
    double beep = 0, painting = 0, flash = 0;
    if (words >> event >> index >> beepWord >> beep >> paintingWord >> painting >> flashWord >> flash &&
        event == "event")
      lags.push_back(flash - beep);
  }
  return lags;
}

// A recording of the region under flash_and_beep's window: the frame where each flash first shows
// and the onset of its beep in the sound, for each kind of file's sound format. The first and the
// last events' flash frames are within a frame (40 ms at 25 fps) of their beeps. What the picture
// itself adds is not the sound's doing and is allowed for: a flash shows in the first frame
// grabbed after it, up to a frame later (more where slots were dropped before it), and the tool
// paints it a little after its beep (its own lag, which it prints); 10 ms more for the measure
// (the onset's detection, the sound codec's start as FFmpeg reads it back).
TEST(RecordSound, AFlashAndItsBeepAreWithinAFrame) {
  RequireSoundServer();
  constexpr int kEvents = 7;
  constexpr double kFrame = 0.040, kMeasure = 0.010;
  const std::string folder = testsupport::MakeTempFolder("vorlix-sync");
  // Dark around the tool's window too: the only bright pictures are its flashes.
  testsupport::Run("xsetroot -solid black");
  for (const std::string extension : {".mkv", ".mp4", ".avi"}) {
    SCOPED_TRACE(extension);
    const std::string path = folder + "/sync" + extension, log = folder + "/vorlix.log";
    testsupport::ChildProcess vorlix({"/bin/sh", "-c",
                                      "exec " + Vorlix("--record 0 " + ShellQuote(path) +
                                                       " --region 100,100,160,120 --fps 25 --no-cursor --audio "
                                                       "desktop >" +
                                                       ShellQuote(log) + " 2>&1")});
    // The events begin once the recording runs: frames are in the file.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return VideoPackets(path) >= 10; }, testsupport::kPatience))
        << testsupport::ReadWholeFile(log);
    const auto tool = testsupport::Run(std::string(FLASH_AND_BEEP) + " --sink " + Env("VORLIX_TEST_DESKTOP_SINK") +
                                       " --rect 80,80,200,160 --first 0.5 --every 1.5 --flash-ms 300 --count " +
                                       std::to_string(kEvents));
    ASSERT_EQ(tool.exitCode, 0) << tool.output;
    // A second more, so that the last beep is well inside the recording.
    const long afterEvents = VideoPackets(path) + 25;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return VideoPackets(path) >= afterEvents; }, testsupport::kPatience));
    vorlix.Signal(SIGTERM);
    ASSERT_EQ(vorlix.Wait(testsupport::kPatience), 0) << testsupport::ReadWholeFile(log);
    EXPECT_EQ(Count(testsupport::ReadWholeFile(log), kSoundTrouble), 0) << testsupport::ReadWholeFile(log);

    const std::vector<double> lags = FlashLags(tool.output);
    ASSERT_EQ(lags.size(), std::size_t{kEvents}) << tool.output;
    const std::vector<testsupport::FlashAndBeep> events = testsupport::FlashAndBeepEvents(path);
    std::ostringstream seen;
    for (std::size_t i = 0; i < events.size(); ++i)
      seen << "beep " << events[i].beep << " s, flash " << events[i].flash << " s, offset " << events[i].offset * 1e3
           << " ms, frame gap " << events[i].frameGap * 1e3 << " ms, tool's lag "
           << (i < lags.size() ? lags[i] * 1e3 : std::nan("")) << " ms\n";
    // Every beep is in the sound, in order, and each has its flash.
    ASSERT_EQ(events.size(), std::size_t{kEvents}) << seen.str() << tool.output;
    for (const auto& event : events) EXPECT_FALSE(std::isnan(event.offset)) << seen.str();
    for (const int i : {0, kEvents - 1}) {
      SCOPED_TRACE("event " + std::to_string(i));
      const auto& event = events[static_cast<std::size_t>(i)];
      EXPECT_GE(event.offset, -kFrame - kMeasure) << seen.str();
      EXPECT_LE(event.offset, std::max(event.frameGap, kFrame) + lags[static_cast<std::size_t>(i)] + kMeasure)
          << seen.str();
    }
  }
  std::filesystem::remove_all(folder);
}

// The sound server killed mid-recording: the picture goes on to the end, the trouble is said
// once, and the sound holds the desktop's tone up to the kill.
TEST(RecordSound, ASoundServerKilledMidRecordingCostsOnlyTheSound) {
  RequireSoundServer();
  ASSERT_NE(Env("VORLIX_SOUND_SERVER_PIDS"), "");
  const std::string folder = testsupport::MakeTempFolder("vorlix-server-killed");
  const std::string path = folder + "/killed.mkv", log = folder + "/vorlix.log";
  Tone desktop(folder, Env("VORLIX_TEST_DESKTOP_SINK"), 1000);
  ASSERT_TRUE(WaitForPlayers(1));
  constexpr int kSeconds = 8, kFps = 10;
  testsupport::ChildProcess vorlix({"/bin/sh", "-c",
                                    "exec " + Vorlix("--record " + std::to_string(kSeconds) + " " + ShellQuote(path) +
                                                     " --region 40,30,160,120 --fps " + std::to_string(kFps) +
                                                     " --no-cursor --audio desktop >" + ShellQuote(log) + " 2>&1")});
  // Two seconds of pictures in the file: the recording, and its sound, run.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return VideoPackets(path) >= 2 * kFps; }, testsupport::kPatience))
      << testsupport::ReadWholeFile(log);
  const double killedAfter = double(VideoPackets(path)) / kFps;
  testsupport::Run("kill -KILL " + Env("VORLIX_SOUND_SERVER_PIDS"));
  // Finished as a recording without sound is.
  EXPECT_EQ(vorlix.Wait(testsupport::kPatience), 0) << testsupport::ReadWholeFile(log);
  const std::string said = testsupport::ReadWholeFile(log);
  EXPECT_EQ(Count(said, kSoundTrouble), 1) << said;

  EXPECT_EQ(testsupport::DecodeVideo(path).messages, "");
  EXPECT_GE(StreamDuration(path, "v:0"), kSeconds - 0.2);
  ASSERT_EQ(testsupport::ProbeSound(path).streams, 1);
  const testsupport::DecodedSound sound = testsupport::DecodeSound(path);
  ASSERT_EQ(sound.problem, "");
  // The tone from the start until the kill; whatever follows it is silence.
  const std::size_t rate = testsupport::DecodedSound::kRate;
  const std::size_t killed = sound.IndexAt(sound.TimeOf(0) + killedAfter);
  ASSERT_GT(killed, rate);
  SCOPED_TRACE(LevelProfile(sound));
  int tenths = 0, holding = 0;
  for (std::size_t begin = rate / 2; begin + rate / 10 <= killed - rate / 4; begin += rate / 10, ++tenths)
    holding += ShareNear(sound.samples, begin, begin + rate / 10, 1000) > 0.8;
  EXPECT_GE(holding, tenths * 9 / 10) << tenths;
  EXPECT_NEAR(testsupport::LevelDb(sound.samples, rate / 2, killed - rate / 4), -21, 2.5);
  std::size_t lastTone = 0;
  for (std::size_t i = 0; i < sound.samples.size(); ++i)
    if (std::fabs(sound.samples[i]) > 0.01f) lastTone = i;
  EXPECT_GE(sound.TimeOf(lastTone) - sound.TimeOf(0), killedAfter - 0.25);
  std::filesystem::remove_all(folder);
}

// Sound that cannot be had at the start: no server at all. The recording is made without it, and
// says why once.
TEST(RecordSound, NoSoundServerRecordsThePictureAndSaysSo) {
  const std::string folder = testsupport::MakeTempFolder("vorlix-no-server");
  const std::string path = folder + "/clip.mkv";
  const auto run = testsupport::Run(
      "PULSE_SERVER=unix:/nonexistent " +
      Vorlix("--record 2 " + ShellQuote(path) + " --region 40,30,160,120 --fps 10 --no-cursor --audio desktop 2>&1"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Count(run.output, kSoundTrouble), 1) << run.output;
  EXPECT_EQ(testsupport::DecodeVideo(path).messages, "");
  EXPECT_GE(StreamDuration(path, "v:0"), 1.9);
  std::filesystem::remove_all(folder);
}

// A GIF holds no sound: asked for, it is refused before anything is written.
TEST(RecordSound, SoundIntoAGifIsRefused) {
  const std::string folder = testsupport::MakeTempFolder("vorlix-gif-sound");
  const std::string path = folder + "/clip.gif";
  const auto run = testsupport::Run(Vorlix("--record 1 " + ShellQuote(path) + " --audio desktop 2>&1"));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("GIF"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(path));
  std::filesystem::remove_all(folder);
}

// --list-audio names the server's sources, the desktop's sound and the microphone marked.
TEST(RecordSound, ListAudioMarksTheDefaults) {
  RequireSoundServer();
  const auto run = testsupport::Run(Vorlix("--list-audio"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string desktop, microphone;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.find('\t'), std::string::npos) << line;
    const std::string name = line.substr(0, line.find('\t'));
    if (line.find("[desktop sound]") != std::string::npos) desktop = name;
    if (line.find("[microphone]") != std::string::npos) microphone = name;
  }
  EXPECT_EQ(desktop, Env("VORLIX_TEST_DESKTOP_SINK") + ".monitor") << run.output;
  EXPECT_EQ(microphone, Env("VORLIX_TEST_MIC")) << run.output;
}

}  // namespace
