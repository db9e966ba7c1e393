/*
 * Implements the report objects: how each is streamed, how properties are reached by name, and how
 * dialog controls mirror a Qt widget. Property names are compared in upper case; a class answers
 * its own and passes the rest to its base, down to TfrView, which answers nullopt or false for an
 * unknown one. ReadFields and WriteFields must stay mirror images, since only the order tells the
 * fields apart. A control keeps its value in members: CreateWidget shows it, ReadWidget fetches
 * the user's input, and setters change the member and then any existing window. CreateObject makes
 * the empty object for a record type.
 */
#include "platform/report/objects.h"

#include <algorithm>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/data/dataset.h"
#include "platform/data/format.h"
#include "platform/report/dataset.h"
#include "platform/report/engine.h"
#include "platform/report/expr.h"
#include "platform/report/fieldseditor.h"
#include "platform/report/names.h"
#include "platform/report/qtext.h"
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "platform/report/text.h"

namespace zorv::report {
namespace {

std::string FromQ(const QString& text) { return base::fromQString(text); }

// The choices callback starts empty; a property with pfChoices has it filled in by the caller
// before it joins the list.
PropInfo Prop(std::string name, PropType type, uint32_t flags = 0, std::string enumeration = {}) {
  return {std::move(name), type, flags, std::move(enumeration), nullptr};
}

// Answers true in either case, so a SetPropValue can return the call directly as "handled".
bool SetFlag(uint32_t& flags, uint32_t bit, const Value& v) {
  if (ToBool(v)) flags |= bit;
  else flags &= ~bit;
  return true;
}

// Reads the value as 64 bits and keeps the low 32, so 4294967297 becomes 1.
int32_t Int(const Value& v) { return int32_t(ToInt64(v)); }

// The drop-down lists' window: the chosen index, and the user's change of it.
void ReadComboIndex(QWidget* widget, int32_t& index) {
  if (auto* box = qobject_cast<QComboBox*>(widget)) index = box->currentIndex();
}

// The box is also the context object of the connection, so the connection ends when the box is
// destroyed. The index Qt passes is dropped, as the handler reads the window itself.
void ConnectComboChange(QWidget* widget, std::function<void()> fire) {
  if (auto* box = qobject_cast<QComboBox*>(widget))
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [fire = std::move(fire)](int) { fire(); });
}

// A copy of a control without its window (that belongs to the dialog).
template <class Control>
std::unique_ptr<TfrView> CopyOfControl(const Control& control) {
  auto copy = std::make_unique<Control>(control);
  // The copy constructor has taken over the widget pointer. Left in place, two controls would read
  // and change the same window.
  copy->Widget = nullptr;
  return copy;
}

}  // namespace

// The null answer for a number without an enumerator is what IsBandType tests. A new band type
// needs a case here, or templates that use it are refused on loading.
const char* BandTypeName(BandType type) {
  switch (type) {
    case BandType::ReportTitle: return "ReportTitle";
    case BandType::ReportSummary: return "ReportSummary";
    case BandType::PageHeader: return "PageHeader";
    case BandType::PageFooter: return "PageFooter";
    case BandType::MasterHeader: return "MasterHeader";
    case BandType::MasterData: return "MasterData";
    case BandType::MasterFooter: return "MasterFooter";
    case BandType::DetailHeader: return "DetailHeader";
    case BandType::DetailData: return "DetailData";
    case BandType::DetailFooter: return "DetailFooter";
    case BandType::GroupHeader: return "GroupHeader";
    case BandType::GroupFooter: return "GroupFooter";
  }
  return nullptr;
}

// The range test comes first, so a number that does not fit the single byte used in the stream
// never reaches the cast.
bool IsBandType(int value) { return value >= 0 && value < 256 && BandTypeName(BandType(value)) != nullptr; }

// ---- TfrView -------------------------------------------------------------------------------

void TfrView::ReadFields(StreamReader&, uint8_t, const StreamMode&) {}
// The base adds nothing here, which is why classes directly below it, such as TfrMemoView, read
// and write their fields without calling it.
void TfrView::WriteFields(StreamWriter&, const StreamMode&) const {}

// Only what departs from the usual state is written: a text when there is one, and Visible only
// when the object is hidden.
void TfrView::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  if (!Memo.empty()) attributes.emplace_back("Text", JoinLines(Memo));
  if (!Visible) attributes.emplace_back("Visible", "False");
}

// Null for an object without a parent, so callers have to test the answer before they use it.
TfrReport* TfrView::Report() const { return Parent ? Parent->Report : nullptr; }

// Derived classes call this first and append their own entries, so the common properties lead the
// list. A name listed here needs its upper-case form in GetPropValue and SetPropValue to work.
void TfrView::DefineProperties(PropList& list) const {
  list.push_back(Prop("Name", PropType::String));
  list.push_back(Prop("Left", PropType::Integer));
  list.push_back(Prop("Top", PropType::Integer));
  list.push_back(Prop("Width", PropType::Integer));
  list.push_back(Prop("Height", PropType::Integer));
  list.push_back(Prop("Visible", PropType::Boolean));
  list.push_back(Prop("Memo", PropType::Text, pfEditor));
  list.push_back(Prop("FrameTyp", PropType::Integer));
  list.push_back(Prop("FrameStyle", PropType::Enumeration, 0, "Solid;Dash;Dot;DashDot;DashDotDot;Double"));
  list.push_back(Prop("FillColor", PropType::Integer));
  list.push_back(Prop("FormatStr", PropType::String));
}

// An empty optional means "no such property", which differs from a property whose value is null.
// The ITEMS names exist only for objects whose ItemsList() gives a list.
std::optional<Value> TfrView::GetPropValue(std::string_view n) {
  if (n == "NAME") return Name;
  if (n == "LEFT") return int64_t(x);
  if (n == "TOP") return int64_t(y);
  if (n == "WIDTH") return int64_t(dx);
  if (n == "HEIGHT") return int64_t(dy);
  if (n == "VISIBLE") return Visible;
  if (n == "MEMO" || n == "MEMO.TEXT") return JoinLines(Memo);
  if (n == "MEMO.COUNT") return int64_t(Memo.size());
  if (n == "FRAMETYP") return int64_t(FrameTyp);
  if (n == "FRAMESTYLE") return int64_t(FrameStyle);
  if (n == "FILLCOLOR") return int64_t(FillColor);
  if (n == "FORMATSTR") return FormatStr;
  if (std::vector<std::string>* items = ItemsList()) {
    if (n == "ITEMS" || n == "ITEMS.TEXT") return JoinLines(*items);
    if (n == "ITEMS.COUNT") return int64_t(items->size());
  }
  return std::nullopt;
}

