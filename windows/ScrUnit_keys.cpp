// The region window from the keyboard: Esc closes it as its close button does, the arrows move
// it a pixel at a time and Ctrl with the arrows sizes it from its right and bottom edges; with
// Shift each step is ten pixels.
#include <QKeyEvent>
#include <QToolButton>

#include "windows/ScrUnit.h"

namespace {

constexpr int kFineStep = 1, kCoarseStep = 10;

// The direction an arrow key points in; none for other keys.
QPoint ArrowDirection(int key) {
  switch (key) {
    case Qt::Key_Left: return QPoint(-1, 0);
    case Qt::Key_Right: return QPoint(1, 0);
    case Qt::Key_Up: return QPoint(0, -1);
    case Qt::Key_Down: return QPoint(0, 1);
    default: return QPoint();
  }
}

}  // namespace

void TScrForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    LMDSpeedButton1->animateClick();
    return;
  }
  const QPoint direction = ArrowDirection(event->key());
  // A region without its frame is being recorded: it stays where it is.
  if (direction.isNull() || !sizeable_) {
    QWidget::keyPressEvent(event);
    return;
  }
  const QPoint step = direction * ((event->modifiers() & Qt::ShiftModifier) ? kCoarseStep : kFineStep);
  if (event->modifiers() & Qt::ControlModifier) {
    const QSize least = minimumSize();
    resize(std::max(width() + step.x(), least.width()), std::max(height() + step.y(), least.height()));
  } else {
    move(pos() + step);
  }
}
