// The record command in the running program, with a camera whose recording thread notes what it
// was given and, after the stop, takes its time closing the file before it exists.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "app/ScreenUnit.h"
#include "camera/scrcam.h"
#include "platform/clock.h"
#include "platform/topmost.h"
#include "tests/options/options_fixture.h"
#include "tests/support/modal_watcher.h"
#include "tests/windows/ui_wait.h"
#include "widgets/image_button.h"
#include "windows/ScrUnit.h"
#include "windows/optdlg.h"

namespace {

using windowstest::PumpUntil;

struct Attempt {
  int fps, intervalMs, quality, index;
  bool withCursor, followRegion, showMarker;
  QString file;
  QWidget* region;
};

class ObservingCam : public TScreenCam {
 public:
  explicit ObservingCam(QWidget* owner) : TScreenCam(owner) {}
  // Called before the members go, because the recording thread runs RecordAVI, which uses mutex_
  // and attempts_.
  ~ObservingCam() override {
    StopRecording();
    WaitForThread();
  }

  // Runs on the recording thread, so the log is guarded by mutex_ against Attempts() reading it
  // from the test thread.
  std::int32_t RecordAVI(QWidget* region, const QString& file) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The values in braces follow Attempt's field order: fps, interval, quality, index, the
      // three flags, then file and region.
      attempts_.push_back({FramesPerSecond, FrameIntervalMs, Quality, CompressorIndex, WithCursor, FollowRegion,
                           ShowMarker, file, region});
    }
    // Returning 0 without writing a file lets the thread end by itself while the button still
    // shows Stop. The failed-attempt test relies on this.
    if (failAtOnce) return 0;
    while (Recording) platform::SleepMs(2);
    platform::SleepMs(400);  // closing the file
    // The file is written only after the delay, so a stop that reported before the thread finished
    // would name a file that is not there yet.
    std::ofstream(file.toStdString()) << "video";
    // With endNotWritten the file is still left on disk, but FileFinished is false and 0 is
    // returned. The command reports that as a file that cannot be created.
    FileFinished = !endNotWritten;
    return endNotWritten ? 0 : 1;
  }

  // The system refuses the thread for real: no stack of one byte can be had.
  bool StartRecordingThread(QThread& thread) override {
    if (threadFails) thread.setStackSize(1);
    // The base class starts the thread with the stack size set here, so Record shows its error and
    // RecordAVI is never called.
    return TScreenCam::StartRecordingThread(thread);
  }

  // Returns a copy taken under the lock, so callers may index it while the thread appends.
  std::vector<Attempt> Attempts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return attempts_;
  }
  // The flags are atomic because the test thread sets them and the recording thread reads them.
  std::atomic<bool> failAtOnce{false};
  std::atomic<bool> endNotWritten{false};
  std::atomic<bool> threadFails{false};  // the file is left, but its end could not be written

 private:
  std::mutex mutex_;
  std::vector<Attempt> attempts_;
};

