/*
 * Shows a seconds count in a small frameless tool window that stays on top and takes no focus,
 * clicks or activation. ShowCount stores the count, moves the window to the spot BadgePosition
 * picks beside the given area, then shows it, raises it and repaints it. BadgePosition tries four
 * spots outside the area in turn and falls back to a corner inside it.
 */
#include "countdown_badge.h"

#include <QPainter>
#include <algorithm>

namespace widgets {
namespace {

constexpr int kSide = 56;  // a square badge
constexpr int kGap = 6;    // between the badge and the area

}  // namespace

CountdownBadge::CountdownBadge(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus) {
  setWindowTitle("Vorlix countdown");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  resize(kSide, kSide);
}

void CountdownBadge::ShowCount(int seconds, const QRect& area, const QRect& screen) {
  seconds_ = seconds;
  // The move comes before show() so the window first appears where it belongs.
  move(BadgePosition(area, size(), screen));
  show();
  raise();
  update();
}

void CountdownBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(32, 32, 32));
  painter.setPen(QColor(255, 200, 0));
  QFont font = painter.font();
  font.setPixelSize(kSide / 2);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(rect(), Qt::AlignCenter, QString::number(seconds_));
}

QPoint BadgePosition(const QRect& area, const QSize& size, const QRect& screen) {
  const auto fits = [&](const QPoint& at) { return screen.contains(QRect(at, size)); };
  // std::clamp needs its low bound no higher than its high one, so the screen must be at least as
  // tall, and as wide on the next line, as the badge.
  const int top = std::clamp(area.top(), screen.top(), screen.bottom() + 1 - size.height());
  const int left = std::clamp(area.left(), screen.left(), screen.right() + 1 - size.width());
  // Tried in order, right, left, above, below. For an area from (100,100) to (299,199), the first
  // spot is x = 299 + 1 + 6 = 306, y = 100.
  const QPoint candidates[] = {
      {area.right() + 1 + kGap, top},
      {area.left() - kGap - size.width(), top},
      {left, area.top() - kGap - size.height()},
      {left, area.bottom() + 1 + kGap},
  };
  for (const QPoint& at : candidates) {
    if (fits(at)) return at;
  }
  // Nothing outside fits: the badge sits kGap in from the top-right corner of the area's on-screen
  // part, or of the screen if the area is off it. For a 1920-wide inside, x = 1920 - 6 - 56 =
  // 1858, and std::max keeps a narrow inside from pushing it past the left edge.
  const QRect inside = area.intersected(screen).isEmpty() ? screen : area.intersected(screen);
  return {std::max(inside.left(), inside.right() + 1 - kGap - size.width()), inside.top() + kGap};
}

}  // namespace widgets
