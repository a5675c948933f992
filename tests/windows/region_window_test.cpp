// The region window on a real X server with openbox: showing, shape, click-through, dragging,
// resizing and the border style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "app/ScreenUnit.h"
#include "tests/support/x_session.h"
#include "tests/windows/region_fixture.h"
#include "tests/windows/ui_wait.h"
#include "tests/windows/x_window_state.h"
#include "widgets/image_button.h"
#include "windows/ScrUnit.h"

using windowstest::BoundingShape;
using windowstest::ExpectedFrameShape;
using windowstest::HasAboveState;
using windowstest::Pump;
using windowstest::PumpUntil;
using windowstest::ServerGeometry;

namespace {

// Writes a point as "x y" for the pointer commands: QPoint(12, 40) gives "12 40".
std::string At(const QPoint& p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); }

// A plain window that notes where it was clicked.
class ClickRecorder : public QWidget {
 public:
  // Screen positions of the presses in order, compared directly with the points the tests clicked.
  std::vector<QPoint> presses;

 protected:
  // Global rather than window coordinates, so a press matches the screen point from OnScreen.
  void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->globalPosition().toPoint()); }
};

// True when the X server's bounding shape is the frame shape expected for this width and height.
bool ShapeIsFrameOf(QWidget* window, const QSize& size) {
  return BoundingShape(window->winId()) == ExpectedFrameShape(size.width(), size.height());
}

}  // namespace

TEST_F(RegionWindowTest, PressingRegionShowsItCentredAndOnTopAndReleasingClosesIt) {
  ASSERT_FALSE(ScrForm->isVisible());
  ASSERT_FALSE(ScreenForm->bt_Record->isEnabled());
  ASSERT_NO_FATAL_FAILURE(ShowRegion());
  const testsupport::WindowGeometry screen = testsupport::ScreenSize();
  // Client area 478 x 344 inside a frame of 3 + 4 by 1 + 3 pixels.
  EXPECT_EQ(ServerGeometry(ScrForm->winId()), QRect((screen.width - 485) / 2, (screen.height - 348) / 2, 485, 348));
  // The window manager sets the above state after the window maps, so it is waited for.
  EXPECT_TRUE(PumpUntil([] { return HasAboveState(ScrForm->winId()); }));
  EXPECT_TRUE(ScreenForm->bt_Record->isEnabled());
  EXPECT_TRUE(ScreenForm->RegionSelected);

  // Puts the record button in its recording look, so releasing the region can be seen to reset its
  // press, text and enabled state.
  ScreenForm->bt_Record->SetPressed(true);
  ScreenForm->bt_Record->setText("Stop");
  ClickRegionButton();
  // Waits for the titled window to leave the X server, not only for Qt to hide it.
  EXPECT_TRUE(PumpUntil([] { return testsupport::FindWindows("^Screen capture Window$").empty(); }));
  EXPECT_FALSE(ScrForm->isVisible());
  EXPECT_FALSE(ScreenForm->bt_Record->Pressed());
  EXPECT_FALSE(ScreenForm->bt_Record->isEnabled());
  EXPECT_EQ(ScreenForm->bt_Record->text(), "Record");
  EXPECT_FALSE(ScreenForm->RegionSelected);
}

