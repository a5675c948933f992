#include "start_countdown.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <chrono>
#include <cmath>

#include "platform/x11_sync.h"
#include "widgets/countdown_badge.h"
#include "widgets/placement.h"
#include "windows/ScrUnit.h"

namespace app {
namespace {
// How often the shown count is brought up to date.
constexpr int kTickMs = 50;
}  // namespace

StartCountdown::StartCountdown() = default;
StartCountdown::~StartCountdown() = default;

bool StartCountdown::Run(int seconds, TScrForm* region, const QRect& area) {
  if (seconds <= 0) return true;
  if (Running()) return false;  // a count never nests in another
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  region_ = region;
  area_ = area;
  cancelled_ = false;
  QEventLoop loop;
  loop_ = &loop;
  QTimer tick;
  const auto update = [&] {
    const double left = std::chrono::duration<double>(end - Clock::now()).count();
    if (left <= 0) {
      loop.quit();
      return;
    }
    Show(static_cast<int>(std::ceil(left)));
  };
  QObject::connect(&tick, &QTimer::timeout, &loop, update);
  tick.start(kTickMs);
  qApp->installEventFilter(this);
  update();
  // Left early also when the program quits, which ends every event loop.
  if (Clock::now() < end) loop.exec();
  qApp->removeEventFilter(this);
  loop_ = nullptr;
  Hide();
  return !cancelled_ && Clock::now() >= end;
}

void StartCountdown::Cancel() {
  if (!loop_) return;
  cancelled_ = true;
  loop_->quit();
}

bool StartCountdown::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    Cancel();
    return true;  // it cancels the count only: the region window stays open
  }
  return QObject::eventFilter(watched, event);
}

void StartCountdown::Show(int seconds) {
  if (region_ && region_->isVisible()) {
    region_->ShowCountdown(seconds);
    return;
  }
  if (!badge_) badge_ = std::make_unique<widgets::CountdownBadge>();
  const QScreen* screen = QGuiApplication::screenAt(area_.center());
  const QRect screenArea = screen ? screen->geometry() : widgets::PrimaryMonitorArea();
  badge_->ShowCount(seconds, area_, screenArea);
}

void StartCountdown::Hide() {
  if (region_) region_->ShowCountdown(0);
  if (badge_ && badge_->isVisible()) {
    badge_->hide();
    platform::SyncWithServer();  // gone from the screen before anything is grabbed
  }
}

}  // namespace app
