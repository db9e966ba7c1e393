/*
 * Joins a painted caption and an inner edit into one control. Property access goes from the
 * published class info to the edit, while the edit's events travel back by method name, some
 * through virtual steps such as DoChange and CheckExit, to this control's own handlers. The
 * caption is prepared ahead of painting: RebuildCaption stores it in shown_, and paintEvent only
 * clips and draws it. labelWidth_ is the shared boundary, used by Layout to place the edit and by
 * paintEvent to limit the caption. edit_ is null during destruction, so methods that use it test
 * it first.
 */
#include "shell/controls/xbLabelEdit.h"

#include <QPainter>
#include <QResizeEvent>

#include "shell/controls/ControlVariants.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/xbEdit.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

// Each repeat of " ." adds two characters, so the fallback in RebuildCaption appends 100 of them.
// paintEvent clips whatever runs past the label width.
constexpr int kExtenderRepeats = 50;

// A property of the inner edit, published under the same name.
void Forward(ui::ClassInfo& ci, const std::string& name) {
  PublishInnerProperty(ci, xbEdit::staticClassInfo(), name,
                       [](const ui::Persistent& o) { return static_cast<const xbLabelEdit&>(o).Edit(); });
}

}  // namespace

xbLabelEdit::xbLabelEdit(ui::Component* owner) : xbWidget<QWidget>(owner) {
  if (owner) setParentComponent(owner);
  resize(212, 21);
  edit_ = new xbEdit(this);
  edit_->setParentComponent(this);
  // labelWidth_ is still 0 here, so these are only starting bounds. Layout replaces them at the
  // next resize event or SetLabelWidth.
  edit_->setGeometry(124, 0, 71, height());
  edit_->ParentFont = true;
  setFocusPolicy(Qt::NoFocus);
  setFocusProxy(edit_);
  // The inner edit's events come here first (methods published below).
  edit_->OnEnter = {this, "EditEnter"};
  // Handlers are bound by name: each string must match a method registered in staticClassInfo, so
  // rename both together.
  edit_->OnExit = {this, "EditExit"};
  edit_->OnBeforeExit = {this, "EditBeforeExit"};
  edit_->OnKeyDown = {this, "EditKeyDown"};
  edit_->OnKeyPress = {this, "EditKeyPress"};
  edit_->OnKeyUp = {this, "EditKeyUp"};
  edit_->OnChange = {this, "EditChange"};
  edit_->OnClick = {this, "EditClick"};
  edit_->OnDblClick = {this, "EditDblClick"};
  RebuildCaption();
}

xbLabelEdit::~xbLabelEdit() {
  try {
    xbEdit* inner = edit_;
    // Cleared before the delete, so that anything called back while the edit is being destroyed
    // finds null. Deleting it here, rather than leaving it to Qt's child cleanup in the QWidget
    // destructor, keeps this control's members alive meanwhile.
    edit_ = nullptr;
    delete inner;
  } catch (const std::exception& e) {
    LogError("xbLabelEdit.Destroy: " + std::string(e.what()));
  }
}

void xbLabelEdit::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  RebuildCaption();
}

void xbLabelEdit::SetCaptionExtender(int64_t value) {
  extender_ = value;
  // The custom text does not survive a change of extender: set ceCustomText first, then the text,
  // since SetCaptionCustomText drops a text that comes earlier.
  if (value != ceCustomText) customText_.clear();
  RebuildCaption();
}

void xbLabelEdit::SetCaptionCustomText(std::string text) {
  if (extender_ != ceCustomText) return;
  customText_ = std::move(text);
  RebuildCaption();
}

void xbLabelEdit::SetLabelWidth(int value) {
  labelWidth_ = value;
  Layout();
  RebuildCaption();
}

void xbLabelEdit::RebuildCaption() {
  // ceNone and ceBottomLine give an empty piece, which leaves the caption as it is in the fallback
  // loop; "Sum" with ceSpaceDot becomes "Sum . . ." and so on for fifty repeats.
  std::string piece = extender_ == ceSpaceDot ? std::string(" .") : extender_ == ceCustomText ? customText_ : std::string();
  if (auto fill = ControlVariants().FillCaption) {
    shown_ = fill(font(), labelWidth_, caption_, piece);
  } else {
    shown_ = caption_;
    for (int i = 0; i < kExtenderRepeats; ++i) shown_ += piece;
  }
  update();
}

void xbLabelEdit::SetDisplayFormat(std::string format) {
  displayFormat_ = std::move(format);
  if (!edit_) return;
  // A stored form's value is the edit's mask; a script's (already a number format) is the bound
  // field's display format, which sets the length and the decimals.
  if (isLoading()) edit_->SetEditMask(displayFormat_);
  else edit_->SetDisplayFormat(displayFormat_);
}