// True means the property is known, so NAME answers true even when the rename was refused. Frame
// values are forced into range: FRAMETYP keeps four bits, so 31 becomes 15, and a FRAMESTYLE
// beyond the last style becomes fsDouble.
bool TfrView::SetPropValue(std::string_view n, const Value& v) {
  if (n == "NAME") RenameObject(*this, ToText(v));  // a refused name has shown its message
  else if (n == "LEFT") x = Int(v);
  else if (n == "TOP") y = Int(v);
  else if (n == "WIDTH") dx = Int(v);
  else if (n == "HEIGHT") dy = Int(v);
  else if (n == "VISIBLE") Visible = ToBool(v);
  else if (n == "MEMO" || n == "MEMO.TEXT") Memo = SplitLines(ToText(v));
  else if (n == "FRAMETYP") FrameTyp = uint8_t(ToInt64(v) & 0x0F);
  else if (n == "FRAMESTYLE") FrameStyle = uint8_t(std::clamp<int64_t>(ToInt64(v), fsSolid, fsDouble));
  else if (n == "FILLCOLOR") FillColor = uint32_t(ToInt64(v));
  else if (n == "FORMATSTR") FormatStr = ToText(v);
  else if ((n == "ITEMS" || n == "ITEMS.TEXT") && ItemsList()) *ItemsList() = SplitLines(ToText(v));
  else return false;
  return true;
}

// Strips the prefix and runs the rest on the memo's lines, so "MEMO.CLEAR" arrives at
// StringListMethod as "CLEAR".
std::optional<Value> TfrView::DoMethod(std::string_view n, const MethodArgs& args) {
  if (n.substr(0, 5) == "MEMO.") return StringListMethod(Memo, n.substr(5), args);
  return TfrObject::DoMethod(n, args);
}

// Reading past the end gives an empty string instead of an error, so a script may probe lines that
// do not exist.
std::optional<Value> TfrView::GetIndexProperty(std::string_view n, const Value& index) {
  if (n != "MEMO") return TfrObject::GetIndexProperty(n, index);
  int64_t i = ToInt64(index);
  return i >= 0 && i < int64_t(Memo.size()) ? Value(Memo[size_t(i)]) : Value(std::string());
}

bool TfrView::SetIndexProperty(std::string_view n, const Value& index, const Value& value) {
  if (n != "MEMO") return TfrObject::SetIndexProperty(n, index, value);
  int64_t i = ToInt64(index);
  // The upper limit keeps a wrong index from growing the memo without bound; false reports the
  // refusal.
  if (i < 0 || i > 0xFFFF) return false;
  if (i >= int64_t(Memo.size())) Memo.resize(size_t(i) + 1);
  Memo[size_t(i)] = ToText(value);
  return true;
}

// ---- TfrMemoView ---------------------------------------------------------------------------

void TfrMemoView::ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) {
  FontName = s.String();
  FontSize = s.Int();
  FontStyle = s.Byte();
  FontColor = s.UInt();
  Alignment = s.Byte();
  Charset = s.Byte();
  // Prepared pages carry no highlight settings. The writer tests the same mode, and if the two
  // tests differed, every later field would be read from the wrong place.
  if (!mode.prepared) {
    HighlightCondition = s.String();
    HighlightStyle = s.Byte();
    HighlightColor = s.UInt();
    HighlightFill = s.UInt();
  }
  LineSpacing = s.Int();
  CharSpacing = s.Int();
  // Cleared first, because older streams lack these fields and the object may still hold values
  // from earlier use.
  NalogName.clear();
  Rotation = 0;
  // The name is present from version 3 and the rotation from version 5, so a version 4 stream
  // gives a name and leaves the rotation at 0.
  if (version > 2) NalogName = s.String();
  if (version >= 5) Rotation = s.Int();
}

void TfrMemoView::WriteFields(StreamWriter& s, const StreamMode& mode) const {
  s.String(FontName);
  s.Int(FontSize);
  s.Byte(FontStyle);
  s.UInt(FontColor);
  s.Byte(Alignment);
  s.Byte(Charset);
  if (!mode.prepared) {
    s.String(HighlightCondition);
    s.Byte(HighlightStyle);
    s.UInt(HighlightColor);
    s.UInt(HighlightFill);
  }
  s.Int(LineSpacing);
  s.Int(CharSpacing);
  // The last two fields are written without a version test, so the record around them must carry a
  // version of at least 5 for ReadFields to take both.
  s.String(NalogName);
  s.Int(Rotation);
}

// The font is written each time, while an empty NalogName and a zero Rotation are left out.
void TfrMemoView::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  TfrView::XmlAttributes(attributes);
  attributes.emplace_back("Font.Name", FontName);
  attributes.emplace_back("Font.Size", std::to_string(FontSize));
  if (!NalogName.empty()) attributes.emplace_back("NalogName", NalogName);
  if (Rotation) attributes.emplace_back("Rotation", std::to_string(Rotation));
}

void TfrMemoView::DefineProperties(PropList& list) const {
  TfrView::DefineProperties(list);
  list.push_back(Prop("Font.Name", PropType::String));
  list.push_back(Prop("Font.Size", PropType::Integer));
  list.push_back(Prop("Font.Style", PropType::Integer));
  list.push_back(Prop("Font.Color", PropType::Integer));
  list.push_back(Prop("Alignment", PropType::Enumeration, 0, "Left;Right;Center;Justify"));
  list.push_back(Prop("WordWrap", PropType::Boolean));
  list.push_back(Prop("Stretched", PropType::Boolean));
  list.push_back(Prop("TextOnly", PropType::Boolean));
  list.push_back(Prop("HideZeros", PropType::Boolean));
  list.push_back(Prop("RTLReading", PropType::Boolean));
  list.push_back(Prop("NalogName", PropType::String));
  list.push_back(Prop("Rotation", PropType::Integer));
}

std::optional<Value> TfrMemoView::GetPropValue(std::string_view n) {
  if (n == "FONT.NAME") return FontName;
  if (n == "FONT.SIZE") return int64_t(FontSize);
  if (n == "FONT.STYLE") return int64_t(FontStyle);
  if (n == "FONT.COLOR") return int64_t(FontColor);
  // Only the two low bits hold the alignment across the line; the other bits of the byte are kept
  // out of the answer.
  if (n == "ALIGNMENT") return int64_t(Alignment & 3);
  if (n == "WORDWRAP") return (Flags & flWordWrap) != 0;
  if (n == "STRETCHED") return (Flags & flStretched) != 0;
  if (n == "TEXTONLY") return (Flags & flTextOnly) != 0;
  if (n == "HIDEZEROS") return (Flags & flHideZeros) != 0;
  if (n == "RTLREADING") return (Flags & flRTLReading) != 0;
  if (n == "NALOGNAME") return NalogName;
  if (n == "ROTATION") return int64_t(Rotation);
  return TfrView::GetPropValue(n);
}

