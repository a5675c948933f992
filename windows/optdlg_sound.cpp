/*
 * Drives the options dialog's Sound group and its level meter. The constructor fills the source
 * choices and ties both combo boxes to Update and a timer to Poll. Prepare relists the server's
 * sources at each opening; Show sets a choice with signals blocked, then calls Update once. Update
 * decides which controls are usable, reopens the captures when the metered names change and starts
 * or stops the timer; Poll reads each capture and moves the meter.
 */
#include "optdlg_sound.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "windows/optdlg_conversions.h"

namespace optdlg {

namespace {

// How far the meter falls per reading (decibels): a peak stays readable for a moment, as on a
// mixer's meter, instead of flickering between readings.
constexpr int kLevelFallPerPoll = 3;

// The largest sample magnitude across all stretches; 0 when there are none.
float PeakOf(const std::vector<platform::SoundStretch>& stretches) {
  float peak = 0.0f;
  for (const platform::SoundStretch& stretch : stretches)
    for (const float sample : stretch.samples) peak = std::max(peak, std::fabs(sample));
  return peak;
}

}  // namespace

TSoundGroup::TSoundGroup(const TSoundControls& controls, QObject* parent)
    : QObject(parent), controls_(controls), poll_(new QTimer(this)) {
  for (const sound::SoundSources sources : sound::kSoundSources)
    controls_.sources->addItem(sound::SourcesLabel(sources), static_cast<int>(sources));
  controls_.device->addItem("Default", QString());
  controls_.level->setRange(0, kSoundLevelMax);
  controls_.level->setValue(0);
  controls_.level->setTextVisible(false);
  poll_->setInterval(kSoundMeterIntervalMs);
  connect(poll_, &QTimer::timeout, this, [this] { Poll(); });
  // User changes reach Update through these; Show and Prepare block them and call Update
  // themselves.
  connect(controls_.sources, &QComboBox::currentIndexChanged, this, [this] { Update(); });
  connect(controls_.device, &QComboBox::currentIndexChanged, this, [this] { Update(); });
  Update();
}

TSoundGroup::~TSoundGroup() = default;

void TSoundGroup::Prepare(const QString& noSound) {
  noSound_ = noSound;
  server_ = {};
  serverError_.clear();
  serverRead_ = platform::ReadSoundServer(server_, serverError_);
  serverAsked_ = true;
  // Read before the list is cleared, which would lose the current line.
  const QString chosen = Device();
  {
    // Without the blocker, clearing and refilling would run Update on each passing index.
    const QSignalBlocker quiet(controls_.device);
    controls_.device->clear();
    controls_.device->addItem("Default", QString());
    // Monitors too: a user may take what one output plays rather than the default output.
    for (const platform::SoundSourceInfo& source : server_.sources) {
      const QString description = QString::fromStdString(source.description);
      controls_.device->addItem(description.isEmpty() ? QString::fromStdString(source.name) : description,
                                QString::fromStdString(source.name));
    }
  }
  Show(Sources(), chosen);
}

void TSoundGroup::Show(sound::SoundSources sources, const QString& device) {
  {
    const QSignalBlocker quietSources(controls_.sources);
    const QSignalBlocker quietDevice(controls_.device);
    controls_.sources->setCurrentIndex(controls_.sources->findData(static_cast<int>(sources)));
    int line = controls_.device->findData(device);
    if (line < 0) {
      // The line's data keeps the bare name, so Device still returns it; an empty name always
      // matches the Default line.
      controls_.device->addItem(QString("%1 (not found)").arg(device), device);
      line = controls_.device->count() - 1;
    }
    controls_.device->setCurrentIndex(line);
  }
  Update();
}

sound::SoundSources TSoundGroup::Sources() const {
  const int line = controls_.sources->currentIndex();
  return line < 0 ? sound::SoundSources::None
                  : static_cast<sound::SoundSources>(controls_.sources->itemData(line).toInt());
}

QString TSoundGroup::Device() const { return controls_.device->currentData().toString(); }

void TSoundGroup::SetMetering(bool on) {
  metering_ = on;
  Update();
}

std::vector<std::string> TSoundGroup::MeteredSources() const {
  const sound::SoundSources sources = Sources();
  // Nothing is metered while the dialog is hidden, the file holds no sound, the server was not
  // read or no sound is chosen.
  if (!metering_ || !noSound_.isEmpty() || !serverRead_ || sources == sound::SoundSources::None) return {};
  // What the recording would capture; a server without a default output or input has nothing
  // to meter there.
  const sound::CapturedSources captured =
      sound::SourcesToCapture(sources, Device().toStdString(), server_.defaultOutputMonitor, server_.defaultSource);
  std::vector<std::string> names;
  for (const std::string& name : {captured.desktop, captured.microphone})
    if (!name.empty()) names.push_back(name);
  return names;
}

void TSoundGroup::Update() {
  const bool chosen = Sources() != sound::SoundSources::None;
  controls_.sources->setEnabled(noSound_.isEmpty());
  controls_.device->setEnabled(noSound_.isEmpty() && chosen);
  controls_.level->setEnabled(noSound_.isEmpty() && chosen);

  std::vector<std::string> wanted = MeteredSources();
  // Captures are reopened only when the list of names changes, so a choice that resolves to the
  // same sources keeps them running.
  if (wanted != meteredSources_) {
    captures_.clear();
    captureError_.clear();
    meteredSources_ = wanted;
    controls_.level->setValue(0);
    for (const std::string& name : meteredSources_) {
      std::string error;
      auto capture = platform::SoundCapture::Open(name, error);
      // A failed open still takes a slot as a null entry, which Poll skips; only the last error is
      // kept.
      if (!capture) captureError_ = error;
      captures_.push_back(std::move(capture));
    }
  }
  if (captures_.empty()) poll_->stop();
  else if (!poll_->isActive()) poll_->start();

  QString note;
  // The note shows one cause, in this order: no sound in the file, the server unread after a
  // Prepare, a failed capture.
  if (!noSound_.isEmpty()) note = noSound_;
  else if (serverAsked_ && !serverRead_) note = "No sound server: " + QString::fromStdString(serverError_);
  else if (!captureError_.empty()) note = "No level: " + QString::fromStdString(captureError_);
  controls_.note->setText(note);
}

void TSoundGroup::Poll() {
  float peak = 0.0f;
  for (std::unique_ptr<platform::SoundCapture>& capture : captures_) {
    if (!capture) continue;
    peak = std::max(peak, PeakOf(capture->Take()));
    const std::string failure = capture->Failure();
    if (!failure.empty()) {
      // A failed capture is dropped so later polls skip it; its slot stays, so the timer keeps
      // running.
      capture.reset();
      captureError_ = failure;
      controls_.note->setText("No level: " + QString::fromStdString(failure));
    }
  }
  // The meter jumps up at once but falls at most 3 per 50 ms reading, 60 dB a second. Example: at
  // 40 with a peak of 0.01 (-40 dB, position 20) it shows max(20, 37) = 37.
  controls_.level->setValue(std::max(SoundLevelFromPeak(peak), controls_.level->value() - kLevelFallPerPoll));
}

}  // namespace optdlg