void xbLabelEdit::SetEnabled(bool value) {
  setEnabled(value);
  // Qt keeps a child disabled after its parent is enabled if the child was disabled by its own
  // call, so the edit is switched explicitly.
  if (edit_) edit_->setEnabled(value);
}

std::string xbLabelEdit::GetText() const { return edit_ ? TextOf(edit_->text()) : std::string(); }

void xbLabelEdit::SetText(const std::string& text) {
  // The edit keeps what it accepted; a refused text goes no further.
  try {
    if (edit_) edit_->setText(QtText(text));
  } catch (const std::exception&) {
  }
}

TDataSource* xbLabelEdit::GetDataSource() const { return edit_ ? edit_->DataSource() : nullptr; }

void xbLabelEdit::SetDataSource(TDataSource* source) {
  if (edit_) edit_->SetDataSource(source);
}

void xbLabelEdit::SetScriptObject(int32_t handle) {
  if (edit_) edit_->ScriptObject = handle;
}

int32_t xbLabelEdit::GetScriptObject() const { return edit_ ? edit_->ScriptObject : 0; }

bool xbLabelEdit::Focused() const { return edit_ && edit_->hasFocus(); }

void xbLabelEdit::SetReadOnly(bool value) {
  if (edit_) edit_->SetReadOnly(value);
}

// Reached from the inner edit's OnChange through the published EditChange method; a descendant can
// override it to act before or instead of the handler.
void xbLabelEdit::DoChange() { Fire(OnChange); }

void xbLabelEdit::SetBorderColor(ui::Color value) {
  if (edit_) edit_->BorderColor = value;
}

void xbLabelEdit::CheckExit(bool& cancel) { FireCancellable(OnBeforeExit, cancel); }

// The published EditKeyDown method ignores this result, so on that path only a change to vk goes
// back into the event's arguments.
bool xbLabelEdit::EditKeyDown(int& vk, int shift) { return KeyDown(vk, shift); }
bool xbLabelEdit::EditKeyUp(int& vk, int shift) { return KeyUp(vk, shift); }

void xbLabelEdit::Layout() {
  // With a width of 212 and a label width of 90 the edit starts at x 90 and is 122 wide, leaving
  // no gap.
  if (edit_) edit_->setGeometry(labelWidth_, 0, width() - labelWidth_, height());
}

void xbLabelEdit::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

void xbLabelEdit::paintEvent(QPaintEvent*) {
  // The parent's colour shows through the caption area (ParentColor).
  QPainter p(this);
  QRect area(0, 0, labelWidth_, height());
  // This extender replaces the caption with a line on the bottom pixel row: at height 21 it is
  // drawn at y 20.
  if (extender_ == ceBottomLine) {
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(0, height() - 1, labelWidth_, height() - 1);
    return;
  }
  p.setClipRect(area);
  p.setFont(font());
  p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QtText(shown_));
}

void xbLabelEdit::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  if (edit_ && edit_->isEnabled() && edit_->focusPolicy() != Qt::NoFocus) edit_->setFocus();
}