// ALIGNMENT replaces the two low bits and keeps the rest: with 0x0A stored, setting 1 gives 0x09.
// The Boolean properties each switch one bit of Flags and leave the others alone.
bool TfrMemoView::SetPropValue(std::string_view n, const Value& v) {
  if (n == "FONT.NAME") FontName = ToText(v);
  else if (n == "FONT.SIZE") FontSize = Int(v);
  else if (n == "FONT.STYLE") FontStyle = uint8_t(ToInt64(v));
  else if (n == "FONT.COLOR") FontColor = uint32_t(ToInt64(v));
  else if (n == "ALIGNMENT") Alignment = uint8_t((Alignment & ~3) | (ToInt64(v) & 3));
  else if (n == "WORDWRAP") SetFlag(Flags, flWordWrap, v);
  else if (n == "STRETCHED") SetFlag(Flags, flStretched, v);
  else if (n == "TEXTONLY") SetFlag(Flags, flTextOnly, v);
  else if (n == "HIDEZEROS") SetFlag(Flags, flHideZeros, v);
  else if (n == "RTLREADING") SetFlag(Flags, flRTLReading, v);
  else if (n == "NALOGNAME") NalogName = ToText(v);
  else if (n == "ROTATION") Rotation = Int(v);
  else return TfrView::SetPropValue(n, v);
  return true;
}

// ---- TfrBandView ---------------------------------------------------------------------------

void TfrBandView::ReadFields(StreamReader& s, uint8_t, const StreamMode&) {
  uint8_t type = s.Byte();
  // The byte is tested before it becomes a BandType, so BandTypeName never answers null for a band
  // that was loaded.
  if (!IsBandType(type)) throw ReportLoadError(UnreadableTemplate("неизвестный тип полосы ") + std::to_string(type));
  Type = BandType(type);
  DataSet = s.String();
  GroupCondition = s.String();
  // All the band's yes/no properties share this one byte, one bit each.
  BandFlags = s.Byte();
}

void TfrBandView::WriteFields(StreamWriter& s, const StreamMode&) const {
  s.Byte(uint8_t(Type));
  s.String(DataSet);
  s.String(GroupCondition);
  s.Byte(BandFlags);
}

void TfrBandView::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  attributes.emplace_back("BandType", BandTypeName(Type));
  if (!DataSet.empty()) attributes.emplace_back("DataSet", DataSet);
  if (!GroupCondition.empty()) attributes.emplace_back("Condition", GroupCondition);
}

void TfrBandView::DefineProperties(PropList& list) const {
  TfrView::DefineProperties(list);
  PropInfo dataSet = Prop("DataSet", PropType::String, pfChoices);
  TfrReport* report = Report();
  // The names are collected when the list is asked for, so sources added to the dictionary
  // meanwhile show up. The callback holds the bare report pointer, so it must not outlive the
  // report.
  dataSet.choices = [report] {
    std::string names;
    if (report)
      for (const auto& n : report->Dictionary.BandDataSources) names += (names.empty() ? "" : ";") + n;
    // Joined with ";" and no separator at either end; without a report the string is empty.
    return names;
  };
  list.push_back(std::move(dataSet));
  list.push_back(Prop("GroupCondition", PropType::String));
  list.push_back(Prop("NewPageAfter", PropType::Boolean));
  list.push_back(Prop("Stretched", PropType::Boolean));
  list.push_back(Prop("PrintOnFirstPage", PropType::Boolean));
  list.push_back(Prop("PrintOnLastPage", PropType::Boolean));
  list.push_back(Prop("BandType", PropType::Integer));
}

std::optional<Value> TfrBandView::GetPropValue(std::string_view n) {
  if (n == "DATASET") return DataSet;
  if (n == "GROUPCONDITION") return GroupCondition;
  if (n == "NEWPAGEAFTER") return (BandFlags & bfNewPageAfter) != 0;
  if (n == "STRETCHED") return (BandFlags & bfStretched) != 0;
  if (n == "PRINTONFIRSTPAGE") return (BandFlags & bfPrintOnFirstPage) != 0;
  if (n == "PRINTONLASTPAGE") return (BandFlags & bfPrintOnLastPage) != 0;
  if (n == "BANDTYPE") return int64_t(Type);
  return TfrView::GetPropValue(n);
}

bool TfrBandView::SetPropValue(std::string_view n, const Value& v) {
  // SetFlag works on 32 bits, so the byte is widened here and stored back at the end for whichever
  // property was set.
  uint32_t flags = BandFlags;
  if (n == "DATASET") DataSet = ToText(v);
  else if (n == "GROUPCONDITION") GroupCondition = ToText(v);
  else if (n == "NEWPAGEAFTER") SetFlag(flags, bfNewPageAfter, v);
  else if (n == "STRETCHED") SetFlag(flags, bfStretched, v);
  else if (n == "PRINTONFIRSTPAGE") SetFlag(flags, bfPrintOnFirstPage, v);
  else if (n == "PRINTONLASTPAGE") SetFlag(flags, bfPrintOnLastPage, v);
  else if (n == "BANDTYPE") {
    // The clamp to -1..256 comes before the narrowing to int: 4294967296 becomes 256 and is
    // refused, where a plain cast would make it 0. The message shows the number as it was given,
    // and a refused type leaves the band unchanged.
    const int64_t type = ToInt64(v);
    if (!IsBandType(int(std::clamp<int64_t>(type, -1, 256))))
      throw ExprError(W("Недопустимый тип бэнда: ") + std::to_string(type));
    Type = BandType(type);
  } else return TfrView::SetPropValue(n, v);
  BandFlags = uint8_t(flags);
  return true;
}

// ---- Pictures, sub-reports ------------------------------------------------------------------

void TfrPictureView::ReadFields(StreamReader& s, uint8_t, const StreamMode&) {
  PictureFlags = s.Byte();
  // A length precedes the picture's bytes, and length 0 stands for "no picture".
  uint32_t size = s.UInt();
  std::string_view bytes = s.Bytes(size);
  // Reset first, so a record without a picture also clears one the object held before.
  Picture = QImage();
  if (size && !Picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "PNG"))
    throw ReportLoadError(UnreadableTemplate("не читается рисунок объекта ") + Name);
}

void TfrPictureView::WriteFields(StreamWriter& s, const StreamMode&) const {
  s.Byte(PictureFlags);
  // An empty picture is written as length 0 with no bytes after it, which ReadFields takes as
  // "none".
  if (Picture.isNull()) {
    s.UInt(0);
    return;
  }
  // The picture is encoded in memory first, because its length has to be written before its bytes.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  Picture.save(&buffer, "PNG");
  s.UInt(uint32_t(png.size()));
  s.Bytes(std::string_view(png.constData(), size_t(png.size())));
}

void TfrSubReportView::ReadFields(StreamReader& s, uint8_t, const StreamMode&) { SubPage = s.Int(); }
// The reference is kept as a plain number, so it carries no pointer to the page itself.
void TfrSubReportView::WriteFields(StreamWriter& s, const StreamMode&) const { s.Int(SubPage); }

// ---- Dialog controls -----------------------------------------------------------------------

void TfrControl::ReadFields(StreamReader& s, uint8_t, const StreamMode&) { Enabled = s.Bool(); }
// One Boolean opens each control's own part of the stream; derived controls call this first and
// add theirs behind it.
void TfrControl::WriteFields(StreamWriter& s, const StreamMode&) const { s.Bool(Enabled); }

