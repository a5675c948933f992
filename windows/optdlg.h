#pragma once
// TOptionDlg: the video options dialog. Its controls are also the store the record command reads.
#include <QDialog>
#include <cstdint>

#include "camera/sound/sound_settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;

namespace optdlg {
class TSoundGroup;
}

class TOptionDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TOptionDlg(QWidget* parent = nullptr);

  QPushButton* Button2;  // OK
  QPushButton* Button3;  // Cancel
  QCheckBox* CheckBox1;  // With Cursor
  QLabel* LabelDelay;
  QSpinBox* SpinBoxDelay;  // seconds counted down before a still or a recording
  QGroupBox* LMDGroupBox2;
  QComboBox* ComboBoxCompressor;
  QToolButton* ButtonAbout;
  QToolButton* ButtonConfig;
  QLabel* Label1;
  QSlider* TrackBarQuality;
  QLabel* LabelQuality;
  QGroupBox* LMDGroupBox1;
  QLabel* Label5;
  QLabel* labelFPSPlayback;
  QLabel* Label7;
  QSlider* TrackBarPlayback;
  QGroupBox* LMDGroupBox3;  // Sound
  QComboBox* ComboBoxSound;
  QLabel* LabelSoundDevice;
  QComboBox* ComboBoxSoundDevice;
  QProgressBar* SoundLevel;  // the chosen source's level while the dialog is shown
  QLabel* LabelSoundNote;    // why the group cannot be used, when it cannot

  // Fills the dialog from the camera, runs it modally and, on OK, writes the settings back; on
  // Cancel every control is put back as it was, so the next recording's settings are unchanged.
  void ShowOptions();
  void UpdateCompressorButtons();
  // The catalogue index of the compressor chosen in ComboBoxCompressor (which lists only what the
  // video file's kind can hold), or -1 for none.
  std::int32_t ChosenCompressor() const;
  // The sound chosen for the next recording, and the source the device list names for it (the
  // microphone's, or the desktop's when only that is taken): the server's name, empty for its
  // default.
  sound::SoundSources ChosenSound() const;
  QString ChosenSoundDevice() const;

  void ComboBoxCompressorSelect(QObject* sender);
  void ButtonAboutClick(QObject* sender);
  void ButtonConfigClick(QObject* sender);
  void TrackBarQualityChange(QObject* sender);
  void TrackBarPlaybackChange(QObject* sender);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void BuildControls();
  void BuildSoundGroup();
  // Screen readers' names, tooltips and keys, once the controls are built.
  void DescribeControls();
  optdlg::TSoundGroup* sound_ = nullptr;
  bool shownOnce_ = false;
};

extern TOptionDlg* OptionDlg;
