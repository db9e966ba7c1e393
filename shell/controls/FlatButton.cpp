/*
 * Paints and drives a flat push button, its scheme-coloured subclass and a captioned panel. A left
 * click, Space and the window's Enter or Esc all end in Click, which may close a plain dialog, may
 * open a grid's cell editor and then fires OnClick. Buttons of one parent with the same nonzero
 * group index keep at most one of them down by notifying each other. The painted look comes from
 * state_, which the input handlers set and paintEvent brings into line with the enabled flag.
 * Handlers may delete the button, so code that runs after them checks a QPointer first.
 */
#include "shell/controls/FlatButton.h"

#include "shell/controls/ControlVariants.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>

#include "bridge/console/DrawFunctions.h"
#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/gdi/adopt.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/ui/windowids.h"
#include "shell/controls/Styles.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Form.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

// A diameter: the mask and the painted outline both halve it to a radius of 5 pixels.
constexpr int kCorner = 10;
constexpr ui::Color kFocusFrame = ui::rgb(0, 0, 128);
constexpr ui::Color kDisabledText = ui::rgb(112, 112, 112);

// Enter and Esc of a window reach its flat buttons through this filter, after the focused
// control has passed them on.
class DialogKeyFilter : public QObject {
public:
  // Returning true ends the event here, so a QDialog does not also act on an Enter or Esc that a
  // button took.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    auto* k = static_cast<QKeyEvent*>(e);
    return w && TFlatButton::DialogKey(w, k->key(), k->modifiers());
  }
};

// One filter serves all windows. It is created on first use and not deleted, so it outlives the
// windows it is installed on.
DialogKeyFilter& KeyFilter() {
  static DialogKeyFilter* filter = new DialogKeyFilter;
  return *filter;
}

// Upper case of the four letters that spell "OK" in either alphabet; nothing else.
std::string FoldOk(const std::string& caption) {
  // Two bytes are two letters in Windows-1251. "ok" becomes "OK" and each letter keeps its own
  // alphabet, while "No" comes back as typed.
  if (caption.size() != 2) return caption;
  std::string up = base::upper1251(caption);
  auto isO = [](char c) { return c == 'O' || c == '\xCE'; };
  auto isK = [](char c) { return c == 'K' || c == '\xCA'; };
  return isO(up[0]) && isK(up[1]) ? up : caption;
}

}  // namespace

TFlatButton::TFlatButton(ui::Component* owner) : xbWidget<QWidget>(owner) {
  resize(75, 25);
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer erases the background before a repaint, so paintEvent has to fill the area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  UpdateRegion();
}

void TFlatButton::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  // The painted caption is the button's name for assistive tools (and for tests that press it).
  QString shown = base::toQString(ShownCaption());
  setAccessibleName(shown.remove('&'));
  update();
}

std::string TFlatButton::ShownCaption() const { return FoldOk(caption_); }

void TFlatButton::SetDefault(bool value) {
  default_ = value;
  update();
}

// Outside a group a button cannot stay down. Inside one, a button that is down goes up through
// here only if allowAllUp_ is set; a neighbour going down raises it through GroupNotified, which
// writes down_ directly and so passes this check by.
void TFlatButton::SetDown(bool value) {
  if (groupIndex_ == 0) {
    down_ = false;
    return;
  }
  if (value == down_ || (down_ && !allowAllUp_)) return;
  down_ = value;
  state_ = down_ ? State::Exclusive : State::Up;
  // Told after down_ is set, because the neighbours read the sender's down_ to decide whether to
  // go up.
  if (down_) NotifyGroup();
  update();
}

// On joining a group the button passes its allowAllUp_ to the members and, if it is down, raises
// the one that was down. With 0 it leaves the group, and NotifyGroup returns at once.
void TFlatButton::SetGroupIndex(int value) {
  groupIndex_ = value;
  if (groupIndex_ == 0) down_ = false;
  NotifyGroup();
}

void TFlatButton::SetAllowAllUp(bool value) {
  allowAllUp_ = value;
  NotifyGroup();
}

void TFlatButton::SetRoundedButton(bool value) {
  rounded_ = value;
  UpdateRegion();
  update();
}