// Swaps the main window's camera for an ObservingCam. cam_ points at the object that ScreenCam's
// smart pointer owns.
class RecordCommand : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    // The old camera is destroyed before the new one is made, with the main window as owner.
    ScreenForm->ScreenCam.reset();
    cam_ = new ObservingCam(ScreenForm);
    // Starting from false lets the first test see Record turn the marker on.
    cam_->ShowMarker = false;  // as the main window leaves it
    ScreenForm->ScreenCam.reset(cam_);
  }

  // Options, Region and both save buttons follow `enabled`. Copy, Screenshot and Exit stay enabled
  // either way.
  void ExpectSettingButtons(bool enabled) {
    EXPECT_EQ(ScreenForm->bt_Options->isEnabled(), enabled);
    EXPECT_EQ(ScreenForm->bt_Region->isEnabled(), enabled);
    EXPECT_EQ(ScreenForm->bt_SaveImg->isEnabled(), enabled);
    EXPECT_EQ(ScreenForm->bt_SaveVideo->isEnabled(), enabled);
    EXPECT_TRUE(ScreenForm->bt_Copy->isEnabled());
    EXPECT_TRUE(ScreenForm->bt_Screenshot->isEnabled());
    EXPECT_TRUE(ScreenForm->bt_Exit->isEnabled());
  }

  // The idle state after a stop or a refused start: Record unpressed, the region window shown,
  // resizable again and back at its old bounds, and no thread left.
  void ExpectReady(const QRect& regionBounds) {
    EXPECT_TRUE(ScreenForm->bt_Record->isEnabled());
    EXPECT_FALSE(ScreenForm->bt_Record->Pressed());
    EXPECT_EQ(ScreenForm->bt_Record->text(), "Record");
    ExpectSettingButtons(true);
    EXPECT_TRUE(ScrForm->isVisible());
    EXPECT_TRUE(ScrForm->BorderSizeable());
    EXPECT_EQ(ScrForm->geometry(), regionBounds);
    EXPECT_TRUE(ScreenForm->RegionSelected);
    EXPECT_FALSE(cam_->Recording);
    EXPECT_EQ(cam_->Thread, nullptr);
  }

  // Thread is not checked here, since a failed attempt may already have ended it while the button
  // still shows Stop.
  void ExpectRecording() {
    EXPECT_TRUE(ScreenForm->bt_Record->isEnabled());
    EXPECT_TRUE(ScreenForm->bt_Record->Pressed());
    EXPECT_EQ(ScreenForm->bt_Record->text(), "Stop");
    ExpectSettingButtons(false);
    EXPECT_FALSE(ScrForm->isVisible());
    EXPECT_FALSE(ScrForm->BorderSizeable());
    EXPECT_TRUE(ScreenForm->RegionSelected);
  }

  // Presses Stop and returns the message boxes it showed.
  QStringList Stop() {
    // The watcher collects each message box shown while it lives; Seen() gives them as
    // "title\ttext".
    testsupport::ModalWatcher watcher;
    ScreenForm->bt_Record->click();
    return watcher.Seen();
  }

  QString Created(const std::string& name) const {
    // Title and text are joined by a tab, the way Seen() reports a message box.
    return "Vorlix\tFile '" + QString::fromStdString(OutputFolder() + name) + "' created.";
  }

  ObservingCam* cam_ = nullptr;
};

TEST_F(RecordCommand, FirstRecordingTakesTheDialogsInitialControlsAndStopReportsTheClosedFile) {
  // Camera values that the command must overwrite.
  cam_->Quality = 1234;
  cam_->FramesPerSecond = 33;
  cam_->FrameIntervalMs = 3;
  cam_->CompressorIndex = 7;
  cam_->WithCursor = false;
  cam_->FollowRegion = false;
  ShowRegion();
  const QRect regionBounds = ScrForm->geometry();

  ScreenForm->bt_Record->click();
  // These are the values the options dialog's controls start with; the camera's own values set
  // above are all replaced.
  EXPECT_EQ(cam_->Quality, 5000);
  EXPECT_EQ(cam_->FramesPerSecond, 11);
  EXPECT_EQ(cam_->FrameIntervalMs, 91);
  EXPECT_EQ(cam_->CompressorIndex, -1);
  EXPECT_TRUE(cam_->WithCursor);
  EXPECT_TRUE(cam_->FollowRegion);
  EXPECT_TRUE(cam_->ShowMarker);
  ExpectRecording();
  // The default name in the output folder, shown in full as Label6's tooltip once Record is
  // pressed.
  const QString file = QString::fromStdString(OutputFolder() + "My video.avi");
  EXPECT_EQ(ScreenForm->Label6->toolTip(), file);

  // RecordAVI runs on another thread, so events are pumped until it has logged its call.
  ASSERT_TRUE(PumpUntil([&] { return cam_->Attempts().size() == 1; }));
  const Attempt a = cam_->Attempts().front();
  EXPECT_EQ(a.file, file);
  EXPECT_EQ(a.region, ScrForm);
  EXPECT_EQ(a.quality, 5000);
  EXPECT_EQ(a.fps, 11);
  EXPECT_EQ(a.intervalMs, 91);
  EXPECT_EQ(a.index, -1);
  EXPECT_TRUE(a.withCursor && a.followRegion && a.showMarker);

  // The file appears only when the thread has closed it; the stop waits for that, serving events
  // under a busy cursor.
  int ticks = 0;
  bool busyCursor = false;
  // Ticks every 10 ms while Stop waits. A tick proves events are served, and each tick also notes
  // whether a wait cursor was set.
  QTimer ui;
  QObject::connect(&ui, &QTimer::timeout, [&] {
    ++ticks;
    const QCursor* cursor = QApplication::overrideCursor();
    busyCursor |= cursor && cursor->shape() == Qt::WaitCursor;
  });
  ui.start(10);
  // Stop returns only after the thread has slept 400 ms and written the file, so the message box
  // names it as created.
  EXPECT_EQ(Stop(), QStringList{Created("My video.avi")});
  EXPECT_GE(ticks, 2) << "the UI was served while the file was closed";
  EXPECT_TRUE(busyCursor) << "a busy cursor while the file is finished";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "and the ordinary one afterwards";
  ExpectReady(regionBounds);
}

