/*
 * Builds the video options dialog from fixed pixel positions and runs it modally over the camera's
 * recording settings. The constructor lays out the controls, gives the Sound group's controls to a
 * TSoundGroup and then names the controls for screen readers. ShowOptions refills the compressor
 * list for the video file's kind and loads the sliders and sound choice from the camera. It then
 * runs exec and, on OK, writes compressor, quality, frame rate and sound back to the camera; the
 * cursor box and start delay stay in the controls alone. Showing and hiding the dialog turns the
 * level meter on and off.
 */
#include "optdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <cstdint>

#include "app/ScreenUnit.h"
#include "camera/codec/container.h"
#include "camera/recording_settings.h"
#include "camera/scrcam.h"
#include "widgets/gradient.h"
#include "widgets/image_button.h"
#include "windows/optdlg_conversions.h"
#include "windows/optdlg_sound.h"

TOptionDlg* OptionDlg = nullptr;

namespace {

// The range is set before the position, so the position is clamped to the new range rather than to
// the slider's default 0..99: a playback position of 200 would otherwise be cut to 99.
QSlider* MakeTrackBar(QWidget* parent, int min, int max, int position) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setRange(min, max);
  bar->setValue(position);
  bar->setTickPosition(QSlider::NoTicks);
  return bar;
}

// A group box with a one-pixel bevel of the given colour and its caption set into the line.
QGroupBox* MakeGroupBox(const QString& caption, const char* bevel, QWidget* parent) {
  auto* box = new QGroupBox(caption, parent);
  // The top margin leaves room for the caption, which the title rule places in that margin 8
  // pixels in, padded so the border breaks around it.
  box->setStyleSheet(QString("QGroupBox { border: 1px solid %1; margin-top: 6px; }"
                             "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }")
                         .arg(bevel));
  return box;
}

// The catalogue index as the camera takes it: 8 bits, so "no selection" (-1) arrives as 255.
std::uint8_t CatalogueIndex(int selected) { return static_cast<std::uint8_t>(selected); }

}  // namespace

TOptionDlg::TOptionDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Video Options");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Every control sits at absolute coordinates inside this fixed size, so moving or resizing one
  // means checking its neighbours by hand.
  setFixedSize(361, 339);
  // A narrow face, so that the captions fit the controls' fixed bounds at 11 pixels.
  QFont font;
  font.setFamilies({"Nimbus Sans Narrow", "Liberation Sans Narrow", "DejaVu Sans Condensed", "Sans Serif"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);
  BuildControls();
  // The group boxes' style sheets keep the dialog's font from reaching their controls.
  for (QWidget* control : findChildren<QWidget*>()) control->setFont(font);
}

void TOptionDlg::DescribeControls() {
  // Names for screen readers where the group's title would be read instead; the compressor's two
  // buttons take no focus, so each has its key, shown in its tooltip.
  ComboBoxCompressor->setAccessibleName("Compressor");
  SpinBoxDelay->setAccessibleName("Start delay");
  SpinBoxDelay->setAccessibleDescription("Seconds counted down before a still or a recording starts");
  TrackBarQuality->setAccessibleName("Quality");
  TrackBarPlayback->setAccessibleName("Frame rate");
  ComboBoxSound->setAccessibleName("Sound");
  ComboBoxSoundDevice->setAccessibleName("Sound source");
  SoundLevel->setAccessibleName("Sound level");
  const auto describe = [](QToolButton* button, const QString& name, const QString& description, Qt::Key key) {
    const QKeySequence sequence(Qt::ALT | key);
    button->setShortcut(sequence);
    button->setAccessibleName(name);
    button->setAccessibleDescription(description);
    button->setToolTip(widgets::TooltipWithKey(description, sequence));
  };
  describe(ButtonAbout, "About the compressor", "Shows what the compressor says of itself", Qt::Key_B);
  describe(ButtonConfig, "Compressor options", "Opens the compressor's own options", Qt::Key_P);
}

