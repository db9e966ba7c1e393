/*
 * Raises control events to their handlers, describes the published properties, and keeps anchored
 * children in place when their parent is resized. Property tables are built once, on first use;
 * some properties read and write the Qt widget directly, while the kept ones live in maps on the
 * control under the property's name. The event helpers fill a local argument block, fire the
 * handler and copy back the few values it may change. Anchoring starts in loaded(), which puts an
 * event filter on the parent and records the child's place, so geometry and Anchors must be set by
 * then.
 */
#include "shell/controls/xbControl.h"

#include <algorithm>

#include <QPointer>
#include <QEvent>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"

namespace zorv {

QString QtText(const std::string& text1251) { return base::toQString(text1251); }
std::string TextOf(const QString& text) { return base::fromQString(text); }

// Sets both limits together on every call, so a change of one field reapplies all four. A maximum
// of 0 becomes QWIDGETSIZE_MAX, which is Qt's own "no limit"; a minimum of 0 needs no such
// translation. Without an owner or a widget the values are merely kept.
void TSizeConstraints::Apply() {
  QWidget* w = owner_ ? owner_->widget() : nullptr;
  if (!w) return;
  w->setMinimumSize(int(MinWidth), int(MinHeight));
  w->setMaximumSize(MaxWidth > 0 ? int(MaxWidth) : QWIDGETSIZE_MAX, MaxHeight > 0 ? int(MaxHeight) : QWIDGETSIZE_MAX);
}

// The static local makes the table once, on the first call; it is not freed, so references to it
// stay valid for the whole run.
const ui::ClassInfo& TSizeConstraints::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TSizeConstraints", nullptr);
    ui::ClassBuilder<TSizeConstraints> b(*ci);
    // The first pair spells out its type, and the braced ones after it take that type. Adding a
    // limit means adding a pair here and using the field in Apply().
    for (auto field : {std::pair{"MaxHeight", &TSizeConstraints::MaxHeight}, {"MaxWidth", &TSizeConstraints::MaxWidth},
                       {"MinHeight", &TSizeConstraints::MinHeight}, {"MinWidth", &TSizeConstraints::MinWidth}})
      b.integer(
          field.first, [f = field.second](const TSizeConstraints& c) -> int64_t { return c.*f; },
          [f = field.second](TSizeConstraints& c, int64_t v) {
            // The widget follows at once: with MinWidth set to 100, a widget 80 wide grows to 100
            // here.
            c.*f = v;
            c.Apply();
          });
    return ci;
  }();
  return *info;
}

// Returns a copy and adds nothing to the map for an unknown name. The map's transparent comparison
// lets a string_view be looked up without building a string.
ui::EventHandler xbControl::KeptEvent(std::string_view name) const {
  auto it = keptEvents.find(name);
  return it == keptEvents.end() ? ui::EventHandler{} : it->second;
}

// The value lives in the control's keptOrdinals under the property's name, and reading before the
// first write answers `initial` without storing it. So BevelEdges reads 15 until something is
// written, and from then on the written value, even if that is 0. `ci` must describe a class
// derived from xbControl, because the accessors cast to it unchecked.
void PublishKept(ui::ClassInfo& ci, std::string name, ui::PropKind kind, int64_t initial,
                 std::vector<std::string> names) {
  ui::PropertyInfo p;
  p.name = name;
  p.kind = kind;
  p.names = std::move(names);
  p.getInt = [name, initial](const ui::Persistent& o) {
    const auto& kept = static_cast<const xbControl&>(o).keptOrdinals;
    auto it = kept.find(name);
    return it == kept.end() ? initial : it->second;
  };
  p.setInt = [name](ui::Persistent& o, int64_t v) { static_cast<xbControl&>(o).keptOrdinals[name] = v; };
  ci.addProperty(std::move(p));
}

// Works as PublishKept does, with keptTexts as the store; a text not yet set reads as empty.
void PublishKeptText(ui::ClassInfo& ci, std::string name) {
  ui::PropertyInfo p;
  p.name = name;
  p.kind = ui::PropKind::Text;
  p.getText = [name](const ui::Persistent& o) {
    const auto& kept = static_cast<const xbControl&>(o).keptTexts;
    auto it = kept.find(name);
    return it == kept.end() ? std::string() : it->second;
  };
  p.setText = [name](ui::Persistent& o, std::string v) { static_cast<xbControl&>(o).keptTexts[name] = std::move(v); };
  ci.addProperty(std::move(p));
}

