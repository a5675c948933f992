/*
 * Draws a flat, focusless button by hand, with its glyph above or beside its caption. It looks
 * raised while hovered and sunken while down or checked. A greyed copy of the glyph, made once in
 * the constructor, stands for the disabled state. Describe gives the button its own key, tooltip
 * and screen-reader texts, and SetDropDownMenu turns a click into a menu below it. ButtonSeparator
 * paints a three-line groove between groups.
 */
#include "image_button.h"

#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStyle>

namespace widgets {
namespace {

QPixmap Greyed(const QPixmap& source) {
  // Converted to ARGB32 so each scanline can be read as an array of QRgb.
  QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // The grey runs from 128 to 213 and the alpha is halved. An opaque black pixel becomes grey
      // 128 with alpha 127.
      const int grey = 128 + qGray(line[x]) / 3;
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
    }
  }
  return QPixmap::fromImage(image);
}

}  // namespace

ImageButton::ImageButton(const QString& caption, const QPixmap& glyph, const QColor& captionColor, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), disabledGlyph_(Greyed(glyph)), captionColor_(captionColor) {
  setText(caption);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
}

void ImageButton::SetDropDownMenu(QMenu* menu) {
  menu_ = menu;
  // exec() opens the menu at the button's bottom-left corner in screen coordinates and returns
  // once it closes. A null menu_ opens nothing.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (menu_) menu_->exec(mapToGlobal(QPoint(0, height())));
  });
}

QString TooltipWithKey(const QString& description, const QKeySequence& key) {
  // NativeText writes the key as the platform shows it, for example "Takes a still (Alt+F)".
  return QString("%1 (%2)").arg(description, key.toString(QKeySequence::NativeText));
}

void ImageButton::Describe(const QString& description, const QKeySequence& key, const QString& name) {
  // A shortcut of its own: the button's would be replaced by its caption's mnemonic at every
  // setText ("Record" becomes "Stop"). It is live only while the button is shown and enabled.
  auto* shortcut = new QShortcut(key, this);
  // animateClick shows the button pressed briefly and then emits clicked, as a mouse click would.
  connect(shortcut, &QShortcut::activated, this, &QAbstractButton::animateClick);
  setToolTip(TooltipWithKey(description, key));
  // Without a name of its own a screen reader reads the caption, as it stands at the moment.
  if (!name.isEmpty()) setAccessibleName(name);
  setAccessibleDescription(description);
}

// The same 50 x 45 whatever the caption or glyph.
QSize ImageButton::sizeHint() const { return QSize(50, 45); }

void ImageButton::enterEvent(QEnterEvent* event) {
  // hot_ drives the hover highlight. WA_Hover, set in the constructor, makes the widget repaint on
  // entering and leaving.
  hot_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
  hot_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  const bool sunken = isDown() || isChecked();
  // A disabled button gets no hover highlight, but a checked one still looks sunken.
  if (sunken || (hot_ && isEnabled())) {
    // Translucent white inside, with a light top-left edge and a dark bottom-right one while
    // raised, swapped while sunken.
    painter.fillRect(r.adjusted(1, 1, -1, -1), QColor(255, 255, 255, sunken ? 90 : 50));
    painter.setPen(sunken ? QColor(80, 80, 80) : Qt::white);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(sunken ? Qt::white : QColor(80, 80, 80));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
  }
  const QPixmap& glyph = isEnabled() ? glyph_ : disabledGlyph_;
  // Sunken contents move one pixel right and down.
  const int shift = sunken ? 1 : 0;
  const bool hasCaption = !text().isEmpty();
  const int captionHeight = hasCaption ? fontMetrics().height() : 0;
  // Glyph and caption are stacked and centred as one block. At height 45 with a 24-pixel glyph and
  // a 16-pixel caption the glyph top is (45 - 24 - 16) / 2 = 2, never less than 1.
  const int glyphTop = qMax(1, (r.height() - glyph.height() - captionHeight) / 2);
  if (!glyph.isNull()) {
    // Wider than 60 pixels with a caption, the glyph sits at x 4, centred vertically, and the
    // caption fills the space to its right.
    const int glyphLeft = hasCaption && r.width() > 60 ? 4 : (r.width() - glyph.width()) / 2;
    const int top = hasCaption && r.width() > 60 ? (r.height() - glyph.height()) / 2 : glyphTop;
    painter.drawPixmap(glyphLeft + shift, top + shift, glyph);
  }
  if (hasCaption) {
    painter.setPen(isEnabled() ? captionColor_ : QColor(140, 140, 140));
    QRect textRect = r.width() > 60 ? r.adjusted(glyph.width() + 4, 0, 0, 0)
                                    : QRect(0, glyphTop + glyph.height(), r.width(), captionHeight);
    painter.drawText(textRect.translated(shift, shift), Qt::AlignCenter, text());
  }
}

ButtonSeparator::ButtonSeparator(QWidget* parent) : QWidget(parent) { setFixedWidth(3); }

void ButtonSeparator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::white);
  // White, mid-grey and dark-grey columns, 2 pixels short at each end.
  painter.drawLine(0, 2, 0, height() - 3);
  painter.setPen(QColor(160, 160, 160));
  painter.drawLine(1, 2, 1, height() - 3);
  painter.setPen(QColor(80, 80, 80));
  painter.drawLine(2, 2, 2, height() - 3);
}

}  // namespace widgets
