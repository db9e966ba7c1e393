/*
 * Runs a single-line edit that can be bound to a data field: it shows the field's value, filters
 * and completes typing, and stores the text when the edit is left. DataChange carries the field to
 * the edit, UpdateData carries the text back, and BeforeExit stands between them and leaving,
 * keeping the focus when the text is refused. Three flags tie the steps together: settingText_
 * marks the edit's own text changes, typed_ marks a character just typed so the completion list
 * opens, and beforeExitDone_ saves a second check when the value was already checked early.
 */
#include "shell/controls/xbEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <optional>
#include <string_view>

#include "platform/base/dates.h"
#include "platform/data/format.h"
#include "platform/base/codepage.h"
#include "platform/ui/numbers.h"
#include "platform/ui/windowids.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/DateEntry.h"
#include "shell/controls/PopupList.h"
#include "shell/controls/Styles.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/UIRequests.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

// "Неверно введено число!": a number text that does not read as a number is refused, as a bad
// date is, instead of being stored as 0.
const char* const kInvalidNumberMessage = "\xCD\xE5\xE2\xE5\xF0\xED\xEE \xE2\xE2\xE5\xE4\xE5\xED\xEE \xF7\xE8\xF1\xEB\xEE!";
// "Неверно введено значение!": a text the edit mask does not accept.
const char* const kInvalidMaskedMessage =
    "\xCD\xE5\xE2\xE5\xF0\xED\xEE \xE2\xE2\xE5\xE4\xE5\xED\xEE \xE7\xED\xE0\xF7\xE5\xED\xE8\xE5!";

bool IsNumberType(data::FieldType t) {
  using data::FieldType;
  return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float ||
         t == FieldType::Currency;
}

bool IsDateType(data::FieldType t) { return t == data::FieldType::Date || t == data::FieldType::DateTime; }

// Makes a displayed number readable for the parsers: with a blank as separator "1 234 567" becomes
// "1234567".
std::string WithoutThousands(std::string s) {
  char sep = data::DefaultFormatSettings().thousandSeparator;
  std::erase(s, sep);
  return std::string(ui::trimBlanks(s));
}

// Strips blanks at the end only, such as the padding of fixed-length fields; leading blanks belong
// to the value.
std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// Hands out the function itself by reference, so it can be replaced for all edits; Today()()
// fetches it and then calls it. Date completion takes its current day from here.
std::function<int32_t()>& xbEdit::Today() {
  static std::function<int32_t()> today = [] { return base::today(); };
  return today;
}

// One mode shared by every edit in the program, on at the start and toggled by the Insert key in
// keyPressEvent.
bool& xbEdit::OverwriteMode() {
  static bool mode = true;
  return mode;
}

xbEdit::xbEdit(ui::Component* owner) : xbWidget<QLineEdit>(owner) {
  resize(121, 21);
  // These callbacks capture `this`, so the link must be detached before the edit goes; the
  // destructor does that.
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnUpdateData = [this] { UpdateData(); };
  link_.OnActiveChange = [this] { DataChange(); };
  link_.OnFocusControl = [this] { setFocus(); };
  // Qt emits textChanged for assigned text as well as typed text. settingText_ keeps the edit's
  // own updates from counting as user changes, while OnChange is raised for both. typed_ is
  // dropped afterwards, so the next assignment does not open the list.
  QObject::connect(this, &QLineEdit::textChanged, [this] {
    if (!settingText_) TextEdited();
    Fire(OnChange);
    if (typed_) ShowPopupList(false);
    typed_ = false;
  });
  ApplyColorScheme(*this);
}

// An exception leaving a destructor would end the program, so a failure to detach is logged
// instead.
xbEdit::~xbEdit() {
  try {
    link_.SetDataSource(nullptr);
  } catch (const std::exception& e) {
    LogError("xbEdit.Destroy: " + std::string(e.what()));
  }
}

