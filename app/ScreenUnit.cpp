/*
 * The main window: a fixed-size panel with a row of command buttons, two rows that show and change
 * the image and video file names, and the save dialogs behind those rows. Each button and menu
 * click runs its handler through RunCommand, so an exception that escapes is shown in an error box
 * instead of reaching the event loop. FormCreate sets up the camera, the output folder, the
 * default names, the hotkey object and the command listener. Hotkeys are registered only once the
 * window has been shown by the program, and are released when it closes. Closing also cancels any
 * countdown, stops and waits out a recording, then quits the application.
 */
#include "ScreenUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QShowEvent>
#include <stdexcept>

#include "app/default_outputs.h"
#include "app/start_countdown.h"
#include "camera/scrcam.h"
#include "platform/command_channel.h"
#include "platform/file_system.h"
#include "platform/global_hotkeys.h"
#include "platform/message_box.h"
#include "widgets/file_name_label.h"
#include "widgets/glyphs.h"
#include "widgets/gradient.h"
#include "widgets/image_button.h"
#include "widgets/placement.h"
#include "windows/ScrUnit.h"
#include "windows/optdlg.h"

// The one main window; the constructor sets it before anything else, and the destructor clears it
// only while it still points at that window.
TScreenForm* ScreenForm = nullptr;

namespace {

// A name typed without an extension gets the one of the type chosen in the dialog: the extension
// decides what the file becomes.
void SuffixFollowsFilter(QFileDialog* dialog) {
  // On each filter choice, the first "*.ext" in the filter text becomes the suffix. For "Image
  // Files (*.bmp *.jpg *.png)" that is "bmp"; a filter with no match leaves the suffix as it was.
  QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
    static const QRegularExpression firstExtension(R"(\*\.(\w+))");
    const QRegularExpressionMatch match = firstExtension.match(filter);
    if (match.hasMatch()) dialog->setDefaultSuffix(match.captured(1));
  });
}

// Keysyms passed to GlobalHotkeys::Register with Ctrl+Shift: FormShow binds F1 to the clipboard
// still, F2 to the file still and F3 to pause.
constexpr unsigned kKeysymF1 = 0xffbe;
constexpr unsigned kKeysymF2 = 0xffbf;
constexpr unsigned kKeysymF3 = 0xffc0;
const QColor kCommandCaption(0, 111, 0);
const QColor kModifyCaption(0, 99, 147);
const QColor kRowTitle(0, 126, 187);

}  // namespace

// BuildControls must run before FormCreate, because FormCreate writes the default names into
// Label5 and Label6.
TScreenForm::TScreenForm(QWidget* parent) : QWidget(parent) {
  ScreenForm = this;
  setWindowTitle("Vorlix");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // BuildControls lays everything out by width(), so every control position depends on this fixed
  // size.
  setFixedSize(358, 104);
  QFont font("Sans Serif");
  font.setPixelSize(11);
  setFont(font);
  BuildControls();
  FormCreate();
}

TScreenForm::~TScreenForm() {
  FormDestroy();
  if (ScreenForm == this) ScreenForm = nullptr;
}