// A group reaches no further than the direct children of one parent widget; equal indexes under
// different parents do not affect each other.
void TFlatButton::NotifyGroup() {
  if (groupIndex_ == 0 || !parentWidget()) return;
  for (QObject* o : parentWidget()->children())
    if (auto* b = dynamic_cast<TFlatButton*>(o); b && b != this) b->GroupNotified(*this);
}

// The AllowAllUp setting is taken over whether or not this button goes up, so the whole group
// follows the member that was changed last.
void TFlatButton::GroupNotified(TFlatButton& sender) {
  if (sender.groupIndex_ != groupIndex_) return;
  if (down_ && sender.down_) {
    down_ = false;
    state_ = State::Up;
    update();
  }
  allowAllUp_ = sender.allowAllUp_;
}

// With the focus on flat button B, Enter belongs to B even if A is marked Default. With the focus
// in an edit, it belongs to A.
bool TFlatButton::ActsAsDefault() const {
  QWidget* focused = window() ? window()->focusWidget() : nullptr;
  if (auto* b = dynamic_cast<TFlatButton*>(focused)) return b == this;
  return default_;
}

bool TFlatButton::DialogKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
  // The keypad modifier is not in this mask, so Enter on the numeric keypad counts too.
  if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;
  bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (!enter && key != Qt::Key_Escape) return false;
  // By dynamic_cast: the button has no meta-object of its own for findChildren to tell it by.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    auto* b = dynamic_cast<TFlatButton*>(w);
    // findChildren also descends into child windows, so the last test drops buttons that belong to
    // another window than the one that got the key.
    if (!b || !b->isVisible() || !b->isEnabled() || b->window() != window) continue;
    // The first match in child order takes the key; further default or cancel buttons are not
    // asked.
    if (enter ? b->ActsAsDefault() : b->Cancel) {
      QPointer<TFlatButton> alive(b);
      b->Click();
      return true;
    }
  }
  return false;
}

void TFlatButton::Click() {
  // A plain shell dialog closes with the button's result; a run-time form reads ModalResult itself.
  auto* form = qobject_cast<QDialog*>(window());
  // A ModalResult of 0 leaves the dialog open. done() comes before OnClick, so the handler runs
  // with the dialog's result already set.
  if (form && form != static_cast<QWidget*>(this) && ModalResult != 0 && !dynamic_cast<ui::Component*>(form)) form->done(ModalResult);
  QPointer<TFlatButton> alive(this);
  // The name is compared in any letter case, the caption exactly as it was set.
  if (base::upper1251(name()) == "BEDIT" && caption_ == "\xCF\xF0\xE0\xE2\xEA\xE0" && window()) {  // "Правка"
    try {
      for (QAbstractItemView* grid : window()->findChildren<QAbstractItemView*>()) {
        auto* c = dynamic_cast<ui::Component*>(grid);
        // Grids of other classes and read-only grids are passed over, so no cell editor opens in
        // them.
        if (!c || c->className() != "xbGrid" || ui::getPropertyOrdinal(*c, "ReadOnly")) continue;
        grid->setFocus();
        // Without a current cell, editing starts in the first cell of the first row; an empty
        // model gives an invalid index and no editor.
        QModelIndex at = grid->currentIndex().isValid() ? grid->currentIndex()
                                                        : (grid->model() ? grid->model()->index(0, 0) : QModelIndex());
        if (at.isValid()) grid->edit(at);
        // Focus changes and the cell editor can run handlers that delete this button, after which
        // no member may be touched.
        if (!alive) return;
      }
    } catch (const std::exception& e) {
      LogError("TFlatButton.Click: " + std::string(e.what()));
    }
  }
  if (alive) Fire(OnClick);
}

// The mask has a fixed shape and does not scale with the widget, so resizeEvent builds it again
// for the new size. A square button drops the mask altogether.
void TFlatButton::UpdateRegion() {
  if (!rounded_) return clearMask();
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), kCorner / 2.0, kCorner / 2.0);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TFlatButton::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  UpdateRegion();
}

void TFlatButton::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  QWidget* w = window();
  // The filter is attached on show, when the button sits in its final window. The dynamic property
  // marks the window, so further buttons and repeated shows do not attach it again. A window that
  // is a ui::Component gets no filter here.
  if (w && w != this && !dynamic_cast<ui::Component*>(w) && !w->property("zorvDialogKeys").toBool()) {
    w->setProperty("zorvDialogKeys", true);
    w->installEventFilter(&KeyFilter());
  }
}

