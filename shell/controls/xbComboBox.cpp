/*
 * Provides a combo box that reports to form scripts, and a captioned widget that holds one such
 * combo as its child. Qt's signals and virtual calls become script events on the combo. In the
 * captioned widget those events go by name to methods published in its class info, which fire them
 * again with the outer widget as sender. Much of the outer widget's state, such as text, items and
 * enabled state, is passed to the inner combo, and the class info functions decide which names
 * reach which of the two.
 */
#include "shell/controls/xbComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "platform/ui/keys.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/Styles.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

// "F2-Cправочник", the "C" Latin as the system writes it.
const char* const kDefaultHint = "F2-C\xEF\xF0\xE0\xE2\xEE\xF7\xED\xE8\xEA";
// Number of " ." pairs put after a caption when no FillCaption variant is set: always 80
// characters, whatever the label's width.
constexpr int kLeaderPairs = 40;

}  // namespace

xbComboBox::xbComboBox(ui::Component* owner) : xbWidget<QComboBox>(owner) {
  resize(145, 21);
  SetStyle(csDropDown);
  // A text typed and confirmed with Enter stays a text: the items are the form's and the script's.
  setInsertPolicy(QComboBox::NoInsert);
  // Qt emits activated for a user's choice, not for setCurrentIndex, so filling the control from
  // code fires neither event. OnSelect comes before OnClick.
  QObject::connect(this, &QComboBox::activated, [this] {
    if (!isEnabled()) update();
    Fire(OnSelect);
    Fire(OnClick);
  });
  // Unlike activated, this also follows changes made by code, so SetText can fire OnChange.
  QObject::connect(this, &QComboBox::currentTextChanged, [this] { Fire(OnChange); });
  ApplyColorScheme(*this);
}

// With no current item the answer is the text last given to SetText, even if the list lacks it.
// With items "A" and "B", SetText("C") finds nothing, the index becomes -1 and "C" is returned.
std::string xbComboBox::Text() const { return currentIndex() < 0 ? assigned_ : TextOf(currentText()); }

void xbComboBox::SetText(std::string text) {
  assigned_ = std::move(text);
  int found = findText(QtText(assigned_));
  if (isEditable()) {
    // The index goes first because changing it overwrites the edit line, and -1 clears it. The
    // assigned text is then put back, whether or not it is an item.
    setCurrentIndex(found);
    setEditText(QtText(assigned_));
  } else {
    setCurrentIndex(found);
  }
}

// Also hides the edit line while disabled, which Qt's own setEnabled does not do. A combo that
// isn't editable has no edit line, hence the test.
void xbComboBox::SetEnabled(bool value) {
  setEnabled(value);
  if (QLineEdit* line = lineEdit()) line->setVisible(value);
}

// Only csDropDown and csSimple get an edit line; every other style is a plain list. Qt deletes the
// edit line when editing is turned off, so don't keep a pointer to it across this call.
void xbComboBox::SetStyle(int64_t style) {
  style_ = style;
  setEditable(style == csDropDown || style == csSimple);
}

std::vector<std::string> xbComboBox::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < count(); ++i) items.push_back(TextOf(itemText(i)));
  return items;
}

// Qt makes the first item current when an empty combo is filled. An editable combo showing "C" and
// given "A" and "B" would then read "A", so the old text is written back.
void xbComboBox::SetItems(const std::vector<std::string>& items) {
  QString keep = currentText();
  clear();
  for (const std::string& item : items) addItem(QtText(item));
  if (isEditable()) setEditText(keep);
}

// OnDropDown fires before the list opens, so a handler can still fill the items that will be
// shown.
void xbComboBox::showPopup() {
  Fire(OnDropDown);
  QComboBox::showPopup();
}

void xbComboBox::hidePopup() {
  QComboBox::hidePopup();
  Fire(OnCloseUp);
}

// Sends a text to the script's UpdateStatusText, or does nothing when UseStandartHint is off.
// Gaining focus sends the hint, losing it sends an empty text.
void xbComboBox::StatusText(const std::string& text) {
  if (UseStandartHint) xbsCall(0, "UpdateStatusText", {XbsArg::Text(text)}, "%s");
}

void xbComboBox::focusInEvent(QFocusEvent* e) {
  StatusText(NewHint.empty() ? std::string(kDefaultHint) : NewHint);
  xbWidget<QComboBox>::focusInEvent(e);
}

void xbComboBox::focusOutEvent(QFocusEvent* e) {
  StatusText("");
  xbWidget<QComboBox>::focusOutEvent(e);
}