void TScreenForm::BuildControls() {
  using widgets::Glyph;
  using widgets::ImageButton;
  // Left edge of the next control in the button row. Each command adds its width and each
  // separator adds 3.
  int x = 0;
  auto command = [&](const QString& caption, Glyph glyph, int width = 50) {
    auto* button = new ImageButton(caption, widgets::DrawGlyph(glyph), kCommandCaption, this);
    button->setGeometry(x, 0, width, 45);
    x += width;
    return button;
  };
  auto separator = [&] {
    (new widgets::ButtonSeparator(this))->setGeometry(x, 0, 3, 45);
    x += 3;
  };
  bt_Region = command("Region", Glyph::Region);
  separator();
  bt_Copy = command("Clipboard", Glyph::Clipboard);
  bt_Screenshot = command("To File", Glyph::ToFile);
  separator();
  bt_Options = command("Options", Glyph::Options);
  bt_Record = command("Record", Glyph::Record);
  separator();
  LMDSpeedButton4 = command("Help", Glyph::Help);
  // Six 50-wide buttons and three separators end at x = 309, so Exit gets 358 - 309 = 49 pixels.
  bt_Exit = command("Exit", Glyph::Exit, width() - x);  // the row is one pixel short of seven full buttons

  // Record starts disabled; bt_RegionClick disables it again whenever the region window is closed.
  bt_Region->setCheckable(true);
  bt_Record->setCheckable(true);
  bt_Record->setEnabled(false);
  bt_Pause = new ImageButton("Pause", widgets::DrawGlyph(Glyph::Pause), kCommandCaption, this);
  // Pause takes the Options button's place and stays hidden until a recording has started.
  bt_Pause->setGeometry(bt_Options->geometry());
  bt_Pause->setCheckable(true);
  bt_Pause->hide();

  // The title label is sized to its bold text. The name label fills the gap up to a 64-wide Modify
  // button at the right edge, and each row is 22 high.
  auto fileRow = [&](int top, const QString& title, QLabel*& nameLabel, ImageButton*& modify) {
    auto* titleLabel = new QLabel(title, this);
    QFont bold = font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setStyleSheet(QString("color: %1").arg(kRowTitle.name()));
    titleLabel->adjustSize();
    titleLabel->setGeometry(0, top, titleLabel->width(), 22);
    nameLabel = new QLabel(this);
    nameLabel->setStyleSheet("color: white");
    nameLabel->setGeometry(titleLabel->width(), top, width() - 64 - titleLabel->width(), 22);
    modify = new ImageButton("Modify", widgets::DrawGlyph(Glyph::Modify), kModifyCaption, this);
    modify->setGeometry(width() - 64, top, 64, 22);
  };
  fileRow(45, " Image File: ", Label5, bt_SaveImg);
  fileRow(67, " Video File: ", Label6, bt_SaveVideo);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  // The rule sits right under the second row, which ends at 67 + 22 = 89.
  line->setGeometry(0, 89, width(), 2);

  Label2 = new QLabel("Use \"Ctrl+Shift+F1\" for Copy or \"Ctrl+Shift+F2\" for Save to File", this);
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setStyleSheet("color: silver");
  Label2->setGeometry(0, 91, width(), 13);

  PopupMenu1 = new QMenu(this);
  Help1 = PopupMenu1->addAction(QIcon(ImageListIcon(0)), "Help");
  PopupMenu1->addSeparator();
  About1 = PopupMenu1->addAction(QIcon(ImageListIcon(1)), "About");
  // The Help button opens this menu, and its entries are bound to handlers further down.
  LMDSpeedButton4->SetDropDownMenu(PopupMenu1);
  DescribeControls();

  SavePictureDialog1 = new QFileDialog(this);
  SavePictureDialog1->setOption(QFileDialog::DontUseNativeDialog);
  // No overwrite prompt: the chosen name is only stored here, and a capture writes to the next
  // free name derived from it.
  SavePictureDialog1->setOption(QFileDialog::DontConfirmOverwrite);
  SavePictureDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SavePictureDialog1->setNameFilters(
      {"Image Files (*.bmp *.jpg *.png)", "Windows Bitmap (*.bmp)", "JPEG Image (*.jpg)", "PNG Image (*.png)"});
  // The default suffix applies only to a name typed without an extension, and SuffixFollowsFilter
  // changes it whenever the filter changes.
  SavePictureDialog1->setDefaultSuffix("bmp");
  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setNameFilters({"Video File (*.avi)", "MP4 Video (*.mp4)", "Matroska Video (*.mkv)",
                               "WebM Video (*.webm)", "GIF Animation (*.gif)"});
  SaveDialog1->setDefaultSuffix("avi");
  SuffixFollowsFilter(SavePictureDialog1);
  SuffixFollowsFilter(SaveDialog1);

  // Every click calls its handler with the button as sender, wrapped in RunCommand.
  auto bind = [this](QAbstractButton* button, void (TScreenForm::*handler)(QObject*)) {
    connect(button, &QAbstractButton::clicked, this,
            [this, button, handler] { RunCommand([&] { (this->*handler)(button); }); });
  };
  bind(bt_Region, &TScreenForm::bt_RegionClick);
  bind(bt_Copy, &TScreenForm::bt_CopyClick);
  bind(bt_Screenshot, &TScreenForm::bt_ScreenshotClick);
  bind(bt_Options, &TScreenForm::bt_OptionsClick);
  bind(bt_Record, &TScreenForm::bt_recordClick);
  bind(bt_Pause, &TScreenForm::bt_PauseClick);
  bind(bt_Exit, &TScreenForm::bt_ExitClick);
  bind(bt_SaveImg, &TScreenForm::bt_SaveImgClick);
  bind(bt_SaveVideo, &TScreenForm::bt_SaveVideoClick);
  // The menu actions go through RunCommand too, just as the buttons do.
  connect(Help1, &QAction::triggered, this, [this] { RunCommand([this] { Help1Click(Help1); }); });
  connect(About1, &QAction::triggered, this, [this] { RunCommand([this] { About1Click(About1); }); });
}

QPixmap TScreenForm::ImageListIcon(int index) const {
  static const widgets::Glyph kImageList[] = {widgets::Glyph::MenuHelp, widgets::Glyph::MenuAbout,
                                              widgets::Glyph::Unused2,  widgets::Glyph::Unused3,
                                              widgets::Glyph::Unused4,  widgets::Glyph::RegionIcon};
  // Only indices 0 to 5 exist; any other index gives a null pixmap.
  if (index < 0 || index > 5) return QPixmap();
  return widgets::DrawGlyph(kImageList[index]);
}

