// The main window in this process, on a private X server: start-up state and the still commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/ScreenUnit.h"
#include "app/startup.h"
#include "tests/support/image_probe.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_session.h"
#include "widgets/file_name_label.h"
#include "widgets/image_button.h"
#include "windows/ScrUnit.h"

namespace fs = std::filesystem;

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = testsupport::MakeTempFolder("vorlix-home");
    setenv("HOME", home_.c_str(), 1);
    CreateWindows();
    QApplication::processEvents();
  }
  void TearDown() override { DestroyWindows(); }

  std::string Output(const std::string& name) const { return home_ + "/Temp Vorlix/" + name; }
  static int FilesIn(const std::string& folder) {
    int n = 0;
    for (auto& entry : fs::directory_iterator(folder)) n += entry.is_regular_file() ? 1 : 0;
    return n;
  }

  std::string home_;
  testsupport::ModalWatcher boxes_;
};

TEST_F(MainWindowTest, StartsWithDefaultNamesInANewOutputFolder) {
  EXPECT_TRUE(fs::is_directory(home_ + "/Temp Vorlix"));
  EXPECT_EQ(ScreenForm->Label5->toolTip().toStdString(), Output("My screenshot.bmp"));
  EXPECT_EQ(ScreenForm->Label6->toolTip().toStdString(), Output("My video.avi"));
  EXPECT_TRUE(ScreenForm->Label5->text().endsWith("/My screenshot.bmp")) << ScreenForm->Label5->text().toStdString();
  EXPECT_EQ(ScreenForm->size(), QSize(358, 104));
  EXPECT_EQ(ScreenForm->windowTitle(), "Vorlix");
  EXPECT_FALSE(ScreenForm->bt_Record->isEnabled());
  EXPECT_FALSE(ScreenForm->bt_Region->Pressed());
  EXPECT_FALSE(ScreenForm->RegionSelected);
  EXPECT_NE(ScreenForm->ScreenCam, nullptr);
}

TEST_F(MainWindowTest, JpegStillIsBaselineQuality90AndCloseToTheScreen) {
  const testsupport::WindowGeometry screen = testsupport::ScreenSize();
  // Flat 16 x 16 tiles: a picture JPEG is made for, so closeness is a fair measure.
  testsupport::RgbImage tiles = testsupport::MakePattern(screen.width, screen.height);
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x)
      for (int c = 0; c < 3; ++c)
        tiles.rgb[3 * (y * screen.width + x) + c] = tiles.rgb[3 * ((y / 16 * 16) * screen.width + x / 16 * 16) + c];
  testsupport::PaintRoot(tiles);
  ScreenForm->ImageFileName = QString::fromStdString(Output("shot.jpg"));
  ScreenForm->bt_Screenshot->click();

  const std::string path = Output("shot.jpg");
  EXPECT_EQ(testsupport::Identify(path, "%m %Q %[interlace]"), "JPEG 90 None");
  const testsupport::RgbImage read = testsupport::ReadImage(path);
  ASSERT_EQ(read.width, screen.width);
  ASSERT_EQ(read.height, screen.height);
  // As close as an independent encoder gets with the same quality and sampling.
  const std::string reference = Output("reference.jpg");
  testsupport::WritePpm(Output("tiles.ppm"), tiles);
  testsupport::Run("convert " + testsupport::ShellQuote(Output("tiles.ppm")) + " -quality 90 -sampling-factor 2x2 " +
                   testsupport::ShellQuote(reference));
  const testsupport::RgbImage referenceRead = testsupport::ReadImage(reference);
  ASSERT_EQ(referenceRead.rgb.size(), tiles.rgb.size());
  auto meanError = [&](const testsupport::RgbImage& image) {
    double sum = 0;
    for (std::size_t i = 0; i < image.rgb.size(); ++i) sum += std::abs(image.rgb[i] - tiles.rgb[i]);
    return sum / image.rgb.size();
  };
  EXPECT_LT(meanError(read), meanError(referenceRead) * 1.2 + 0.5);
  EXPECT_TRUE(ScreenForm->isVisible());
}

TEST_F(MainWindowTest, FailedWriteStillShowsTheWindowAgainAndReportsTheFile) {
  const std::string missing = home_ + "/gone/x.bmp";
  ScreenForm->ImageFileName = QString::fromStdString(missing);
  ScreenForm->bt_Screenshot->click();
  EXPECT_TRUE(ScreenForm->isVisible());
  EXPECT_FALSE(ScreenForm->StillInProgress);
  ASSERT_EQ(boxes_.Seen().size(), 1);
  EXPECT_EQ(boxes_.Seen()[0].toStdString(),
            "Vorlix\tCannot create file \"" + missing + "\". No such file or directory.");
  // The next still works as usual.
  ScreenForm->ImageFileName = QString::fromStdString(Output("x.bmp"));
  ScreenForm->bt_Screenshot->click();
  EXPECT_TRUE(fs::exists(Output("x.bmp")));
}

// The numbered name is shown before the write: after a failure the window shows the name the
// message names, not the one before it.
TEST_F(MainWindowTest, AFailedStillLeavesTheNameItFailedOnShown) {
  fs::create_directories(Output("001_x.bmp"));  // what the numbering gives, and no file can be
  std::ofstream(Output("x.bmp")) << "taken";
  ScreenForm->ImageFileName = QString::fromStdString(Output("x.bmp"));
  ScreenForm->bt_Screenshot->click();
  ASSERT_EQ(boxes_.Seen().size(), 1);
  EXPECT_NE(boxes_.Seen()[0].toStdString().find("\"" + Output("001_x.bmp") + "\""), std::string::npos)
      << boxes_.Seen()[0].toStdString();
  EXPECT_EQ(ScreenForm->ImageFileName.toStdString(), Output("001_x.bmp"));
  EXPECT_EQ(ScreenForm->Label5->toolTip().toStdString(), Output("001_x.bmp"));
}