// dataSource_ is set before the link is, because DataChange does nothing while it is null. The
// edit's own read-only choice is then handed to the link, which answers for it from now on.
void xbEdit::SetDataSource(TDataSource* source) {
  try {
    dataSource_ = source;
    link_.SetDataSource(source ? &source->Source : nullptr);
    link_.SetReadOnly(ownReadOnly_);
  } catch (const std::exception& e) {
    LogError("xbEdit.SetDataSource: " + std::string(e.what()));
  }
}

// DataChange takes a text field's size only while maxLength_ is 0. Were the 20 of one field left
// standing, a following field of 50 would be cut to 20. A limit that differs from the field's size
// was set on purpose and is kept.
void xbEdit::SetDataField(std::string name) {
  // The size of the old field goes with it, so the next field sets its own.
  if (Field() && (Field()->DataType() == data::FieldType::String || Field()->DataType() == data::FieldType::FixedChar) &&
      maxLength_ == Field()->Size())
    SetMaxLength(0);
  link_.SetFieldName(std::move(name));
}

bool xbEdit::ReadOnly() const { return dataSource_ ? link_.ReadOnly() : ownReadOnly_; }

// The value is remembered even when the link holds it too, so that it can be passed to a source
// attached later.
void xbEdit::SetReadOnly(bool value) {
  ownReadOnly_ = value;
  if (dataSource_) link_.SetReadOnly(value);
  setReadOnly(value);
}