void TfrControl::DefineProperties(PropList& list) const {
  TfrView::DefineProperties(list);
  list.push_back(Prop("Enabled", PropType::Boolean));
  list.push_back(Prop("SaveUserParam", PropType::Boolean));
}

std::optional<Value> TfrControl::GetPropValue(std::string_view n) {
  if (n == "ENABLED") return Enabled;
  if (n == "SAVEUSERPARAM") return SaveUserParam();
  return TfrView::GetPropValue(n);
}

bool TfrControl::SetPropValue(std::string_view n, const Value& v) {
  // The flag means the opposite of the property: True clears flNoUserParam and False sets it.
  if (n == "SAVEUSERPARAM") return SetFlag(Flags, flNoUserParam, Value(!ToBool(v)));
  if (n == "ENABLED") {
    Enabled = ToBool(v);
    // The window exists only after CreateWidget; before that the member alone holds the state, and
    // the script can already set it.
    if (Widget) Widget->setEnabled(Enabled);
    return true;
  }
  // Only the window is changed here; the call below goes on to TfrView, which stores Visible.
  if (n == "VISIBLE" && Widget) Widget->setVisible(ToBool(v));
  return TfrView::SetPropValue(n, v);
}

// The settings are copied but not the window, so the copy has to create its own.
std::unique_ptr<TfrView> TfrLabelControl::Clone() const {
  auto copy = std::make_unique<TfrLabelControl>(*this);
  copy->Widget = nullptr;
  return copy;
}

QWidget* TfrLabelControl::CreateWidget(QWidget* parent) {
  // The Qt parent owns the label and deletes it with the dialog; Widget only refers to it.
  auto* label = new QLabel(Q(JoinLines(Memo)), parent);
  Widget = label;
  return label;
}

std::optional<Value> TfrLabelControl::GetPropValue(std::string_view n) {
  if (n == "CAPTION") return JoinLines(Memo);
  return TfrControl::GetPropValue(n);
}

bool TfrLabelControl::SetPropValue(std::string_view n, const Value& v) {
  if (n == "CAPTION") {
    Memo = SplitLines(ToText(v));
    // qobject_cast gives null for a missing window, so a caption set before the dialog exists
    // changes the memo alone.
    if (auto* label = qobject_cast<QLabel*>(Widget)) label->setText(Q(JoinLines(Memo)));
    return true;
  }
  return TfrControl::SetPropValue(n, v);
}

std::unique_ptr<TfrView> TfrEditControl::Clone() const {
  auto copy = std::make_unique<TfrEditControl>(*this);
  copy->Widget = nullptr;
  return copy;
}

QWidget* TfrEditControl::CreateWidget(QWidget* parent) {
  auto* edit = new QLineEdit(Q(JoinLines(Memo)), parent);
  Widget = edit;
  return edit;
}

// Without a window nothing is read, and the memo keeps the text from the template or the last
// assignment.
void TfrEditControl::ReadWidget() {
  if (auto* edit = qobject_cast<QLineEdit*>(Widget)) Memo = SplitLines(FromQ(edit->text()));
}

// textEdited comes only from the user's typing, not from setText, so the TEXT setter does not fire
// the handler and needs no signal blocker.
void TfrEditControl::ConnectEvent(std::function<void()> fire) {
  if (auto* edit = qobject_cast<QLineEdit*>(Widget)) QObject::connect(edit, &QLineEdit::textEdited, edit, fire);
}

std::optional<Value> TfrEditControl::GetPropValue(std::string_view n) {
  if (n == "TEXT") {
    // Fetches what the user has typed so far; otherwise a script would see the text of the last
    // read or assignment.
    ReadWidget();
    return JoinLines(Memo);
  }
  return TfrControl::GetPropValue(n);
}

bool TfrEditControl::SetPropValue(std::string_view n, const Value& v) {
  if (n == "TEXT") {
    Memo = SplitLines(ToText(v));
    if (auto* edit = qobject_cast<QLineEdit*>(Widget)) edit->setText(Q(JoinLines(Memo)));
    return true;
  }
  return TfrControl::SetPropValue(n, v);
}

std::unique_ptr<TfrView> TfrButtonControl::Clone() const {
  auto copy = std::make_unique<TfrButtonControl>(*this);
  copy->Widget = nullptr;
  return copy;
}

// A button has no input to fetch back: its caption changes only from the program's side, through
// the setter below.
QWidget* TfrButtonControl::CreateWidget(QWidget* parent) {
  auto* button = new QPushButton(Q(JoinLines(Memo)), parent);
  Widget = button;
  return button;
}

void TfrButtonControl::ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  // Follows the common control fields, in the same order as WriteFields puts them.
  ModalResult = s.Int();
}

void TfrButtonControl::WriteFields(StreamWriter& s, const StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.Int(ModalResult);
}

void TfrButtonControl::DefineProperties(PropList& list) const {
  TfrControl::DefineProperties(list);
  list.push_back(Prop("Caption", PropType::String));
  list.push_back(Prop("ModalResult", PropType::Integer));
}

std::optional<Value> TfrButtonControl::GetPropValue(std::string_view n) {
  if (n == "CAPTION") return JoinLines(Memo);
  if (n == "MODALRESULT") return int64_t(ModalResult);
  return TfrControl::GetPropValue(n);
}

bool TfrButtonControl::SetPropValue(std::string_view n, const Value& v) {
  if (n == "CAPTION") {
    Memo = SplitLines(ToText(v));
    if (auto* button = qobject_cast<QPushButton*>(Widget)) button->setText(Q(JoinLines(Memo)));
    return true;
  }
  // Only the member is changed; the button's window does not show this value.
  if (n == "MODALRESULT") {
    ModalResult = Int(v);
    return true;
  }
  return TfrControl::SetPropValue(n, v);
}

// ---- Memo, check box, radio button, list box, combo box, date edit ---------------------------

std::unique_ptr<TfrView> TfrMemoControl::Clone() const { return CopyOfControl(*this); }

QWidget* TfrMemoControl::CreateWidget(QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  // The joined lines end in "\r\n", while the editor gets a single "\n", so a line end is not
  // taken as two characters.
  edit->setPlainText(Q(JoinLines(Memo)).replace("\r\n", "\n"));
  Widget = edit;
  return edit;
}

void TfrMemoControl::ReadWidget() {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget)) Memo = SplitLines(FromQ(edit->toPlainText()));
}

// textChanged also fires when the program sets the text, unlike the line edit's textEdited, so the
// setter blocks signals around setPlainText.
void TfrMemoControl::ConnectEvent(std::function<void()> fire) {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget))
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, fire);
}

std::optional<Value> TfrMemoControl::GetPropValue(std::string_view n) {
  // Read before any name is tested, as MEMO and its relatives are answered by TfrView from the
  // same lines.
  ReadWidget();
  if (n == "TEXT" || n == "LINES" || n == "LINES.TEXT") return JoinLines(Memo);
  if (n == "LINES.COUNT") return int64_t(Memo.size());
  return TfrControl::GetPropValue(n);
}