void xbComboBox::keyReleaseEvent(QKeyEvent* e) {
  xbWidget<QComboBox>::keyReleaseEvent(e);
  // A ClickKey of 0 means no key is set. The base class has already handled the release by the
  // time the list opens.
  if (ClickKey && ui::shortCutOf(*e) == ClickKey) showPopup();
}

// A variant that paints the control itself replaces everything below it. Otherwise Qt draws first
// and PaintOver, if set, adds to the result.
void xbComboBox::paintEvent(QPaintEvent* e) {
  if (PaintedByVariant(*this)) return;
  QComboBox::paintEvent(e);
  if (auto over = ControlVariants().PaintOver) over(*this);
}

const ui::ClassInfo& xbComboBox::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbComboBox", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbComboBox> b(*ci);
    b.creatable()
        .boolean("Enabled", [](const xbComboBox& c) { return c.isEnabled(); }, &xbComboBox::SetEnabled)
        .text("Text", &xbComboBox::Text, &xbComboBox::SetText)
        .shortCut("ClickKey", &xbComboBox::ClickKey)
        .colour("BorderColor", &xbComboBox::BorderColor)
        .colour("DisabledColor", &xbComboBox::DisabledColor)
        .colour("DisabledFontColor", &xbComboBox::DisabledFontColor)
        .boolean("Ctl3D", &xbComboBox::Ctl3D)
        .enumeration("BevelKind", {"bkNone", "bkTile", "bkSoft", "bkFlat"}, &xbComboBox::BevelKind)
        .text("NewHint", &xbComboBox::NewHint)
        .boolean("UseStandartHint", &xbComboBox::UseStandartHint)
        .colour("Color", &xbComboBox::Color)
        .colour("ColorBorder", &xbComboBox::ColorBorder)
        .colour("ColorArrow", &xbComboBox::ColorArrow)
        .colour("ColorArrowBackground", &xbComboBox::ColorArrowBackground);
    PublishOrdinal<xbComboBox>(*ci, "Style", ui::PropKind::Enumeration, &xbComboBox::Style, &xbComboBox::SetStyle,
                               {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"});
    // Built by hand from a getter and a setter for the whole list. The casts hold only if the
    // object is an xbComboBox, so xbLabelCombo, which publishes the same entry, has to supply its
    // inner combo.
    ci->addProperty([] {
      ui::PropertyInfo p;
      p.name = "Items";
      p.kind = ui::PropKind::StringList;
      p.getList = [](const ui::Persistent& o) { return static_cast<const xbComboBox&>(o).Items(); };
      p.setList = [](ui::Persistent& o, std::vector<std::string> v) { static_cast<xbComboBox&>(o).SetItems(v); };
      return p;
    }());
    // DropDownCount is raised to at least 1 when set, so 0 or -3 becomes 1. ItemIndex is passed on
    // unchecked, with -1 meaning no item.
    b.integer("ItemIndex", [](const xbComboBox& c) -> int64_t { return c.currentIndex(); },
              [](xbComboBox& c, int64_t v) { c.setCurrentIndex(int(v)); })
        .integer("DropDownCount", [](const xbComboBox& c) -> int64_t { return c.maxVisibleItems(); },
                 [](xbComboBox& c, int64_t v) { c.setMaxVisibleItems(int(std::max<int64_t>(v, 1))); })
        .event("OnChange", &xbComboBox::OnChange)
        .event("OnDropDown", &xbComboBox::OnDropDown)
        .event("OnSelect", &xbComboBox::OnSelect)
        .event("OnCloseUp", &xbComboBox::OnCloseUp);
    return ci;
  }();
  return *info;
}

// Focus belongs to the inner combo: the outer widget takes none itself and names the combo as its
// proxy. The handlers set at the end refer to methods by name, so each name must also stand in the
// routes table of staticClassInfo.
xbLabelCombo::xbLabelCombo(ui::Component* owner) : xbWidget<QWidget>(owner) {
  if (owner) setParentComponent(owner);
  resize(212, 21);
  combo_ = new xbComboBox(this);
  combo_->setParentComponent(this);
  combo_->ParentFont = true;
  combo_->setGeometry(124, 0, 71, height());
  combo_->UseStandartHint = true;
  setFocusPolicy(Qt::NoFocus);
  setFocusProxy(combo_);
  // Every event of the combo is fired again as the labelled combo's (methods published below).
  combo_->OnEnter = {this, "ComboOnEnter"};
  combo_->OnExit = {this, "ComboOnExit"};
  combo_->OnChange = {this, "ComboOnChange"};
  combo_->OnClick = {this, "ComboOnClick"};
  combo_->OnDblClick = {this, "ComboOnDblClick"};
  combo_->OnDropDown = {this, "ComboOnDropDown"};
  combo_->OnSelect = {this, "ComboOnSelect"};
  combo_->OnCloseUp = {this, "ComboOnCloseUp"};
  combo_->OnKeyDown = {this, "ComboOnKeyDown"};
  combo_->OnKeyUp = {this, "ComboOnKeyUp"};
  combo_->OnKeyPress = {this, "ComboOnKeyPress"};
}

