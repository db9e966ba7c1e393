// The common ground of the shell's controls: the events every registered control publishes and
// their raising from Qt's events, and the published bounds of a control.
#pragma once
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/components.h"
#include "platform/ui/keys.h"

namespace zorv {

class xbControl;

// The size limits a stored form sets (0: none), applied to the control's widget.
class TSizeConstraints : public ui::Persistent {
  ZORV_UI_PUBLISHED(TSizeConstraints)
public:
  explicit TSizeConstraints(xbControl* owner = nullptr) : owner_(owner) {}
  int64_t MaxHeight = 0, MaxWidth = 0, MinHeight = 0, MinWidth = 0;
  void Apply();

private:
  xbControl* owner_;
};

// Properties of a button whose click is running: held disabled meanwhile, and the Enabled a
// script gave it during the click, applied when the click ends.
inline constexpr const char* kClickHeld = "zorvClickHeld";
inline constexpr const char* kEnabledAfterClick = "zorvEnabledAfterClick";

class xbControl : public ui::Component {
  ZORV_UI_PUBLISHED(xbControl)
public:
  using ui::Component::Component;
  ui::EventHandler OnClick, OnDblClick, OnEnter, OnExit, OnKeyDown, OnKeyUp, OnKeyPress, OnMouseDown,
      OnMouseMove, OnMouseUp, OnMouseEnter, OnMouseLeave, OnContextPopup;

  // Raise the key and mouse events; false when a key handler swallowed the key (set it to 0).
  bool KeyDown(int& vk, int shift);
  bool KeyUp(int& vk, int shift);
  void KeyPress(const std::string& ch);
  void MouseDown(int button, int shift, int x, int y);
  void MouseUp(int button, int shift, int x, int y);
  void Fire(const ui::EventHandler& h);
  // An event with var Cancel (and a plain flag): the handler's answer comes back in `cancel`.
  void FireCancellable(const ui::EventHandler& h, bool& cancel, bool flag = false);
  int keysPassed = 0;  // key presses that reached the platform's handling

