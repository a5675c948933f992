#pragma once
// CountdownBadge: the seconds left before a capture, in a small window of their own beside the
// area to be captured, for when no region window shows them. It takes no focus and no clicks.
#include <QRect>
#include <QWidget>

namespace widgets {

class CountdownBadge : public QWidget {
  Q_OBJECT
 public:
  explicit CountdownBadge(QWidget* parent = nullptr);

  // Shows `seconds` beside `area` on `screen`.
  void ShowCount(int seconds, const QRect& area, const QRect& screen);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int seconds_ = 0;
};

// Where a badge of `size` stands beside `area`: right of its top, else left of it, else above or
// below it, always within `screen`. An area that leaves no room outside it (the whole screen)
// has the badge in its top-right corner, where the badge is hidden again before the capture.
QPoint BadgePosition(const QRect& area, const QSize& size, const QRect& screen);

}  // namespace widgets
