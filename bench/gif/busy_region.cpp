#include "bench/gif/busy_region.h"

#include <cstdlib>
#include <cstring>

#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
// Where the region sits on the screen: over the document's last lines and the photo.
constexpr int kLeft = 960, kTop = 400;
// The scene's window moves 13 right and 7 down per step; these steps take it across the region
// and back every 100 frames.
constexpr int kFirstStep = 30, kSteps = 50;
constexpr char kTyped[] = "The recording keeps only what changed since the frame before, so typing costs little. ";

int WindowStep(int index) {
  const int phase = index % (2 * kSteps);
  return kFirstStep + (phase < kSteps ? phase : 2 * kSteps - phase);
}

}  // namespace

BusyRegion::BusyRegion() : screen_(kScreenWidth, kScreenHeight) {}

void BusyRegion::RenderFrame(int index, std::vector<std::uint8_t>& bgrx) const {
  std::vector<std::uint8_t> dib;
  screen_.RenderFrame(WindowStep(index), dib);
  // The screen's rows are bottom first; the region's top first.
  QImage region(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(region.scanLine(y),
                dib.data() + static_cast<std::size_t>(kScreenHeight - 1 - kTop - y) * kScreenWidth * 4 + kLeft * 4,
                kWidth * 4);
  {
    QPainter p(&region);
    // A line typed into the document, a character a frame, with its caret blinking.
    p.fillRect(30, 170, 600, 22, QColor(255, 255, 255));
    p.setFont(QFont("DejaVu Sans", 10));
    p.setPen(QColor(0, 0, 0));
    const int typed = index % static_cast<int>(sizeof kTyped - 1);
    const QString text = QString::fromLatin1(kTyped, typed);
    p.drawText(34, 186, text);
    if (index / 4 % 2 == 0) p.fillRect(35 + p.fontMetrics().horizontalAdvance(text), 173, 1, 16, QColor(0, 0, 0));
    // A viewer's progress bar at the photo's foot.
    p.fillRect(20, 450, 300, 14, QColor(60, 60, 66));
    p.fillRect(21, 451, 298 * (index % 150) / 149, 12, QColor(80, 170, 90));
  }
  bgrx.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(bgrx.data() + static_cast<std::size_t>(y) * kWidth * 4, region.constScanLine(y), kWidth * 4);
}
