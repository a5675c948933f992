// The region window's drawn frame: layout, painting, the cut-out and resizing from the edges.
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "windows/ScrUnit.h"

namespace {

// How far along an edge from a corner the pointer resizes both ways.
constexpr int kCornerReach = 12;
const QColor kFrameFace(212, 208, 200);
const QColor kFrameLine(64, 64, 64);

// Opposite corners share a diagonal pointer. Any other set with a left or right edge gets the
// horizontal pointer, and only top or bottom gets the vertical one. It is called only with a
// non-empty set.
Qt::CursorShape SizingCursor(Qt::Edges edges) {
  if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) return Qt::SizeFDiagCursor;
  if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) return Qt::SizeBDiagCursor;
  if (edges & (Qt::LeftEdge | Qt::RightEdge)) return Qt::SizeHorCursor;
  return Qt::SizeVerCursor;
}

}  // namespace

void TScrForm::LayoutControls() {
  const QRect client = ClientRect();
  // The strip spans the client area's top. The icon is at its left, the close button at its right,
  // and the countdown fills what lies between. At client width 478 the label is 478 - 25 - 4 - 23
  // = 426 wide, and std::max keeps it from going negative.
  Panel1->setGeometry(client.left(), client.top(), client.width(), kPanelHeight);
  Image1->setGeometry(0, 0, kIconWidth, kPanelHeight);
  LMDSpeedButton1->setGeometry(client.width() - kCloseButtonWidth, 0, kCloseButtonWidth, kPanelHeight);
  LabelCountdown->setGeometry(kIconWidth + 4, 0, std::max(0, client.width() - kIconWidth - 4 - kCloseButtonWidth),
                              kPanelHeight);
}

void TScrForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutControls();
  // Without the frame the window has no mask to renew: SetBorderSizeable cleared it.
  if (sizeable_) FormResize();
}

QRect TScrForm::InsideRect() const {
  // For the initial 485 x 348 window this runs from (3,26) to (480,344).
  return QRect(QPoint(kFrameLeft, kInsideTop), QPoint(width() - kFrameRight - 1, height() - kFrameBottom - 1));
}

void TScrForm::FormResize() {
  // The inside lies within rect(), so xored leaves the frame and the strip as the window's shape.
  // The hole lets what lies below show and take clicks.
  setMask(QRegion(rect()).xored(QRegion(InsideRect())));
  update();
}

void TScrForm::paintEvent(QPaintEvent*) {
  if (!sizeable_) return;  // the white background is all there is
  QPainter painter(this);
  painter.fillRect(rect(), kFrameFace);
  painter.setPen(kFrameLine);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.fillRect(ClientRect(), Qt::white);
  if (translucent_) {
    // Source mode writes the transparent pixels as they are. The default SourceOver would leave
    // the white beneath them unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(InsideRect(), Qt::transparent);
  }
}

Qt::Edges TScrForm::EdgesAt(const QPoint& pos) const {
  if (!sizeable_) return {};
  const QRect client = ClientRect();
  Qt::Edges edges;
  // Left of the client area is the frame. At width 485 the client spans x 3 to 480, so x 0 to 2 is
  // the left edge and 481 to 484 the right.
  if (pos.x() < client.left()) edges |= Qt::LeftEdge;
  if (pos.x() > client.right()) edges |= Qt::RightEdge;
  if (pos.y() < client.top()) edges |= Qt::TopEdge;
  if (pos.y() > client.bottom()) edges |= Qt::BottomEdge;
  if (!edges) return edges;
  // Near a corner a side edge resizes both ways, as a sizing frame does.
  if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
    // Within 12 pixels of the window's top or bottom, a side edge also takes the top or bottom
    // edge: x 1, y 5 gives left and top.
    if (pos.y() < kCornerReach) edges |= Qt::TopEdge;
    if (pos.y() >= height() - kCornerReach) edges |= Qt::BottomEdge;
  }
  if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
    if (pos.x() < kCornerReach) edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kCornerReach) edges |= Qt::RightEdge;
  }
  return edges;
}

void TScrForm::mousePressEvent(QMouseEvent* event) {
  const Qt::Edges edges = EdgesAt(event->position().toPoint());
  // Presses with other buttons, or over the client area, start no resize and leave resizeEdges_ as
  // it was.
  if (event->button() != Qt::LeftButton || !edges) return;
  resizeEdges_ = edges;
  resizeStart_ = event->globalPosition().toPoint();
  resizeStartGeometry_ = geometry();
  resizeByWindowManagerTried_ = false;
}

void TScrForm::mouseMoveEvent(QMouseEvent* event) {
  if (resizeEdges_ && (event->buttons() & Qt::LeftButton)) {
    // Until a window manager takes the resize over, each move sizes the window directly. A
    // successful startSystemResize clears resizeEdges_, so later moves fall through to the cursor
    // update.
    ResizeBySelf(event->globalPosition().toPoint());
    // Handed to the window manager only once the pointer moves: a plain click on the frame must not
    // leave it resizing until the next click.
    if (!resizeByWindowManagerTried_) {
      resizeByWindowManagerTried_ = true;
      if (windowHandle() && windowHandle()->startSystemResize(resizeEdges_)) resizeEdges_ = {};
    }
    return;
  }
  const Qt::Edges edges = EdgesAt(event->position().toPoint());
  if (edges) setCursor(SizingCursor(edges));
  else setCursor(Qt::DragMoveCursor);
}

// Any release ends a resize by ourselves.
void TScrForm::mouseReleaseEvent(QMouseEvent*) { resizeEdges_ = {}; }

void TScrForm::ResizeBySelf(const QPoint& globalPos) {
  const QPoint delta = globalPos - resizeStart_;
  // Each move starts again from the geometry at the press and adds the total movement, so moves do
  // not add up errors. Each dragged edge stops at the minimum size: with a minimum width of 55 and
  // a right edge at 584, the left edge goes no further than 584 + 1 - 55 = 530.
  QRect g = resizeStartGeometry_;
  const QSize least = minimumSize();
  if (resizeEdges_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + delta.x(), g.right() + 1 - least.width()));
  if (resizeEdges_ & Qt::RightEdge) g.setRight(std::max(g.right() + delta.x(), g.left() - 1 + least.width()));
  if (resizeEdges_ & Qt::TopEdge) g.setTop(std::min(g.top() + delta.y(), g.bottom() + 1 - least.height()));
  if (resizeEdges_ & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + delta.y(), g.top() - 1 + least.height()));
  setGeometry(g);
}

bool TScrForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      // Returning true keeps these events from the label and its parents, so a press on the icon
      // never reaches the strip.
      case QEvent::MouseMove: return true;  // the icon's own: no drag starts from it
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