// The property holds a plain pointer and takes no ownership of the component. `refClass` is
// captured by reference, so it has to outlive the property; the static class tables do.
void PublishKeptRef(ui::ClassInfo& ci, std::string name, const ui::ClassInfo& refClass) {
  ui::PropertyInfo p;
  p.name = name;
  p.kind = ui::PropKind::ComponentRef;
  p.objectClass = &refClass;
  p.getRef = [name](const ui::Persistent& o) -> ui::Component* {
    const auto& kept = static_cast<const xbControl&>(o).keptRefs;
    auto it = kept.find(name);
    return it == kept.end() ? nullptr : it->second;
  };
  // A null reference skips the class check and so clears the property. A component of an unrelated
  // class throws before the map is touched, leaving the old reference in place.
  p.setRef = [name, &refClass](ui::Persistent& o, ui::Component* c) {
    if (c && !c->classInfo().inheritsFrom(refClass))
      throw ui::PropertyError(ui::uiText("компонент ") + c->name() + ui::uiText(" класса ") + c->className() +
                              ui::uiText(" не подходит для свойства ") + name);
    static_cast<xbControl&>(o).keptRefs[name] = c;
  };
  ci.addProperty(std::move(p));
}

// Reading goes through KeptEvent, so a script sees the same handler as the code that raises the
// event by name.
void PublishKeptEvent(ui::ClassInfo& ci, std::string name) {
  ui::PropertyInfo p;
  p.name = name;
  p.kind = ui::PropKind::Event;
  p.getEvent = [name](const ui::Persistent& o) { return static_cast<const xbControl&>(o).KeptEvent(name); };
  p.setEvent = [name](ui::Persistent& o, ui::EventHandler h) {
    static_cast<xbControl&>(o).keptEvents[name] = std::move(h);
  };
  ci.addProperty(std::move(p));
}