bool TfrMemoControl::SetPropValue(std::string_view n, const Value& v) {
  // The MEMO names are taken here too and not left to TfrView, which would change the lines but
  // not the window.
  if (n != "TEXT" && n != "LINES" && n != "LINES.TEXT" && n != "MEMO" && n != "MEMO.TEXT")
    return TfrControl::SetPropValue(n, v);
  Memo = SplitLines(ToText(v));
  if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget)) {
    // Keeps the script's own assignment from firing the change handler, which could otherwise call
    // itself again and again.
    const QSignalBlocker quiet(edit);
    edit->setPlainText(Q(JoinLines(Memo)).replace("\r\n", "\n"));
  }
  return true;
}

std::unique_ptr<TfrView> TfrCheckBoxControl::Clone() const { return CopyOfControl(*this); }

QWidget* TfrCheckBoxControl::CreateWidget(QWidget* parent) {
  auto* box = new QCheckBox(Q(JoinLines(Memo)), parent);
  // Set before any handler is connected, so showing the stored state fires nothing.
  box->setChecked(Checked);
  Widget = box;
  return box;
}

void TfrCheckBoxControl::ReadWidget() {
  // The cast goes to the common base QAbstractButton, so the same code reads a check box and a
  // radio button.
  if (auto* button = qobject_cast<QAbstractButton*>(Widget)) Checked = button->isChecked();
}

// clicked follows a click, not setChecked, so a script setting Checked does not fire the handler.
// A radio button cleared because its neighbour was chosen does not fire it either.
void TfrCheckBoxControl::ConnectEvent(std::function<void()> fire) {
  if (auto* button = qobject_cast<QAbstractButton*>(Widget))
    QObject::connect(button, &QAbstractButton::clicked, button, fire);
}

void TfrCheckBoxControl::ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  Checked = s.Bool();
}

void TfrCheckBoxControl::WriteFields(StreamWriter& s, const StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.Bool(Checked);
}

void TfrCheckBoxControl::DefineProperties(PropList& list) const {
  TfrControl::DefineProperties(list);
  list.push_back(Prop("Caption", PropType::String));
  list.push_back(Prop("Checked", PropType::Boolean));
}

std::optional<Value> TfrCheckBoxControl::GetPropValue(std::string_view n) {
  if (n == "CAPTION") return JoinLines(Memo);
  if (n == "CHECKED") {
    // The user may have clicked since the last read, and a radio button may have been cleared by a
    // neighbour, so the window is asked first.
    ReadWidget();
    return Checked;
  }
  return TfrControl::GetPropValue(n);
}

bool TfrCheckBoxControl::SetPropValue(std::string_view n, const Value& v) {
  auto* button = qobject_cast<QAbstractButton*>(Widget);
  if (n == "CAPTION") {
    Memo = SplitLines(ToText(v));
    if (button) button->setText(Q(JoinLines(Memo)));
    return true;
  }
  if (n == "CHECKED") {
    Checked = ToBool(v);
    if (button) {
      // A checked radio button refuses to be cleared while it excludes the others.
      const bool exclusive = button->autoExclusive();
      // Only clearing needs the exclusion lifted. Checking is done with it on, so the other
      // buttons of the group are cleared as usual.
      if (!Checked) button->setAutoExclusive(false);
      button->setChecked(Checked);
      // Puts back the earlier setting, so the button takes part in its group again.
      button->setAutoExclusive(exclusive);
    }
    return true;
  }
  return TfrControl::SetPropValue(n, v);
}

std::unique_ptr<TfrView> TfrRadioButtonControl::Clone() const { return CopyOfControl(*this); }

QWidget* TfrRadioButtonControl::CreateWidget(QWidget* parent) {
  auto* button = new QRadioButton(Q(JoinLines(Memo)), parent);
  // With several radio buttons under one parent, Qt lets only one stay checked, so the last one
  // created with Checked set wins.
  button->setChecked(Checked);
  Widget = button;
  return button;
}

void TfrItemListControl::ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  // The items are streamed, but the chosen index is not; it belongs to the run of the dialog.
  Items = s.StringList();
}

void TfrItemListControl::WriteFields(StreamWriter& s, const StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.StringList(Items);
}

void TfrItemListControl::DefineProperties(PropList& list) const {
  TfrControl::DefineProperties(list);
  list.push_back(Prop("Items", PropType::Text, pfEditor));
  list.push_back(Prop("ItemIndex", PropType::Integer));
  list.push_back(Prop("Items.Count", PropType::Integer, pfReadOnly));
}

std::optional<Value> TfrItemListControl::GetPropValue(std::string_view n) {
  // Brings ItemIndex up to date before any property is answered, including those passed on to the
  // base.
  ReadWidget();
  if (n == "ITEMINDEX") return int64_t(ItemIndex);
  return TfrControl::GetPropValue(n);
}

bool TfrItemListControl::SetPropValue(std::string_view n, const Value& v) {
  if (n == "ITEMINDEX") {
    const int64_t index = ToInt64(v);
    // An index outside the list means no choice: with three items 2 is kept, while 3 and -5 both
    // become -1.
    ItemIndex = index >= 0 && index < int64_t(Items.size()) ? int32_t(index) : -1;
  } else if (n == "ITEMS" || n == "ITEMS.TEXT") {
    Items = SplitLines(ToText(v));
    // The choice is kept by position, not by text, and is dropped only when the new list is too
    // short for it.
    if (ItemIndex >= int32_t(Items.size())) ItemIndex = -1;
  } else {
    return TfrControl::SetPropValue(n, v);
  }
  ShowItems();
  return true;
}

std::optional<Value> TfrItemListControl::DoMethod(std::string_view n, const MethodArgs& args) {
  if (n.substr(0, 6) != "ITEMS.") return TfrControl::DoMethod(n, args);
  // Must come before the change: ShowItems rebuilds the window from ItemIndex, and a choice the
  // user has just made would be lost.
  ReadWidget();
  std::optional<Value> result = TfrControl::DoMethod(n, args);
  // A method may have shortened the list: with four items and index 3, deleting one leaves three
  // and clears the choice.
  if (ItemIndex >= int32_t(Items.size())) ItemIndex = -1;
  ShowItems();
  return result;
}

std::unique_ptr<TfrView> TfrListBoxControl::Clone() const { return CopyOfControl(*this); }

QWidget* TfrListBoxControl::CreateWidget(QWidget* parent) {
  // Widget is set before ShowItems, which finds the window through it and does nothing while it is
  // null.
  Widget = new QListWidget(parent);
  ShowItems();
  return Widget;
}

void TfrListBoxControl::ShowItems() {
  auto* list = qobject_cast<QListWidget*>(Widget);
  if (!list) return;
  // Clearing, filling and choosing the row would each report a change of row; blocked, a rebuild
  // does not look like the user's choice.
  const QSignalBlocker quiet(list);
  list->clear();
  for (const std::string& item : Items) list->addItem(Q(item));
  // Row -1 leaves no item chosen.
  list->setCurrentRow(ItemIndex);
}

void TfrListBoxControl::ReadWidget() {
  if (auto* list = qobject_cast<QListWidget*>(Widget)) ItemIndex = list->currentRow();
}

