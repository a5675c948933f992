// The options dialog's Sound group beside a real sound server (an output and a microphone of the
// test's own): the server's sources in the device list, the level meter capturing the chosen
// source and moving with what it hears, and its captures closed when they are no longer shown.
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/ScreenUnit.h"
#include "camera/scrcam.h"
#include "camera/sound/sound_settings.h"
#include "tests/options/options_fixture.h"
#include "tests/support/process.h"
#include "tests/windows/ui_wait.h"
#include "windows/optdlg.h"

namespace {

using windowstest::PumpUntil;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

QJsonArray PactlList(const std::string& what) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(testsupport::Run("pactl -f json list " + what).output))
      .array();
}

// The sources the clients' record streams read, by name, sorted: what the dialog is capturing (the
// server's own streams, such as the microphone's remapping, have no client).
std::vector<std::string> CapturedSources() {
  std::map<qint64, std::string> names;
  for (const QJsonValue source : PactlList("short sources"))
    names[source["index"].toInteger()] = source["name"].toString().toStdString();
  std::vector<std::string> captured;
  for (const QJsonValue output : PactlList("source-outputs")) {
    if (output["client"].isNull()) continue;
    const qint64 source = output["source"].toInteger();
    captured.push_back(names.count(source) ? names[source] : "#" + std::to_string(source));
  }
  std::sort(captured.begin(), captured.end());
  return captured;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

void Choose(sound::SoundSources sources, const std::string& device) {
  OptionDlg->ComboBoxSound->setCurrentIndex(OptionDlg->ComboBoxSound->findData(static_cast<int>(sources)));
  const int line = OptionDlg->ComboBoxSoundDevice->findData(QString::fromStdString(device));
  ASSERT_GE(line, 0) << device;
  OptionDlg->ComboBoxSoundDevice->setCurrentIndex(line);
}

bool MeterAboveFloor() { return OptionDlg->SoundLevel->value() > OptionDlg->SoundLevel->minimum(); }

using SoundGroup = OptionsTest;

TEST_F(SoundGroup, ListsTheServersSourcesAndOkStoresTheChosenOne) {
  const std::string mic = Env("VORLIX_TEST_MIC"), desktop = Env("VORLIX_TEST_DESKTOP_SINK");
  ASSERT_FALSE(mic.empty()) << "run beside the test sound server";
  TScreenCam& cam = *ScreenForm->ScreenCam;
  RunOptions(
      [&] {
        QComboBox* devices = OptionDlg->ComboBoxSoundDevice;
        EXPECT_EQ(devices->itemText(0), "Default");
        EXPECT_EQ(devices->itemData(0).toString(), "");
        // The microphone, and the outputs' monitors: one output's sound may be taken alone.
        for (const std::string& name : {mic, desktop + ".monitor", Env("VORLIX_TEST_MIC_SINK") + ".monitor"}) {
          const int line = devices->findData(QString::fromStdString(name));
          ASSERT_GT(line, 0) << name;
          EXPECT_FALSE(devices->itemText(line).isEmpty()) << name;
        }
        EXPECT_EQ(OptionDlg->LabelSoundNote->text(), "");
        Choose(sound::SoundSources::Microphone, mic);
      },
      true);
  EXPECT_EQ(cam.Sound, sound::SoundSources::Microphone);
  EXPECT_EQ(cam.SoundDevice.toStdString(), mic);
  RunOptions([&] { EXPECT_EQ(OptionDlg->ComboBoxSoundDevice->currentData().toString().toStdString(), mic); }, false);
}

// A tone plays into the microphone alone; each choice captures its sources, and the meter rises
// only where the tone is heard.
TEST_F(SoundGroup, TheMeterCapturesTheChosenSourceAndRisesWithItsSound) {
  const std::string mic = Env("VORLIX_TEST_MIC"), micSink = Env("VORLIX_TEST_MIC_SINK");
  const std::string desktopMonitor = Env("VORLIX_TEST_DESKTOP_SINK") + ".monitor";
  ASSERT_FALSE(mic.empty()) << "run beside the test sound server";
  ASSERT_TRUE(CapturedSources().empty());
  // -18 dB, endless, at the pace it is heard.
  testsupport::ChildProcess tone({"ffmpeg", "-v", "error", "-nostdin", "-re", "-f", "lavfi", "-i", "sine=frequency=440",
                                  "-f", "pulse", "-device", micSink, "vorlix test tone"});
  const struct {
    sound::SoundSources sources;
    std::string device;
    std::vector<std::string> captured;
    bool heard;
  } choices[] = {
      {sound::SoundSources::Microphone, "", {mic}, true},  // the server's default input
      {sound::SoundSources::Desktop, "", {desktopMonitor}, false},
      {sound::SoundSources::Desktop, micSink + ".monitor", {micSink + ".monitor"}, true},  // one output's sound
      {sound::SoundSources::Both, "", {desktopMonitor, mic}, true},                        // the louder of the two
      {sound::SoundSources::Microphone, mic, {mic}, true},
      {sound::SoundSources::None, mic, {}, false},
  };
  RunOptions(
      [&] {
        EXPECT_TRUE(CapturedSources().empty()) << "nothing is captured while no sound is chosen";
        for (const auto& choice : choices) {
          SCOPED_TRACE(std::string(sound::SourcesWord(choice.sources)) + " " + choice.device);
          Choose(choice.sources, choice.device);
          std::vector<std::string> captured = choice.captured;
          std::sort(captured.begin(), captured.end());
          EXPECT_TRUE(PumpUntil([&] { return CapturedSources() == captured; })) << Joined(CapturedSources());
          EXPECT_EQ(OptionDlg->LabelSoundNote->text(), "");
          if (choice.heard) {
            EXPECT_TRUE(PumpUntil(MeterAboveFloor)) << "the tone moves the meter";
          } else {
            EXPECT_TRUE(PumpUntil([] { return !MeterAboveFloor(); })) << "silence leaves it at its floor";
          }
        }
        Choose(sound::SoundSources::Microphone, mic);
        EXPECT_TRUE(PumpUntil(MeterAboveFloor));
      },
      false);
  // Closing the dialog ends its capture, and the meter starts from its floor next time.
  EXPECT_TRUE(PumpUntil([] { return CapturedSources().empty(); })) << Joined(CapturedSources());
  EXPECT_FALSE(MeterAboveFloor());
}

}  // namespace