void TOptionDlg::BuildControls() {
  Button2 = new QPushButton("OK", this);
  Button2->setGeometry(93, 303, 75, 25);
  Button2->setDefault(true);
  connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
  Button3 = new QPushButton("Cancel", this);
  Button3->setGeometry(193, 303, 75, 25);
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);

  CheckBox1 = new QCheckBox("With Cursor", this);
  CheckBox1->setGeometry(16, 5, 78, 17);
  // Checked from the start; ShowOptions only saves and restores this box, never copying it to the
  // camera.
  CheckBox1->setChecked(true);

  // The ampersand makes Alt+D the mnemonic, and through the buddy it focuses the spin box.
  LabelDelay = new QLabel("Start &delay:", this);
  LabelDelay->setGeometry(196, 5, 76, 17);
  LabelDelay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SpinBoxDelay = new QSpinBox(this);
  SpinBoxDelay->setGeometry(276, 2, 61, 21);
  SpinBoxDelay->setRange(0, recording::kMaxStartDelaySeconds);
  SpinBoxDelay->setSuffix(" s");
  LabelDelay->setBuddy(SpinBoxDelay);

  LMDGroupBox2 = MakeGroupBox("Compression", "black", this);
  LMDGroupBox2->setGeometry(4, 24, 353, 81);
  // Positions are relative to each control's parent, so controls inside a group box count from
  // that box's corner, not the dialog's.
  ComboBoxCompressor = new QComboBox(LMDGroupBox2);
  ComboBoxCompressor->setGeometry(28, 20, 205, 21);
  ButtonAbout = new QToolButton(LMDGroupBox2);
  ButtonAbout->setText("About");
  ButtonAbout->setGeometry(268, 20, 73, 22);
  ButtonConfig = new QToolButton(LMDGroupBox2);
  ButtonConfig->setText("Options");
  ButtonConfig->setGeometry(268, 52, 73, 22);
  // Flat buttons that take no focus: the keyboard reaches them only through the Alt shortcuts
  // DescribeControls gives them, and the tab chain below leaves them out.
  for (QToolButton* speed : {ButtonAbout, ButtonConfig}) {
    speed->setAutoRaise(true);
    speed->setFocusPolicy(Qt::NoFocus);
  }
  Label1 = new QLabel(" Quality: ", LMDGroupBox2);
  Label1->setGeometry(4, 56, 41, 13);
  LabelQuality = new QLabel(LMDGroupBox2);
  LabelQuality->setGeometry(215, 56, 45, 13);
  // Positions 0..100, starting at 50; QualityFromPosition turns a position into the camera's
  // quality, 50 giving 50 * 10000 / 100 = 5000.
  TrackBarQuality = MakeTrackBar(LMDGroupBox2, 0, optdlg::kQualityMax, 50);
  TrackBarQuality->setGeometry(52, 56, 157, 17);

  LMDGroupBox1 = MakeGroupBox("Frame Rate", "silver", this);
  LMDGroupBox1->setGeometry(4, 116, 353, 69);
  Label5 = new QLabel("1 fps", LMDGroupBox1);
  Label5->setGeometry(28, 20, 23, 13);
  labelFPSPlayback = new QLabel(LMDGroupBox1);
  labelFPSPlayback->setGeometry(156, 20, 40, 13);
  Label7 = new QLabel("50 fps", LMDGroupBox1);
  Label7->setGeometry(296, 20, 29, 13);
  // Positions 1..1000, starting at 200, which the label shows as round(199 * 49 / 999 + 1) =
  // round(10.76) = 11 fps.
  TrackBarPlayback = MakeTrackBar(LMDGroupBox1, 1, optdlg::kPlaybackMax, 200);
  TrackBarPlayback->setGeometry(21, 44, 311, 17);

  // Must run before DescribeControls, which names ComboBoxSound, ComboBoxSoundDevice and
  // SoundLevel; those pointers exist only once this has built them.
  BuildSoundGroup();
  DescribeControls();

  // activated fires only for a choice the user makes, not for setCurrentIndex, so ShowOptions
  // updates the buttons itself after choosing a line.
  connect(ComboBoxCompressor, qOverload<int>(&QComboBox::activated), this,
          [this] { ComboBoxCompressorSelect(ComboBoxCompressor); });
  connect(ButtonAbout, &QToolButton::clicked, this, [this] { ButtonAboutClick(ButtonAbout); });
  connect(ButtonConfig, &QToolButton::clicked, this, [this] { ButtonConfigClick(ButtonConfig); });
  // A slider signals only real changes of its (clamped) position: the labels follow every change.
  connect(TrackBarQuality, &QSlider::valueChanged, this, [this] { TrackBarQualityChange(TrackBarQuality); });
  connect(TrackBarPlayback, &QSlider::valueChanged, this, [this] { TrackBarPlaybackChange(TrackBarPlayback); });
  // The sliders got their starting positions before these connections existed, so the labels are
  // filled once by hand.
  TrackBarQualityChange(TrackBarQuality);
  TrackBarPlaybackChange(TrackBarPlayback);

  setTabOrder(Button2, Button3);
  setTabOrder(Button3, CheckBox1);
  setTabOrder(CheckBox1, SpinBoxDelay);
  setTabOrder(SpinBoxDelay, TrackBarQuality);
  setTabOrder(TrackBarQuality, ComboBoxCompressor);
  setTabOrder(ComboBoxCompressor, TrackBarPlayback);
  setTabOrder(TrackBarPlayback, ComboBoxSound);
  setTabOrder(ComboBoxSound, ComboBoxSoundDevice);
}

