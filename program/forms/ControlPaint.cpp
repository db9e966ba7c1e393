/*
 * Draws the shell's controls and handles entering and leaving an edit, through hooks that
 * InstallControlPaint puts into ControlVariants. PaintControl picks a whole-control painter by the
 * widget's type and answers false for what it does not draw; PaintOver adds borders and texts on
 * top of a control. The GDI-style painters open a WidgetPaint on the widget, give up if it has no
 * device context, and select the widget's font through SelectedFont before they measure or draw
 * text. Buttons may go through the bridge's drawing table first and fall back to OwnPushButton.
 */
#include "program/forms/ControlPaint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "bridge/console/DrawFunctions.h"
#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/gdi/adopt.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/windows.h"
#include "platform/ui/windowids.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/xbComboBox.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbLabelEdit.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/controls/xbPopupButton.h"
#include "shell/controls/xbRadioButton.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5Form.h"

namespace zorv::forms {

using namespace gdi;

namespace {

// The drawing table's booleans.
int32_t TableFlag(bool value) { return value ? -1 : 0; }

// The dark 3D shadow of the classic scheme: the pop-up button's arrow.
constexpr COLORREF kDarkShadow = RGB(0x40, 0x40, 0x40);
// The check mark's square as the menu metrics give it.
constexpr int kMenuCheckSide = 13;
// A filler is repeated at most this often, whatever its width measures.
constexpr int kMaxFillerRepeats = 500;
// What the scripts set when entering an edit must not move the caret.
constexpr const char* kClearCharEdit = "PublicVars():GloalV():CLEARCHAREDIT";

// Going through QColor gives an actual colour value, and the mask drops the top byte, so two
// results can be compared with == by their red, green and blue alone.
COLORREF Ref(ui::Color colour) { return COLORREF(ui::fromQColor(ui::toQColor(colour))) & 0xFFFFFF; }

// The widget's font, selected into the context while it lives.
class SelectedFont {
public:
  // Text must be measured with the same font it is drawn in, so this is made before any measuring.
  // Declare it after the WidgetPaint whose context it uses: locals go in reverse order, and the
  // destructor still needs that context.
  SelectedFont(HDC dc, const QFont& font, bool bold = false) : dc_(dc) {
    LOGFONT log = logFontOf(font);
    if (bold) log.lfWeight = 700;
    font_ = CreateFontIndirect(&log);
    old_ = SelectObject(dc_, font_);
  }
  ~SelectedFont() {
    // The old font goes back first: GDI must not delete an object that is still selected into a
    // context.
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  // A copy would restore and delete the same font a second time.
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

private:
  HDC dc_;
  HFONT font_ = 0;
  HGDIOBJ old_ = 0;
};

// A one-pixel frame of `colour` round `r` (inside it).
void FrameRect(HDC dc, const RECT& r, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The null brush leaves the inside untouched. Rectangle excludes the right and bottom edges, so
  // for {0, 0, 80, 24} the frame falls on column 79 and row 23, still inside the widget.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void LineIn(HDC dc, COLORREF colour, int x1, int y1, int x2, int y2) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  DrawLine(dc, x1, y1, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A device context over the widget for the length of its paint.
class WidgetPaint {
public:
  explicit WidgetPaint(QWidget& widget) {
    // The widget is adopted before the paint on it begins; paint_ is an optional so that it can be
    // built after this call and not in the initialiser list.
    adoptWidget(&widget);
    paint_.emplace(&widget);
  }
  HDC dc() const { return paint_->dc(); }

private:
  std::optional<AdoptedPaint> paint_;
};

struct ButtonState {
  bool enabled, emphasised, pressed, focused;
};

ButtonState StateOf(const xbButton& b) {
  // A button in the Exclusive state is drawn as pressed too.
  return {b.isEnabled(), b.ActsAsDefault(),
          b.state() == TFlatButton::State::Pressed || b.state() == TFlatButton::State::Exclusive, b.hasFocus()};
}

// The classic owner-drawn push button, its caption centred in the part left of `extraWidth`.
void OwnPushButton(HDC dc, const xbButton& b, const ButtonState& s, int extraWidth) {
  // Works from the outside in: frames first, each shrinking r by a pixel, then the face colour in
  // what is left, then the caption. The order matters, since the face fill would cover anything
  // drawn inside it earlier.
  const RECT client{0, 0, b.width(), b.height()};
  RECT r = client;
  if (s.emphasised || s.focused) {
    FrameRect(dc, r, GetSysColor(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (s.pressed) {
    FrameRect(dc, r, GetSysColor(COLOR_BTNSHADOW));
    InflateRect(&r, -1, -1);
  } else {
    // DFCS_ADJUSTRECT makes DrawFrameControl shrink r to the inside of the edge it drew, so the
    // fill below leaves that edge standing.
    UINT state = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT;
    if (!s.enabled) state |= DFCS_INACTIVE;
    if (!b.Ctl3D) state |= DFCS_FLAT | DFCS_MONO;
    DrawFrameControl(dc, &r, DFC_BUTTON, state);
  }
  Fill(dc, r, Ref(b.ButtonColor));
  InflateRect(&r, 1, 1);
  if (s.emphasised) {
    // From here r only places the caption. An emphasised button centres it in the client area less
    // one pixel, whatever frames were drawn above.
    r = client;
    InflateRect(&r, -1, -1);
  }
  if (s.pressed) OffsetRect(&r, 1, 1);
  // A focused button has a bold caption, which is wider, so the font is selected before
  // CenterTextRect measures.
  SelectedFont font(dc, b.font(), s.focused);
  std::string caption = b.Caption();
  CenterTextRect(dc, caption, r, extraWidth, 0);
  SetBkMode(dc, TRANSPARENT);
  if (!s.enabled) {
    // A disabled caption is drawn twice: in the highlight colour one pixel right and down, then in
    // the shadow colour over it, which makes it look engraved.
    RECT raised = r;
    OffsetRect(&raised, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawText(dc, caption.c_str(), int(caption.size()), &raised, 0);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  } else {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  }
  DrawText(dc, caption.c_str(), int(caption.size()), &r, 0);
  if (s.emphasised && s.focused) {
    RECT focus = client;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
}

// A standard push button of the platform's style.
void StandardPushButton(xbButton& b, const ButtonState& s) {
  QStylePainter p(&b);
  QStyleOptionButton option;
  // initFrom already takes the enabled and focus states from the widget; only pressed and default
  // have to be added.
  option.initFrom(&b);
  option.text = QtText(b.Caption());
  option.state |= s.pressed ? QStyle::State_Sunken : QStyle::State_Raised;
  if (s.emphasised) option.features |= QStyleOptionButton::DefaultButton;
  p.drawControl(QStyle::CE_PushButton, option);
}

// False means that nothing was drawn, because the table has no such entry or the widget gives no
// context, and the caller must draw the button itself. The WidgetPaint ends with this call, so the
// caller can open its own.
bool PaintThroughTable(QWidget& w, int entry, const std::string& caption, const ButtonState& s, int arrowWidth) {
  auto painter = draw::EntryOf<draw::ButtonPainter>(BridgeDrawFunctions(), entry);
  if (!painter) return false;
  WidgetPaint paint(w);
  if (!paint.dc()) return false;
  SelectedFont font(paint.dc(), w.font());
  painter(paint.dc(), 0, 0, w.width(), w.height(), caption.c_str(), TableFlag(s.enabled), TableFlag(s.emphasised),
          TableFlag(s.pressed), TableFlag(s.focused), arrowWidth);
  return true;
}

// Left and top text margins of a disabled edit.
std::pair<int, int> EditMargins(const xbEdit& e) {
  // A flat bordered edit counts 2 pixels of border, a 3D one 1, a borderless one 0. With a left
  // text margin of 3, the flat one starts its text at x = 5, y = 2.
  int border = e.BorderStyle == xbEdit::bsNone ? 0 : e.Ctl3D ? 1 : 2;
  return {e.textMargins().left() + border, border};
}

// A null widget gives false, so the result of HolderOf can be passed without a check.
bool IsA(const QWidget* w, const char* className) {
  auto* c = dynamic_cast<const ui::Component*>(w);
  return c && InheritsFrom(*c, className);
}

// ---- the hooks --------------------------------------------------------------------------------

bool PaintControl(QWidget& control) {
  // Pop-up buttons are tested before xbButton because they are xbButtons as well; the other way
  // round they would be painted without their arrow.
  if (auto* popup = dynamic_cast<xbPopupButton*>(&control)) {
    PaintPopupButton(*popup);
    return true;
  }
  if (auto* button = dynamic_cast<xbButton*>(&control)) {
    PaintPushButton(*button);
    return true;
  }
  // An enabled edit falls through all the tests and ends in false, so just the disabled one is
  // drawn here.
  if (auto* edit = dynamic_cast<xbEdit*>(&control); edit && !edit->isEnabled()) {
    PaintDisabledEdit(*edit);
    return true;
  }
  if (auto* box = dynamic_cast<xbCheckBox*>(&control)) {
    PaintCheckBox(*box);
    return true;
  }
  return false;
}

void PaintOver(QWidget& control) {
  if (auto* edit = dynamic_cast<xbEdit*>(&control)) {
    // Only a flat, single-bordered edit gets a coloured frame, and only when its colour differs
    // from the window text colour.
    if (edit->Ctl3D || edit->BorderStyle != xbEdit::bsSingle || Ref(edit->BorderColor) == Ref(ui::clWindowText)) return;
    QPainter p(edit);
    p.setPen(ui::toQColor(edit->BorderColor));
    // QPainter::drawRect reaches one pixel past the width and height it is given, so the rectangle
    // is cut by one to keep the right and bottom lines inside the widget.
    p.drawRect(edit->rect().adjusted(0, 0, -1, -1));
    return;
  }
  if (auto* radio = dynamic_cast<xbRadioButton*>(&control)) {
    if (radio->isEnabled()) return;
    // A disabled radio button keeps its caption readable.
    QPainter p(radio);
    p.setPen(radio->palette().color(QPalette::Active, QPalette::WindowText));
    // With Alignment 1 the caption stands right of the button, else left of it. In a control 100
    // pixels wide that is 19 to 100, or 2 to 86.
    int left = radio->Alignment == 1 ? 19 : 2, right = radio->Alignment == 1 ? radio->width() : radio->width() - 14;
    QRect r(left, radio->height() / 2 - 7, right - left, radio->height());
    QString text = p.fontMetrics().elidedText(radio->text(), Qt::ElideMiddle, r.width());
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    return;
  }
  if (auto* combo = dynamic_cast<xbComboBox*>(&control)) {
    QPainter p(combo);
    // Text that matches no list item has no current index, so it is drawn here from Text().
    if (combo->currentIndex() < 0 && !combo->Text().empty()) {
      p.setFont(combo->font());
      p.setPen(combo->palette().color(QPalette::Text));
      p.drawText(QPoint(3, 4 + p.fontMetrics().ascent()), QtText(combo->Text()));
      return;
    }
    if (!combo->Ctl3D && combo->BevelKind == xbComboBox::bkFlat && Ref(combo->BorderColor) != Ref(ui::clWindowText)) {
      p.setPen(ui::toQColor(combo->BorderColor));
      p.drawRect(combo->rect().adjusted(0, 0, -1, -1));
    }
    if (!combo->isEnabled()) {
      // Leaves the drop-down button uncovered. With a scroll bar 17 pixels wide, button is 19, and
      // in a combo 120 wide the fill covers columns 1 to 99.
      int button = GetSystemMetrics(SM_CXVSCROLL) + 2;
      QRect text = combo->rect().adjusted(1, 1, -1 - button, -1);
      p.fillRect(text, ui::toQColor(combo->DisabledColor));
      p.setPen(ui::toQColor(combo->DisabledFontColor));
      p.drawText(text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 QtText(combo->Text()));
    }
  }
}

// Selects the whole text, which is the final state unless the edit wants its caret at the start.
// Then a non-blank script variable still keeps the selection; a failed evaluation counts as blank.
void EditEnter(xbEdit& edit) {
  edit.selectAll();
  if (!edit.CaretToStartOnEnter()) return;
  std::optional<std::string> clear = xbsEvalText(kClearCharEdit);
  if (clear && !base::trimmed(clear->substr(0, 255)).empty()) return;
  // Setting the cursor drops the selection made above. A masked edit instead gets its first
  // character selected.
  if (edit.EditMask().empty()) edit.setCursorPosition(0);
  else edit.setSelection(0, 1);
}

}  // namespace

namespace {

// The labelled edit around an inner edit says what kind of edit it is.
const xbLabelEdit* HolderOf(const xbEdit& edit) {
  // Climbs to the nearest xbLabelEdit; null when the edit stands in none.
  const QWidget* holder = edit.parentWidget();
  while (holder && !dynamic_cast<const xbLabelEdit*>(holder)) holder = holder->parentWidget();
  return static_cast<const xbLabelEdit*>(holder);
}

}  // namespace

bool RequiredEditFilled(const xbEdit& edit) {
  if (!edit.Required) return true;
  const xbLabelEdit* holder = HolderOf(edit);
  if (IsA(holder, "xbLabelEditRefer")) return true;
  std::string text = base::fromQString(edit.text());
  // Separators are taken out before the blank test: "  .  .    " counts as empty, while "01.  .
  // " counts as filled.
  if (IsA(holder, "xbLabelEditCalend"))
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '.' || c == '/' || c == '-'; }),
               text.end());
  return !base::trimmed(text).empty();
}

namespace {

// False refuses the leaving. RequiredEditFilled passes a reference edit even when blank, so the
// blank test below is reached with true; the list is then offered and the leaving still goes on.
bool EditLeave(xbEdit& edit) {
  if (!RequiredEditFilled(edit)) return false;
  // A required reference left blank offers its list (one that must be entered does so itself).
  if (edit.Required && base::trimmed(base::fromQString(edit.text())).empty())
    if (auto* refer = dynamic_cast<xbLabelEditRefer*>(const_cast<xbLabelEdit*>(HolderOf(edit)));
        refer && !refer->IsMustEnter && refer->EnabledButton()) {
      bool cancel = false;
      refer->DoButtonClick(cancel);
    }
  return true;
}

// Draws nothing when the cell has no style of its own, so the grid's usual picture of it stays.
void PaintStyledCell(const xbGrid& grid, QPainter& painter, const QRect& cell, int row, int column) {
  ui::Color fill = 0, text = 0;
  if (!grid.CheckStyles(row, column, fill, text) || !grid.Model()) return;
  QModelIndex index = grid.Model()->index(row, column);
  QVariant shown = index.data(Qt::DisplayRole);
  // Boolean and check-box cells are left alone, since the text drawn below would replace their
  // mark.
  if (shown.typeId() == QMetaType::Bool || index.data(Qt::CheckStateRole).isValid()) return;
  painter.save();
  painter.fillRect(cell, ui::toQColor(fill));
  painter.setPen(ui::toQColor(text));
  const xbGridColumn* layout = grid.ColumnAt(column);
  // The column's own alignment wins when it is set (0 or more); otherwise the model's decides, as
  // right or left only. 1 is right, 2 centred, anything else left.
  int align = layout && layout->Alignment >= 0 ? int(layout->Alignment)
                                                : (index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight ? 1 : 0);
  QRect r = cell.adjusted(2, 2, -3, 0);
  int flags = align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
  painter.drawText(r, flags | Qt::AlignTop | Qt::TextSingleLine, shown.toString());
  painter.restore();
}

}  // namespace

// ---- helpers ----------------------------------------------------------------------------------

void DrawLine(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

// Needs the drawing font already selected into dc. For a rectangle 80 by 24, extraWidth 16 and a
// text of 30 by 13, left is (80 - 16 - 30) / 2 = 17 and top (24 - 13) / 2 = 5. A text wider than
// its room gets a negative offset and sticks out on both sides.
void CenterTextRect(HDC dc, const std::string& text, RECT& rect, int extraWidth, UINT format) {
  RECT measured{rect.left, rect.top, rect.right + extraWidth, rect.bottom};
  // DT_CALCRECT only measures: it changes the rectangle and draws nothing.
  DrawText(dc, text.c_str(), int(text.size()), &measured, format | DT_CALCRECT);
  int width = measured.right - measured.left, height = measured.bottom - measured.top;
  int left = rect.left + (rect.right - rect.left - extraWidth - width) / 2;
  int top = rect.top + (rect.bottom - rect.top - height) / 2;
  rect = RECT{left, top, left + width, top + height};
}

std::string FillLabelWith(const QFont& font, int width, const std::string& caption, const std::string& filler) {
  if (caption.empty() || filler.empty()) return caption;
  QFontMetrics metrics(font);
  std::string shown = caption;
  // The last filler may pass the width: a caption of 30 pixels with a filler of 6 and a width of
  // 50 grows to 36, 42, 48 and stops at 54.
  for (int i = 0; i < kMaxFillerRepeats && metrics.horizontalAdvance(QtText(shown)) < width; ++i) shown += filler;
  return shown;
}

std::string FillLabelWithDots(const QFont& font, int width, const std::string& caption) {
  return FillLabelWith(font, width, caption, " .");
}

std::string DisabledEditText(const xbEdit& edit) {
  std::string text = base::fromQString(edit.text());
  // Tested before CharCase, so a password edit never shows its text in either case form.
  if (edit.PasswordChar()) return std::string(text.size(), edit.PasswordChar());
  if (edit.CharCase == xbEdit::ecUpperCase) return base::upper1251(text);
  if (edit.CharCase == xbEdit::ecLowerCase) return base::lower1251(text);
  return text;
}

// ---- painters ---------------------------------------------------------------------------------

static void PaintButtonFace(xbButton& b) {
  ButtonState s = StateOf(b);
  // A 3D button is painted by the Qt style, which opens its own painter. That is why this returns
  // before any WidgetPaint exists: Qt allows one active painter on a widget at a time.
  if (b.Ctl3D) return StandardPushButton(b, s);
  if (PaintThroughTable(b, draw::kButton, b.Caption(), s, 0)) return;
  WidgetPaint paint(b);
  if (paint.dc()) OwnPushButton(paint.dc(), b, s, b.ArrowWidth);
}

void PaintPushButton(xbButton& b) {
  // The face has its own function so that its painter has ended before the glyph goes on top.
  PaintButtonFace(b);
  if (b.EditButton && b.Caption().empty()) PaintEditButtonGlyph(b);
}

void PaintPopupButton(xbPopupButton& b) {
  ButtonState s = StateOf(b);
  // A script window's pop-up button is always drawn here.
  bool onScriptWindow = WindowKindOf(b.window()) == TWindowKind::ScriptForm;
  if (!onScriptWindow && PaintThroughTable(b, draw::kDropDown, b.Caption(), s, b.ArrowWidth))
    return;
  WidgetPaint paint(b);
  HDC dc = paint.dc();
  if (!dc) return;
  OwnPushButton(dc, b, s, b.ArrowWidth);
  // A pressed button moves its separator and arrow by one pixel right and down, along with the
  // caption.
  int offset = s.pressed ? 1 : 0;
  int left = b.width() - b.ArrowWidth + offset, top = 4 + offset, bottom = b.height() - 4 + offset;
  LineIn(dc, GetSysColor(COLOR_BTNSHADOW), left, top, left, bottom);
  LineIn(dc, GetSysColor(COLOR_BTNHIGHLIGHT), left + 1, top, left + 1, bottom);
  COLORREF arrow = s.enabled ? kDarkShadow : GetSysColor(COLOR_BTNSHADOW);
  int x1 = left + 4, x2 = b.width() - 4 + offset, y = b.height() / 2 + offset;
  // Each row is one pixel shorter at both ends, which gives a triangle pointing down. For a width
  // of 100, height 24 and ArrowWidth 16, the lines run 88-96, 89-95, 90-94 and 91-93 from y = 12,
  // and stop when both ends meet at 92.
  for (; x1 < x2; ++x1, --x2, ++y) LineIn(dc, arrow, x1, y, x2, y);
}

void PaintDisabledEdit(xbEdit& e) {
  WidgetPaint paint(e);
  HDC dc = paint.dc();
  if (!dc) return;
  RECT client{0, 0, e.width(), e.height()};
  RECT fill = client;
  if (!e.Ctl3D && e.BorderStyle == xbEdit::bsSingle) {
    // Without DFCS_ADJUSTRECT client keeps its size, so the coloured frame at the end can use it
    // again.
    DrawFrameControl(dc, &client, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_FLAT | DFCS_MONO | DFCS_PUSHED);
    InflateRect(&fill, -1, -1);
  }
  Fill(dc, fill, Ref(e.DisabledColor));
  SelectedFont font(dc, e.font());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Ref(e.DisabledFontColor));
  std::string text = DisabledEditText(e);
  auto [leftMargin, topMargin] = EditMargins(e);
  SIZE extent{};
  GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &extent);
  int x = leftMargin;
  // 1 aligns right, 2 centres, anything else is left. In an edit 100 wide, with a text of 40 and a
  // margin of 2, x is 57 for right and 30 for centre.
  if (e.Alignment() == 1) x = e.width() - extent.cx - leftMargin - 1;
  else if (e.Alignment() == 2) x = (e.width() - extent.cx) / 2;
  TextOut(dc, x, topMargin, text.c_str(), int(text.size()));
  if (!e.Ctl3D && e.BorderStyle == xbEdit::bsSingle && Ref(e.BorderColor) != Ref(ui::clWindowText))
    FrameRect(dc, client, Ref(e.BorderColor));
}

void PaintCheckBox(xbCheckBox& c) {
  WidgetPaint paint(c);
  HDC dc = paint.dc();
  if (!dc) return;
  // The box shrinks with a control smaller than the menu's check mark.
  int side = std::min({kMenuCheckSide, c.height(), c.width()});
  // Alignment 1 puts the box left of its caption. At 100 by 20 the box spans 2 to 15 and the
  // caption starts at 20; otherwise the box spans 85 to 98 and the caption ends at 80. The box top
  // is 3 in both.
  int boxLeft = c.Alignment == 1 ? 2 : c.width() - 2 - side;
  int boxTop = (c.height() - side) / 2;
  RECT box{boxLeft, boxTop, boxLeft + side, boxTop + side};
  RECT caption = c.Alignment == 1 ? RECT{box.right + 5, 4, c.width(), c.height()} : RECT{0, 4, box.left - 5, c.height()};
  Fill(dc, RECT{0, 0, c.width(), c.height()}, Ref(ui::fromQColor(c.palette().color(QPalette::Window))));
  UINT state = DFCS_BUTTONCHECK;
  if (c.checkState() == Qt::Checked) state |= DFCS_CHECKED;
  if (c.checkState() == Qt::PartiallyChecked) state |= DFCS_CHECKED | DFCS_BUTTON3STATE;
  if (!c.isEnabled()) state |= DFCS_INACTIVE;
  if (!c.Ctl3D) state |= DFCS_FLAT | DFCS_MONO;
  DrawFrameControl(dc, &box, DFC_BUTTON, state);
  SelectedFont font(dc, c.font());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, c.isEnabled() ? Ref(ui::clWindowText) : GetSysColor(COLOR_GRAYTEXT));
  std::string text = base::fromQString(c.text());
  // DrawText would take an ampersand as the mark of an underlined letter, so they are removed
  // first.
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  DrawText(dc, text.c_str(), int(text.size()), &caption, DT_LEFT | DT_TOP | DT_SINGLELINE);
  if (c.hasFocus()) {
    RECT focus = box;
    InflateRect(&focus, 2, 2);
    DrawFocusRect(dc, &focus);
  }
}

// Sets the hooks only; nothing is painted here. Fillers come from the caller through FillCaption,
// so FillLabelWithDots is not among the hooks.
void InstallControlPaint() {
  TControlVariants& v = ControlVariants();
  v.Paint = PaintControl;
  v.PaintOver = PaintOver;
  v.EditEnter = EditEnter;
  v.EditLeave = EditLeave;
  v.PaintGridCell = PaintStyledCell;
  v.FillCaption = FillLabelWith;
  v.ClearOnlyFieldsOfTheSet = true;
}

}  // namespace zorv::forms
