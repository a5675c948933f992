#pragma once
// The options dialog's Sound group at work: the sound server's sources in the device list, the
// choice shown and read back, and a level meter of the chosen source while the dialog is shown.
// The dialog builds the controls; this drives them. UI thread only.
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "camera/sound/sound_settings.h"
#include "platform/sound_capture.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QTimer;

namespace optdlg {

struct TSoundControls {
  QComboBox* sources;  // the four choices; each line's data is its sound::SoundSources
  QComboBox* device;   // "Default" (an empty name) first, then the server's sources; each line's data its name
  QProgressBar* level;
  QLabel* note;  // says why the group cannot be used, when it cannot
};

// How often the meter reads what its captures took.
constexpr int kSoundMeterIntervalMs = 50;

class TSoundGroup : public QObject {
 public:
  // Fills the choices; the device list holds "Default" until the first Prepare.
  TSoundGroup(const TSoundControls& controls, QObject* parent);
  ~TSoundGroup() override;

  // For each opening of the dialog: asks the sound server for its sources, once (a server that
  // does not answer holds the dialog up to two seconds, so no capture is tried after that), and
  // lists them. `noSound`, when not empty, says why the next recording's file can hold no sound:
  // the group shows it and is disabled, the choice kept.
  void Prepare(const QString& noSound);
  // Shows a choice. A device the server does not list (a microphone unplugged, no server) keeps a
  // line of its own, so that opening the dialog never changes the choice.
  void Show(sound::SoundSources sources, const QString& device);
  sound::SoundSources Sources() const;
  QString Device() const;  // the server's name for it; empty for the server's default
  // The meter captures only while the dialog is on the screen.
  void SetMetering(bool on);

 private:
  // Enables the controls, runs the captures the choice needs and says what stands in the way.
  void Update();
  std::vector<std::string> MeteredSources() const;
  void Poll();

  TSoundControls controls_;
  QTimer* poll_;
  bool serverAsked_ = false;
  bool serverRead_ = false;
  std::string serverError_;
  platform::SoundServerInfo server_;
  QString noSound_;
  bool metering_ = false;
  // What is being metered: for both sounds, the louder of the desktop and the microphone.
  std::vector<std::string> meteredSources_;
  std::vector<std::unique_ptr<platform::SoundCapture>> captures_;
  std::string captureError_;
};

}  // namespace optdlg