// Zero or less means no limit: maxLength_ holds 0 and Qt gets 32767, its own default.
void xbEdit::SetMaxLength(int value) {
  maxLength_ = std::max(value, 0);
  setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

// The mask is not passed to Qt as an input mask; keyPressEvent and UpdateData apply it themselves.
void xbEdit::SetEditMask(std::string mask) { editMask_ = std::move(mask); }

// Accepts 0 up to maxLength_ - 2, leaving room for a digit and the point: with a length of 10 that
// is 0 to 8. Other values leave the old setting, and with no length set none is accepted. A number
// on show is reformatted without counting as an edit.
void xbEdit::SetDecimals(int n) {
  if (n >= 0 && n < maxLength_ - 1) decimals_ = n;
  if (NumberField()) {
    settingText_ = true;
    setText(QtText(NumberEntry(decimals_, maxLength_).Formatted(TextOf(text()))));
    settingText_ = false;
  }
}

// Takes both length and decimals from the format. "####0.00" has 8 characters with the point at
// index 5, so the length becomes 8 and the decimals 8 - 6 = 2. Without a point the decimals stay
// as they were. The length must be set first, since the decimals are counted from it.
void xbEdit::SetDisplayFormat(const std::string& format) {
  try {
    if (!Field()) return;
    Field()->DisplayFormat = format;
    SetMaxLength(int(format.size()));
    if (size_t point = format.find('.'); point != std::string::npos) decimals_ = maxLength_ - int(point + 1);
    SetDecimals(decimals_);
  } catch (const std::exception& e) {
    ReportException(e, "xbEdit.SetDisplayFormat");
  }
}

// A read-only number field is not edited as a number, though an edit inside an xbLabelEditCalc is
// one whatever its field.
bool xbEdit::NumberField() const {
  data::Field* f = Field();
  if (f && IsNumberType(f->DataType()) && !ReadOnly()) return true;
  auto* parent = parentComponent();
  return parent && InheritsFrom(*parent, "xbLabelEditCalc");
}

// The field decides when there is one; the parent's class counts only for an edit without a field.
bool xbEdit::DateEdit() const {
  data::Field* f = Field();
  if (f) return IsDateType(f->DataType());
  auto* parent = parentComponent();
  return parent && InheritsFrom(*parent, "xbLabelEditCalend");
}

// Refreshes the edit from its field, for changes of the data and of the link's active state alike.
// settingText_ covers the whole update, and both ways out must clear it: left set, later typing
// would not count as an edit.
void xbEdit::DataChange() {
  if (!dataSource_ || !link_.Active()) return;
  settingText_ = true;
  data::Field* f = Field();
  // With an active source but no field, the edit shows "0" and is locked; the setReadOnly call
  // below unlocks it again once a field is found.
  if (!f) {
    editMask_.clear();
    decimals_ = 0;
    setText("0");
    setReadOnly(true);
    settingText_ = false;
    return;
  }
  setReadOnly(ReadOnly());
  if (!f->EditMask.empty()) editMask_ = f->EditMask;
  using data::FieldType;
  FieldType t = f->DataType();
  if ((t == FieldType::String || t == FieldType::FixedChar) && maxLength_ == 0) SetMaxLength(f->Size());
  if (IsNumberType(t)) {
    // Zero stands for "not set yet" in both limits, so values given earlier win. For the format
    // "#0.00" the length is 5 and the decimals are 5 - 2 - 1 = 2.
    const std::string& display = f->DisplayFormat;
    if (maxLength_ == 0) SetMaxLength(int(display.size()));
    if (decimals_ == 0 && (t == FieldType::Float || t == FieldType::Currency)) {
      SetMaxLength(int(display.size()));
      if (size_t point = display.find('.'); point != std::string::npos) decimals_ = int(display.size() - point - 1);
    }
  }
  // A null value skips both formattings, so an empty field is not dressed up as a number or a
  // date.
  std::string shown = TrimRight(f->Text());
  if (IsNumberType(t) && !f->IsNull()) shown = NumberEntry(decimals_, maxLength_).Formatted(shown);
  if (IsDateType(t) && !f->IsNull())
    shown = data::FormatDateTime(data::DefaultFormatSettings().shortDateFormat, f->AsDateTime());
  // The same value again (the set going into edit state) leaves the caret where it is.
  if (QtText(shown) != text()) setText(QtText(shown));
  // QLineEdit::setText clears the modified flag, so it is put back here from the link's state.
  setModified(link_.Editing() && link_.IsModified());
  settingText_ = false;
}

// Runs for any text change made while settingText_ is off, including a script's assignment to
// Text. Besides the widget it tells the link, so the record knows it has something to store.
void xbEdit::TextEdited() {
  if (dataSource_ && link_.Active()) link_.Modified();
  setModified(true);
  beforeExitDone_ = false;  // a value checked early is no longer the one the edit holds
}

// The whole text is selected first, so the next character typed after the message replaces it.
void xbEdit::Refuse(const std::string& message) {
  selectAll();
  ShowDialog({dbOk}, dbOk, diExclamation, std::nullopt, message);
}

// Checks the text and stores it in the field. Completion and mask come before link_.Edit(), so a
// text they refuse leaves the field untouched; a refusal is thrown as DataError, which BeforeExit
// turns into a message.
void xbEdit::UpdateData() {
  data::Field* f = Field();
  std::string t = TextOf(text());
  if (DateEdit()) {
    DateCompletion r = CompleteDate(t, Today()());
    if (r.outcome == DateCompletion::Invalid) throw data::DataError(kInvalidDateMessage);
    // An outcome that is neither invalid nor completed is taken as no date, and the text becomes
    // empty. The completed form is written back so the user sees the date that will be stored.
    t = r.outcome == DateCompletion::Completed ? r.text : std::string();
    settingText_ = true;
    setText(QtText(t));
    settingText_ = false;
  }
  // Gaps in a masked text count as zeros, so "12 4" is checked and stored as "1204". Date fields
  // are left out, since their text has been completed above.
  if (!editMask_.empty() && !(f && IsDateType(f->DataType()))) std::replace(t.begin(), t.end(), ' ', '0');
  if (!editMask_.empty() && !ui::trimBlanks(t).empty()) {
    data::EditMask mask(editMask_);
    if (!mask.IsComplete(mask.Format(t))) throw data::DataError(kInvalidMaskedMessage);
  }
  // An edit without a field ends here: its text has been checked and, for a date, completed, but
  // there is nowhere to store it.
  if (!f) return;
  // If the source will not go into edit state, nothing is stored and no error is raised.
  if (!link_.Edit()) return;
  using data::FieldType;
  switch (f->DataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: {
      auto v = data::ParseInteger(WithoutThousands(t));
      if (!v) throw data::DataError(kInvalidNumberMessage);
      f->SetAsInteger(*v);
      break;
    }
    case FieldType::Float:
    case FieldType::Currency: {
      auto v = data::ParseTypedFloat(WithoutThousands(t));
      if (!v) throw data::DataError(kInvalidNumberMessage);
      f->SetAsFloat(*v);
      break;
    }
    case FieldType::Date:
    case FieldType::DateTime: {
      // An empty date clears the field to null. Otherwise the completed text is read once more,
      // this time for its day number.
      if (t.empty()) f->Clear();
      else f->SetAsDate(data::Date{CompleteDate(t, Today()()).julian});
      break;
    }
    default:
      f->SetAsString(t);
  }
}

void xbEdit::CheckExit(bool& cancel) {
  if (!OnBeforeExit.assigned()) return;
  ui::EventArgs a;
  a.sender = this;
  a.cancel = cancel;
  ui::fireEvent(OnBeforeExit, a);
  cancel = a.cancel;
}

// Asks OnBeforeExit and then stores the value; true means the edit may be left. The flag goes up
// first, so a focus change caused by the handler itself does not start a second check. A change of
// the text lowers it again through TextEdited.
bool xbEdit::BeforeExit() {
  beforeExitDone_ = true;
  bool cancel = false;
  CheckExit(cancel);
  // Refused: the focus stays, and the next leaving checks again whoever asked this time.
  if (cancel) {
    beforeExitDone_ = false;
    return false;
  }
  try {
    // A bound edit stores through the link, whose OnUpdateData leads to UpdateData; a text
    // modified here is reported to the link first. An unbound date edit has no link to do this, so
    // it calls UpdateData itself to have its date completed.
    if (Field()) {
      if (isModified()) link_.Modified();
      link_.UpdateRecord();
    } else if (DateEdit() && isModified()) {
      UpdateData();
    }
  } catch (const data::DataError& e) {
    beforeExitDone_ = false;
    Refuse(e.what());
    return false;
  }
  return true;
}

// Performs the leaving without a focus event, in the order focusOutEvent uses: the variant's veto,
// the check unless already done, then OnExit. The flag is used up here, so the next leaving checks
// afresh.
void xbEdit::DoExit() {
  if (auto leave = ControlVariants().EditLeave; leave && !leave(*this)) return;
  if (!beforeExitDone_ && !BeforeExit()) return;
  beforeExitDone_ = false;
  setModified(false);
  Fire(OnExit);
}

// Calls QLineEdit directly and not xbWidget's handler, which would raise OnEnter a second time.
void xbEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  Fire(OnEnter);
  // A variant's EditEnter takes over the selection and caret entirely.
  if (auto enter = ControlVariants().EditEnter) {
    enter(*this);
  } else {
    if (AutoSelect) selectAll();
    // For text and date edits this undoes the selection made above: the caret goes to the start,
    // or with a mask the first character is selected so that typing replaces it. A true answer
    // from the script function keeps the full selection.
    if (CaretToStartOnEnter() && !xbsCall(0, "BSYS_CLEARCHAREDIT")) {
      if (editMask_.empty()) setCursorPosition(0);
      else setSelection(0, 1);
    }
  }
  ShowHelpHint();
}