void TScreenForm::ShowError(const std::exception& error) {
  platform::ShowErrorMessage(QString::fromUtf8(error.what()));
}

void TScreenForm::DescribeControls() {
  // Builds the Alt+letter shortcut given to each button.
  const auto alt = [](Qt::Key key) { return QKeySequence(Qt::ALT | key); };
  bt_Region->Describe("Shows or closes the region window, which marks what is captured", alt(Qt::Key_G));
  bt_Copy->Describe("Takes a still to the clipboard, as Ctrl+Shift+F1 does", alt(Qt::Key_C));
  bt_Screenshot->Describe("Takes a still to the image file, as Ctrl+Shift+F2 does", alt(Qt::Key_F));
  bt_Options->Describe("Opens the video options", alt(Qt::Key_O));
  bt_Record->Describe("Starts recording the region, or stops the recording", alt(Qt::Key_R));
  bt_Pause->Describe("Pauses the recording, or resumes it, as Ctrl+Shift+F3 does", alt(Qt::Key_P));
  LMDSpeedButton4->Describe("Opens the menu of the manual and the About box", alt(Qt::Key_H));
  bt_Exit->Describe("Ends Vorlix", alt(Qt::Key_X));
  bt_SaveImg->Describe("Chooses the image file's name", alt(Qt::Key_I), "Modify the image file");
  bt_SaveVideo->Describe("Chooses the video file's name", alt(Qt::Key_V), "Modify the video file");
}

// Catches std::exception only; any other thrown type still propagates.
void TScreenForm::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

void TScreenForm::FormCreate() {
  // The form owns the camera. Its marker stays off until a recording starts, and progress reports
  // are ignored.
  ScreenCam = std::make_unique<TScreenCam>(this);
  ScreenCam->OnProgress = [](TScreenCam*) {};
  ScreenCam->ShowMarker = false;
  OutputFolder = QString::fromLocal8Bit(app::DefaultOutputFolder());
  if (!platform::FolderExists(OutputFolder.toStdString())) {
    platform::ForcePrivateDirectories(OutputFolder.toStdString());  // a failure shows when a capture writes
  }
  // The default names are built from the folder by concatenation, whether or not creating the
  // folder succeeded.
  VideoFileName = OutputFolder + app::kDefaultVideoName;
  ImageFileName = OutputFolder + app::kDefaultImageName;
  widgets::ShowFileName(Label5, ImageFileName);
  widgets::ShowFileName(Label6, VideoFileName);
  StillInProgress = false;

  // The hotkey object exists from here on, but keys are registered only in FormShow.
  hotkeys_ = std::make_unique<platform::GlobalHotkeys>();
  // Queued: a still must run from the event loop, not from inside the X event reader.
  connect(
      hotkeys_.get(), &platform::GlobalHotkeys::HotKey, this,
      [this](int id) { RunCommand([this, id] { WMHotKey(id); }); }, Qt::QueuedConnection);
  // When no listener starts, ListenForCommands may leave a timer that keeps retrying.
  ListenForCommands();
}

void TScreenForm::FormDestroy() { ScreenCam.reset(); }

void TScreenForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar, not shown by the program
  // Only the first program-driven show centres the window on the primary monitor; later shows keep
  // wherever the user moved it.
  if (!shownOnce_) {
    shownOnce_ = true;
    move(widgets::CentredIn(widgets::PrimaryMonitorArea(), frameGeometry().size()));
  }
  if (StillInProgress) return;  // shown again at the end of a still: the hotkeys are still ours
  // After the window is up, so that the messages appear over it.
  QMetaObject::invokeMethod(
      this, [this] { FormShow(); }, Qt::QueuedConnection);
}

void TScreenForm::FormShow() {
  // IsRegistered keeps repeated shows from registering a key twice. A failed F2 or F1 registration
  // is reported, and the window stays usable through its buttons.
  if (!hotkeys_->IsRegistered(kHotkeyFile) &&
      !hotkeys_->Register(kHotkeyFile, platform::GlobalHotkeys::Control | platform::GlobalHotkeys::Shift, kKeysymF2,
                          "Vorlix: a still to the image file")) {
    platform::ShowPlainMessage("Unable to assign Ctrl-Shift-F2 as hotkey.", this);
  }
  if (!hotkeys_->IsRegistered(kHotkeyCopy) &&
      !hotkeys_->Register(kHotkeyCopy, platform::GlobalHotkeys::Control | platform::GlobalHotkeys::Shift, kKeysymF1,
                          "Vorlix: a still to the clipboard")) {
    platform::ShowPlainMessage("Unable to assign Ctrl-Shift-F1 as hotkey.", this);
  }
  // The pause's keys are an addition: where another program holds them, the Pause button and
  // vorlix --pause-recording serve, and the start says nothing more than it always did.
  if (!hotkeys_->IsRegistered(kHotkeyPause)) {
    hotkeys_->Register(kHotkeyPause, platform::GlobalHotkeys::Control | platform::GlobalHotkeys::Shift, kKeysymF3,
                       "Vorlix: pause or resume the recording");
  }
}

