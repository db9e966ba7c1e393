/*
 * A multi-line editor that works alone or bound to one field. When bound, the link's callbacks
 * drive it: record changes go to DataChange, changes of the editing state to EditingChange, and
 * UpdateData writes the text back. The flag loaded_ tells the field's real text from a mere
 * caption or error message, and the editor is writable only while that flag is set and the link is
 * editing. Typed keys first ask the link to open the record, and losing the focus updates the
 * record and posts the set. Lines are LF in the editor and CR LF in the field, converted on the
 * way in and out.
 */
#include "shell/controls/xbMemo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/Styles.h"
#include "shell/controls/xbEdit.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

// The grey of the flat controls' disabled text.
const QColor kMemoDisabledText(112, 112, 112);

// Lines as the field keeps them (CR LF) and as the editor shows them (LF).
std::string ToFieldLines(const std::string& text) {
  // Expects LF alone: "a\nb" becomes "a\r\nb", while text already holding CR LF would get a second
  // CR. UpdateData passes the editor's text, where line ends are LF.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string ToEditorLines(std::string_view text) {
  // Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc", the lone CR staying
  // as a character.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// The document's text as typed: toPlainText() would turn no-break spaces into plain ones.
QString EditorText(const QPlainTextEdit& editor) {
  // The raw text marks line ends with Unicode separators, so they are turned into LF by hand.
  QString text = editor.document()->toRawText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  return text;
}

}  // namespace

xbMemo::xbMemo(ui::Component* owner) : xbWidget<QPlainTextEdit>(owner) {
  ParentFont = false;
  // Tab leaves the memo by default; the published WantTabs is the inverse of this setting.
  setTabChangesFocus(true);
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnActiveChange = [this] { DataChange(); };
  link_.OnEditingChange = [this] { EditingChange(); };
  link_.OnUpdateData = [this] { UpdateData(); };
  link_.OnFocusControl = [this] { setFocus(); };
  // Qt sends textChanged for program changes too. The flag filters out those made by SetText, so
  // showing a record neither marks it modified nor fires OnChange.
  QObject::connect(this, &QPlainTextEdit::textChanged, [this] {
    if (!settingText_) TextChanged();
  });
  QPalette pal = palette();
  pal.setColor(QPalette::Disabled, QPalette::Text, kMemoDisabledText);
  setPalette(pal);
  ApplyColorScheme(*this);
}

xbMemo::~xbMemo() {
  // An exception leaving a destructor would end the program, so a failure while letting go of the
  // data source is only logged.
  try {
    link_.SetDataSource(nullptr);
  } catch (const std::exception& e) {
    LogError("xbMemo.Destroy: " + std::string(e.what()));
  }
}

void xbMemo::SetDataSource(TDataSource* source) {
  dataSource_ = source;
  link_.SetDataSource(source ? &source->Source : nullptr);
  DataChange();
}

void xbMemo::SetDataField(std::string name) {
  link_.SetFieldName(std::move(name));
  DataChange();
}

void xbMemo::SetReadOnly(bool value) {
  link_.SetReadOnly(value);
  EditingChange();
}

void xbMemo::SetAutoDisplay(bool value) {
  if (autoDisplay_ == value) return;
  autoDisplay_ = value;
  // Switching on loads a memo that still shows its caption; switching off leaves the shown text
  // alone.
  if (value) LoadMemo();
}

std::string xbMemo::Text() const { return TextOf(EditorText(*this)); }

void xbMemo::SetText(const std::string& text) {
  QString lines = QtText(ToEditorLines(text));
  // The same text again (a record event while typing) keeps the caret where it is.
  if (lines == EditorText(*this)) return;
  // The signal arrives during setPlainText itself, so the flag needs to cover just this one call.
  settingText_ = true;
  setPlainText(lines);
  settingText_ = false;
}

bool xbMemo::IsMemoField() const {
  data::Field* f = link_.GetField();
  return f && data::IsBlobType(f->DataType());
}

void xbMemo::DataChange() {
  data::Field* f = link_.GetField();
  if (!f) {
    // The text stays as it is: in a memo without a data source it belongs to the user, not to a
    // field.
    loaded_ = false;
  } else if (!IsMemoField()) {
    // While focused and modifiable the field shows its editing text, otherwise its display form.
    // Trailing blanks are cut in either case.
    std::string text = hasFocus() && f->CanModify() ? f->Text() : f->DisplayText();
    SetText(std::string(base::trimRightBlanks(text)));
    loaded_ = true;
  } else if (autoDisplay_ || (link_.Editing() && loaded_)) {
    // LoadMemo returns at once when loaded_ is set, so the flag must drop first for the new
    // record's text to be read. The second half of the condition reloads a memo already opened for
    // editing even with AutoDisplay off.
    loaded_ = false;
    LoadMemo();
  } else {
    // The field's name in brackets stands in for text not yet read. With loaded_ down,
    // EditingChange makes the editor read-only, so nobody types into the caption.
    SetText("(" + f->DisplayName() + ")");
    loaded_ = false;
    EditingChange();
  }
  viewport()->update();
}