// Each press picks a fresh name: the plain one first, then the 001_ and 002_ prefixes while
// earlier files exist.
TEST_F(RecordCommand, RecordingsGoToTheNextFreeNames) {
  ShowRegion();
  const QRect regionBounds = ScrForm->geometry();
  const char* names[] = {"My video.avi", "001_My video.avi", "002_My video.avi"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ScreenForm->bt_Record->click();
    const QString file = QString::fromStdString(OutputFolder() + name);
    EXPECT_EQ(ScreenForm->Label6->toolTip(), file) << "shown before the recording runs";
    EXPECT_EQ(ScreenForm->VideoFileName, file);
    // Gives the thread time to log its attempt and reach its wait before the stop.
    windowstest::Pump(100);
    EXPECT_EQ(Stop(), QStringList{Created(name)});
    ExpectReady(regionBounds);
  }
  ASSERT_EQ(cam_->Attempts().size(), 3u);
  EXPECT_EQ(cam_->Attempts()[2].file, QString::fromStdString(OutputFolder() + names[2]));
}

TEST_F(RecordCommand, StopAfterAFailedAttemptSaysTheFileCannotBeCreated) {
  cam_->failAtOnce = true;
  ShowRegion();
  const QRect regionBounds = ScrForm->geometry();
  ScreenForm->bt_Record->click();
  // The thread has ended on its own; the button waits for the user.
  ASSERT_TRUE(PumpUntil([&] { return cam_->Thread == nullptr && cam_->Attempts().size() == 1; }));
  windowstest::Pump(100);
  // The windows stay in the recording state until the user presses Stop, even though the thread
  // has already ended.
  ExpectRecording();
  const QString expected = "Vorlix\tCannot create file '" + QString::fromStdString(OutputFolder() + "My video.avi") +
                           "'";
  EXPECT_EQ(Stop(), QStringList{expected});
  ExpectReady(regionBounds);
}

TEST_F(RecordCommand, ARecordingThreadThatCannotStartIsAnErrorAndLeavesTheWindowsReady) {
  ShowRegion();
  const QRect regionBounds = ScrForm->geometry();
  // Set after ShowRegion, so only starting the thread fails.
  cam_->threadFails = true;
  {
    testsupport::ModalWatcher watcher;
    ScreenForm->bt_Record->click();
    EXPECT_EQ(watcher.Seen(), QStringList{"Error\tError Creating AVI file"});
  }
  ExpectReady(regionBounds);
  // An empty log shows that RecordAVI never ran.
  EXPECT_TRUE(cam_->Attempts().empty());

  // Nothing is left waiting: the next recording starts and stops as usual.
  cam_->threadFails = false;
  ScreenForm->bt_Record->click();
  ExpectRecording();
  ASSERT_TRUE(PumpUntil([&] { return cam_->Attempts().size() == 1; }));
  EXPECT_EQ(Stop(), QStringList{Created("My video.avi")}) << "the failed start left no file";
  ExpectReady(regionBounds);
}