// The row number is dropped; a handler that needs it gets it through ITEMINDEX, which reads the
// window.
void TfrListBoxControl::ConnectEvent(std::function<void()> fire) {
  if (auto* list = qobject_cast<QListWidget*>(Widget))
    QObject::connect(list, &QListWidget::currentRowChanged, list, [fire](int) { fire(); });
}

std::unique_ptr<TfrView> TfrComboBoxControl::Clone() const { return CopyOfControl(*this); }

QWidget* TfrComboBoxControl::CreateWidget(QWidget* parent) {
  Widget = new QComboBox(parent);
  ShowItems();
  return Widget;
}

void TfrComboBoxControl::ShowItems() {
  auto* box = qobject_cast<QComboBox*>(Widget);
  if (!box) return;
  // Refilling changes the current index several times, and the change handler must not run for any
  // of these steps.
  const QSignalBlocker quiet(box);
  box->clear();
  for (const std::string& item : Items) box->addItem(Q(item));
  // Needed also for -1: a combo box picks its first item by itself when the empty list is filled,
  // so no choice has to be set explicitly.
  box->setCurrentIndex(ItemIndex);
}

void TfrComboBoxControl::ReadWidget() { ReadComboIndex(Widget, ItemIndex); }
void TfrComboBoxControl::ConnectEvent(std::function<void()> fire) { ConnectComboChange(Widget, std::move(fire)); }

void TfrComboBoxControl::ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) {
  TfrItemListControl::ReadFields(s, version, mode);
  // Stands behind the item list of the base class, and WriteFields must keep it there.
  StoreIndex = s.Bool();
}

void TfrComboBoxControl::WriteFields(StreamWriter& s, const StreamMode& mode) const {
  TfrItemListControl::WriteFields(s, mode);
  s.Bool(StoreIndex);
}

void TfrComboBoxControl::DefineProperties(PropList& list) const {
  TfrItemListControl::DefineProperties(list);
  list.push_back(Prop("Text", PropType::String));
  list.push_back(Prop("StoreIndex", PropType::Boolean));
}

std::optional<Value> TfrComboBoxControl::GetPropValue(std::string_view n) {
  if (n == "STOREINDEX") return StoreIndex;
  if (n == "TEXT") {
    ReadWidget();
    // The text is that of the chosen item. No choice gives an empty string, not null.
    return ItemIndex >= 0 && ItemIndex < int32_t(Items.size()) ? Items[size_t(ItemIndex)] : std::string();
  }
  return TfrItemListControl::GetPropValue(n);
}

bool TfrComboBoxControl::SetPropValue(std::string_view n, const Value& v) {
  if (n == "STOREINDEX") {
    StoreIndex = ToBool(v);
    return true;
  }
  if (n == "TEXT") {
    // A drop-down list shows only its items: a text that is none of them chooses nothing.
    auto it = std::find(Items.begin(), Items.end(), ToText(v));
    // Goes through ITEMINDEX so that the range test and the window's update are shared. The
    // comparison is exact: with items A, B and C, "B" chooses 1 and "b" chooses nothing.
    return SetPropValue("ITEMINDEX", int64_t(it == Items.end() ? -1 : it - Items.begin()));
  }
  return TfrItemListControl::SetPropValue(n, v);
}

namespace {

// A date edit has no empty state, so a day number without a year is shown as today.
QDate QDateOf(int32_t julian) {
  const base::Ymd d = base::ymdFromJulian(julian);
  return d.year ? QDate(d.year, d.month, d.day) : QDate::currentDate();
}

}  // namespace

std::unique_ptr<TfrView> TfrDateEditControl::Clone() const { return CopyOfControl(*this); }

QWidget* TfrDateEditControl::CreateWidget(QWidget* parent) {
  auto* edit = new QDateEdit(QDateOf(Date), parent);
  edit->setCalendarPopup(true);
  edit->setDisplayFormat("dd.MM.yyyy");
  Widget = edit;
  // Reads the date back at once: when none was stored the window shows today, and Date must hold
  // what the user sees.
  ReadWidget();
  return edit;
}

void TfrDateEditControl::ReadWidget() {
  if (auto* edit = qobject_cast<QDateEdit*>(Widget)) {
    const QDate d = edit->date();
    // The member holds a Julian day number, the same form as in the stream and in data::Date.
    Date = base::julianFromYmd(d.year(), d.month(), d.day());
  }
}

// dateChanged fires for any change of the date, also one by the program, so the setter blocks
// signals around setDate.
void TfrDateEditControl::ConnectEvent(std::function<void()> fire) {
  if (auto* edit = qobject_cast<QDateEdit*>(Widget))
    QObject::connect(edit, &QDateEdit::dateChanged, edit, [fire](QDate) { fire(); });
}

void TfrDateEditControl::ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  Date = s.Int();
}

void TfrDateEditControl::WriteFields(StreamWriter& s, const StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.Int(Date);
}

void TfrDateEditControl::DefineProperties(PropList& list) const {
  TfrControl::DefineProperties(list);
  list.push_back(Prop("Date", PropType::String));
}

std::optional<Value> TfrDateEditControl::GetPropValue(std::string_view n) {
  if (n == "DATE" || n == "TEXT") {
    ReadWidget();
    // Day number 0 means no date and is answered as null. With a window open this does not come
    // from an empty field, as the window shows some date.
    if (!Date) return Value{};
    // The same day in two forms: DATE gives a date value to calculate with, TEXT its printed form.
    return n == "DATE" ? Value(data::Date{Date}) : Value(ToText(data::Date{Date}));
  }
  return TfrControl::GetPropValue(n);
}

bool TfrDateEditControl::SetPropValue(std::string_view n, const Value& v) {
  if (n != "DATE" && n != "TEXT") return TfrControl::SetPropValue(n, v);
  // The cases go from exact to loose: a date is taken as it is, a date with time loses its time,
  // null or an empty text clears the date, and other values are parsed from their text.
  if (const auto* d = std::get_if<data::Date>(&v)) Date = d->julian;
  else if (const auto* dt = std::get_if<data::DateTime>(&v)) Date = dt->julian;
  else if (data::IsNull(v) || ToText(v).empty()) Date = 0;
  else if (auto parsed = data::ParseDate(ToText(v))) Date = parsed->julian;
  else return true;  // no date: the old one stays
  if (auto* edit = qobject_cast<QDateEdit*>(Widget)) {
    const QSignalBlocker quiet(edit);
    edit->setDate(QDateOf(Date));
    // The window may show another day than the one assigned: after clearing it shows today, and
    // reading back makes Date agree with it.
    ReadWidget();
  }
  return true;
}

// ---- TfrDBLookupControl --------------------------------------------------------------------