// The defaults follow the order of the names: 15 is 1 + 2 + 4 + 8, all four edges, while 2 picks
// bvRaised, 0 bkNone and 1 bvLowered. Reordering a list would change what stored numbers mean.
void PublishKeptBevels(ui::ClassInfo& ci) {
  PublishKept(ci, "BevelEdges", ui::PropKind::Set, 15, {"beLeft", "beTop", "beRight", "beBottom"});
  PublishKept(ci, "BevelInner", ui::PropKind::Enumeration, 2, {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
  PublishKept(ci, "BevelKind", ui::PropKind::Enumeration, 0, {"bkNone", "bkTile", "bkSoft", "bkFlat"});
  PublishKept(ci, "BevelOuter", ui::PropKind::Enumeration, 1, {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
}

// Starts with the component's own class and climbs to the root. Comparing names lets a caller ask
// about a class whose header it does not include, but a class is found only under its published
// name.
bool InheritsFrom(const ui::Component& c, std::string_view className) {
  for (const ui::ClassInfo* ci = &c.classInfo(); ci; ci = ci->parent())
    if (ci->name() == className) return true;
  return false;
}

// Copies the inner property's description and then wraps its accessors so that they act on the
// control `inner` finds. An accessor the original lacks is not added, so a property without a
// setter stays without one. The original accessors are copied into the new ones.
void PublishInnerProperty(ui::ClassInfo& ci, const ui::ClassInfo& innerClass, const std::string& name,
                          std::function<ui::Persistent*(const ui::Persistent&)> inner) {
  const ui::PropertyInfo* from = innerClass.findProperty(name);
  // A misspelt name fails while the class table is being built, not later when a form or script
  // uses the property.
  if (!from) throw std::logic_error(ui::uiText("свойства ") + name + ui::uiText(" нет в классе ") + innerClass.name());
  ui::PropertyInfo p = *from;
  // The readers call `inner` twice, once to test and once to read, so it must be cheap and give
  // the same answer both times.
  if (from->getInt) p.getInt = [g = from->getInt, inner](const ui::Persistent& o) { return inner(o) ? g(*inner(o)) : 0; };
  if (from->setInt)
    p.setInt = [s = from->setInt, inner](ui::Persistent& o, int64_t v) { if (auto* i = inner(o)) s(*i, v); };
  if (from->getText)
    p.getText = [g = from->getText, inner](const ui::Persistent& o) { return inner(o) ? g(*inner(o)) : std::string(); };
  if (from->setText)
    p.setText = [s = from->setText, inner](ui::Persistent& o, std::string v) { if (auto* i = inner(o)) s(*i, std::move(v)); };
  if (from->getList)
    p.getList = [g = from->getList, inner](const ui::Persistent& o) {
      return inner(o) ? g(*inner(o)) : std::vector<std::string>{};
    };
  if (from->setList)
    p.setList = [s = from->setList, inner](ui::Persistent& o, std::vector<std::string> v) {
      if (auto* i = inner(o)) s(*i, std::move(v));
    };
  if (from->getRef)
    p.getRef = [g = from->getRef, inner](const ui::Persistent& o) { return inner(o) ? g(*inner(o)) : nullptr; };
  if (from->setRef)
    p.setRef = [s = from->setRef, inner](ui::Persistent& o, ui::Component* c) { if (auto* i = inner(o)) s(*i, c); };
  if (from->getEvent)
    p.getEvent = [g = from->getEvent, inner](const ui::Persistent& o) {
      return inner(o) ? g(*inner(o)) : ui::EventHandler{};
    };
  if (from->setEvent)
    p.setEvent = [s = from->setEvent, inner](ui::Persistent& o, ui::EventHandler h) {
      if (auto* i = inner(o)) s(*i, std::move(h));
    };
  ci.addProperty(std::move(p));
}

namespace {

// Answers whether the key should go on. The handler gets the code in a.key and may change it: 0
// swallows the key, and another value comes back through `vk`. The callers in xbWidget and xbEdit
// still pass Qt the original event, so a replaced code does not make Qt handle a different key.
// With no handler the key goes on unchanged.
bool FireKey(ui::Persistent* sender, const ui::EventHandler& handler, int& vk, int shift) {
  if (!handler.assigned()) return true;
  ui::EventArgs a;
  a.sender = sender;
  a.key = vk;
  a.shift = shift;
  ui::fireEvent(handler, a);
  vk = a.key;
  return vk != 0;
}

// The coordinates are those of the widget that got the event. Nothing is read back, so a handler
// cannot cancel a mouse event here.
void FireMouse(ui::Persistent* sender, const ui::EventHandler& handler, int button, int shift, int x, int y) {
  if (!handler.assigned()) return;
  ui::EventArgs a;
  a.sender = sender;
  a.button = button;
  a.shift = shift;
  a.x = x;
  a.y = y;
  ui::fireEvent(handler, a);
}

constexpr int64_t akLeft = xbControl::akLeft, akTop = xbControl::akTop, akRight = xbControl::akRight,
                  akBottom = xbControl::akBottom;

// A parent's anchored children moved or stretched by the change of the parent's size. Each child
// is followed from the place it had at the parent's size seen with it; a child someone else has
// placed since (the scaling of a form places every control for the new size) starts afresh there.
// Hidden widgets get their resize events late, at show, after such placing.
class AnchorFollower : public QObject {
public:
  using QObject::QObject;
  // The child's geometry and the parent's size are taken at the same moment; each later move is
  // measured from this pair. Anchors are copied, so changing them afterwards does not reach the
  // follower.
  void add(QWidget* child, int64_t anchors) {
    children_.push_back({child, anchors, child->geometry(), static_cast<QWidget*>(parent())->size()});
  }
  // Qt has already given the parent its new size when the resize event arrives. For a parent going
  // from 400 to 500 wide, dx is 100: a child at x 300, 80 wide, with akRight alone moves to x 400,
  // and with akLeft as well it stays at 300 and becomes 180 wide. The answer is false in every
  // case, so the parent still handles its own event.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Resize || watched != parent()) return false;
    const QSize now = static_cast<QWidget*>(watched)->size();
    for (Anchored& a : children_) {
      // The QPointer turns null when the child is deleted; its entry stays and is passed over.
      if (!a.widget) continue;
      QRect g = a.widget->geometry();
      if (g == a.place) {
        const int dx = now.width() - a.parentSize.width(), dy = now.height() - a.parentSize.height();
        if (a.anchors & akRight) {
          if (a.anchors & akLeft) g.setWidth(std::max(0, g.width() + dx));
          else g.translate(dx, 0);
        }
        if (a.anchors & akBottom) {
          if (a.anchors & akTop) g.setHeight(std::max(0, g.height() + dy));
          else g.translate(0, dy);
        }
        if (g != a.place) a.widget->setGeometry(g);
      }
      // The pair is renewed whether or not the child was moved. For a child that was placed by
      // other code this is the fresh start: its present place now belongs to the present parent
      // size.
      a.place = g;
      a.parentSize = now;
    }
    return false;
  }

private:
  // `place` and `parentSize` are valid only together and must be updated together.
  struct Anchored {
    QPointer<QWidget> widget;
    int64_t anchors;
    QRect place;       // where the child was
    QSize parentSize;  // at this size of the parent
  };
  std::vector<Anchored> children_;
};

}  // namespace

QSize LeastSizeForAnchors(QWidget& parent, QSize stretched) {
  const QSize now = parent.size();
  QSize least(0, 0);
  // One axis: the least extent of the parent that keeps the child [start, start + length) whole.
  auto need = [](bool near, bool far, int start, int length, int extent, int stretchedLength) {
    // For a parent 400 wide: a child at 10, 300 long, with `stretched` 100 needs 400 - 300 + 100 =
    // 200, the margins plus its shortest length. One following the far edge from 300 needs 400 -
    // 300 = 100, where its start reaches 0. One staying at 10 with length 80 needs 90.
    if (near && far) return extent - length + std::min(length, stretchedLength);  // stretches
    if (far) return extent - start;                                              // follows the far edge
    return start + length;                                                       // stays
  };
  for (QObject* child : parent.children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // Child windows float free of the parent and take no room. isHidden() tells explicit hiding,
    // so children of a form not yet shown still count.
    if (!w || w->isWindow() || w->isHidden()) continue;
    // xbWidget derives from both QWidget and xbControl, so this casts across the two bases. Plain
    // Qt widgets give null and count as fixed at the left and top.
    auto* control = dynamic_cast<xbControl*>(w);
    const int64_t anchors = control ? control->Anchors : akLeft | akTop;
    const QRect g = w->geometry();
    least = least.expandedTo(
        QSize(need(anchors & akLeft, anchors & akRight, g.x(), g.width(), now.width(), stretched.width()),
              need(anchors & akTop, anchors & akBottom, g.y(), g.height(), now.height(), stretched.height())));
  }
  // A child that already reaches past the parent's edge would ask for more than the present size;
  // the bound cuts that off.
  return least.boundedTo(now);
}

void xbControl::loaded() {
  ApplyFont();
  FollowAnchors();
}

// A control anchored only left and top needs no following, since Qt leaves a child where it is.
// The others share one follower per parent, which the parent owns as a QObject child.
void xbControl::FollowAnchors() {
  QWidget* q = widget();
  QWidget* parent = q ? q->parentWidget() : nullptr;
  if (!parent || !(Anchors & (akRight | akBottom))) return;
  AnchorFollower* follower = nullptr;  // no meta-object of its own: found by its C++ type
  // When no child matches, the last failed cast leaves `follower` null, and that is what the test
  // below relies on.
  for (QObject* child : parent->children())
    if ((follower = dynamic_cast<AnchorFollower*>(child))) break;
  if (!follower) {
    follower = new AnchorFollower(parent);
    parent->installEventFilter(follower);
  }
  follower->add(q, Anchors);
}

const ui::ClassInfo& xbControl::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbControl", &ui::Component::staticClassInfo());
    ui::ClassBuilder<xbControl> b(*ci);
    // widget() is not const, hence the cast; the getters only read through it.
    auto w = [](const xbControl& t) { return const_cast<xbControl&>(t).widget(); };
    // The bounds have no fields of their own: they are read from the widget, or as 0 without one.
    // Each setter changes one coordinate and passes the other back as it stands. Visible relies on
    // isHidden(), so a control on a form not yet shown does not read as hidden for that reason
    // alone.
    b.integer("Left", [w](const xbControl& t) -> int64_t { return w(t) ? w(t)->x() : 0; },
              [](xbControl& t, int64_t v) { if (auto* q = t.widget()) q->move(int(v), q->y()); })
        .integer("Top", [w](const xbControl& t) -> int64_t { return w(t) ? w(t)->y() : 0; },
                 [](xbControl& t, int64_t v) { if (auto* q = t.widget()) q->move(q->x(), int(v)); })
        .integer("Width", [w](const xbControl& t) -> int64_t { return w(t) ? w(t)->width() : 0; },
                 [](xbControl& t, int64_t v) { if (auto* q = t.widget()) q->resize(int(v), q->height()); })
        .integer("Height", [w](const xbControl& t) -> int64_t { return w(t) ? w(t)->height() : 0; },
                 [](xbControl& t, int64_t v) { if (auto* q = t.widget()) q->resize(q->width(), int(v)); })
        .boolean("Visible", [w](const xbControl& t) { return w(t) && !w(t)->isHidden(); },
                 [](xbControl& t, bool v) { if (auto* q = t.widget()) q->setVisible(v); })
        .boolean("Enabled", [w](const xbControl& t) { return w(t) && w(t)->isEnabled(); },
                 [](xbControl& t, bool v) {
                   // During a held click the wish goes into a widget property instead, since
                   // enabling the widget now would end the hold.
                   auto* q = t.widget();
                   if (!q) return;
                   // A button held while its click runs takes the script's choice afterwards.
                   if (q->property(kClickHeld).toBool()) q->setProperty(kEnabledAfterClick, v);
                   else q->setEnabled(v);
                 })
        .integer("TabOrder", &xbControl::TabOrder)
        .boolean("TabStop", [w](const xbControl& t) { return w(t) && (w(t)->focusPolicy() & Qt::TabFocus); },
                 [](xbControl& t, bool v) {
                   // Without TabStop the control leaves the Tab order but can still be focused
                   // with the mouse.
                   if (auto* q = t.widget()) q->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
                 })
        .enumeration("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"},
                     &xbControl::Align)
        .set("Anchors", {"akLeft", "akTop", "akRight", "akBottom"}, &xbControl::Anchors)
        .boolean("ParentFont", &xbControl::ParentFont)
        .boolean("ShowHint", &xbControl::ShowHint)
        .font("Font", &xbControl::Font)
        .object("Constraints", &xbControl::Constraints)
        .text("Hint", [w](const xbControl& t) { return w(t) ? TextOf(w(t)->toolTip()) : std::string(); },
              [](xbControl& t, std::string v) { if (auto* q = t.widget()) q->setToolTip(QtText(v)); })
        .event("OnClick", &xbControl::OnClick)
        .event("OnDblClick", &xbControl::OnDblClick)
        .event("OnEnter", &xbControl::OnEnter)
        .event("OnExit", &xbControl::OnExit)
        .event("OnKeyDown", &xbControl::OnKeyDown)
        .event("OnKeyUp", &xbControl::OnKeyUp)
        .event("OnKeyPress", &xbControl::OnKeyPress)
        .event("OnMouseDown", &xbControl::OnMouseDown)
        .event("OnMouseMove", &xbControl::OnMouseMove)
        .event("OnMouseUp", &xbControl::OnMouseUp)
        .event("OnMouseEnter", &xbControl::OnMouseEnter)
        .event("OnMouseLeave", &xbControl::OnMouseLeave)
        .event("OnContextPopup", &xbControl::OnContextPopup);
    return ci;
  }();
  return *info;
}

