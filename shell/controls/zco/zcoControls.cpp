/*
 * Draws and drives the shell's light Qt widgets, which are also ui components, together with their
 * shared images and hot key characters. Each component class builds a ClassInfo on first use, and
 * its property entries lead to setters or public fields. Most setters store a value and call
 * update(), and paintEvent later reads the stored state. The label and the group frame turn hot as
 * the mouse enters, unless the shared drag flag is set, and a left click passes focus to their
 * FocusControl. The group frame also caches its caption's size, which must be measured again
 * whenever the caption or font changes.
 */
#include "shell/controls/zco/zcoControls.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QIcon>
#include <QPainter>
#include <QRegularExpression>
#include <QShortcutEvent>
#include <QStyle>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "shell/controls/zco/zcoText.h"
#include "platform/ui/controls.h"
#include "platform/ui/keys.h"
#include "shell/controls/zco/zcoFrameEditButton.h"
#include "shell/controls/zco/zcoTheme.h"
#include "shell/controls/zco/zcoUtils.h"

namespace zorv {

using zco::FromQ;
using zco::Q;
using zco::W;

namespace {
QColor Sys(ui::Color c) { return ui::toQColor(c); }

void FocusIfPossible(QWidget* control) {
  // A null control is accepted, so callers can pass a FocusControl whose widget was never set or
  // has been destroyed (its QPointer is then null).
  if (control && control->isEnabled() && control->isVisible() && control->focusPolicy() != Qt::NoFocus)
    control->setFocus(Qt::MouseFocusReason);
}
}  // namespace

// "FocusControl" of a form text: the control (a component of the same form) that a click or the
// caption's accelerator focuses.
template <class T>
void PublishFocusControl(ui::ClassInfo& ci, void (*set)(T&, QWidget*)) {
  // The control is stored as a widget but published as a component, so the getter and setter
  // translate between the two.
  ui::PropertyInfo p;
  p.name = "FocusControl";
  p.kind = ui::PropKind::ComponentRef;
  p.objectClass = &ui::Component::staticClassInfo();
  p.getRef = [](const ui::Persistent& o) -> ui::Component* {
    const QWidget* target = static_cast<const T&>(o).FocusControl;
    const ui::Component* owner = static_cast<const T&>(o).owner();
    if (!target || !owner) return nullptr;
    // Finds the component that wraps the target by searching the siblings under the same owner. A
    // target set from code that belongs to no sibling reads as no reference.
    for (ui::Component* c : owner->components())
      if (c->widget() == target) return c;
    return nullptr;
  };
  // A null component clears the focus control.
  p.setRef = [set](ui::Persistent& o, ui::Component* c) { set(static_cast<T&>(o), c ? c->widget() : nullptr); };
  ci.addProperty(std::move(p));
}

// Returns the static itself by reference, so the code that runs a drag sets and clears the flag
// through this call.
bool& ZcoDragInProgress() {
  static bool dragging = false;
  return dragging;
}

// ---------------------------------------------------------------------------------------------

TzcoLabel::TzcoLabel(ui::Component* owner, QWidget* parent) : QLabel(parent), ui::Component(owner) {
  ApplyColourScheme(*this);
}
// Owned components go here, while the QLabel and Component bases still exist; the base destructors
// run after this body.
TzcoLabel::~TzcoLabel() { destroyComponents(); }

void TzcoLabel::SetHotTrack(bool value) {
  if (value == hotTrack_) return;
  hotTrack_ = value;
  update();
}

void TzcoLabel::SetFlat(bool value) {
  if (value == flat_) return;
  flat_ = value;
  update();
}

// Two separate cases: an enabled label that is hot, or a disabled label that is flat. Flat has no
// effect on an enabled label, and hot tracking none on a disabled one.
bool TzcoLabel::DrawsItself() const { return (hotTrack_ && isEnabled() && mouseInside_) || (!isEnabled() && flat_); }

// Meaningful only while DrawsItself() is true: enabled then implies hot, and disabled implies
// flat.
QColor TzcoLabel::TextColor() const { return isEnabled() ? HotLightColor() : Sys(clGrayText); }

void TzcoLabel::paintEvent(QPaintEvent* event) {
  if (!DrawsItself()) return QLabel::paintEvent(event);
  QPainter p(this);
  p.setFont(font());
  p.setPen(TextColor());
  int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
  // The flag turns an & mark into an underline; without it the mark would be painted as a
  // character. Plain text labels keep theirs literal.
  if (textFormat() != Qt::PlainText) flags |= Qt::TextShowMnemonic;
  p.drawText(contentsRect(), flags, text());
}

void TzcoLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  if (ZcoDragInProgress() || !hotTrack_ || !isEnabled()) return;
  mouseInside_ = true;
  update();
}

void TzcoLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  if (ZcoDragInProgress() || !hotTrack_ || !isEnabled()) return;
  mouseInside_ = false;
  update();
}

void TzcoLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && isEnabled()) FocusIfPossible(FocusControl);
}

const ui::ClassInfo& TzcoLabel::staticClassInfo() {
  // Built once, on the first call, and never deleted, so references to it stay valid until the
  // program ends.
  static ui::ClassInfo* info = [] {
    auto* ip = new ui::ClassInfo("TzcoLabel", &ui::Component::staticClassInfo());
    ui::ClassInfo& i = *ip;
    ui::ClassBuilder<TzcoLabel> b(i);
    b.creatable();
    ui::publishControlProperties(b);
    b.text("Caption", [](const TzcoLabel& l) { return base::fromQString(l.text()); },
           [](TzcoLabel& l, std::string v) { l.setText(Q(v)); })
        .boolean("Flat", [](const TzcoLabel& l) { return l.Flat(); }, [](TzcoLabel& l, bool v) { l.SetFlat(v); })
        .boolean("HotTrack", [](const TzcoLabel& l) { return l.HotTrack(); },
                 [](TzcoLabel& l, bool v) { l.SetHotTrack(v); });
    // The label's accelerator goes to its focus control as well (the label's buddy).
    PublishFocusControl<TzcoLabel>(i, [](TzcoLabel& l, QWidget* w) {
      l.FocusControl = w;
      l.setBuddy(w);
    });
    return ip;
  }();
  return *info;
}

// ---------------------------------------------------------------------------------------------

QRect GroupFrameCaptionBox(TzcoGroupBoxStyle style, bool rightToLeft, int width, int textWidth, int textHeight) {
  // For a width of 185 and a text 40 wide, the standard box starts at 11 and is 46 wide, or starts
  // at 131 from right to left. The top line style gives 0 and 43, or 142, which ends flush with
  // the right edge. gsNoFrame shares the standard geometry.
  if (textWidth <= 0) return {};
  if (style == TzcoGroupBoxStyle::gsTopLine)
    return QRect(rightToLeft ? width - 3 - textWidth : 0, 0, textWidth + 3, textHeight);
  return QRect(rightToLeft ? width - 14 - textWidth : 11, 0, textWidth + 6, textHeight);
}

TzcoGroupFrame::TzcoGroupFrame(ui::Component* owner, QWidget* parent) : QWidget(parent), ui::Component(owner) {
  resize(185, 105);
  // Turns the default extent of -1 by -1 into 0 by 0 for the still empty caption.
  Measure();
  ApplyColourScheme(*this);
}
TzcoGroupFrame::~TzcoGroupFrame() { destroyComponents(); }

// Equal text must not return early: SetShowAccelChar passes the current caption again just to have
// the shortcut grabbed or released.
void TzcoGroupFrame::SetCaption(const std::string& caption) {
  caption_ = caption;
  Measure();
  // The old shortcut is released before a new one is grabbed, otherwise the previous caption's
  // accelerator would keep working. An id of 0 means that none is held.
  if (shortcutId_) releaseShortcut(shortcutId_);
  shortcutId_ = 0;
  const QKeySequence mnemonic = QKeySequence::mnemonic(Q(caption));
  if (showAccelChar_ && !mnemonic.isEmpty()) shortcutId_ = grabShortcut(mnemonic, Qt::WindowShortcut);
  update();
}