// Number fields are left out, so their text stays selected and the first digit typed replaces it.
bool xbEdit::CaretToStartOnEnter() const {
  data::Field* f = Field();
  return f ? (f->DataType() == data::FieldType::String || f->DataType() == data::FieldType::FixedChar ||
              IsDateType(f->DataType()))
           : DateEdit();
}

// The numbers follow the names published for Alignment: 1 is right, 2 is centre, and anything else
// falls back to left.
void xbEdit::SetAlignment(int64_t value) {
  alignment_ = value;
  setAlignment(value == 1 ? Qt::AlignRight : value == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
}

// Only whether the character is zero matters for the display; Qt draws its own mask character.
void xbEdit::SetPasswordChar(char value) {
  passwordChar_ = value;
  setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
}

// A variant may paint the whole edit itself; otherwise Qt paints first and PaintOver draws on top.
void xbEdit::paintEvent(QPaintEvent* e) {
  if (PaintedByVariant(*this)) return;
  QLineEdit::paintEvent(e);
  if (auto over = ControlVariants().PaintOver) over(*this);
}

// Raises OnExit only once the value has been accepted. The completion list closes first, whatever
// took the focus.
void xbEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  HidePopupList();
  // A window or menu taking the focus for a while is no leaving.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  if (auto leave = ControlVariants().EditLeave; leave && !leave(*this)) {
    // The focus is still moving while this event runs, so taking it back waits for the event loop.
    // Passing `this` as context cancels the call if the edit is destroyed meanwhile.
    QTimer::singleShot(0, this, [this] { setFocus(); });
    return;
  }
  if (!beforeExitDone_ && !BeforeExit()) {
    beforeExitDone_ = false;
    QTimer::singleShot(0, this, [this] { setFocus(); });
    return;
  }
  beforeExitDone_ = false;
  Fire(OnExit);
  HideHelpHint();
}