xbLabelCombo::~xbLabelCombo() {
  try {
    xbComboBox* inner = combo_;
    // Cleared before the delete, so that code reached while the combo is being destroyed finds
    // null and not a half-destroyed object. This is why the other methods test combo_. The catch
    // keeps an exception from leaving the destructor, which would end the program.
    combo_ = nullptr;
    delete inner;
  } catch (const std::exception& e) {
    LogError("xbLabelCombo.Destroy: " + std::string(e.what()));
  }
}

void xbLabelCombo::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  update();
}

// Worked out at each painting and never stored, so Caption still returns the plain text. "Name" is
// shown as "Name . . ." and so on.
std::string xbLabelCombo::ShownCaption() const {
  if (auto fill = ControlVariants().FillCaption) return fill(font(), labelWidth_, caption_, " .");
  std::string shown = caption_;
  for (int i = 0; i < kLeaderPairs; ++i) shown += " .";
  return shown;
}

void xbLabelCombo::SetLabelWidth(int value) {
  labelWidth_ = value;
  Layout();
  update();
}

// Calls the combo's own SetEnabled as well, since Qt's passing of the disabled state to children
// would not hide the edit line.
void xbLabelCombo::SetEnabled(bool value) {
  setEnabled(value);
  if (combo_) combo_->SetEnabled(value);
}

// Kept in both places: the copy here is what the property returns, the inner one is what the combo
// shows on focus.
void xbLabelCombo::SetNewHint(std::string hint) {
  NewHint = hint;
  if (combo_) combo_->NewHint = std::move(hint);
}

void xbLabelCombo::SetUseStandartHint(bool value) {
  UseStandartHint = value;
  if (combo_) combo_->UseStandartHint = value;
}

// Gives the combo the space right of the label, less one pixel. A width of 212 and a label of 124
// place it at 124 with a width of 87.
void xbLabelCombo::Layout() {
  if (combo_) combo_->setGeometry(labelWidth_, 0, width() - labelWidth_ - 1, height());
}

void xbLabelCombo::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

void xbLabelCombo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!ParentColor) p.fillRect(rect(), ui::toQColor(Color));
  p.setFont(font());
  // Drawn over the full width, not just the label's. Leader dots that run past the label lie
  // behind the inner combo, which Qt paints on top of its parent.
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QtText(ShownCaption()));
}

void xbLabelCombo::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  if (combo_ && combo_->isEnabled()) combo_->setFocus();
}