void TzcoGroupFrame::SetStyle(TzcoGroupBoxStyle style) {
  if (style == style_) return;
  // No new measuring is needed: the extent depends on text and font alone, and CaptionBox()
  // applies the style at each call.
  style_ = style;
  update();
}

void TzcoGroupFrame::SetFlat(bool value) {
  if (value == flat_) return;
  flat_ = value;
  update();
}

void TzcoGroupFrame::SetHotTrack(bool value) {
  if (value == hotTrack_) return;
  hotTrack_ = value;
  update();
}

void TzcoGroupFrame::SetShowAccelChar(bool value) {
  if (value == showAccelChar_) return;
  showAccelChar_ = value;
  SetCaption(caption_);
}

void TzcoGroupFrame::Measure() {
  QString text = Q(caption_);
  // Removes each & that is not followed by another one: "&File" becomes "File", and "A && B"
  // becomes "A & B", as the text appears on screen.
  text.remove(QRegularExpression("&(?!&)"));
  if (text.isEmpty()) {
    extent_ = QSize(0, 0);
    return;
  }
  const QFontMetrics fm(font());
  extent_ = QSize(fm.horizontalAdvance(text), fm.height());
}

QRect TzcoGroupFrame::CaptionBox() const {
  return GroupFrameCaptionBox(style_, layoutDirection() == Qt::RightToLeft, width(), extent_.width(), extent_.height());
}

// The caption comes first, then its box is cut out of the clip region, then the lines are drawn.
// With the lines drawn before the clip is set, they would run through the text.
void TzcoGroupFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect box = CaptionBox();
  // The frame's top line runs through the middle of the caption: a caption 16 high puts it at y 8.
  // Without a caption it lies at the top edge.
  const int half = extent_.height() / 2;
  if (!box.isEmpty()) {
    const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic |
                      (style_ == TzcoGroupBoxStyle::gsStandard ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    const QString text = Q(caption_);
    if (isEnabled()) {
      p.setPen(hotTrack_ && mouseInside_ ? HotLightColor() : palette().color(QPalette::WindowText));
      p.drawText(box, flags, text);
    } else {
      // The engraved look of a disabled caption: a highlight copy one pixel down and right, then
      // the shadow text over it. Flat leaves out the highlight.
      if (!flat_) {
        p.setPen(Sys(clBtnHighlight));
        p.drawText(box.translated(1, 1), flags, text);
      }
      p.setPen(Sys(clBtnShadow));
      p.drawText(box, flags, text);
    }
    // The lines do not cross the caption.
    p.setClipRegion(QRegion(rect()).subtracted(QRegion(box)));
  }
  if (style_ == TzcoGroupBoxStyle::gsStandard) {
    // drawRect with a one pixel pen covers one pixel more than the rectangle's width and height,
    // hence the reduced sizes. At a width of 185 the highlight's sides fall on x 1 and 184 and the
    // shadow's on 0 and 183, which together make an etched line inside the widget.
    const QRect frame(0, half, width(), height() - half);
    if (!flat_) {
      p.setPen(Sys(clBtnHighlight));
      p.drawRect(frame.adjusted(1, 1, -1, -1));
      p.setPen(Sys(clBtnShadow));
      p.drawRect(frame.adjusted(0, 0, -2, -2));
    } else {
      p.setPen(Sys(clBtnShadow));
      p.drawRect(frame.adjusted(0, 0, -1, -1));
    }
  } else if (style_ == TzcoGroupBoxStyle::gsTopLine) {
    p.setPen(Sys(clBtnShadow));
    p.drawLine(0, half, width() - 1, half);
    if (!flat_) {
      p.setPen(Sys(clBtnHighlight));
      p.drawLine(1, half + 1, width() - 1, half + 1);
    }
  }
}

void TzcoGroupFrame::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (ZcoDragInProgress()) return;
  // Recorded even with hot tracking off, so that switching it on under the mouse colours the
  // caption at once.
  mouseInside_ = true;
  if (hotTrack_) update();
}

void TzcoGroupFrame::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // Unlike entering, leaving counts during a drag too, so the caption cannot stay hot after the
  // mouse has gone.
  mouseInside_ = false;
  if (hotTrack_) update();
}