// Order matters here: the hotkeys are released, the countdown is cancelled and the recording
// thread is ended before the window is accepted as closed.
void TScreenForm::closeEvent(QCloseEvent* event) {
  FormCloseQuery();
  CancelCountdown();
  // A recording still running is stopped, and its file closed, before the program ends.
  if (ScreenCam) {
    ScreenCam->StopRecording();
    ScreenCam->WaitForThread();
  }
  event->accept();
  // Closing the main window ends the program, whatever secondary window is still shown.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// Releases all three hotkeys; FormShow registers them again if the window is shown later.
void TScreenForm::FormCloseQuery() {
  hotkeys_->Unregister(kHotkeyCopy);
  hotkeys_->Unregister(kHotkeyFile);
  hotkeys_->Unregister(kHotkeyPause);
}

void TScreenForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  widgets::PaintWindowBackground(painter, rect());
}

void TScreenForm::WMHotKey(int id) {
  // A hotkey during a still, or during the count before one, would nest a second still inside it.
  if (StillInProgress || CountingDown()) return;
  if (id == kHotkeyCopy) bt_CopyClick(this);
  else if (id == kHotkeyFile) bt_ScreenshotClick(this);
  else if (id == kHotkeyPause && bt_Pause->isVisible()) bt_Pause->click();
}

// These four change the region, the names or the options; they are turned off together while a
// recording runs.
void TScreenForm::EnableSettingButtons() {
  bt_Options->setEnabled(true);
  bt_Region->setEnabled(true);
  bt_SaveImg->setEnabled(true);
  bt_SaveVideo->setEnabled(true);
}

void TScreenForm::DisableSettingButtons() {
  bt_Options->setEnabled(false);
  bt_Region->setEnabled(false);
  bt_SaveImg->setEnabled(false);
  bt_SaveVideo->setEnabled(false);
}

void TScreenForm::bt_RegionClick(QObject*) {
  // Pressed() already holds the new state of the checkable button. For example, pressing it shows
  // and raises the region window, and releasing it resets Record and closes the window.
  ScrForm->SetBorderSizeable(true);
  if (bt_Region->Pressed()) {
    ScrForm->show();
    ScrForm->raise();
    return;
  }
  bt_Record->SetPressed(false);
  bt_Record->setText("Record");
  bt_Record->setEnabled(false);
  ScrForm->close();
}

void TScreenForm::bt_OptionsClick(QObject*) {
  // The list shows what is installed now.
  ScreenCam->RefreshCompressors();
  OptionDlg->ShowOptions();
}

// close() leads to closeEvent, which runs the whole shutdown sequence.
void TScreenForm::bt_ExitClick(QObject*) { close(); }

void TScreenForm::bt_SaveImgClick(QObject*) {
  // Each opening starts again from the output folder, BMP and "My screenshot". With the "bmp"
  // suffix, accepting that name unchanged gives "My screenshot.bmp".
  SavePictureDialog1->setDirectory(OutputFolder);
  SavePictureDialog1->selectNameFilter("Windows Bitmap (*.bmp)");
  SavePictureDialog1->setDefaultSuffix("bmp");
  SavePictureDialog1->selectFile("My screenshot");
  // On cancel or an empty selection, the old name stays.
  if (SavePictureDialog1->exec() != QDialog::Accepted || SavePictureDialog1->selectedFiles().isEmpty()) return;
  ImageFileName = SavePictureDialog1->selectedFiles().first();
  widgets::ShowFileName(Label5, ImageFileName);
  // Reapplies the Region button's current state. If it is pressed, the region window is shown and
  // raised again after the dialog; if not, the window is closed and Record is disabled.
  bt_RegionClick(bt_Region);
}

void TScreenForm::bt_SaveVideoClick(QObject*) {
  // Unlike the image dialog, the filter is not reset here, so the last chosen video type and its
  // suffix carry over to the next opening.
  SaveDialog1->setDirectory(OutputFolder);
  SaveDialog1->selectFile("My video");
  if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return;
  VideoFileName = SaveDialog1->selectedFiles().first();
  widgets::ShowFileName(Label6, VideoFileName);
  bt_RegionClick(bt_Region);
}