void xbMemo::LoadMemo() {
  if (loaded_ || !IsMemoField()) return;
  try {
    SetText(std::string(base::trimRightBlanks(link_.GetField()->AsString())));
    loaded_ = true;
  } catch (const data::DataError& e) {
    // The message takes the place of the text and loaded_ stays false, so the editor remains
    // read-only and Enter tries the load again.
    SetText("(" + std::string(e.what()) + ")");
  }
  EditingChange();
}

void xbMemo::EditingChange() {
  // Without a data source the memo is a plain editor.
  if (!dataSource_) return;
  // Both conditions are needed: an open record alone would let the caption be edited, and loaded
  // text alone would accept changes to a record not open for them.
  QPlainTextEdit::setReadOnly(!(link_.Editing() && loaded_));
}

void xbMemo::TextChanged() {
  // A change to a memo not yet loaded only sets the flag; the changes after it mark the link
  // modified.
  if (loaded_) link_.Modified();
  loaded_ = true;
  Fire(OnChange);
}

void xbMemo::UpdateData() {
  data::Field* f = link_.GetField();
  if (!f) return;
  std::string text = ToFieldLines(Text());
  if (text.empty()) return f->SetAsString("");
  data::DataSet* ds = link_.GetDataSet();
  // A set still browsing is opened for editing before the field is written.
  if (ds && ds->State() == data::DataSetState::Browse) ds->Edit();
  f->SetAsString(text);
}

void xbMemo::keyPressEvent(QKeyEvent* e) {
  int vk = ui::vkOf(*e);
  // The key handlers come first; when KeyDown answers false, the key is used up and nothing below
  // sees it.
  if (!KeyDown(vk, ui::shiftStateOf(e->modifiers()))) return e->accept();
  Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (e->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
    // The mode is one flag shared with xbEdit, so Insert pressed here also flips it for the
    // single-line edits.
    xbEdit::OverwriteMode() = !xbEdit::OverwriteMode();
    setOverwriteMode(xbEdit::OverwriteMode());
    return e->accept();
  }
  if (e->key() == Qt::Key_F2 || (e->key() == Qt::Key_Down && mods == Qt::AltModifier)) {
    // The cast accepts descendants of xbButton, but the name test then lets through only that very
    // class. The key is used up even when no button is clicked.
    if (auto* button = dynamic_cast<xbButton*>(ButtonToClick);
        button && base::upper1251(button->className()) == "XBBUTTON") {
      button->click();
      setFocus();
    }
    return e->accept();
  }
  // Without a data source there is no record to open and no field to test the character against,
  // so the key goes straight to Qt.
  if (!dataSource_) {
    ++keysPassed;
    return xbWidget<QPlainTextEdit>::keyPressEvent(e);
  }
  bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (!loaded_) {
    // Only Enter loads a memo that shows its caption; nothing is typed meanwhile.
    if (enter) LoadMemo();
    return e->accept();
  }
  if (e->key() == Qt::Key_Escape) {
    // Escape goes to the link, and accepting it keeps it from the parent widgets.
    link_.Reset();
    return e->accept();
  }
  QString t = e->text();
  bool printable = t.size() == 1 && t.at(0).isPrint();
  data::Field* f = link_.GetField();
  // The field tests one byte of the shell's encoding. The cast matters for letters above 127: byte
  // 0xD1 arrives as 209, where a signed char would give -47.
  if (printable && f && !f->IsValidChar(static_cast<unsigned char>(TextOf(t)[0]))) {
    QApplication::beep();
    return e->accept();
  }
  bool edits = printable || enter || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete ||
               e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo);
  // The editor is read-only until the record is open, so the link has to agree before the key is
  // passed on. Arrows and other keys that change nothing skip this and leave the record closed.
  if (edits && !link_.Edit()) return e->accept();
  // KeyPress is told only after the record has opened, and gets the character as UTF-8, which is
  // what toStdString yields.
  if (printable) KeyPress(t.toStdString());
  ++keysPassed;
  xbWidget<QPlainTextEdit>::keyPressEvent(e);
}