void TOptionDlg::BuildSoundGroup() {
  LMDGroupBox3 = MakeGroupBox("Sound", "gray", this);
  LMDGroupBox3->setGeometry(4, 196, 353, 96);
  ComboBoxSound = new QComboBox(LMDGroupBox3);
  ComboBoxSound->setGeometry(28, 20, 205, 21);
  SoundLevel = new QProgressBar(LMDGroupBox3);
  SoundLevel->setGeometry(268, 26, 73, 9);
  LabelSoundDevice = new QLabel(" Source: ", LMDGroupBox3);
  LabelSoundDevice->setGeometry(4, 52, 41, 13);
  ComboBoxSoundDevice = new QComboBox(LMDGroupBox3);
  ComboBoxSoundDevice->setGeometry(52, 48, 289, 21);
  LabelSoundNote = new QLabel(LMDGroupBox3);
  LabelSoundNote->setGeometry(8, 76, 337, 13);
  sound_ = new optdlg::TSoundGroup({ComboBoxSound, ComboBoxSoundDevice, SoundLevel, LabelSoundNote}, this);
}

void TOptionDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(255, 244, 234));
  widgets::PaintWindowBackground(painter, rect());
}

// The level meter captures only while the dialog is on the screen.
void TOptionDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  sound_->SetMetering(true);
}

void TOptionDlg::hideEvent(QHideEvent* event) {
  sound_->SetMetering(false);
  QDialog::hideEvent(event);
}