const ui::ClassInfo& xbLabelCombo::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbLabelCombo", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbLabelCombo> b(*ci);
    // Captured by value in the accessors below, which outlive this function. They test the result
    // because Combo() is null during destruction.
    auto combo = [](const xbLabelCombo& c) { return c.Combo(); };
    // TabStop is read from and written to the inner combo's focus policy: off means
    // Qt::ClickFocus, so the mouse can still focus it but Tab passes it by.
    b.creatable()
        .colour("Color", &xbLabelCombo::Color)
        .boolean("ParentColor", &xbLabelCombo::ParentColor)
        .boolean("ParentBackGround", &xbLabelCombo::ParentBackground)
        .text("Caption", &xbLabelCombo::Caption, &xbLabelCombo::SetCaption)
        .boolean("Enabled", [](const xbLabelCombo& c) { return c.isEnabled(); }, &xbLabelCombo::SetEnabled)
        .boolean("TabStop", [combo](const xbLabelCombo& c) { return combo(c) && combo(c)->focusPolicy() != Qt::ClickFocus; },
                 [](xbLabelCombo& c, bool v) { if (c.Combo()) c.Combo()->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus); })
        .integer("LabelWidth", [](const xbLabelCombo& c) -> int64_t { return c.LabelWidth(); },
                 [](xbLabelCombo& c, int64_t v) { c.SetLabelWidth(int(v)); })
        .font("LabelFont", &xbLabelCombo::Font)
        .boolean("Sorted", &xbLabelCombo::Sorted)
        .text("Text", [combo](const xbLabelCombo& c) { return combo(c) ? combo(c)->Text() : std::string(); },
              [](xbLabelCombo& c, std::string v) { if (c.Combo()) c.Combo()->SetText(std::move(v)); })
        .boolean("AutoComplete", &xbLabelCombo::AutoComplete)
        .boolean("AutoDropDown", &xbLabelCombo::AutoDropDown)
        .boolean("AutoCloseUp", &xbLabelCombo::AutoCloseUp)
        .enumeration("CharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}, &xbLabelCombo::CharCase)
        .integer("DropDownCount", &xbLabelCombo::DropDownCount)
        .integer("ItemHeight", &xbLabelCombo::ItemHeight)
        .integer("MaxLength", &xbLabelCombo::MaxLength)
        .colour("DisabledColor", &xbLabelCombo::DisabledColor)
        .colour("DisabledFontColor", &xbLabelCombo::DisabledFontColor)
        .colour("BorderColor", &xbLabelCombo::BorderColor)
        .text("NewHint", [](const xbLabelCombo& c) { return c.NewHint; }, &xbLabelCombo::SetNewHint)
        .boolean("UseStandartHint", [](const xbLabelCombo& c) { return c.UseStandartHint; },
                 &xbLabelCombo::SetUseStandartHint)
        .event("OnChange", &xbLabelCombo::OnChange)
        .event("OnDropDown", &xbLabelCombo::OnDropDown)
        .event("OnSelect", &xbLabelCombo::OnSelect)
        .event("OnCloseUp", &xbLabelCombo::OnCloseUp);
    // What acts on the inner combo, under its own names.
    for (const char* name : {"Items", "ItemIndex", "Style", "ClickKey"})
      PublishInnerProperty(*ci, xbComboBox::staticClassInfo(), name,
                           [](const ui::Persistent& o) { return static_cast<const xbLabelCombo&>(o).Combo(); });
    // Sets the inner combo's Color, while the property named Color above is the background behind
    // the caption.
    PublishOrdinal<xbLabelCombo>(
        *ci, "EditColor", ui::PropKind::Colour,
        [combo](const xbLabelCombo& c) -> int64_t { return combo(c) ? combo(c)->Color : 0; },
        [](xbLabelCombo& c, int64_t v) { if (c.Combo()) c.Combo()->Color = ui::Color(v); });
    // The inner combo's events, fired again with the labelled combo as Sender.
    struct Route {
      const char* method;
      // A pointer to member, so one handler body serves every event, on whichever object it is
      // called for.
      ui::EventHandler xbLabelCombo::*slot;
    };
    static const Route routes[] = {
        {"ComboOnEnter", &xbLabelCombo::OnEnter},       {"ComboOnExit", &xbLabelCombo::OnExit},
        {"ComboOnChange", &xbLabelCombo::OnChange},     {"ComboOnClick", &xbLabelCombo::OnClick},
        {"ComboOnDblClick", &xbLabelCombo::OnDblClick}, {"ComboOnDropDown", &xbLabelCombo::OnDropDown},
        {"ComboOnSelect", &xbLabelCombo::OnSelect},     {"ComboOnCloseUp", &xbLabelCombo::OnCloseUp},
        {"ComboOnKeyDown", &xbLabelCombo::OnKeyDown},   {"ComboOnKeyUp", &xbLabelCombo::OnKeyUp},
        {"ComboOnKeyPress", &xbLabelCombo::OnKeyPress},
    };
    for (const Route& r : routes)
      b.method(r.method, [slot = r.slot](xbLabelCombo& c, ui::EventArgs& a) {
        // With no handler on the outer widget the event ends here and the key stays as it came.
        if (!(c.*slot).assigned()) return;
        // The copy lets the sender be replaced without changing what the inner combo's other code
        // sees in its arguments.
        ui::EventArgs own = a;
        own.sender = &c;
        ui::fireEvent(c.*slot, own);
        // Only the key is carried back. If a script sets it to 0 in OnKeyPress, the inner combo
        // receives that 0; other changes to the copy are dropped.
        a.key = own.key;
      });
    PublishKeptBevels(*ci);
    PublishKeptRef(*ci, "PopupMenu", ui::Component::staticClassInfo());
    return ci;
  }();
  return *info;
}

}  // namespace zorv