// A path longer than its label loses the middle of its folder, never the file's own name; the
// whole path is the tooltip and what a screen reader says.
TEST_F(MainWindowTest, ALongPathKeepsItsFileNameWhole) {
  const std::string deep = home_ + "/" + std::string(80, 'f') + "/" + std::string(60, 'g') + "/My screenshot.bmp";
  fs::create_directories(fs::path(deep).parent_path());
  ScreenForm->ImageFileName = QString::fromStdString(deep);
  ScreenForm->bt_Screenshot->click();
  const QLabel* label = ScreenForm->Label5;
  const QString text = label->text();
  EXPECT_TRUE(text.endsWith("/My screenshot.bmp")) << text.toStdString();
  EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
  EXPECT_TRUE(text.startsWith(QString::fromStdString(home_.substr(0, 4)))) << text.toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width());
  EXPECT_EQ(label->toolTip().toStdString(), deep);
  EXPECT_EQ(label->accessibleName().toStdString(), deep);
  // A name too long for the label alone keeps its start and its extension.
  const QString longName = QString::fromStdString(home_ + "/") + QString(200, 'n') + ".bmp";
  widgets::ShowFileName(ScreenForm->Label5, longName);
  EXPECT_TRUE(label->text().startsWith("nnn")) << label->text().toStdString();
  EXPECT_TRUE(label->text().endsWith("n.bmp")) << label->text().toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
}

TEST_F(MainWindowTest, RegionWithoutPixelsWritesNothingAndSaysSo) {
  ScreenForm->RegionSelected = true;
  // The window's own minimum keeps a pixel below its strip; lift it to reach the empty case.
  ScrForm->setMinimumSize(1, 1);
  ScrForm->resize(200, 20);  // no room below the 25-pixel strip
  ScreenForm->bt_Screenshot->click();
  EXPECT_EQ(FilesIn(home_ + "/Temp Vorlix"), 0);
  ASSERT_EQ(boxes_.Seen().size(), 1);
  EXPECT_EQ(boxes_.Seen()[0].toStdString(), "Vorlix\tNothing was captured: the capture area has no pixels.");
  EXPECT_TRUE(ScreenForm->isVisible());
}

TEST_F(MainWindowTest, NameWithoutImageExtensionWritesNothingAndSaysSo) {
  ScreenForm->ImageFileName = QString::fromStdString(Output("x.gif"));
  ScreenForm->bt_Screenshot->click();
  EXPECT_EQ(FilesIn(home_ + "/Temp Vorlix"), 0);
  EXPECT_EQ(ScreenForm->Label5->toolTip().toStdString(), Output("x.gif"));
  ASSERT_EQ(boxes_.Seen().size(), 1);
  EXPECT_EQ(boxes_.Seen()[0].toStdString(),
            "Vorlix\tNothing was saved: \"" + Output("x.gif") + "\" is neither a .bmp, a .jpg nor a .png file.");
}

// Modify in the video line: the dialog offers each kind of video file, and a name typed without
// an extension gets the one of the kind chosen there, which decides what the file becomes.
TEST_F(MainWindowTest, TheVideoDialogOffersEachKindAndATypedNameTakesTheChosenKindsExtension) {
  QStringList offered;
  auto* poll = new QTimer;
  QElapsedTimer patience;
  patience.start();
  QObject::connect(poll, &QTimer::timeout, [poll, &offered, &patience] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // As a user does, once the dialog shows its controls: the type's list, then a name without
    // an extension. A loaded machine may show the dialog before it has filled them.
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    const bool ready = types && name && dialog->isVisible() && types->count() == dialog->nameFilters().size();
    if (!ready && patience.elapsed() < 30000) return;
    poll->stop();
    poll->deleteLater();
    offered = dialog->nameFilters();
    if (!ready) {
      dialog->reject();
      return;
    }
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(types, &down);  // from the first type, AVI, to the next
    name->setText("clip");
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);  // as the Save button does
  });
  poll->start(20);
  boxes_.Pause();
  ScreenForm->bt_SaveVideo->click();
  boxes_.Resume();
  EXPECT_EQ(offered, QStringList({"Video File (*.avi)", "MP4 Video (*.mp4)", "Matroska Video (*.mkv)",
                                  "WebM Video (*.webm)", "GIF Animation (*.gif)"}));
  EXPECT_EQ(ScreenForm->VideoFileName.toStdString(), Output("clip.mp4"));
  EXPECT_EQ(ScreenForm->Label6->toolTip().toStdString(), Output("clip.mp4"));
}

TEST_F(MainWindowTest, HotkeyDuringAStillIsIgnored) {
  // Fires while the still lets pending events run, before it has grabbed.
  QTimer::singleShot(100, ScreenForm, [] { ScreenForm->WMHotKey(TScreenForm::kHotkeyFile); });
  ScreenForm->bt_Screenshot->click();
  QApplication::processEvents();
  EXPECT_EQ(FilesIn(home_ + "/Temp Vorlix"), 1);
  EXPECT_TRUE(ScreenForm->isVisible());
  EXPECT_FALSE(ScreenForm->StillInProgress);
}

}  // namespace