void TFlatButton::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Only a repaint is needed, because paintEvent itself moves state_ into and out of Disabled.
  if (e->type() == QEvent::EnabledChange) update();
}

void TFlatButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && isEnabled()) {
    setFocus(Qt::MouseFocusReason);
    pressed_ = true;
    // A button that is already down keeps its Exclusive look while it is pressed.
    if (!down_) {
      state_ = State::Pressed;
      update();
    }
  }
  MouseDown(ui::mouseButtonOf(e->button()), ui::shiftStateOf(e->modifiers(), e->buttons()),
            e->position().toPoint().x(), e->position().toPoint().y());
}

void TFlatButton::mouseReleaseEvent(QMouseEvent* e) {
  QPointer<TFlatButton> alive(this);
  if (e->button() == Qt::LeftButton && isEnabled()) {
    QPoint p = e->position().toPoint();
    // A press that began here but is released outside does not click: on a button 75 wide, x = 74
    // counts and x = 75 does not.
    bool counted = pressed_ && p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() <= height();
    pressed_ = false;
    // The group state changes before Click, so OnClick sees the new Down. A down button without
    // AllowAllUp stays down, yet its click still fires.
    if (groupIndex_ != 0 && counted) SetDown(!down_);
    state_ = down_ ? State::Exclusive : State::Up;
    update();
    if (counted) Click();
  }
  // Click may have closed the form and deleted this button, so MouseUp is sent only if it still
  // exists.
  if (alive)
    MouseUp(ui::mouseButtonOf(e->button()), ui::shiftStateOf(e->modifiers(), e->buttons()),
            e->position().toPoint().x(), e->position().toPoint().y());
}

void TFlatButton::mouseDoubleClickEvent(QMouseEvent* e) {
  if (down_) Fire(OnDblClick);
  // Qt sends a double click in place of the second press. Treating it as a press lets the release
  // that follows count as a second click.
  mousePressEvent(e);
}

void TFlatButton::keyPressEvent(QKeyEvent* e) {
  int vk = ui::vkOf(*e);
  // A false result means the key is used up: it is accepted and goes neither to the dialog keys
  // nor to the parent.
  if (!KeyDown(vk, ui::shiftStateOf(e->modifiers()))) return e->accept();
  ++keysPassed;
  // Enter and Esc on the button itself: the window's dialog keys, this button acting as default.
  if (window() != this && DialogKey(window(), e->key(), e->modifiers())) return e->accept();
  if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
    if (groupIndex_ != 0) SetDown(true);
    else state_ = State::Pressed;
    update();
    return e->accept();
  }
  e->ignore();
}

void TFlatButton::keyReleaseEvent(QKeyEvent* e) {
  int vk = ui::vkOf(*e);
  if (!KeyUp(vk, ui::shiftStateOf(e->modifiers()))) return e->accept();
  // The click comes on release, and auto-repeated releases are skipped, so holding Space down
  // clicks once. In a group, SetDown(false) raises the button only if AllowAllUp is set.
  if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
    if (groupIndex_ != 0) SetDown(false);
    else state_ = State::Up;
    update();
    Click();
    return e->accept();
  }
  e->ignore();
}

