// Commands from outside: vorlix --clipboard, --to-file and the recording commands reach the
// running main window through the command socket and run what the hotkeys and the Record button
// run, so that a desktop which keeps the hotkeys from us can still bind keys to them.
#include <QTimer>

#include "app/ScreenUnit.h"
#include "app/window_command_protocol.h"
#include "platform/command_channel.h"
#include "widgets/image_button.h"

namespace {
// How often a window that could not take the socket tries again.
constexpr int kListenRetryMs = 1000;
}  // namespace

void TScreenForm::ListenForCommands() {
  const std::string path = platform::CommandSocketPath();
  if (path.empty()) return;  // commands then take their stills themselves
  if (ListenAt(path)) return;
  // Another window of ours may serve this display, or a command may be removing what an ended
  // window left at that moment: this window serves as soon as the socket is free.
  auto* retry = new QTimer(this);
  connect(retry, &QTimer::timeout, this, [this, retry, path] {
    if (ListenAt(path)) retry->deleteLater();
  });
  retry->start(kListenRetryMs);
}

bool TScreenForm::ListenAt(const std::string& path) {
  auto listener = std::make_unique<platform::CommandListener>();
  if (!listener->Listen(path, [this](const std::string& request) { return AnswerCommand(request); })) {
    return false;
  }
  commands_ = std::move(listener);
  return true;
}

std::string TScreenForm::AnswerCommand(const std::string& line) {
  namespace command = app::window_command;
  const command::Request parsed = command::ParseRequest(line);
  const std::string& request = parsed.command;
  const bool still = request == command::kClipboard || request == command::kToFile;
  const bool recording = request == command::kStartRecording || request == command::kStopRecording ||
                         request == command::kToggleRecording || request == command::kPauseRecording;
  if (!still && !recording) return command::kUnknown;
  // As with the hotkeys, a still never nests in another, nor in a stop that is finishing its file.
  if (StillInProgress || stopInProgress_ || CountingDown()) return command::kBusy;
  // The command's own delay, for this command only.
  commandDelay_ = parsed.delaySeconds;
  const struct ForgetDelay {
    std::optional<int>& delay;
    ~ForgetDelay() { delay.reset(); }
  } forget{commandDelay_};
  if (still) return AnswerStillCommand(request);
  // As the button's click: an error that escapes is shown by the general error handler.
  std::string answer = command::kFailed;
  RunCommand(
      [&] { answer = request == command::kPauseRecording ? AnswerPauseCommand() : AnswerRecordingCommand(request); });
  return answer;
}

std::string TScreenForm::AnswerStillCommand(const std::string& request) {
  namespace command = app::window_command;
  if (request == command::kClipboard) {
    if (CopyStill()) return command::kTaken;
    return countdownCancelled_ ? command::kCancelled : command::kFailed;
  }
  // The name this still was written to: another still may have run since, inside a message box.
  const std::optional<QString> written = SaveStillToFile();
  if (!written) return countdownCancelled_ ? command::kCancelled : command::kFailed;
  return std::string(command::kTaken) + " " + written->toStdString();
}

std::string TScreenForm::AnswerRecordingCommand(const std::string& request) {
  namespace command = app::window_command;
  const bool recording = bt_Record->Pressed();
  const bool start = request == command::kToggleRecording ? !recording : request == command::kStartRecording;
  if (start && recording) return command::kAlreadyRecording;
  if (!start && !recording) return command::kNotRecording;
  if (!start) {
    bt_Record->SetPressed(false);
    const FinishedRecording finished = FinishRecording();
    // Answered before the window reports the file, so that the command does not wait for its box.
    QMetaObject::invokeMethod(
        this, [this, finished] { ReportRecording(finished); }, Qt::QueuedConnection);
    if (!finished.created) return command::kFailed;
    return std::string(command::kStopped) + " " + finished.file.toStdString();
  }
  // As a click on Record: without a region the window says so.
  if (!RegionSelected) {
    bt_recordClick(bt_Record);
    return command::kFailed;
  }
  bt_Record->SetPressed(true);
  StartRecordingCommand();
  if (!bt_Record->Pressed()) {
    return countdownCancelled_ ? command::kCancelled : command::kFailed;  // else the start failed and said why
  }
  return std::string(command::kStarted) + " " + VideoFileName.toStdString();
}

std::string TScreenForm::AnswerPauseCommand() {
  namespace command = app::window_command;
  if (!bt_Pause->isVisible()) return command::kNotRecording;
  bt_Pause->click();
  return std::string(bt_Pause->Pressed() ? command::kPaused : command::kResumed) + " " + VideoFileName.toStdString();
}