// The order matters: the script's handler, then list and dialog keys, then character checks, then
// putting the record into edit state, and only after that a change of the text. A key refused on
// the way leaves the text as it was.
void xbEdit::keyPressEvent(QKeyEvent* e) {
  int vk = ui::vkOf(*e);
  if (!KeyDown(vk, ui::shiftStateOf(e->modifiers()))) return e->accept();
  // The keypad flag is dropped from `mods`, so keypad digits count as typed without modifiers.
  Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  QString qtext = e->text();
  if ((e->modifiers() & Qt::KeypadModifier) && (e->key() == Qt::Key_Comma || e->key() == Qt::Key_Period))
    qtext = ".";
  if (e->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
    OverwriteMode() = !OverwriteMode();
    return e->accept();
  }
  // Pasted text would not pass the character check below, so pasting is off whenever characters
  // are banned.
  if (e->matches(QKeySequence::Paste) && !BannedChars.empty()) return e->accept();
  if (PopupListShown() && mods == Qt::NoModifier) {
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
      popupList_->Step(e->key() == Qt::Key_Up ? -1 : 1);
      return e->accept();
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      // A list shown before the edit became read-only closes without putting anything in.
      if (isReadOnly()) {
        HidePopupList();
        return e->accept();
      }
      // The chosen item takes the place of the word before the caret.
      std::string item = popupList_->Chosen();
      QString t = text();
      int caret = cursorPosition();
      // (Searched in the text before the caret: a caret at the start has no word before it.)
      int start = t.left(caret).lastIndexOf(' ') + 1;
      // With "red bl" and the caret at 6, the word starts at 4; choosing "black" gives "red black"
      // with the caret at 9. For the first word lastIndexOf gives -1, so the start is 0. Text
      // after the caret stays.
      setText(t.left(start) + QtText(item) + t.mid(caret));
      setCursorPosition(start + int(QtText(item).size()));
      setModified(true);
      HidePopupList();
      return e->accept();
    }
  }
  // An ignored key event travels on to the parent widget, so Enter and Escape can reach the form.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) return e->ignore();
  // `typed` holds one printable character in Windows-1251; it is empty for Backspace, arrows and
  // the like, which the tests below rely on.
  std::string typed = qtext.isEmpty() || !qtext.at(0).isPrint() ? std::string() : TextOf(qtext.left(1));
  data::Field* f = Field();
  bool number = NumberField() && !isReadOnly();
  if (number && !typed.empty() && typed[0] == ',') typed = ".";
  // A date typed with points (or commas, dashes) between its parts, as a Russian user types it:
  // each is the mask's own separator.
  std::optional<QKeyEvent> asSeparator;
  if (!typed.empty() && !editMask_.empty() && DateEdit() &&
      std::string_view(".,-").find(typed[0]) != std::string_view::npos) {
    data::EditMask mask(editMask_);
    // The first literal of the mask stands for all its separators. The replacement event lives in
    // `asSeparator` until the function returns, because `e` points to it from here on.
    char literal = 0;
    for (int i = 0; i < mask.Length() && !literal; ++i) literal = mask.LiteralAt(i);
    if (literal && literal != typed[0]) {
      typed = std::string(1, literal);
      asSeparator.emplace(e->type(), int(static_cast<unsigned char>(literal)), e->modifiers(), QtText(typed));
      e = &*asSeparator;
    }
  }
  bool modifying = !typed.empty() || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete ||
                   e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut);
  if (!typed.empty()) {
    unsigned char c = static_cast<unsigned char>(typed[0]);
    // The decimal point passes without the field's IsValidChar, but BannedChars can still refuse
    // it.
    bool point = c == '.' || c == static_cast<unsigned char>(data::DefaultFormatSettings().decimalSeparator);
    if ((f && !point && !f->IsValidChar(c)) || BannedChars.find(char(c)) != std::string::npos) {
      QApplication::beep();
      return e->accept();
    }
  }
  // The record must be in edit state before the text changes. Keys that change nothing, such as
  // arrows, do not ask for it.
  if (modifying && f && !isReadOnly() && !link_.Edit()) {
    QApplication::beep();
    return e->accept();
  }
  ++keysPassed;
  if (number && mods == Qt::NoModifier) {
    // NumberEntry takes Backspace as '\b' and Delete as 0x7F; 0 marks a key it is not offered. A
    // key it does not handle goes on to Qt.
    char key = !typed.empty() ? typed[0] : e->key() == Qt::Key_Backspace ? '\b' : e->key() == Qt::Key_Delete ? 0x7F : 0;
    NumberEditState s;
    s.text = TextOf(text());
    s.selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    s.selLength = hasSelectedText() ? int(selectedText().size()) : 0;
    if (key && NumberEntry(decimals_, maxLength_).Key(s, key)) {
      setText(QtText(s.text));
      setCursorPosition(s.selStart);
      // The handler gets the character as the user typed it, so a comma arrives as a comma even
      // though the number received a point.
      if (!typed.empty()) KeyPress(qtext.toStdString());
      return e->accept();
    }
  }
  if (!typed.empty() && !editMask_.empty() && DateEdit() && selectedText().size() <= 1) {
    // A digit typed on a separator of the date's mask goes to the next place it may stand; at the
    // end of a shorter text the separator is written first. (A date's text keeps its separators,
    // so its positions are the mask's.)
    data::EditMask mask(editMask_);
    unsigned char c = static_cast<unsigned char>(typed[0]);
    int at = hasSelectedText() ? selectionStart() : cursorPosition();
    QString t = text();
    // A separator typed inside a part ends it: the part's digits move up to the separator's place
    // (blanks before them, as the mask shows a short part), the rest of the part goes and the caret
    // passes the separator. So "5.3" is the fifth of March, never day 5 of an empty month, year 3.
    int start = at, sep = at;
    while (start > 0 && !mask.LiteralAt(start - 1)) --start;
    while (sep < mask.Length() && !mask.LiteralAt(sep)) ++sep;
    // With separators at 2 and 5, the text "5" and the caret at 1, a typed separator finds start 0
    // and sep 2. The part becomes " 5", the separator is added because the text ended early, and
    // the caret lands at 3. At least one character must precede the caret in its part.
    if (at > start && at < sep && mask.LiteralAt(sep) == char(c)) {
      QString rest = t.mid(sep);
      if (!rest.startsWith(QChar::fromLatin1(char(c)))) rest.prepend(QChar::fromLatin1(char(c)));
      typed_ = true;
      setText(t.left(start) + t.mid(start, at - start).trimmed().rightJustified(sep - start, ' ') + rest);
      setCursorPosition(sep + 1);
      setModified(true);
      KeyPress(qtext.toStdString());
      return e->accept();
    }
    int to = at;
    for (char literal; (literal = mask.LiteralAt(to)) && !mask.Accepts(to, c); ++to)
      if (to >= int(t.size())) t += QtText(std::string(1, literal));
    // For "05" with the caret at 2, typing 3 adds the separator and moves to 3; Qt then inserts
    // the digit there.
    if (to != at) {
      if (t != text()) setText(t);
      setCursorPosition(to);
    }
  }
  if (!typed.empty()) typed_ = true;
  if (!typed.empty()) {
    KeyPress(qtext.toStdString());
    // Overwriting works by selecting the character after the caret, which Qt then replaces: "abc"
    // with the caret at 1 becomes "axc" when x is typed. At the end of the text, or with a
    // selection, Qt inserts as usual.
    if (OverwriteMode() && !hasSelectedText() && cursorPosition() < text().size())
      setSelection(cursorPosition(), 1);
  }
  // Goes straight to QLineEdit, since xbWidget's handler would raise the key events and count the
  // key again.
  QLineEdit::keyPressEvent(e);
}