void xbMemo::mouseDoubleClickEvent(QMouseEvent* e) {
  // Until the text is loaded a double click loads it and selects nothing; afterwards it selects a
  // word as usual.
  if (dataSource_ && !loaded_) {
    LoadMemo();
    return e->accept();
  }
  xbWidget<QPlainTextEdit>::mouseDoubleClickEvent(e);
}

void xbMemo::SetColorFlat(ui::Color value) {
  colorFlat_ = value;
  ApplyColours();
}

void xbMemo::SetColorFocused(ui::Color value) {
  colorFocused_ = value;
  ApplyColours();
}

void xbMemo::SetColorBorder(ui::Color value) {
  colorBorder_ = value;
  // From the first border colour on, ApplyColours draws the frame itself; before that the frame is
  // left untouched.
  bordered_ = true;
  ApplyColours();
}

void xbMemo::ApplyColours() {
  // Starting from the present palette keeps the roles not set here. The background changes for the
  // active and inactive groups only, so a disabled memo keeps its own, as it does the text colour
  // from the constructor.
  QPalette pal = palette();
  const QColor background = ui::toQColor(hasFocus() ? colorFocused_ : colorFlat_);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) pal.setColor(group, QPalette::Base, background);
  if (bordered_) {
    // A plain box is drawn in the frame's foreground colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      pal.setColor(group, QPalette::WindowText, ui::toQColor(colorBorder_));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
  }
  setPalette(pal);
}

void xbMemo::focusInEvent(QFocusEvent* e) {
  QPlainTextEdit::focusInEvent(e);
  // The focus has already moved when this event arrives, so hasFocus picks the focused background
  // here and the flat one in focusOutEvent.
  ApplyColours();
}

void xbMemo::focusOutEvent(QFocusEvent* e) {
  QPlainTextEdit::focusOutEvent(e);
  ApplyColours();
  // Switching to another window or opening a popup such as the context menu is not leaving the
  // memo: nothing is posted and OnExit does not fire.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  try {
    // The typed text must be in the record before Post stores it. Post is called only in the three
    // writing states; a browsing set has nothing to store.
    link_.UpdateRecord();
    data::DataSet* ds = link_.GetDataSet();
    using S = data::DataSetState;
    if (ds && (ds->State() == S::Edit || ds->State() == S::Insert || ds->State() == S::SetKey)) ds->Post();
  } catch (const std::exception& ex) {
    // The focus change is still under way, so taking it back waits for the event loop. With the
    // memo as the timer's context, the call is dropped if the memo is destroyed first. OnExit is
    // skipped because the leaving failed.
    QTimer::singleShot(0, this, [this] { setFocus(); });
    ReportException(ex, "xbMemo.CMExit");
    return;
  }
  Fire(OnExit);
}

void xbMemo::changeEvent(QEvent* e) {
  QPlainTextEdit::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) viewport()->update();
}