// Sound chosen and then a GIF file: Record says a GIF holds no sound before anything is created,
// rather than recording without it unseen.
TEST_F(RecordCommand, SoundIntoAGifIsRefusedBeforeAnything) {
  ShowRegion();
  const QRect regionBounds = ScrForm->geometry();
  // The second argument picks OK, as against the cancelled runs with false.
  RunOptions([] { OptionDlg->ComboBoxSound->setCurrentIndex(1); }, true);  // Desktop sound
  const std::string file = OutputFolder() + "clip.gif";
  // Setting VideoFileName directly chooses the GIF type without going through a save dialog.
  ScreenForm->VideoFileName = QString::fromStdString(file);
  {
    testsupport::ModalWatcher watcher;
    ScreenForm->bt_Record->click();
    EXPECT_EQ(watcher.Seen(), QStringList{"Error\tGIF files hold no sound: set Sound to None in the video options, or "
                                          "choose another type of file."});
  }
  ExpectReady(regionBounds);
  EXPECT_TRUE(cam_->Attempts().empty());
  // No file on disk shows the refusal came before any writing.
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Video 1, chosen for an AVI file, cannot go into an MP4: Record says so before anything is
// created, and the windows are ready again; the dialog then offers what an MP4 holds.
TEST_F(RecordCommand, ACompressorTheVideoFilesKindCannotHoldIsRefusedBeforeAnything) {
  ShowRegion();
  const QRect regionBounds = ScrForm->geometry();
  RunOptions([] { ASSERT_EQ(OptionDlg->ComboBoxCompressor->currentIndex(), 0); }, true);  // Video 1
  const std::string file = OutputFolder() + "clip.mp4";
  ScreenForm->VideoFileName = QString::fromStdString(file);
  {
    testsupport::ModalWatcher watcher;
    ScreenForm->bt_Record->click();
    EXPECT_EQ(watcher.Seen(), QStringList{"Error\tMP4 files cannot hold Video 1 (fast, large files): choose "
                                          "another compressor in the video options, or another type of file."});
  }
  ExpectReady(regionBounds);
  EXPECT_TRUE(cam_->Attempts().empty());
  EXPECT_FALSE(std::filesystem::exists(file));

  RunOptions([] {}, true);  // opens on H.264, the MP4's own
  ScreenForm->bt_Record->click();
  ExpectRecording();
  ASSERT_TRUE(PumpUntil([&] { return cam_->Attempts().size() == 1; }));
  // The logged index selects an entry in the camera's Compressors, whose FOURCC shows H.264 was
  // the one used.
  EXPECT_EQ(cam_->Compressors[cam_->Attempts()[0].index].fccHandler, mmioFOURCC('H', '2', '6', '4'));
  EXPECT_EQ(Stop(), QStringList{Created("clip.mp4")});
}

TEST_F(RecordCommand, AFileWhoseEndCouldNotBeWrittenIsNotReportedAsCreated) {
  cam_->endNotWritten = true;
  ShowRegion();
  ScreenForm->bt_Record->click();
  windowstest::Pump(100);
  const std::string file = OutputFolder() + "My video.avi";
  EXPECT_EQ(Stop(), QStringList{"Vorlix\tCannot create file '" + QString::fromStdString(file) + "'"});
  // FileFinished was false, yet the written file stays on disk.
  EXPECT_TRUE(std::filesystem::exists(file)) << "what was recorded is left where it is";
}

TEST_F(RecordCommand, ACancelledDialogLeavesTheNextRecordingsSettingsAndTheNextOpeningResetsTheBars) {
  RunOptions(
      [] {
        OptionDlg->TrackBarPlayback->setValue(990);  // 50 fps
        OptionDlg->TrackBarQuality->setValue(80);
        OptionDlg->CheckBox1->setChecked(false);
        PressKey(OptionDlg->ComboBoxCompressor, Qt::Key_Down);
      },
      false);
  // Still the camera's values from before: a cancel copies none of the dialog's controls into the
  // camera.
  EXPECT_EQ(cam_->Quality, 6550);
  EXPECT_EQ(cam_->FramesPerSecond, 10);

  // The recording takes what the controls held before the dialog opened.
  ShowRegion();
  ScreenForm->bt_Record->click();
  // Record reads the dialog's controls as they were before the cancelled edits, not the edits
  // themselves.
  EXPECT_EQ(cam_->Quality, 5000);
  EXPECT_EQ(cam_->FramesPerSecond, 11);
  EXPECT_EQ(cam_->FrameIntervalMs, 91);
  EXPECT_TRUE(cam_->WithCursor);
  EXPECT_EQ(cam_->CompressorIndex, -1) << "no compressor was ever chosen";
  Stop();

  // A recording after an OK, then a cancelled change: the OK's values.
  RunOptions(
      [] {
        OptionDlg->TrackBarPlayback->setValue(990);
        OptionDlg->TrackBarQuality->setValue(80);
        OptionDlg->CheckBox1->setChecked(false);
      },
      true);
  RunOptions(
      [] {
        OptionDlg->TrackBarPlayback->setValue(0);
        OptionDlg->CheckBox1->setChecked(true);
        PressKey(OptionDlg->ComboBoxCompressor, Qt::Key_Down);
      },
      false);
  ScreenForm->bt_Record->click();
  // Quality bar 80 became 8000, and the playback bar at 990 became 50 fps.
  EXPECT_EQ(cam_->Quality, 8000);
  EXPECT_EQ(cam_->FramesPerSecond, 50);
  EXPECT_FALSE(cam_->WithCursor);
  EXPECT_EQ(cam_->CompressorIndex, 0) << "the line shown at the OK";
  Stop();

  // The camera now holds the last recording's values; opening takes the bars from there.
  OptionDlg->TrackBarPlayback->setValue(500);
  OptionDlg->TrackBarQuality->setValue(10);
  RunOptions(
      [] {
        // Taken from the camera's 50 fps rather than the 990 that was set, so the bar reads 999.
        EXPECT_EQ(OptionDlg->TrackBarPlayback->value(), 999);
        EXPECT_EQ(OptionDlg->TrackBarQuality->value(), 80);
        EXPECT_EQ(OptionDlg->labelFPSPlayback->text(), "50 fps");
      },
      false);
}

TEST_F(RecordCommand, WithoutARegionItOnlyAsksForOne) {
  ASSERT_FALSE(ScreenForm->RegionSelected);
  testsupport::ModalWatcher watcher;
  // Calls the handler directly, without a click.
  ScreenForm->bt_recordClick(ScreenForm->bt_Record);
  EXPECT_EQ(watcher.Seen(), QStringList{"Vorlix\tSelect the Screen Region, please!"});
  EXPECT_EQ(ScreenForm->bt_Record->text(), "Record");
  EXPECT_FALSE(cam_->Recording);
  // The camera keeps its own quality, so nothing was copied from the dialog.
  EXPECT_EQ(cam_->Quality, 6550);
  EXPECT_EQ(ScreenForm->Label6->toolTip(), QString::fromStdString(OutputFolder() + "My video.avi"));
  ExpectSettingButtons(true);
}

TEST_F(RecordCommand, StopUndoesOneTopMostSuspension) {
  ShowRegion();
  ScreenForm->bt_Record->click();
  platform::TopMostWindows& topMost = platform::TopMostWindows::Instance();
  // Two extra suspensions while recording, so the count shows Stop removes exactly one and not all
  // of them.
  topMost.Suspend();
  topMost.Suspend();
  const int before = topMost.SuspensionCount();
  Stop();
  EXPECT_EQ(topMost.SuspensionCount(), before - 1);
}

}  // namespace