void TzcoGroupFrame::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && isEnabled()) FocusIfPossible(FocusControl);
}

bool TzcoGroupFrame::event(QEvent* event) {
  // Qt delivers a grabbed shortcut as an event carrying its id. Ours is consumed even when the
  // frame is disabled and no focus moves.
  if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->shortcutId() == shortcutId_) {
    if (isEnabled() && showAccelChar_) FocusIfPossible(FocusControl);
    return true;
  }
  return QWidget::event(event);
}

void TzcoGroupFrame::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The cached extent belongs to the old font; left as it is, the caption box and the gap in the
  // frame would have the wrong size.
  if (event->type() == QEvent::FontChange) Measure();
}

const ui::ClassInfo& TzcoGroupFrame::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ip = new ui::ClassInfo("TzcoGroupFrame", &ui::Component::staticClassInfo());
    ui::ClassInfo& i = *ip;
    ui::ClassBuilder<TzcoGroupFrame> b(i);
    b.creatable();
    ui::publishControlProperties(b);
    b.text("Caption", [](const TzcoGroupFrame& f) { return f.Caption(); },
           [](TzcoGroupFrame& f, std::string v) { f.SetCaption(v); })
        .boolean("Flat", [](const TzcoGroupFrame& f) { return f.Flat(); },
                 [](TzcoGroupFrame& f, bool v) { f.SetFlat(v); })
        .boolean("HotTrack", [](const TzcoGroupFrame& f) { return f.HotTrack(); },
                 [](TzcoGroupFrame& f, bool v) { f.SetHotTrack(v); })
        .boolean("ShowAccelChar", [](const TzcoGroupFrame& f) { return f.ShowAccelChar(); },
                 [](TzcoGroupFrame& f, bool v) { f.SetShowAccelChar(v); });
    ui::PropertyInfo style;
    style.name = "Style";
    style.kind = ui::PropKind::Enumeration;
    style.names = {"gsStandard", "gsTopLine"};
    style.getInt = [](const ui::Persistent& o) { return int64_t(static_cast<const TzcoGroupFrame&>(o).Style()); };
    style.setInt = [](ui::Persistent& o, int64_t v) {
      // Numbers without a published name, including 2 for gsNoFrame, are ignored and the style
      // stays as it was.
      if (v >= 0 && v <= 1) static_cast<TzcoGroupFrame&>(o).SetStyle(TzcoGroupBoxStyle(v));
    };
    i.addProperty(std::move(style));
    PublishFocusControl<TzcoGroupFrame>(i, [](TzcoGroupFrame& f, QWidget* w) { f.FocusControl = w; });
    return ip;
  }();
  return *info;
}

// ---------------------------------------------------------------------------------------------

TzcoRuler::TzcoRuler(ui::Component* owner, QWidget* parent) : QWidget(parent), ui::Component(owner) {
  ApplyColourScheme(*this);
}
TzcoRuler::~TzcoRuler() { destroyComponents(); }

void TzcoRuler::SetAlphaBlend(bool value) {
  if (value == alphaBlend_) return;
  alphaBlend_ = value;
  update();
}

void TzcoRuler::SetAlphaBlendValue(int value) {
  // Clamped before the comparison, so 300 on a ruler already at 255 causes no repaint.
  value = std::clamp(value, 0, 255);
  if (value == alphaValue_) return;
  alphaValue_ = value;
  update();
}

void TzcoRuler::SetSmallChange(int value) {
  if (value > 0) smallChange_ = value;
}

void TzcoRuler::MoveByKey(int& key, int shiftState) {
  // Only Ctrl is tested, so other modifiers held with it make no difference. A key that does not
  // move the ruler is left in place for the caller.
  if (!(shiftState & ui::ssCtrl)) return;
  if (key == ui::vk::Down) move(x(), y() + smallChange_);
  else if (key == ui::vk::Up) move(x(), y() - smallChange_);
  else return;
  key = 0;
}