TEST_F(RegionWindowTest, ShapeIsTheFrameAtEverySizeAndTheInsideIsTheCaptureArea) {
  ASSERT_NO_FATAL_FAILURE(ShowRegion());
  // Sizes down to 60 x 31, so the shape is checked well below the first size too.
  for (const QSize size : {QSize(485, 348), QSize(300, 200), QSize(640, 97), QSize(60, 31)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    ScrForm->resize(size);
    // A resize reaches the server later, so the shape is checked only once the server has the new
    // size.
    ASSERT_TRUE(PumpUntil([&] { return ServerGeometry(ScrForm->winId()).size() == size; }));
    EXPECT_TRUE(PumpUntil([&] { return ShapeIsFrameOf(ScrForm, size); }))
        << "shape bounds " << BoundingShape(ScrForm->winId()).rectCount() << " rects";
    // Stills take the client area below the strip: exactly the hole.
    const QRect window = ServerGeometry(ScrForm->winId());
    // The client area less the 25 pixel strip: for 485 x 348 it starts at window + (3, 26) and is
    // 478 x 319, as the frame is 3 + 4 wide and 1 + 3 high.
    const QRect capture(ScrForm->ClientOrigin() + QPoint(0, 25), ScrForm->ClientSize() - QSize(0, 25));
    EXPECT_EQ(capture, QRect(window.x() + 3, window.y() + 26, size.width() - 7, size.height() - 29));
  }
}

TEST_F(RegionWindowTest, ClickInTheHoleReachesTheWindowBelowAlsoAfterAResizeByTheEdge) {
  ASSERT_NO_FATAL_FAILURE(ShowRegion());
  // A full-screen window beneath the region that records where clicks reach it.
  ClickRecorder below;
  below.setWindowTitle("Below");
  const testsupport::WindowGeometry screen = testsupport::ScreenSize();
  below.setGeometry(0, 0, screen.width, screen.height);
  below.show();
  ASSERT_TRUE(PumpUntil([&] { return below.windowHandle()->isExposed(); }));
  Pump(300);
  const QSize size = ScrForm->size();

  // The region's middle is inside the hole, so the press must reach the window below at the same
  // screen point.
  const QPoint hole = OnScreen(size.width() / 2, size.height() / 2);
  Pointer("mousemove " + At(hole) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return !below.presses.empty(); }));
  EXPECT_EQ(below.presses.back(), hole);
  // The frame takes its own clicks.
  below.presses.clear();
  // x = 1 is inside the 3 pixel left frame; the 400 ms pump gives a stray press time to arrive
  // before none is expected.
  Pointer("mousemove " + At(OnScreen(1, size.height() / 2)) + " click 1");
  Pump(400);
  EXPECT_TRUE(below.presses.empty());

  // Resize by the bottom-right corner of the frame, as a user would.
  const QPoint corner = OnScreen(size.width() - 2, size.height() - 2);
  Pointer("mousemove " + At(corner) + " mousedown 1");
  Pointer("mousemove " + At(corner + QPoint(30, 20)));
  // The window manager takes over from here; it must be holding the pointer before it moves on.
  ASSERT_TRUE(PumpUntil([&] { return ServerGeometry(ScrForm->winId()).size() == size + QSize(30, 20); }));
  Pump(200);
  Pointer("mousemove " + At(corner + QPoint(60, 40)));
  Pointer("mouseup 1");
  // The whole drag adds (60, 40): 485 x 348 becomes 545 x 388.
  const QSize grown = size + QSize(60, 40);
  ASSERT_TRUE(PumpUntil([&] { return ServerGeometry(ScrForm->winId()).size() == grown; }))
      << ServerGeometry(ScrForm->winId()).width() << "x" << ServerGeometry(ScrForm->winId()).height();
  // The shape must follow the new size, or the old frame would keep catching clicks.
  EXPECT_TRUE(PumpUntil([&] { return ShapeIsFrameOf(ScrForm, grown); }));
  EXPECT_EQ(ScrForm->size(), grown);

  // What was the bottom frame before is inside the hole now.
  below.presses.clear();
  // Two pixels above the old bottom is 42 above the new one after growing by 40, so it lies in the
  // hole now.
  const QPoint formerFrame = OnScreen(size.width() / 2, size.height() - 2);
  Pointer("mousemove " + At(formerFrame) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return !below.presses.empty(); }));
  EXPECT_EQ(below.presses.back(), formerFrame);
}

// Button is an X button number (1 left, 2 middle, 3 right); moves tells whether the window must
// follow the pointer.
struct DragCase {
  const char* name;
  QPoint grab;  // in window coordinates
  int button;
  bool moves;
};

// Lets gtest print each case by its name.
void PrintTo(const DragCase& c, std::ostream* out) { *out << c.name; }

class RegionDragTest : public RegionWindowTest, public testing::WithParamInterface<DragCase> {};