// The list's key opens the full list and raises no OnKeyUp; a key of 0 means none is assigned.
void xbEdit::keyReleaseEvent(QKeyEvent* e) {
  if (PopupListClickKey && ui::shortCutOf(*e) == PopupListClickKey) {
    ShowPopupList(true);
    return e->accept();
  }
  xbWidget<QLineEdit>::keyReleaseEvent(e);
}

void xbEdit::AddPopupListItems(const std::string& text) {
  // The list is made with its first item, so an edit without items has none and the other methods
  // test for that.
  if (!popupList_) popupList_ = std::make_unique<TPopupList>(this);
  popupList_->AddItem(text);
}

void xbEdit::ClearPopupList() {
  if (popupList_) popupList_->ClearItems();
}

void xbEdit::ShowPopupList(bool all) {
  // A read-only edit takes no item: a list there would only change what it shows.
  if (!popupList_ || popupList_->SourceItems().empty() || isReadOnly()) return;
  if (all) return popupList_->ShowAll();
  // The filter is the word that ends at the caret: "bl" in "red bl". After a blank there is no
  // word, so the list closes.
  QString t = text().left(cursorPosition());
  QString word = t.mid(t.lastIndexOf(' ') + 1);
  if (word.isEmpty()) return popupList_->HideList();
  popupList_->ShowFiltered(TextOf(word));
}