  // What stored forms set of the platform bases and the shell only keeps.
  int64_t Align = 0;     // alNone
  // The bits of Anchors.
  static constexpr int64_t akLeft = 1, akTop = 2, akRight = 4, akBottom = 8;
  int64_t Anchors = akLeft | akTop;
  int64_t TabOrder = -1;
  bool ParentFont = true, ShowHint = false;
  ui::Font Font;
  TSizeConstraints Constraints{this};
  // Values of published properties that only keep what a stored form or a script set (the look
  // of the platform bases this build draws otherwise), and handlers bound to events that another
  // part of the system raises by name; see PublishKept and PublishKeptEvent.
  std::map<std::string, int64_t, std::less<>> keptOrdinals;
  std::map<std::string, std::string, std::less<>> keptTexts;
  std::map<std::string, ui::Component*, std::less<>> keptRefs;
  std::map<std::string, ui::EventHandler, std::less<>> keptEvents;
  // The handler bound to a kept event, unassigned when none.
  ui::EventHandler KeptEvent(std::string_view name) const;
  // Puts Font on the widget unless the control takes its parent's font.
  void ApplyFont();
  // Puts Font on the widget and lets it follow its parent's right and bottom edges as Anchors say.
  void loaded() override;
  // Keeps the widget at its distances from its parent's right and bottom edges when Anchors hold
  // akRight or akBottom (with akLeft or akTop it stretches instead), as the parent is resized.
  void FollowAnchors();
};

// The least size of `parent` at which each of its child controls keeps what its Anchors promise:
// one that stays keeps its right and bottom edges inside, one that follows the right or bottom
// edge keeps its left and top edges at 0 or more, one anchored to both sides of an axis keeps
// `stretched` of its own there (or its present length when that is less). Never more than the
// parent's present size, from which the children's places are read.
QSize LeastSizeForAnchors(QWidget& parent, QSize stretched);

// A Qt widget W raising the xbControl events.
template <class W>
class xbWidget : public W, public xbControl {
public:
  explicit xbWidget(ui::Component* owner) : W(nullptr), xbControl(owner) {}
  ~xbWidget() override { destroyComponents(); }
  QWidget* widget() override { return this; }

protected:
  void keyPressEvent(QKeyEvent* e) override {
    int vk = ui::vkOf(*e);
    if (!KeyDown(vk, ui::shiftStateOf(e->modifiers()))) return e->accept();
    if (!e->text().isEmpty() && e->text().at(0).isPrint()) KeyPress(e->text().toStdString());
    ++keysPassed;
    W::keyPressEvent(e);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    int vk = ui::vkOf(*e);
    if (!KeyUp(vk, ui::shiftStateOf(e->modifiers()))) return e->accept();
    W::keyReleaseEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    W::mousePressEvent(e);
    MouseDown(ui::mouseButtonOf(e->button()), ui::shiftStateOf(e->modifiers(), e->buttons()),
              e->position().toPoint().x(), e->position().toPoint().y());
  }
  // The platform's click comes first (inside the base's release), then the mouse-up event.
  void mouseReleaseEvent(QMouseEvent* e) override {
    W::mouseReleaseEvent(e);
    MouseUp(ui::mouseButtonOf(e->button()), ui::shiftStateOf(e->modifiers(), e->buttons()),
            e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    W::mouseDoubleClickEvent(e);
    Fire(OnDblClick);
  }
  void focusInEvent(QFocusEvent* e) override {
    W::focusInEvent(e);
    Fire(OnEnter);
  }
  void focusOutEvent(QFocusEvent* e) override {
    W::focusOutEvent(e);
    Fire(OnExit);
  }
};

// Publishes properties of an xbControl class that keep the value set and answer it: an ordinal of
// `kind` starting at `initial` (enumerations and sets with their element names), a text, a
// reference to a component of `refClass`, an event handler (raised by name through KeptEvent).
void PublishKept(ui::ClassInfo& ci, std::string name, ui::PropKind kind, int64_t initial = 0,
                 std::vector<std::string> names = {});
void PublishKeptText(ui::ClassInfo& ci, std::string name);
void PublishKeptRef(ui::ClassInfo& ci, std::string name, const ui::ClassInfo& refClass);
void PublishKeptEvent(ui::ClassInfo& ci, std::string name);
// The platform's bevel properties (BevelEdges, BevelInner, BevelKind, BevelOuter) with their defaults.
void PublishKeptBevels(ui::ClassInfo& ci);

// The component's class is `className` or derives from it (by the published class chain).
bool InheritsFrom(const ui::Component& c, std::string_view className);

// Publishes the property `name` of an inner control's class under the same name: reading and
// writing it reach the control `inner` gives (an empty value, and no write, when it has none).
void PublishInnerProperty(ui::ClassInfo& ci, const ui::ClassInfo& innerClass, const std::string& name,
                          std::function<ui::Persistent*(const ui::Persistent&)> inner);

// An ordinal property (enumeration, colour, short cut) read and written through accessors of T.
template <class T>
void PublishOrdinal(ui::ClassInfo& ci, std::string name, ui::PropKind kind, std::function<int64_t(const T&)> get,
                    std::function<void(T&, int64_t)> set, std::vector<std::string> names = {}) {
  ui::PropertyInfo p;
  p.name = std::move(name);
  p.kind = kind;
  p.names = std::move(names);
  p.getInt = [get](const ui::Persistent& o) { return get(static_cast<const T&>(o)); };
  p.setInt = [set](ui::Persistent& o, int64_t v) { set(static_cast<T&>(o), v); };
  ci.addProperty(std::move(p));
}

// Windows-1251 text to Qt and back, through the one pair in platform/base.
QString QtText(const std::string& text1251);
std::string TextOf(const QString& text);

}  // namespace zorv