void TFlatButton::paintEvent(QPaintEvent*) {
  if (PaintedByVariant(*this)) return;
  // A button enabled again gets back the look that matches down_, since state_ still says Disabled
  // from the last paint.
  if (isEnabled() && state_ == State::Disabled) state_ = down_ ? State::Exclusive : State::Up;
  if (!isEnabled()) state_ = State::Disabled;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (TransparentMode == tmNone) p.fillRect(rect(), ui::toQColor(ColorScheme().FormColor));
  // A group button that is down is drawn in the focus colours even when the focus is elsewhere.
  bool focused = hasFocus() || down_;
  QColor face = ui::toQColor(focused ? ColorDown : Color);
  QPen pen(ui::toQColor(focused ? kFocusFrame : ColorHighLight), focused ? 3 : 1);
  p.setBrush(face);
  if (rounded_) {
    p.setPen(pen);
    // The outline is centred on its path, so the rectangle shrinks by half the pen: 1.5 pixels for
    // the focused width of 3. Otherwise the outer half would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(pen.widthF() / 2, pen.widthF() / 2, -pen.widthF() / 2, -pen.widthF() / 2),
                      kCorner / 2.0, kCorner / 2.0);
  } else {
    p.fillRect(rect(), face);
    int frame = hasFocus() ? 2 : 1;
    QPen flat(pen.color(), frame);
    flat.setJoinStyle(Qt::MiterJoin);
    p.setPen(flat);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(frame / 2.0, frame / 2.0, -frame / 2.0, -frame / 2.0));
  }
  QRect text = rect();
  if (state_ == State::Pressed || state_ == State::Exclusive) text.translate(1, 1);
  QString shown = QtText(ShownCaption());
  if (state_ == State::Disabled) {
    p.setPen(ui::toQColor(ColorHighLight));
    // The light copy one pixel down and right goes first, so that the grey text lies over it and
    // looks engraved.
    p.drawText(text.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, shown);
    p.setPen(ui::toQColor(kDisabledText));
  } else {
    p.setPen(palette().color(QPalette::ButtonText));
  }
  p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, shown);
  // Ended by hand because the glyph opens its own painter, and a widget takes one active painter
  // at a time.
  p.end();
  if (EditButton && caption_.empty()) PaintEditButtonGlyph(*this);
}

void PaintEditButtonGlyph(QWidget& button) {
  QPainter p(&button);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor colour = button.isEnabled() ? button.palette().color(QPalette::ButtonText) : ui::toQColor(kDisabledText);
  // For a button 21 by 21, dot and gap are 2 and the row is 3 * 2 + 2 * 2 = 10 wide. It starts at
  // x = 5 and y = 9 + 4 = 13, a little below the middle.
  const int dot = button.height() >= 24 ? 3 : 2, gap = dot;
  const int width = 3 * dot + 2 * gap;
  const int x = (button.width() - width) / 2, y = (button.height() - dot) / 2 + button.height() / 5;
  for (int i = 0; i < 3; ++i) p.fillRect(x + i * (dot + gap), y, dot, dot, colour);
}

// Built once, on the first call. Properties such as Down, GroupIndex and Caption are published
// through their setters, so a value set by name follows the same group, mask and repaint rules as
// one set in code.
const ui::ClassInfo& TFlatButton::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TFlatButton", &xbControl::staticClassInfo());
    ui::ClassBuilder<TFlatButton>(*ci)
        .creatable()
        .enumeration("TransparentMode", {"tmAlways", "tmNotFocused", "tmNone"}, &TFlatButton::TransparentMode)
        .boolean("Default", &TFlatButton::Default, &TFlatButton::SetDefault)
        .boolean("AllowAllUp", &TFlatButton::AllowAllUp, &TFlatButton::SetAllowAllUp)
        .colour("Color", &TFlatButton::Color)
        .colour("ColorFocused", &TFlatButton::ColorFocused)
        .colour("ColorDown", &TFlatButton::ColorDown)
        .colour("ColorBorder", &TFlatButton::ColorBorder)
        .colour("ColorHighLight", &TFlatButton::ColorHighLight)
        .colour("ColorShadow", &TFlatButton::ColorShadow)
        .boolean("Cancel", &TFlatButton::Cancel)
        .integer("GroupIndex", [](const TFlatButton& b) -> int64_t { return b.GroupIndex(); },
                 [](TFlatButton& b, int64_t v) { b.SetGroupIndex(int(v)); })
        .boolean("Down", &TFlatButton::Down, &TFlatButton::SetDown)
        .text("Caption", &TFlatButton::Caption, &TFlatButton::SetCaption)
        .boolean("ParentColor", &TFlatButton::ParentColor)
        .boolean("RoundedButton", &TFlatButton::RoundedButton, &TFlatButton::SetRoundedButton)
        .integer("ModalResult", &TFlatButton::ModalResult);
    PublishKept(*ci, "ParentShowHint", ui::PropKind::Boolean, 1);
    PublishKeptRef(*ci, "Action", ui::Component::staticClassInfo());
    PublishKeptRef(*ci, "PopupMenu", ui::Component::staticClassInfo());
    return ci;
  }();
  return *info;
}