const ui::ClassInfo& xbLabelEdit::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbLabelEdit", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbLabelEdit> b(*ci);
    b.creatable();
    // Captures nothing and is copied into the getters below, which outlive this initializer.
    auto edit = [](const xbLabelEdit& c) { return c.Edit(); };
    Forward(*ci, "BorderColor");
    b.text("Caption", &xbLabelEdit::Caption, &xbLabelEdit::SetCaption)
        .text("CaptionCustomText", &xbLabelEdit::CaptionCustomText, &xbLabelEdit::SetCaptionCustomText);
    PublishOrdinal<xbLabelEdit>(*ci, "CaptionExtender", ui::PropKind::Enumeration, &xbLabelEdit::CaptionExtender,
                                &xbLabelEdit::SetCaptionExtender,
                                {"ceNone", "ceSpaceDot", "ceBottomLine", "ceCustomText"});
    // Always left-justified; a stored value is accepted and dropped.
    PublishOrdinal<xbLabelEdit>(
        *ci, "CaptionAlignment", ui::PropKind::Enumeration, [](const xbLabelEdit&) -> int64_t { return 0; },
        [](xbLabelEdit&, int64_t) {}, {"taLeftJustify", "taRightJustify", "taCenter"});
    Forward(*ci, "DataField");
    PublishDataSource<xbLabelEdit>(*ci);
    b.colour("ButtonsColor", &xbLabelEdit::ButtonsColor);
    PublishOrdinal<xbLabelEdit>(
        *ci, "EnabledColor", ui::PropKind::Colour,
        [edit](const xbLabelEdit& c) -> int64_t { return edit(c) ? edit(c)->ColorFocused : 0; },
        [](xbLabelEdit& c, int64_t v) {
          // A stored form does not override the scheme's focused colour.
          if (!c.isLoading() && c.Edit()) c.Edit()->ColorFocused = ui::Color(v);
        });
    PublishOrdinal<xbLabelEdit>(
        *ci, "EnabledFontColor", ui::PropKind::Colour,
        [edit](const xbLabelEdit& c) -> int64_t { return edit(c) ? edit(c)->EnabledFontColor : 0; },
        [](xbLabelEdit& c, int64_t v) { if (c.Edit()) c.Edit()->EnabledFontColor = ui::Color(v); });
    Forward(*ci, "DisabledColor");
    Forward(*ci, "DisabledFontColor");
    b.boolean("Enabled", [](const xbLabelEdit& c) { return c.isEnabled(); }, &xbLabelEdit::SetEnabled);
    Forward(*ci, "EditMask");
    b.text("DisplayFormat", &xbLabelEdit::DisplayFormat, &xbLabelEdit::SetDisplayFormat);
    {
      ui::PropertyInfo p;
      p.name = "LabelFont";
      p.kind = ui::PropKind::Font;
      p.objectClass = &ui::Font::staticClassInfo();
      p.object = [](ui::Persistent& o) -> ui::Persistent* {
        auto& c = static_cast<xbLabelEdit&>(o);
        // The copy is refreshed on each access, so a change made through an earlier pointer is
        // overwritten. It is a member so that the returned pointer stays valid as long as the
        // control.
        c.labelFontCopy_ = c.Font;
        return &c.labelFontCopy_;
      };
      p.stored = false;
      ci->addProperty(std::move(p));
    }
    // Off maps to click focus, not to no focus, so the mouse can still enter the edit while Tab
    // passes it by.
    b.boolean("TabStop", [edit](const xbLabelEdit& c) { return edit(c) && edit(c)->focusPolicy() != Qt::ClickFocus; },
              [](xbLabelEdit& c, bool v) { if (c.Edit()) c.Edit()->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus); })
        .integer("LabelWidth", [](const xbLabelEdit& c) -> int64_t { return c.LabelWidth(); },
                 [](xbLabelEdit& c, int64_t v) { c.SetLabelWidth(int(v)); })
        .boolean("ReadOnly", [edit](const xbLabelEdit& c) { return edit(c) && edit(c)->ReadOnly(); },
                 [](xbLabelEdit& c, bool v) { c.SetReadOnly(v); });
    Forward(*ci, "Required");
    Forward(*ci, "MaxLength");
    b.text("Text", &xbLabelEdit::GetText, [](xbLabelEdit& c, std::string v) { c.SetText(v); });
    Forward(*ci, "BannedChars");
    Forward(*ci, "PopupListClickKey");
    Forward(*ci, "SelStart");
    Forward(*ci, "Modified");
    for (const char* name : {"PopupListAddItem", "PopupListClear", "PopupListPopup"}) Forward(*ci, name);
    b.event("OnLabelClick", &xbLabelEdit::OnLabelClick)
        .event("OnChange", &xbLabelEdit::OnChange)
        .event("OnBeforeExit", &xbLabelEdit::OnBeforeExit);
    // Mouse handlers are the inner edit's, so they receive it as Sender.
    Forward(*ci, "OnMouseDown");
    Forward(*ci, "OnMouseMove");
    Forward(*ci, "OnMouseUp");
    // The inner edit's events, bound by the constructor.
    b.method("EditEnter", [](xbLabelEdit& c, ui::EventArgs&) { c.Fire(c.OnEnter); })
        .method("EditExit", [](xbLabelEdit& c, ui::EventArgs&) { c.Fire(c.OnExit); })
        .method("EditBeforeExit", [](xbLabelEdit& c, ui::EventArgs& a) { c.CheckExit(a.cancel); })
        .method("EditKeyDown", [](xbLabelEdit& c, ui::EventArgs& a) { c.EditKeyDown(a.key, a.shift); })
        .method("EditKeyUp", [](xbLabelEdit& c, ui::EventArgs& a) { c.EditKeyUp(a.key, a.shift); })
        .method("EditKeyPress", [](xbLabelEdit& c, ui::EventArgs& a) {
          // The event arrives with the inner edit's arguments; a copy with this control as sender
          // goes to the handler, and the incoming arguments keep their own sender.
          if (!c.OnKeyPress.assigned()) return;
          ui::EventArgs own = a;
          own.sender = &c;
          ui::fireEvent(c.OnKeyPress, own);
        })
        .method("EditChange", [](xbLabelEdit& c, ui::EventArgs&) { c.DoChange(); })
        .method("EditClick", [](xbLabelEdit& c, ui::EventArgs&) { c.Fire(c.OnClick); })
        .method("EditDblClick", [](xbLabelEdit& c, ui::EventArgs&) { c.Fire(c.OnDblClick); });
    return ci;
  }();
  return *info;
}

}  // namespace zorv