// With ParentFont on, no font is set, so Qt's inheritance from the parent widget keeps working.
void xbControl::ApplyFont() {
  if (ParentFont) return;
  if (QWidget* q = widget()) q->setFont(Font.toQFont());
}

bool xbControl::KeyDown(int& vk, int shift) { return FireKey(this, OnKeyDown, vk, shift); }
bool xbControl::KeyUp(int& vk, int shift) { return FireKey(this, OnKeyUp, vk, shift); }

// `ch` comes in as UTF-8 and the handler gets Windows-1251, so a Cyrillic letter of two bytes
// arrives as one. The handler's text is not read back: it cannot replace or refuse the character.
void xbControl::KeyPress(const std::string& ch) {
  if (!OnKeyPress.assigned()) return;
  ui::EventArgs a;
  a.sender = this;
  a.text = base::utf8ToCp1251(ch);
  ui::fireEvent(OnKeyPress, a);
}

void xbControl::MouseDown(int button, int shift, int x, int y) { FireMouse(this, OnMouseDown, button, shift, x, y); }
void xbControl::MouseUp(int button, int shift, int x, int y) { FireMouse(this, OnMouseUp, button, shift, x, y); }

void xbControl::Fire(const ui::EventHandler& h) {
  if (!h.assigned()) return;
  ui::EventArgs a;
  a.sender = this;
  ui::fireEvent(h, a);
}

// The handler sees the caller's `cancel` as its starting value and its answer replaces it. With no
// handler `cancel` stays as it was, so callers must initialise it.
void xbControl::FireCancellable(const ui::EventHandler& h, bool& cancel, bool flag) {
  if (!h.assigned()) return;
  ui::EventArgs a;
  a.sender = this;
  a.cancel = cancel;
  a.flag = flag;
  ui::fireEvent(h, a);
  cancel = a.cancel;
}

}  // namespace zorv