const ui::ClassInfo& xbMemo::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbMemo", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbMemo> b(*ci);
    b.creatable()
        .text("DataField", &xbMemo::DataField, &xbMemo::SetDataField)
        .boolean("ReadOnly", &xbMemo::ReadOnly, &xbMemo::SetReadOnly)
        .boolean("AutoDisplay", &xbMemo::AutoDisplay, &xbMemo::SetAutoDisplay)
        .colour("DisabledColor", &xbMemo::DisabledColor)
        .colour("DisabledFontColor", &xbMemo::DisabledFontColor)
        .colour("ColorFlat", &xbMemo::ColorFlat, &xbMemo::SetColorFlat)
        .colour("ColorFocused", &xbMemo::ColorFocused, &xbMemo::SetColorFocused)
        .colour("ColorBorder", &xbMemo::ColorBorder, &xbMemo::SetColorBorder)
        .reference("ButtonToClick", &xbMemo::ButtonToClick)
        .event("OnChange", &xbMemo::OnChange);
    // The text, the lines and the selection as stored forms and scripts name them.
    b.text("Text", &xbMemo::Text, &xbMemo::SetText)
        .notStored()
        .integer("SelStart", [](const xbMemo& m) -> int64_t { return m.textCursor().selectionStart(); },
                 [](xbMemo& m, int64_t v) {
                   QTextCursor c = m.textCursor();
                   // characterCount includes the closing paragraph mark, so the last valid
                   // position is one less: "abc" counts 4 and SelStart 10 becomes 3. Moving the
                   // caret drops the selection, so SelLength has to be set after SelStart.
                   c.setPosition(std::clamp(int(v), 0, m.document()->characterCount() - 1));
                   m.setTextCursor(c);
                 })
        .notStored()
        .integer("SelLength",
                 [](const xbMemo& m) -> int64_t { return m.textCursor().selectionEnd() - m.textCursor().selectionStart(); },
                 [](xbMemo& m, int64_t v) {
                   QTextCursor c = m.textCursor();
                   const int start = c.selectionStart();
                   // The anchor goes to the old start first, then the end is clamped: in "abc"
                   // with start 2, a length of 5 asks for position 7, gets 3 and selects one
                   // character.
                   c.setPosition(start);
                   c.setPosition(std::clamp(start + int(v), 0, m.document()->characterCount() - 1),
                                 QTextCursor::KeepAnchor);
                   m.setTextCursor(c);
                 })
        .notStored()
        .text("SelText", [](const xbMemo& m) { return TextOf(m.textCursor().selectedText().replace(QChar(0x2029), '\n')); },
              [](xbMemo& m, std::string v) { m.textCursor().insertText(QtText(ToEditorLines(v))); })
        .notStored();
    {
      // The lines of a stored form: the text line by line.
      ui::PropertyInfo p;
      p.name = "Lines";
      p.kind = ui::PropKind::StringList;
      p.getList = [](const ui::Persistent& o) {
        std::vector<std::string> lines;
        const std::string text = static_cast<const xbMemo&>(o).Text();
        // Without this test an empty memo would be stored as one empty line instead of none.
        if (text.empty()) return lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
          lines.push_back(text.substr(start, end - start));
        // The rest after the last LF is a line too, even when empty: "a\n" gives "a" and "", which
        // setList joins back into the same text.
        lines.push_back(text.substr(start));
        return lines;
      };
      p.setList = [](ui::Persistent& o, std::vector<std::string> lines) {
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
        static_cast<xbMemo&>(o).SetText(text);
      };
      ci->addProperty(std::move(p));
    }
    b.boolean("WordWrap", [](const xbMemo& m) { return m.lineWrapMode() != QPlainTextEdit::NoWrap; },
              [](xbMemo& m, bool v) { m.setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap); })
        .integer("MaxLength", &xbMemo::MaxLength)
        .boolean("WantReturns", &xbMemo::WantReturns)
        .boolean("WantTabs", [](const xbMemo& m) { return !m.tabChangesFocus(); },
                 [](xbMemo& m, bool v) { m.setTabChangesFocus(!v); });
    PublishOrdinal<xbMemo>(
        *ci, "ScrollBars", ui::PropKind::Enumeration,
        [](const xbMemo& m) -> int64_t {
          const bool h = m.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
          const bool v = m.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
          // Only a bar that is always on counts as set. Writing 2 keeps the vertical one always on
          // and the horizontal one as needed, and reads back as 2; under 0 both may still appear
          // when the text is too long.
          return h && v ? 3 : v ? 2 : h ? 1 : 0;
        },
        [](xbMemo& m, int64_t v) {
          m.setHorizontalScrollBarPolicy(v == 1 || v == 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
          m.setVerticalScrollBarPolicy(v == 2 || v == 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        },
        {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"});
    // No member of xbMemo stands behind the properties from here to the bevels, so setting them
    // changes nothing in its own drawing or typing code.
    PublishKept(*ci, "Alignment", ui::PropKind::Enumeration, 0, {"taLeftJustify", "taRightJustify", "taCenter"});
    PublishKept(*ci, "HideSelection", ui::PropKind::Boolean, 1);
    PublishKept(*ci, "OEMConvert", ui::PropKind::Boolean, 0);
    PublishKept(*ci, "ParentColor", ui::PropKind::Boolean, 0);
    PublishKept(*ci, "BorderStyle", ui::PropKind::Enumeration, 1, {"bsNone", "bsSingle"});
    PublishKept(*ci, "Color", ui::PropKind::Colour, 0xFF000005);
    PublishKept(*ci, "ImeMode", ui::PropKind::Enumeration, 3, {"imDisable", "imClose", "imOpen", "imDontCare", "imSAlpha", "imAlpha", "imHira", "imSKata", "imKata", "imChinese", "imSHanguel", "imHanguel"});
    PublishKeptText(*ci, "ImeName");
    PublishKeptRef(*ci, "PopupMenu", ui::Component::staticClassInfo());
    PublishKeptBevels(*ci);
    PublishDataSource<xbMemo>(*ci);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
