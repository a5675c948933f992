// The start delay of the main window's stills and recordings: counted down on the region window's
// strip or beside the area, cancelled by Esc, Stop or the region window closing.
#include <QSpinBox>

#include "app/ScreenUnit.h"
#include "app/start_countdown.h"
#include "windows/ScrUnit.h"
#include "windows/optdlg.h"

int TScreenForm::StartDelaySeconds() const {
  // The dialog's controls are the settings' store, whether or not the dialog was ever opened.
  return commandDelay_ ? *commandDelay_ : OptionDlg->SpinBoxDelay->value();
}

bool TScreenForm::CountDown(const app::CaptureRectangle& area) {
  if (!countdown_) countdown_ = std::make_unique<app::StartCountdown>();
  const QRect rect(area.left, area.top, area.Width(), area.Height());
  countdownCancelled_ = !countdown_->Run(StartDelaySeconds(), ScrForm, rect);
  return !countdownCancelled_;
}

bool TScreenForm::CountingDown() const { return countdown_ && countdown_->Running(); }

void TScreenForm::CancelCountdown() {
  if (countdown_) countdown_->Cancel();
}