void TzcoRuler::paintEvent(QPaintEvent*) {
  // Rendering the parent below can lead back into this method; the flag turns such a nested call
  // away.
  if (painting_) return;
  painting_ = true;
  QPainter p(this);
  QColor body = palette().color(QPalette::Window);
  if (Transparent && parentWidget()) {
    // The parent's image under the ruler as the background.
    QPixmap under(size());
    under.fill(Qt::transparent);
    // The ruler is hidden while the parent renders, otherwise its own image would become part of
    // the background.
    setVisible(false);
    // The region is in the parent's coordinates, and its top left corner lands at 0, 0 of the
    // picture, so the part behind the ruler lines up with it.
    parentWidget()->render(&under, QPoint(), QRegion(geometry()));
    setVisible(true);
    p.drawPixmap(0, 0, under);
  }
  // The parent's picture shows only as far as the body lets it through: about half at an alpha of
  // 128, nothing at 255.
  if (alphaBlend_) body.setAlpha(alphaValue_);
  p.fillRect(rect(), body);
  if (!Caption.empty()) {
    const QFontMetrics fm(font());
    QRect r = rect();
    // Centres the text by moving the top down, as the flags align it to the top: a height of 20
    // with a font height of 14 starts it at 3.
    r.setTop((height() - fm.height()) / 2);
    p.drawText(r, Qt::AlignLeft | Qt::TextExpandTabs, Q(Caption));
  }
  painting_ = false;
}

void TzcoRuler::mousePressEvent(QMouseEvent* event) {
  dragging_ = true;
  // Global coordinates are needed because the ruler moves under the mouse, which would shift local
  // ones with every step.
  lastY_ = int(event->globalPosition().y());
}

void TzcoRuler::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const int y = int(event->globalPosition().y());
  // Moves by the distance since the last event: from 300 to 307 on screen puts the ruler 7 pixels
  // lower, and 307 becomes the new start. The x position never changes.
  move(x(), this->y() + y - lastY_);
  lastY_ = y;
}

void TzcoRuler::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void TzcoRuler::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A transparent ruler shows what lies behind it, and that differs at the new place.
  update();
}

const ui::ClassInfo& TzcoRuler::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ip = new ui::ClassInfo("TzcoRuler", &ui::Component::staticClassInfo());
    ui::ClassInfo& i = *ip;
    ui::ClassBuilder<TzcoRuler> b(i);
    b.creatable();
    ui::publishControlProperties(b);
    // Both numbers go through their setters, so the clamping and the refusal of steps below 1 also
    // hold for published values.
    b.boolean("AlphaBlend", [](const TzcoRuler& r) { return r.AlphaBlend(); },
              [](TzcoRuler& r, bool v) { r.SetAlphaBlend(v); })
        .integer("AlphaBlendValue", [](const TzcoRuler& r) -> int64_t { return r.AlphaBlendValue(); },
                 [](TzcoRuler& r, int64_t v) { r.SetAlphaBlendValue(int(v)); })
        .integer("SmallChange", [](const TzcoRuler& r) -> int64_t { return r.SmallChange(); },
                 [](TzcoRuler& r, int64_t v) { r.SetSmallChange(int(v)); })
        .boolean("Transparent", &TzcoRuler::Transparent)
        .text("Caption", &TzcoRuler::Caption);
    return ip;
  }();
  return *info;
}