void TOptionDlg::ShowOptions() {
  TScreenCam* camera = ScreenForm->ScreenCam.get();
  // The controls hold the next recording's settings: Cancel puts back what they held before.
  const std::int32_t compressorBefore = ChosenCompressor();
  const bool cursorBefore = CheckBox1->isChecked();
  const int delayBefore = SpinBoxDelay->value();
  const int playbackBefore = TrackBarPlayback->value();
  const int qualityBefore = TrackBarQuality->value();
  const sound::SoundSources soundBefore = ChosenSound();
  const QString soundDeviceBefore = ChosenSoundDevice();
  // The compressors the next recording's file can hold, its kind's default first.
  const codec::Container container = codec::ContainerOfFile(QFile::encodeName(ScreenForm->VideoFileName).toStdString());
  ComboBoxCompressor->clear();
  for (const std::int32_t index : camera->CompressorsFor(container)) {
    // The description is read up to its terminator or 128 code units, whichever comes first.
    const char16_t* description = camera->Compressors[index].szDescription;
    int length = 0;
    while (length < 128 && description[length] != u'\0') ++length;
    // Each line's data is the compressor's catalogue index, which ChosenCompressor reads back; the
    // lines follow the order CompressorsFor returns.
    ComboBoxCompressor->addItem(QString::fromUtf16(description, length), index);
  }
  // Opens on the compressor the next recording will use; on the first line before any choice,
  // or when the file's kind cannot hold the one chosen.
  const int before = ComboBoxCompressor->findData(compressorBefore);
  // For example, a first opening has compressorBefore -1, findData gives -1 and the first line is
  // chosen; with an empty list no line is.
  ComboBoxCompressor->setCurrentIndex(before >= 0 ? before : ComboBoxCompressor->count() > 0 ? 0 : -1);
  // The sliders are loaded from the camera at each opening, so the camera's values, not the
  // sliders' last positions, are what the dialog opens with.
  TrackBarPlayback->setValue(optdlg::PlaybackPositionFromFps(camera->FramesPerSecond, TrackBarPlayback->maximum()));
  TrackBarQuality->setValue(optdlg::QualityPositionFromQuality(camera->Quality, TrackBarQuality->maximum()));
  // Needed here because setting the current index above does not emit activated.
  UpdateCompressorButtons();
  // A file that cannot hold sound keeps the choice for the next one that can.
  sound_->Prepare(codec::ContainerHoldsSound(container)
                      ? QString()
                      : QString("%1 files hold no sound").arg(codec::ContainerName(container)));
  sound_->Show(camera->Sound, camera->SoundDevice);

  if (!shownOnce_) {
    shownOnce_ = true;
    // Centred by its outer size. Its frame is known only once the window manager has framed it:
    // until then it is taken to be the main window's.
    const QRect main = ScreenForm->frameGeometry();
    // The main window's frame size less its client size gives the frame's thickness. Example: a
    // 1000 x 800 frame around a 990 x 770 client adds 10 x 30, so the dialog counts as 371 x 369
    // and sits (1000 - 371) / 2 = 314 pixels in.
    const QSize outer = size() + (main.size() - ScreenForm->size());
    move(std::max(0, main.left() + (main.width() - outer.width()) / 2),
         std::max(0, main.top() + (main.height() - outer.height()) / 2));
  }
  // Anything but OK, Esc and the close button included, restores every control, the sound choice
  // too.
  if (exec() != QDialog::Accepted) {
    // A compressor the refilled list does not hold leaves no line selected, so ChosenCompressor
    // then gives -1.
    ComboBoxCompressor->setCurrentIndex(ComboBoxCompressor->findData(compressorBefore));
    CheckBox1->setChecked(cursorBefore);
    SpinBoxDelay->setValue(delayBefore);
    TrackBarPlayback->setValue(playbackBefore);
    TrackBarQuality->setValue(qualityBefore);
    sound_->Show(soundBefore, soundDeviceBefore);
    return;
  }
  // Only these settings reach the camera; the cursor box and the start delay stay in the controls
  // alone.
  camera->CompressorIndex = ChosenCompressor();
  camera->Quality = optdlg::QualityFromPosition(TrackBarQuality->value(), TrackBarQuality->maximum());
  camera->FramesPerSecond = optdlg::FpsFromPlaybackPosition(TrackBarPlayback->value(), TrackBarPlayback->maximum());
  camera->FrameIntervalMs = recording::FrameIntervalMsFromFps(camera->FramesPerSecond);
  camera->Sound = ChosenSound();
  camera->SoundDevice = ChosenSoundDevice();
}

std::int32_t TOptionDlg::ChosenCompressor() const {
  return ComboBoxCompressor->currentIndex() < 0 ? -1 : ComboBoxCompressor->currentData().toInt();
}

sound::SoundSources TOptionDlg::ChosenSound() const { return sound_->Sources(); }

QString TOptionDlg::ChosenSoundDevice() const { return sound_->Device(); }

void TOptionDlg::UpdateCompressorButtons() {
  bool hasAbout = false, hasConfig = false;
  // Both flags start false and are set only by the camera's answer; the buttons follow them.
  ScreenForm->ScreenCam->QueryCompressorDialogs(CatalogueIndex(ChosenCompressor()), hasAbout, hasConfig);
  ButtonAbout->setEnabled(hasAbout);
  ButtonConfig->setEnabled(hasConfig);
}

// The sender is ignored here and in the handlers below; each reads its control directly.
void TOptionDlg::ComboBoxCompressorSelect(QObject*) { UpdateCompressorButtons(); }

void TOptionDlg::ButtonAboutClick(QObject*) {
  ScreenForm->ScreenCam->ShowCompressorAbout(CatalogueIndex(ChosenCompressor()), this);
}

void TOptionDlg::ButtonConfigClick(QObject*) {
  ScreenForm->ScreenCam->ShowCompressorConfig(CatalogueIndex(ChosenCompressor()), this);
}

// Shows the raw position, 0..100, not the camera's quality value.
void TOptionDlg::TrackBarQualityChange(QObject*) { LabelQuality->setNum(TrackBarQuality->value()); }

// Shows the rate the position stands for, by the same conversion ShowOptions uses on OK.
void TOptionDlg::TrackBarPlaybackChange(QObject*) {
  labelFPSPlayback->setText(
      QString("%1 fps").arg(optdlg::FpsFromPlaybackPosition(TrackBarPlayback->value(), TrackBarPlayback->maximum())));
}
