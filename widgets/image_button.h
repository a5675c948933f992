#pragma once
// A flat button with a glyph above its caption. Checkable buttons are toggles that may all be up:
// a click flips the pressed state before `clicked` is emitted; setChecked() from code emits no click.
#include <QAbstractButton>
#include <QColor>
#include <QKeySequence>
#include <QPixmap>

class QMenu;

namespace widgets {

// A control's tooltip that ends with the key that reaches it: "Takes a still (Alt+F)".
QString TooltipWithKey(const QString& description, const QKeySequence& key);

class ImageButton : public QAbstractButton {
  Q_OBJECT
 public:
  ImageButton(const QString& caption, const QPixmap& glyph, const QColor& captionColor, QWidget* parent = nullptr);

  // A drop-down button: a click opens `menu` below the button.
  void SetDropDownMenu(QMenu* menu);
  // What the button does, for its tooltip and for screen readers, and the key that presses it
  // (the buttons take no focus, so that the keyboard reaches each by its key): the tooltip ends
  // with the key, as "Takes a still (Alt+F)". `name` replaces the caption where the caption
  // alone is ambiguous ("Modify").
  void Describe(const QString& description, const QKeySequence& key, const QString& name = QString());
  bool Pressed() const { return isChecked(); }
  void SetPressed(bool pressed) { setChecked(pressed); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QPixmap glyph_;
  QPixmap disabledGlyph_;
  QColor captionColor_;
  QMenu* menu_ = nullptr;
  bool hot_ = false;
};

// The 3-pixel raised separator between groups of buttons.
class ButtonSeparator : public QWidget {
 public:
  explicit ButtonSeparator(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace widgets