void xbEdit::HidePopupList() {
  if (popupList_) popupList_->HideList();
}

bool xbEdit::PopupListShown() const { return popupList_ && popupList_->Shown(); }

// Builds the key from the nearest non-empty name, going up from the edit, and the name of the
// topmost component. An unnamed edit inside "Amount" on "Order" gives "AMOUNT_ORDER".
std::string xbEdit::HelpHintKey() const {
  std::string own;
  for (const ui::Component* c = this; c && own.empty(); c = c->parentComponent()) own = c->name();
  const ui::Component* form = this;
  while (form->parentComponent()) form = form->parentComponent();
  return base::upper1251(own + "_" + form->name());
}

void xbEdit::HideHelpHint() {
  TTHVar hide;
  hide.Kind = 21;
  SendUIRequest(hide, 0);
}

// The old hint goes first, so each early return below leaves none on show. A hint appears only if
// the script object's ShowHint answers true and GetHelpText returns a text for the key.
void xbEdit::ShowHelpHint() {
  HideHelpHint();
  if (!ScriptObject || !xbsCall(ScriptObject, "ShowHint")) return;
  std::string text = xbsCallText(0, "GetHelpText", {XbsArg::Text(HelpHintKey())});
  if (text.empty()) return;
  TTHVar show;
  show.Kind = 21;
  ui::WindowId id = ui::windowIdOf(this);
  // The request names the edit by window id, so an edit without one is registered first.
  show.Obj = intptr_t(id ? id : ui::registerWindow(this));
  show.Int1 = 0;
  show.Int2 = height();
  show.Str1 = text;
  SendUIRequest(show, 1);
}

