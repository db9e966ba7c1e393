// Light controls of the shell's base library: a label that takes the hot-tracking colour under the
// mouse, a captioned frame or separator line, a movable horizontal ruler, a combo box whose item
// list always inserts, the shared image lists, and the characters menus may choose as hot keys.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/components.h"

namespace zorv {

// Set while one of the shell's controls is being dragged: hover changes nothing then.
bool& ZcoDragInProgress();

class TzcoLabel : public QLabel, public ui::Component {
  Q_OBJECT
  ZORV_UI_PUBLISHED(TzcoLabel)
public:
  explicit TzcoLabel(ui::Component* owner = nullptr, QWidget* parent = nullptr);
  ~TzcoLabel() override;
  QWidget* widget() override { return this; }
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool value);
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  bool MouseInside() const { return mouseInside_; }
  QPointer<QWidget> FocusControl;
  // Whether the label draws its text itself now (hot or flat-disabled), and in which colour.
  bool DrawsItself() const;
  QColor TextColor() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  bool hotTrack_ = true, flat_ = false, mouseInside_ = false;
};

enum class TzcoGroupBoxStyle { gsStandard, gsTopLine, gsNoFrame };

// The caption box of a group frame of `width` whose caption measures `textWidth` by `textHeight`
// (empty for an empty caption).
QRect GroupFrameCaptionBox(TzcoGroupBoxStyle style, bool rightToLeft, int width, int textWidth, int textHeight);

class TzcoGroupFrame : public QWidget, public ui::Component {
  Q_OBJECT
  ZORV_UI_PUBLISHED(TzcoGroupFrame)
public:
  explicit TzcoGroupFrame(ui::Component* owner = nullptr, QWidget* parent = nullptr);
  ~TzcoGroupFrame() override;
  QWidget* widget() override { return this; }

  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TzcoGroupBoxStyle Style() const { return style_; }
  void SetStyle(TzcoGroupBoxStyle style);
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool value);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool value);
  QPointer<QWidget> FocusControl;
  // The caption's measured extent (accelerator marks removed).
  QSize CaptionExtent() const { return extent_; }
  QRect CaptionBox() const;
  bool MouseInside() const { return mouseInside_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void Measure();
  std::string caption_;
  TzcoGroupBoxStyle style_ = TzcoGroupBoxStyle::gsStandard;
  bool flat_ = false, hotTrack_ = true, showAccelChar_ = true, mouseInside_ = false;
  QSize extent_;
  int shortcutId_ = 0;
};

class TzcoRuler : public QWidget, public ui::Component {
  Q_OBJECT
  ZORV_UI_PUBLISHED(TzcoRuler)
public:
  explicit TzcoRuler(ui::Component* owner = nullptr, QWidget* parent = nullptr);
  ~TzcoRuler() override;
  QWidget* widget() override { return this; }

  bool AlphaBlend() const { return alphaBlend_; }
  void SetAlphaBlend(bool value);
  int AlphaBlendValue() const { return alphaValue_; }
  void SetAlphaBlendValue(int value);
  int SmallChange() const { return smallChange_; }
  // Values of 0 and below are refused (the old step stays).
  void SetSmallChange(int value);
  bool Transparent = false;
  std::string Caption;
  // Ctrl+Down and Ctrl+Up move the ruler by the small step and consume the key (set to 0).
  void MoveByKey(int& key, int shiftState);
  bool Dragging() const { return dragging_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  bool alphaBlend_ = false;
  int alphaValue_ = 255;
  int smallChange_ = 5;
  bool dragging_ = false;
  int lastY_ = 0;
  bool painting_ = false;
};

// Paints a widget and its visible children into the painter with the widget's origin at x, y.
void PaintWindowTree(QWidget& window, QPainter& painter, int x, int y);

// The item list of TzcoComboBox.
class TzcoCustomComboBoxStrings {
public:
  explicit TzcoCustomComboBoxStrings(QComboBox& box) : box_(box) {}
  int Add(const std::string& text);
  std::string Get(int index) const;  // empty for an index without an item
  void Insert(int index, const std::string& text);
  int Count() const { return box_.count(); }

private:
  QComboBox& box_;
};

class TzcoComboBox : public QComboBox, public ui::Component {
  Q_OBJECT
  ZORV_UI_PUBLISHED(TzcoComboBox)
public:
  explicit TzcoComboBox(ui::Component* owner = nullptr, QWidget* parent = nullptr);
  ~TzcoComboBox() override;
  QWidget* widget() override { return this; }
  TzcoCustomComboBoxStrings& Items() { return items_; }
  // The user chose an item.
  ui::EventHandler OnChangeEvent;

private:
  TzcoCustomComboBoxStrings items_{*this};
};

// The shared image lists, addressed by index (small images and 32 by 32 ones).
class TzcoCommonImages {
public:
  static constexpr int kCount = 66;
  TzcoCommonImages();
  QPixmap Images(int index) const;
  QPixmap LargeImages(int index) const;
  int Count() const { return int(small_.size()); }
  // The one instance the report layer makes at its start (nullptr before).
  static TzcoCommonImages*& Instance();

private:
  std::vector<QPixmap> small_, large_;
};

// The characters menus may choose as automatic hot keys: digits and the Russian letters without Ё
// (Windows-1251).
const std::string& MenuHotKeys();

}  // namespace zorv