// The pointer moves twice, (35, 25) then (70, 50); the window must end moved by the second offset,
// or not at all.
TEST_P(RegionDragTest, OnlyALeftPressOnTheStripDragsWithTheGrabbedPointUnderThePointer) {
  const DragCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(ShowRegion());
  const QRect before = ServerGeometry(ScrForm->winId());
  const QPoint start = OnScreen(c.grab.x(), c.grab.y());
  const std::string button = std::to_string(c.button);
  Pointer("mousemove " + At(start) + " mousedown " + button);
  Pointer("mousemove " + At(start + QPoint(35, 25)));
  // The move pointer shows everywhere while the strip is held.
  const auto moveCursorShown = [] {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::SizeAllCursor;
  };
  if (c.moves) EXPECT_TRUE(PumpUntil(moveCursorShown));
  else EXPECT_FALSE(moveCursorShown());
  Pointer("mousemove " + At(start + QPoint(70, 50)));
  Pointer("mouseup " + button);

  const QRect expected = c.moves ? before.translated(70, 50) : before;
  EXPECT_TRUE(PumpUntil([&] { return ServerGeometry(ScrForm->winId()) == expected; }));
  // A second look after a pause: the geometry must stay at the expected place, not merely pass
  // through it.
  Pump(300);
  EXPECT_EQ(ServerGeometry(ScrForm->winId()), expected);
  EXPECT_EQ(ScrForm->pos(), expected.topLeft());
  // Releasing the button removes the move cursor in every case.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Rows 12 and 13 lie in the 25 pixel strip; (15, 13) is on the icon at the strip's left end, where
// even a left press does not drag.
INSTANTIATE_TEST_SUITE_P(Presses, RegionDragTest,
                         testing::Values(DragCase{"LeftOnStrip", {100, 12}, 1, true},
                                         DragCase{"RightOnStrip", {100, 12}, 3, false},
                                         DragCase{"MiddleOnStrip", {100, 12}, 2, false},
                                         DragCase{"LeftOnIcon", {15, 13}, 1, false}),
                         [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST_F(RegionWindowTest, ClosingAndShowingAgainKeepsWhereTheUserLeftIt) {
  ASSERT_NO_FATAL_FAILURE(ShowRegion());
  // Where dragging the strip by (-120, -90) must leave it.
  const QRect moved = ServerGeometry(ScrForm->winId()).translated(-120, -90);
  const QPoint start = OnScreen(150, 10);
  Pointer("mousemove " + At(start) + " mousedown 1");
  Pointer("mousemove " + At(start + QPoint(-120, -90)));
  Pointer("mouseup 1");
  ASSERT_TRUE(
      PumpUntil([&] { return ServerGeometry(ScrForm->winId()) == moved && ScrForm->pos() == moved.topLeft(); }));

  // The close button, at the right end of the strip.
  Pointer("mousemove " + At(OnScreen(ScrForm->width() - 4 - 11, 13)) + " click 1");
  ASSERT_TRUE(PumpUntil([] { return !ScrForm->isVisible(); }));
  // Closing by the button also releases the main window's region button.
  ASSERT_FALSE(ScreenForm->bt_Region->Pressed());
  ASSERT_NO_FATAL_FAILURE(ShowRegion());
  // Shown again where the user left it, not centred as at first.
  EXPECT_EQ(ServerGeometry(ScrForm->winId()), moved);
  EXPECT_TRUE(PumpUntil([&] { return ShapeIsFrameOf(ScrForm, moved.size()); }));
}

TEST_F(RegionWindowTest, TheKeysMoveAndSizeItAndEscClosesIt) {
  ASSERT_NO_FATAL_FAILURE(ShowRegion());
  // The X window id in decimal, as xdotool takes it.
  const std::string window = std::to_string(ScrForm->winId());
  // Keys go to the active window; --sync waits until the window manager has made it active.
  testsupport::Xdotool("windowactivate --sync " + window);
  ASSERT_TRUE(PumpUntil([] { return ScrForm->isActiveWindow(); }));
  // Read before the keys change anything; the shrinking at the end must stop here.
  const QSize least = ScrForm->minimumSize();
  struct KeyCase {
    const char* keys;
    QPoint moved;
    QSize grown;
  };
  // Arrows move by 1 pixel, with shift by 10; ctrl sizes by 1, ctrl+shift by 10.
  const KeyCase cases[] = {
      {"Right", {1, 0}, {0, 0}},     {"shift+Up", {0, -10}, {0, 0}}, {"ctrl+shift+Right", {0, 0}, {10, 0}},
      {"ctrl+Down", {0, 0}, {0, 1}}, {"ctrl+Left", {0, 0}, {-1, 0}},
  };
  for (const KeyCase& keyCase : cases) {
    SCOPED_TRACE(keyCase.keys);
    const QRect before = ServerGeometry(ScrForm->winId());
    // Each case is measured from the geometry left by the one before.
    const QRect after(before.topLeft() + keyCase.moved, before.size() + keyCase.grown);
    // --clearmodifiers keeps any modifier still held from mixing into the keys.
    testsupport::Xdotool(std::string("key --clearmodifiers ") + keyCase.keys);
    EXPECT_TRUE(PumpUntil([&] { return ServerGeometry(ScrForm->winId()) == after; }));
    EXPECT_TRUE(PumpUntil([&] { return ShapeIsFrameOf(ScrForm, after.size()); }));
  }
  // Sizing down stops at the least size, with the strip's icon and close button whole.
  testsupport::Xdotool("key --clearmodifiers --repeat 60 ctrl+shift+Left ctrl+shift+Up");
  // Sixty steps of 10 take up to 600 pixels off each side, more than the 494 x 349 the cases
  // leave.
  EXPECT_TRUE(PumpUntil([&] { return ServerGeometry(ScrForm->winId()).size() == least; }));

  testsupport::Xdotool("key --clearmodifiers Escape");
  // Escape closes it and, as below, resets the region button and RegionSelected.
  EXPECT_TRUE(PumpUntil([] { return !ScrForm->isVisible(); }));
  EXPECT_FALSE(ScreenForm->bt_Region->Pressed());
  EXPECT_FALSE(ScreenForm->RegionSelected);
}

TEST_F(RegionWindowTest, BorderStyleSwitchKeepsTheOuterBoundsAndMovesTheClientArea) {
  ASSERT_NO_FATAL_FAILURE(ShowRegion());
  // The outer bounds, which the client area sits inside at (3, 1), 7 pixels narrower and 4 lower.
  const QRect bounds = ScrForm->geometry();
  EXPECT_EQ(ScrForm->ClientOrigin(), bounds.topLeft() + QPoint(3, 1));
  EXPECT_EQ(ScrForm->ClientSize(), bounds.size() - QSize(7, 4));

  // As a recording does it: no border, then hidden.
  ScrForm->SetBorderSizeable(false);
  ScrForm->hide();
  Pump(200);
  EXPECT_FALSE(ScrForm->BorderSizeable());
  EXPECT_EQ(ScrForm->geometry(), bounds);
  // Without the border the client area is the whole window and no shape mask is set.
  EXPECT_EQ(ScrForm->ClientOrigin(), bounds.topLeft());
  EXPECT_EQ(ScrForm->ClientSize(), bounds.size());
  EXPECT_TRUE(ScrForm->mask().isEmpty());

  // Border back first, then shown: the window must come back at the same outer bounds with the
  // frame shape.
  ScrForm->SetBorderSizeable(true);
  ScrForm->show();
  ASSERT_TRUE(PumpUntil([] { return ScrForm->windowHandle()->isExposed(); }));
  EXPECT_TRUE(PumpUntil([&] { return ServerGeometry(ScrForm->winId()) == bounds; }));
  EXPECT_TRUE(PumpUntil([&] { return ShapeIsFrameOf(ScrForm, bounds.size()); }));
  EXPECT_EQ(ScrForm->ClientOrigin(), bounds.topLeft() + QPoint(3, 1));
}