const ui::ClassInfo& xbEdit::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbEdit", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbEdit> b(*ci);
    b.creatable();
    // Properties with setters act at once; Text is assigned without settingText_, so a script's
    // assignment marks the edit as modified just as typing does.
    b.boolean("AutoSelect", &xbEdit::AutoSelect)
        .boolean("AutoSize", &xbEdit::AutoSize)
        .text("EditMask", &xbEdit::EditMask, &xbEdit::SetEditMask)
        .integer("MaxLength", [](const xbEdit& e) -> int64_t { return e.MaxLength(); },
                 [](xbEdit& e, int64_t v) { e.SetMaxLength(int(v)); })
        .boolean("ReadOnly", &xbEdit::ReadOnly, &xbEdit::SetReadOnly)
        .text("Text", [](const xbEdit& e) { return TextOf(e.text()); },
              [](xbEdit& e, std::string v) { e.setText(QtText(v)); })
        .colour("BorderColor", &xbEdit::BorderColor)
        .colour("EnabledColor", &xbEdit::EnabledColor)
        .colour("EnabledFontColor", &xbEdit::EnabledFontColor)
        .colour("DisabledColor", &xbEdit::DisabledColor)
        .colour("DisabledFontColor", &xbEdit::DisabledFontColor)
        .colour("ColorFocused", &xbEdit::ColorFocused)
        .colour("ColorBorder", &xbEdit::ColorBorder)
        .boolean("Required", &xbEdit::Required)
        .boolean("Ctl3D", &xbEdit::Ctl3D)
        .enumeration("CharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}, &xbEdit::CharCase)
        .enumeration("BorderStyle", {"bsNone", "bsSingle"}, &xbEdit::BorderStyle)
        .text("PasswordChar", [](const xbEdit& e) { return e.PasswordChar() ? std::string(1, e.PasswordChar()) : std::string(); },
              [](xbEdit& e, std::string v) { e.SetPasswordChar(v.empty() ? 0 : v[0]); })
        .text("DataField", &xbEdit::DataField, &xbEdit::SetDataField)
        .text("BannedChars", &xbEdit::BannedChars)
        .shortCut("PopupListClickKey", &xbEdit::PopupListClickKey)
        .event("OnChange", &xbEdit::OnChange)
        .event("OnBeforeExit", &xbEdit::OnBeforeExit);
    // What scripts set by name on the completion list; any value does, nothing is stored.
    b.text("PopupListAddItem", [](const xbEdit&) { return std::string(); },
           [](xbEdit& e, std::string v) { e.AddPopupListItems(v); })
        .notStored()
        .text("PopupListClear", [](const xbEdit&) { return std::string(); },
              [](xbEdit& e, std::string) { e.ClearPopupList(); })
        .notStored()
        .text("PopupListPopup", [](const xbEdit&) { return std::string(); },
              [](xbEdit& e, std::string) { e.ShowPopupList(true); })
        .notStored()
        // The caret and the modified flag as scripts read and set them by name.
        .integer("SelStart", [](const xbEdit& e) -> int64_t { return e.hasSelectedText() ? e.selectionStart() : e.cursorPosition(); },
                 [](xbEdit& e, int64_t v) { e.setCursorPosition(int(v)); })
        .notStored()
        .boolean("Modified", [](const xbEdit& e) { return e.isModified(); }, [](xbEdit& e, bool v) { e.setModified(v); })
        .notStored();
    PublishOrdinal<xbEdit>(
        *ci, "Alignment", ui::PropKind::Enumeration, [](const xbEdit& e) { return e.Alignment(); },
        [](xbEdit& e, int64_t v) { e.SetAlignment(v); }, {"taLeftJustify", "taRightJustify", "taCenter"});
    // These values are only stored and read back; the edit's own code does not consult them.
    PublishKept(*ci, "HideSelection", ui::PropKind::Boolean, 1);
    PublishKept(*ci, "OEMConvert", ui::PropKind::Boolean, 0);
    PublishKept(*ci, "ParentColor", ui::PropKind::Boolean, 0);
    PublishKeptRef(*ci, "PopupMenu", ui::Component::staticClassInfo());
    PublishKeptBevels(*ci);
    PublishDataSource<xbEdit>(*ci);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