xbButton::xbButton(ui::Component* owner) : TFlatButton(owner) {
  // Keeps the base class's width of 75 and changes the height from 25 to 21.
  resize(width(), 21);
  ApplyColorScheme(*this);
}

const ui::ClassInfo& xbButton::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbButton", &TFlatButton::staticClassInfo());
    ui::ClassBuilder<xbButton>(*ci)
        .creatable()
        .colour("ButtonColor", &xbButton::ButtonColor)
        .boolean("Ctl3D", [](const xbButton& b) { return b.Ctl3D; },
                 [](xbButton& b, bool v) {
                   b.Ctl3D = v;
                   b.update();
                 });
    return ci;
  }();
  return *info;
}

// ---- panel ------------------------------------------------------------------------------------

xbPanel::xbPanel(ui::Component* owner) : xbWidget<QFrame>(owner) {
  resize(185, 41);
  ApplyColorScheme(*this);
}

// Returns false before anything is drawn when there is no painter, no console script window or no
// device context; paintEvent then draws the panel itself.
bool xbPanel::PaintByBridge() {
  // Inside a console-mode script window the bridge's drawing style paints the panel.
  auto painter = draw::EntryOf<draw::PanelPainter>(BridgeDrawFunctions(), draw::kPanel);
  if (!painter || WindowKindOf(window()) != TWindowKind::ConsoleScript) return false;
  if (!ui::windowIdOf(this)) gdi::adoptWidget(this);
  gdi::AdoptedPaint paint(this);
  if (!paint.dc()) return false;
  QFont f = font();
  gdi::LOGFONT log;
  // In GDI a negative height means the character height in pixels. A font set in points has no
  // pixel size and is converted at 96 dpi: 9 points give 12, so -12.
  log.lfHeight = -(f.pixelSize() > 0 ? f.pixelSize() : int(f.pointSizeF() * 96 / 72 + 0.5));
  log.lfWeight = f.bold() ? 700 : 400;
  log.lfItalic = f.italic();
  log.lfUnderline = f.underline();
  // Cut one byte short of the array, which leaves room for the closing zero.
  std::string face = TextOf(f.family()).substr(0, sizeof(log.lfFaceName) - 1);
  std::copy(face.begin(), face.end(), log.lfFaceName);
  gdi::HFONT hfont = gdi::CreateFontIndirect(&log);
  gdi::HGDIOBJ old = gdi::SelectObject(paint.dc(), hfont);
  painter(paint.dc(), 0, 0, width(), height(), Caption.c_str(), int32_t(Alignment == 0 ? 0 : Alignment == 1 ? 1 : 2));
  // The old font goes back first, because GDI must not delete an object that is still selected
  // into a device context.
  gdi::SelectObject(paint.dc(), old);
  gdi::DeleteObject(hfont);
  return true;
}

void xbPanel::paintEvent(QPaintEvent* e) {
  if (PaintByBridge()) return;
  QPainter p(this);
  p.fillRect(rect(), ui::toQColor(Color));
  // QFrame's own painting needs the widget free of an active painter. The caption then gets a new
  // painter, so that it lies over the frame.
  p.end();
  QFrame::paintEvent(e);
  if (Caption.empty()) return;
  QPainter t(this);
  int align = Alignment == 0 ? Qt::AlignLeft : Alignment == 1 ? Qt::AlignRight : Qt::AlignHCenter;
  t.drawText(rect().adjusted(2, 0, -2, 0), align | Qt::AlignVCenter | Qt::TextSingleLine, QtText(Caption));
}

const ui::ClassInfo& xbPanel::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbPanel", &xbControl::staticClassInfo());
    // The position in the list is the stored value: the default BevelOuter of 2 is "bvRaised".
    const std::vector<std::string> bevels = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
    ui::ClassBuilder<xbPanel>(*ci)
        .creatable()
        .text("Caption", &xbPanel::Caption)
        .colour("Color", &xbPanel::Color)
        .boolean("ParentColor", &xbPanel::ParentColor)
        .enumeration("BevelInner", bevels, &xbPanel::BevelInner)
        .enumeration("BevelOuter", bevels, &xbPanel::BevelOuter)
        .integer("BevelWidth", &xbPanel::BevelWidth)
        .integer("BorderWidth", &xbPanel::BorderWidth)
        .enumeration("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &xbPanel::Alignment);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
