#pragma once
// StartCountdown: the seconds before a still or a recording starts. They show on the region
// window's strip while it is shown, else on a badge beside the area to be captured; Esc in any of
// the program's windows or Cancel() ends the count early, and then nothing is captured.
#include <QEventLoop>
#include <QObject>
#include <QRect>
#include <memory>

class TScrForm;
namespace widgets {
class CountdownBadge;
}

namespace app {

class StartCountdown : public QObject {
  Q_OBJECT
 public:
  StartCountdown();
  ~StartCountdown() override;

  // Counts `seconds` down, serving events meanwhile; true when the count ran out, false when it
  // was cancelled (or the program is ending). Nothing of the count is on the screen on return.
  bool Run(int seconds, TScrForm* region, const QRect& area);
  void Cancel();
  bool Running() const { return loop_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(int seconds);
  void Hide();

  QEventLoop* loop_ = nullptr;
  bool cancelled_ = false;
  TScrForm* region_ = nullptr;
  QRect area_;
  std::unique_ptr<widgets::CountdownBadge> badge_;
};

}  // namespace app