void PaintWindowTree(QWidget& window, QPainter& painter, int x, int y) {
  // The empty region stands for the whole widget.
  window.render(&painter, QPoint(x, y), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

// ---------------------------------------------------------------------------------------------

int TzcoCustomComboBoxStrings::Add(const std::string& text) {
  box_.addItem(Q(text));
  return box_.count() - 1;
}

std::string TzcoCustomComboBoxStrings::Get(int index) const {
  if (index < 0 || index >= box_.count()) return {};
  return base::fromQString(box_.itemText(index));
}

// An index outside the list is moved to its nearest end: with 3 items, -1 inserts at the front and
// 10 appends.
void TzcoCustomComboBoxStrings::Insert(int index, const std::string& text) {
  // Inserts: an item list that dropped inserted items lost the caller's entries.
  box_.insertItem(std::clamp(index, 0, box_.count()), Q(text));
}

TzcoComboBox::TzcoComboBox(ui::Component* owner, QWidget* parent) : QComboBox(parent), ui::Component(owner) {
  // Qt emits activated only for a choice by the user, so setting ItemIndex or Text from code does
  // not fire OnChange. It also comes when the current item is chosen again.
  connect(this, &QComboBox::activated, this, [this] {
    ui::EventArgs args;
    args.sender = this;
    ui::fireEvent(OnChangeEvent, args);
  });
  ApplyColourScheme(*this);
}
TzcoComboBox::~TzcoComboBox() { destroyComponents(); }

const ui::ClassInfo& TzcoComboBox::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ip = new ui::ClassInfo("TzcoComboBox", &ui::Component::staticClassInfo());
    ui::ClassInfo& i = *ip;
    ui::ClassBuilder<TzcoComboBox> b(i);
    b.creatable();
    ui::publishControlProperties(b);
    // What a form text fills and a script reads: the items, the chosen one and its text.
    ui::PropertyInfo items;
    items.name = "Items";
    items.kind = ui::PropKind::StringList;
    items.getList = [](const ui::Persistent& o) {
      // The getter receives a const object while Items() is not const; the cast is used for
      // reading only.
      auto& box = const_cast<TzcoComboBox&>(static_cast<const TzcoComboBox&>(o));
      std::vector<std::string> texts;
      for (int n = 0; n < box.Items().Count(); ++n) texts.push_back(box.Items().Get(n));
      return texts;
    };
    items.setList = [](ui::Persistent& o, std::vector<std::string> texts) {
      auto& box = static_cast<TzcoComboBox&>(o);
      // Replaces the whole list. Clearing also drops the current choice, so ItemIndex or Text must
      // be set after Items.
      box.clear();
      for (const std::string& text : texts) box.Items().Add(text);
    };
    i.addProperty(std::move(items));
    b.integer("ItemIndex", [](const TzcoComboBox& c) -> int64_t { return c.currentIndex(); },
              [](TzcoComboBox& c, int64_t v) { c.setCurrentIndex(int(v)); })
        .notStored()
        .text("Text", [](const TzcoComboBox& c) { return base::fromQString(c.currentText()); },
              [](TzcoComboBox& c, std::string v) {
                // An editable box takes any text. Otherwise the text must match an item exactly;
                // without a match findText gives -1, which leaves nothing chosen.
                if (c.isEditable()) c.setEditText(Q(v));
                else c.setCurrentIndex(c.findText(Q(v)));
              })
        .notStored()
        .event("OnChange", &TzcoComboBox::OnChangeEvent);
    return ip;
  }();
  return *info;
}

// ---------------------------------------------------------------------------------------------

TzcoCommonImages::TzcoCommonImages() {
  // Our own pictures: the style's standard icons, by index.
  QStyle* style = QApplication::style();
  // The remainder starts the icons over from the first when the index passes the last one used.
  // Both lists grow together, so Count(), taken from the small one, holds for the large one too.
  for (int i = 0; i < kCount; ++i) {
    const auto icon = style->standardIcon(QStyle::StandardPixmap(i % (int(QStyle::SP_LineEditClearButton) + 1)));
    small_.push_back(icon.pixmap(16, 16));
    large_.push_back(icon.pixmap(32, 32));
  }
}

QPixmap TzcoCommonImages::Images(int index) const {
  // An index outside the list gives a null picture.
  return index >= 0 && index < Count() ? small_[size_t(index)] : QPixmap();
}

QPixmap TzcoCommonImages::LargeImages(int index) const {
  return index >= 0 && index < Count() ? large_[size_t(index)] : QPixmap();
}

// Returns the pointer by reference so that the creator can store its object here. Nothing in this
// class creates or deletes that object.
TzcoCommonImages*& TzcoCommonImages::Instance() {
  static TzcoCommonImages* instance = nullptr;
  return instance;
}

const std::string& MenuHotKeys() {
  // Converted to one byte per character, so that each byte of the 74 is a whole key; in UTF-8 a
  // Russian letter takes two.
  static const std::string keys = base::utf8ToCp1251(
      "0123456789АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя");
  return keys;
}

}  // namespace zorv