namespace {

// The data sets a look-up list may name: those of the report's dialog pages, sorted.
std::string DataSetNamesOf(const TfrReport* report) {
  std::vector<std::string> names;
  if (report)
    for (const auto& page : report->Pages)
      for (const auto& o : page->Objects)
        if (dynamic_cast<const TfrDataSetControl*>(o.get())) names.push_back(o->Name);
  // Sorting makes the list independent of the order of pages and objects.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ";") + n;
  return out;
}

// Keys from character fields come padded with blanks; a key typed into a script does not.
bool SameKey(const Value& a, const Value& b) {
  // Only blanks on the right are ignored: "12  " matches "12", but " 12" does not. Keys that are
  // not both text go to CompareReportValues.
  if (IsText(a) && IsText(b)) return base::trimRightBlanks(ToText(a)) == base::trimRightBlanks(ToText(b));
  return CompareReportValues(a, b) == 0;
}

// Null when there is no report, no source name, no data set of that name, or no data behind it;
// the choice lists then stay empty.
data::DataSet* ListDataSetOf(const TfrReport* report, const std::string& listSource) {
  if (!report || listSource.empty()) return nullptr;
  TfrDataSet* set = FindNamedDataSet(*report, listSource);
  return set ? set->GetDataSet() : nullptr;
}

}  // namespace

// Fills Rows with key and text pairs and finds the earlier choice again by its key, as its
// position may have changed. The data set is opened if needed and stays open, but its cursor goes
// back to where it was. A named source or field that cannot be found raises ExprError.
void TfrDBLookupControl::LoadRows() {
  // The key is copied, because the rows it comes from are cleared next.
  const Value chosenKey = ItemIndex >= 0 && ItemIndex < int32_t(Rows.size()) ? Rows[size_t(ItemIndex)].key : Value{};
  Rows.clear();
  ItemIndex = -1;
  // Set before the early returns, so a control without a source or data also counts as loaded and
  // is not searched again at each assignment.
  loaded_ = true;
  // A blank source is a valid state and gives an empty list, unlike a name that cannot be found.
  if (base::trimmed(ListSource).empty()) return;
  const TfrReport* report = Report();
  TfrDataSet* set = report ? FindNamedDataSet(*report, base::trimmed(ListSource)) : nullptr;
  if (!set) throw ExprError(W("Не найден источник данных ") + ListSource + W(" объекта ") + Name);
  data::DataSet* ds = set->GetDataSet();
  if (!ds) return;  // a data set the host has given no rows
  if (!ds->Active()) ds->Open();
  auto field = [&](const std::string& name) {
    // An empty field name is treated like a missing field and gives the same message.
    data::Field* f = name.empty() ? nullptr : ds->FindField(name);
    if (!f) throw ExprError(W("Не найдено поле ") + name + W(" источника данных ") + ListSource + W(" объекта ") + Name);
    return f;
  };
  data::Field* key = field(KeyField);
  data::Field* list = field(ListField);
  const data::Bookmark here = ds->GetBookmark();
  // The destructor restores the cursor even when reading a field throws. An empty bookmark means
  // there is no place to go back to.
  struct Back {
    data::DataSet* ds;
    const data::Bookmark& here;
    ~Back() {
      if (!here.empty()) ds->GotoBookmark(here);
    }
  } back{ds, here};
  for (ds->First(); !ds->Eof(); ds->Next()) {
    // The text loses its padding on the right for display, while the key is kept just as the field
    // gives it.
    Rows.push_back({key->AsVariant(), base::trimmedRight(list->AsString())});
    // The test for a negative ItemIndex keeps the first match. With keys 5, 7, 7 and an earlier
    // choice of 7, the index becomes 1.
    if (!data::IsNull(chosenKey) && ItemIndex < 0 && SameKey(Rows.back().key, chosenKey))
      ItemIndex = int32_t(Rows.size() - 1);
  }
}

std::unique_ptr<TfrView> TfrDBLookupControl::Clone() const { return CopyOfControl(*this); }

QWidget* TfrDBLookupControl::CreateWidget(QWidget* parent) {
  LoadRows();  // before the window: a failure leaves no half-made window behind
  auto* box = new QComboBox(parent);
  for (const Row& row : Rows) box->addItem(Q(row.text));
  // Set even for -1, because the box chose its first row by itself while it was being filled.
  box->setCurrentIndex(ItemIndex);
  Widget = box;
  return box;
}

// The one place that sets a choice from a script: an index outside the rows becomes -1, and the
// window follows without firing the change handler.
void TfrDBLookupControl::Choose(int32_t index) {
  ItemIndex = index >= 0 && index < int32_t(Rows.size()) ? index : -1;
  if (auto* box = qobject_cast<QComboBox*>(Widget)) {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(ItemIndex);
  }
}

void TfrDBLookupControl::ReadWidget() { ReadComboIndex(Widget, ItemIndex); }
void TfrDBLookupControl::ConnectEvent(std::function<void()> fire) { ConnectComboChange(Widget, std::move(fire)); }

void TfrDBLookupControl::ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  // Only the names are streamed. The rows are read from the data when the window is created or a
  // script first chooses a value.
  ListSource = s.String();
  KeyField = s.String();
  ListField = s.String();
}

void TfrDBLookupControl::WriteFields(StreamWriter& s, const StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.String(ListSource);
  s.String(KeyField);
  s.String(ListField);
}

void TfrDBLookupControl::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  TfrControl::XmlAttributes(attributes);
  if (!ListSource.empty()) attributes.emplace_back("ListSource", ListSource);
  if (!KeyField.empty()) attributes.emplace_back("KeyField", KeyField);
  if (!ListField.empty()) attributes.emplace_back("ListField", ListField);
}

void TfrDBLookupControl::DefineProperties(PropList& list) const {
  TfrControl::DefineProperties(list);
  // Asked for when the inspector drops the list down: the fields follow the source chosen meanwhile.
  PropInfo source = Prop("ListSource", PropType::String, pfChoices);
  // This callback and those of the fields hold the control itself, so the property list must not
  // outlive it.
  source.choices = [this] { return DataSetNamesOf(Report()); };
  list.push_back(std::move(source));
  for (const char* name : {"KeyField", "ListField"}) {
    PropInfo field = Prop(name, PropType::String, pfChoices);
    field.choices = [this] {
      std::string out;
      // Without a reachable data set the list is simply empty, whereas LoadRows would raise an
      // error for an unknown source.
      if (const data::DataSet* ds = ListDataSetOf(Report(), base::trimmed(ListSource)))
        for (const std::string& n : DataSetFieldNames(*ds)) out += (out.empty() ? "" : ";") + n;
      return out;
    };
    list.push_back(std::move(field));
  }
  // The user's choice: a run's value, not the template's.
  list.push_back(Prop("Text", PropType::String, pfReadOnly));
  list.push_back(Prop("KeyValue", PropType::String, pfReadOnly));
}

std::optional<Value> TfrDBLookupControl::GetPropValue(std::string_view n) {
  if (n == "LISTSOURCE") return ListSource;
  if (n == "KEYFIELD") return KeyField;
  if (n == "LISTFIELD") return ListField;
  if (n == "TEXT" || n == "KEYVALUE") {
    ReadWidget();
    // No choice gives null for both names, so a script can tell it from a row with an empty text.
    if (ItemIndex < 0 || ItemIndex >= int32_t(Rows.size())) return Value{};
    const Row& row = Rows[size_t(ItemIndex)];
    return n == "TEXT" ? Value(row.text) : row.key;
  }
  return TfrControl::GetPropValue(n);
}

bool TfrDBLookupControl::SetPropValue(std::string_view n, const Value& v) {
  // The three names share one branch, because a change to any of them makes the loaded rows
  // outdated.
  std::string* name = n == "LISTSOURCE" ? &ListSource : n == "KEYFIELD" ? &KeyField : n == "LISTFIELD" ? &ListField : nullptr;
  if (name) {
    *name = ToText(v);
    // Nothing is read here, so a script can set all three names in turn; the rows follow at the
    // next choice or when the window is created.
    loaded_ = false;
    return true;
  }
  if (n != "TEXT" && n != "KEYVALUE") return TfrControl::SetPropValue(n, v);
  // Lets a script choose a value before the dialog is shown. Null only clears the choice, which
  // needs no rows and so opens no data set.
  if (!loaded_ && !data::IsNull(v)) LoadRows();
  int32_t found = -1;
  if (!data::IsNull(v)) {
    // Trimmed in the same way as the row texts, so "Main  " finds the row "Main"; the comparison
    // is otherwise exact. For duplicates the first row wins.
    const std::string text = base::trimmedRight(ToText(v));
    for (size_t i = 0; i < Rows.size() && found < 0; ++i)
      if (n == "TEXT" ? Rows[i].text == text : SameKey(Rows[i].key, v)) found = int32_t(i);
  }
  // A value not found arrives here as -1 and clears the choice without an error.
  Choose(found);
  return true;
}

// ---- TfrDataSetControl ---------------------------------------------------------------------

TfrDataSetControl::TfrDataSetControl() : engine_(std::make_unique<TfrDBDataSet>()) {}
// Destroying the unique_ptr member needs the complete type TfrDBDataSet, which this file includes.
TfrDataSetControl::~TfrDataSetControl() = default;

// The engine data set has a single owner, so the copy gets a new one. Both refer to the same data
// source, and so to the same rows and cursor.
TfrDataSetControl::TfrDataSetControl(const TfrDataSetControl& other)
    : TfrNonVisualControl(other), source_(other.source_), engine_(std::make_unique<TfrDBDataSet>()) {
  engine_->Source = source_;
}

TfrDBDataSet& TfrDataSetControl::EngineDataSet() const {
  // Set at each call, because the control may have been renamed since: a control named Query1
  // gives "_Query1".
  engine_->Name = "_" + Name;
  return *engine_;
}

// Both places must change together: the copy constructor takes the source from source_, the engine
// from its own Source.
void TfrDataSetControl::SetDataSource(data::DataSource* source) {
  source_ = source;
  engine_->Source = source;
}

void TfrDataSetControl::DefineProperties(PropList& list) const {
  TfrView::DefineProperties(list);
  list.push_back(Prop("Active", PropType::Boolean));
  list.push_back(Prop("RecordCount", PropType::Integer, pfReadOnly));
  list.push_back(Prop("RecNo", PropType::Integer, pfReadOnly));
  list.push_back(Prop("FieldCount", PropType::Integer, pfReadOnly));
  list.push_back(Prop("EOF", PropType::Boolean, pfReadOnly));
}

// A missing or closed data set answers 0 for RECORDCOUNT and RECNO, and true for EOF, so a script
// loop that runs until EOF ends at once. FIELDCOUNT is asked of a closed data set as well.
std::optional<Value> TfrDataSetControl::GetPropValue(std::string_view n) {
  data::DataSet* ds = engine_->GetDataSet();
  if (n == "ACTIVE") return ds && ds->Active();
  if (n == "RECORDCOUNT") return int64_t(ds && ds->Active() ? ds->RecordCount() : 0);
  if (n == "RECNO") return int64_t(ds && ds->Active() ? ds->RecNo() : 0);
  if (n == "FIELDCOUNT") return int64_t(ds ? ds->FieldCount() : 0);
  if (n == "EOF") return !ds || !ds->Active() || ds->Eof();
  return TfrView::GetPropValue(n);
}

bool TfrDataSetControl::SetPropValue(std::string_view n, const Value& v) {
  if (n == "ACTIVE") {
    // Without a data set the assignment does nothing and still counts as handled.
    if (data::DataSet* ds = engine_->GetDataSet()) ds->SetActive(ToBool(v));
    return true;
  }
  return TfrView::SetPropValue(n, v);
}

// The calls move the cursor of the data set itself, so other users of the same source see the new
// position.
std::optional<Value> TfrDataSetControl::DoMethod(std::string_view n, const MethodArgs& args) {
  data::DataSet* ds = engine_->GetDataSet();
  if (n == "OPEN" || n == "CLOSE" || n == "FIRST" || n == "LAST" || n == "NEXT" || n == "PRIOR" || n == "REFRESH") {
    // A null value says the method is known but had nothing to act on, while nullopt would make it
    // an unknown method.
    if (!ds) return Value{};
    if (n == "OPEN") ds->Open();
    else if (n == "CLOSE") ds->Close();
    else if (n == "FIRST") ds->First();
    else if (n == "LAST") ds->Last();
    else if (n == "NEXT") ds->Next();
    else if (n == "PRIOR") ds->Prior();
    else ds->Refresh();
    return Value{};
  }
  return TfrView::DoMethod(n, args);
}

// FIELDS takes a field's name and gives its value in the current row; FIELDNAME takes a number
// from 0 and gives a name. An unknown field or a number outside the range gives null.
std::optional<Value> TfrDataSetControl::GetIndexProperty(std::string_view n, const Value& index) {
  data::DataSet* ds = engine_->GetDataSet();
  if (n == "FIELDS") {
    data::Field* f = ds ? ds->FindField(ToText(index)) : nullptr;
    return f ? f->AsVariant() : Value{};
  }
  if (n == "FIELDNAME") {
    int64_t i = ToInt64(index);
    return ds && i >= 0 && i < ds->FieldCount() ? Value(ds->Fields(int(i)).FieldName()) : Value{};
  }
  return TfrView::GetIndexProperty(n, index);
}

// ---- Creation by record type ---------------------------------------------------------------

std::unique_ptr<TfrView> CreateObject(uint8_t typ, std::string_view className) {
  // The class name matters only for gtAddIn; the other types are known by their number. The object
  // comes back with its defaults, and the caller has to load its fields.
  switch (typ) {
    case gtMemo: return std::make_unique<TfrMemoView>();
    case gtPicture: return std::make_unique<TfrPictureView>();
    case gtBand: return std::make_unique<TfrBandView>();
    case gtSubReport: return std::make_unique<TfrSubReportView>();
    case gtLine: return std::make_unique<TfrLineView>();
    case gtAddIn:
      // Add-in classes must be registered before a template that uses them is read. An unknown
      // class and an unknown number both give null, which the caller has to test.
      if (const ObjectClassInfo* info = frFindObjectClass(className)) return info->create();
      return nullptr;
    default: return nullptr;
  }
}

}  // namespace zorv::report
