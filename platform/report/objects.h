// Report objects: the view base (rectangle, frame, text, script), memos, bands, pictures,
// sub-reports, lines, and the bases of non-visual objects and dialog controls. Each writes its own
// fields after the common view record (docs/report-stream.md) and answers the property protocol.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "platform/report/props.h"
#include "platform/report/stream.h"

class QPainter;
class QWidget;

namespace zorv::data {
class DataSource;
}

namespace zorv::report {

class TfrPage;
class TfrReport;
class TfrDBDataSet;

// The type byte of an object record.
enum ObjectType : uint8_t { gtMemo = 0, gtPicture = 1, gtBand = 2, gtSubReport = 3, gtLine = 4, gtAddIn = 10 };

// Band kinds. 0, 2, 4, 5 and 8 are the numbers the export filters compare; the rest are ours.
enum class BandType : uint8_t {
  ReportTitle = 0,
  ReportSummary = 1,
  PageHeader = 2,
  PageFooter = 3,
  MasterHeader = 4,
  MasterData = 5,
  MasterFooter = 6,
  DetailHeader = 7,
  DetailData = 8,
  DetailFooter = 9,
  GroupHeader = 16,
  GroupFooter = 17,
};
const char* BandTypeName(BandType type);  // "MasterData"; nullptr for a number that is no band kind
bool IsBandType(int value);

enum ViewFlags : uint32_t {
  flStretched = 0x01,  // grows with its text
  flWordWrap = 0x02,
  flTextOnly = 0x04,   // the text is printed as it is: no [expressions]
  flVertical = 0x08,   // vertical text
  flHideZeros = 0x10,  // a value of 0 prints empty
  flRTLReading = 0x20, // the text reads from right to left
  // Dialog controls: what the user enters is not kept for the next run. Clear in older
  // templates, so their controls keep the user's values as they always did.
  flNoUserParam = 0x40,
};
enum FrameLines : uint8_t { frLeft = 1, frTop = 2, frRight = 4, frBottom = 8 };
// How frame lines are drawn. In the stream the style rides in bits 4-6 of the frame-lines byte.
enum FrameStyles : uint8_t { fsSolid = 0, fsDash = 1, fsDot = 2, fsDashDot = 3, fsDashDotDot = 4, fsDouble = 5 };
constexpr uint32_t clNone = 0x1FFFFFFF;  // no colour (transparent fill)

// Display formats: class in bits 24-27, index in bits 16-23, decimals in bits 8-15, the decimal
// separator in bits 0-7. Index 4 of any class takes FormatStr.
enum FormatClass : int { fcText = 0, fcNumber = 1, fcDate = 2, fcTime = 3, fcBoolean = 4 };
constexpr int32_t MakeFormat(int cls, int index, int decimals = 2, char separator = '.') {
  return int32_t((uint32_t(cls & 0xF) << 24) | (uint32_t(index & 0xFF) << 16) | (uint32_t(decimals & 0xFF) << 8) |
                 uint8_t(separator));
}

// Which kind of stream a record is read from or written to.
struct StreamMode {
  bool prepared = false;  // prepared pages: texts hold what was printed
};

class TfrView : public TfrObject {
public:
  explicit TfrView(uint8_t typ) : Typ(typ) {}
  TfrView(const TfrView&) = default;
  TfrView& operator=(const TfrView&) = delete;

  uint8_t Typ;
  std::string Name;
  int32_t x = 0, y = 0, dx = 0, dy = 0;
  uint32_t Flags = 0;
  uint8_t FrameTyp = 0;  // FrameLines
  uint8_t FrameStyle = fsSolid;
  int32_t FrameWidth = 1;
  uint32_t FrameColor = 0;
  uint32_t FillColor = clNone;
  bool Visible = true;
  int32_t Format = 0;
  std::string FormatStr;
  std::vector<std::string> Memo;    // the text; [expressions] are expanded when printed
  std::vector<std::string> Script;  // runs before the object is printed
  TfrPage* Parent = nullptr;
  // Prepared pages: the type of the band the object was printed in (-1 none).
  int8_t ParentBandType = -1;
  uint8_t StreamedVersion = 0;  // the object version of the record it was read from; 0 for a new one

  std::string ClassName() const override = 0;
  // The prefix of new objects' names ("Memo" for Memo1).
  virtual std::string TypeName() const = 0;
  // The object's own version byte as written now.
  virtual uint8_t ObjectVersion() const { return 1; }
  // The fields after the common view record. `version` is the record's object version.
  virtual void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode);
  virtual void WriteFields(StreamWriter& s, const StreamMode& mode) const;
  virtual std::unique_ptr<TfrView> Clone() const = 0;
  // Objects of dialog pages that draw nothing in pages (data sets, controls).
  virtual bool IsNonVisual() const { return false; }
  // The registered picture a non-visual object shows on the designer's page (none: its outline).
  virtual std::string DesignBitmap() const { return {}; }
  // Whether a click at the point (page units) takes the object in the designer: its rectangle.
  virtual bool HitsAt(int px, int py) const { return px >= x && px <= x + dx && py >= y && py <= y + dy; }
  // The object's own look on the designer's page (at its place); false leaves the designer's
  // outline with the name.
  virtual bool DrawDesign(QPainter& painter) const {
    (void)painter;
    return false;
  }
  // Attributes of the engine's XML form after Name and the rectangle.
  virtual void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const;

  TfrReport* Report() const;

  void DefineProperties(PropList& list) const override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
  std::optional<Value> DoMethod(std::string_view name, const MethodArgs& args) override;
  // "MEMO": a line of the text by its index from 0.
  std::optional<Value> GetIndexProperty(std::string_view name, const Value& index) override;
  bool SetIndexProperty(std::string_view name, const Value& index, const Value& value) override;
};

enum MemoAlignment : uint8_t {
  alLeft = 0, alRight = 1, alCenter = 2, alJustify = 3,  // bits 0-1: across
  alTop = 0, alMiddle = 4, alBottom = 8,                 // bits 2-3: down
};

class TfrMemoView : public TfrView {
public:
  explicit TfrMemoView(uint8_t typ = gtMemo) : TfrView(typ) {}
  std::string FontName = "Arial";
  int32_t FontSize = 10;
  uint8_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
  uint32_t FontColor = 0;
  uint8_t Alignment = alLeft | alTop;
  uint8_t Charset = 204;
  std::string HighlightCondition;
  uint8_t HighlightStyle = 0;
  uint32_t HighlightColor = 0;
  uint32_t HighlightFill = clNone;
  int32_t LineSpacing = 2;
  int32_t CharSpacing = 0;
  // The system's additions.
  std::string NalogName;  // the value's name in an electronic tax form
  int32_t Rotation = 0;   // degrees, counter-clockwise

  std::string ClassName() const override { return "TfrMemoView"; }
  std::string TypeName() const override { return "Memo"; }
  uint8_t ObjectVersion() const override { return 5; }
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrMemoView>(*this); }
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void DefineProperties(PropList& list) const override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
};

enum BandFlags : uint8_t {
  bfNewPageAfter = 0x01,
  bfStretched = 0x02,
  bfPrintOnFirstPage = 0x04,  // page header and footer
  bfPrintOnLastPage = 0x08,
};

class TfrBandView : public TfrView {
public:
  TfrBandView() : TfrView(gtBand) {}
  BandType Type = BandType::MasterData;
  // The band's rows: a band data source ("DialogForm._Orders"), a data set name, or a record
  // count ("5"). Data bands only.
  std::string DataSet;
  std::string GroupCondition;  // group headers: a new group starts when its value changes
  uint8_t BandFlags = bfPrintOnFirstPage | bfPrintOnLastPage;

  std::string ClassName() const override { return "TfrBandView"; }
  std::string TypeName() const override { return "Band"; }
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrBandView>(*this); }
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void DefineProperties(PropList& list) const override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
};

enum PictureFlags : uint8_t { pfStretch = 1, pfKeepAspect = 2, pfCenter = 4 };

class TfrPictureView : public TfrView {
public:
  TfrPictureView() : TfrView(gtPicture) {}
  QImage Picture;
  uint8_t PictureFlags = pfStretch | pfKeepAspect;

  std::string ClassName() const override { return "TfrPictureView"; }
  std::string TypeName() const override { return "Picture"; }
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrPictureView>(*this); }
};

// Prints the bands of another report page in place (its data bands over their own data sets).
class TfrSubReportView : public TfrView {
public:
  TfrSubReportView() : TfrView(gtSubReport) {}
  int32_t SubPage = 0;  // zero-based index of the page in the report

  std::string ClassName() const override { return "TfrSubReportView"; }
  std::string TypeName() const override { return "SubReport"; }
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrSubReportView>(*this); }
};

class TfrLineView : public TfrView {
public:
  TfrLineView() : TfrView(gtLine) {}
  std::string ClassName() const override { return "TfrLineView"; }
  std::string TypeName() const override { return "Line"; }
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrLineView>(*this); }
};

// The base of objects on dialog pages: data sets and controls. They receive the report's VM
// handle when they are read and again after the whole report is read.
class TfrNonVisualControl : public TfrView {
public:
  TfrNonVisualControl() : TfrView(gtAddIn) {}
  int32_t VMHandle = 0;
  bool IsNonVisual() const override { return true; }
  virtual void SetVMHandle(int32_t handle) { VMHandle = handle; }
  // Runs once the whole report is read (the objects it names exist by then).
  virtual void AfterLoad() {}
};

// A dialog control with a window on its page's dialog. The window is made when the dialog is
// created and belongs to it; Widget is cleared when the dialog goes.
class TfrControl : public TfrNonVisualControl {
public:
  bool Enabled = true;
  QWidget* Widget = nullptr;

  // "SaveUserParam": the dialog values keep what the user entered for the next run.
  bool SaveUserParam() const { return (Flags & flNoUserParam) == 0; }

  // The control's window, a child of the dialog.
  virtual QWidget* CreateWidget(QWidget* parent) = 0;
  // Reads what the user entered back into the object before the window goes.
  virtual void ReadWidget() {}
  // The control's event: `fire` runs when the user changes the control's value in its window
  // (its script runs then). A value set by a script or restored does not fire it.
  virtual void ConnectEvent(std::function<void()> fire) { (void)fire; }
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  void DefineProperties(PropList& list) const override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
};

class TfrLabelControl : public TfrControl {
public:
  std::string ClassName() const override { return "TfrLabelControl"; }
  std::string TypeName() const override { return "Label"; }
  std::unique_ptr<TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
};

class TfrEditControl : public TfrControl {
public:
  std::string ClassName() const override { return "TfrEditControl"; }
  std::string TypeName() const override { return "Edit"; }
  std::unique_ptr<TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ConnectEvent(std::function<void()> fire) override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
};

// A push button: its script runs on a click, then a modal result other than none closes the dialog.
class TfrButtonControl : public TfrControl {
public:
  int32_t ModalResult = 0;
  std::string ClassName() const override { return "TfrButtonControl"; }
  std::string TypeName() const override { return "Button"; }
  std::unique_ptr<TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  void DefineProperties(PropList& list) const override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
};

// A text of several lines (the text is Memo).
class TfrMemoControl : public TfrControl {
public:
  TfrMemoControl() { dx = 121, dy = 97; }
  std::string ClassName() const override { return "TfrMemoControl"; }
  std::string TypeName() const override { return "Memo"; }
  std::unique_ptr<TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ConnectEvent(std::function<void()> fire) override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
};

// A check box or a radio button: a caption (Memo) and the checked state. Radio buttons of one
// page exclude each other.
class TfrCheckBoxControl : public TfrControl {
public:
  bool Checked = false;
  std::string ClassName() const override { return "TfrCheckBoxControl"; }
  std::string TypeName() const override { return "CheckBox"; }
  std::unique_ptr<TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ConnectEvent(std::function<void()> fire) override;
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  void DefineProperties(PropList& list) const override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
};

class TfrRadioButtonControl : public TfrCheckBoxControl {
public:
  std::string ClassName() const override { return "TfrRadioButtonControl"; }
  std::string TypeName() const override { return "RadioButton"; }
  std::unique_ptr<TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
};

// What the list box and the combo box share: the items and the chosen one (-1 none).
class TfrItemListControl : public TfrControl {
public:
  std::vector<std::string> Items;
  int32_t ItemIndex = -1;
  std::vector<std::string>* ItemsList() override { return &Items; }
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  void DefineProperties(PropList& list) const override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
  // "ITEMS.<method>": a changed list shows in the window at once.
  std::optional<Value> DoMethod(std::string_view name, const MethodArgs& args) override;

protected:
  // Fills the window with Items and shows ItemIndex, without firing the event.
  virtual void ShowItems() = 0;
};

class TfrListBoxControl : public TfrItemListControl {
public:
  TfrListBoxControl() { dx = 121, dy = 97; }
  std::string ClassName() const override { return "TfrListBoxControl"; }
  std::string TypeName() const override { return "ListBox"; }
  std::unique_ptr<TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ConnectEvent(std::function<void()> fire) override;

protected:
  void ShowItems() override;
};

// A drop-down list. Its text is the chosen item's; StoreIndex keeps the user's choice between runs
// by its index rather than by its text.
class TfrComboBoxControl : public TfrItemListControl {
public:
  bool StoreIndex = false;
  std::string ClassName() const override { return "TfrComboBoxControl"; }
  std::string TypeName() const override { return "ComboBox"; }
  std::unique_ptr<TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ConnectEvent(std::function<void()> fire) override;
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  void DefineProperties(PropList& list) const override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;

protected:
  void ShowItems() override;
};

// A date with a drop-down calendar. Date 0 (none) shows today's date when the window is made.
class TfrDateEditControl : public TfrControl {
public:
  int32_t Date = 0;  // Julian day number
  std::string ClassName() const override { return "TfrDateEditControl"; }
  std::string TypeName() const override { return "DateEdit"; }
  std::unique_ptr<TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ConnectEvent(std::function<void()> fire) override;
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  void DefineProperties(PropList& list) const override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
};

// A drop-down list over a data set of the report: one item per row, showing the list field's text
// and keeping the key field's value beside it. ListSource names the data set as a band does
// ("Goods", "DialogForm._Goods"). The rows are read when the dialog makes the window.
class TfrDBLookupControl : public TfrControl {
public:
  TfrDBLookupControl() { dx = 145, dy = 21; }
  std::string ListSource, KeyField, ListField;
  struct Row {
    Value key;
    std::string text;  // without the blanks a character field pads it with
  };
  std::vector<Row> Rows;
  int32_t ItemIndex = -1;  // the chosen row; -1 none

  // Reads the rows of the list source, opening it when closed; the data set stays on its record.
  // No source named: no rows. Raises ExprError for a source or a field that is not found.
  void LoadRows();

  std::string ClassName() const override { return "TfrDBLookupControl"; }
  std::string TypeName() const override { return "DBLookupComboBox"; }
  std::unique_ptr<TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ConnectEvent(std::function<void()> fire) override;
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void DefineProperties(PropList& list) const override;
  // "TEXT" and "KEYVALUE" of the chosen row; null while none is chosen.
  std::optional<Value> GetPropValue(std::string_view name) override;
  // "TEXT" and "KEYVALUE" choose the first row that has it; any other value chooses none.
  bool SetPropValue(std::string_view name, const Value& value) override;

private:
  void Choose(int32_t index);
  bool loaded_ = false;
};

// A data set on a dialog page: the rows of a data source of the dataset framework, which the
// host attaches after loading (DataSource is not part of the template). Bands reach it as the
// band data source "DialogForm._" + Name, or by its name.
class TfrDataSetControl : public TfrNonVisualControl {
public:
  TfrDataSetControl();
  ~TfrDataSetControl() override;
  TfrDataSetControl(const TfrDataSetControl& other);

  void SetDataSource(data::DataSource* source);
  data::DataSource* GetDataSource() const { return source_; }
  // The engine's data set over the data source, named "_" + Name.
  TfrDBDataSet& EngineDataSet() const;

  std::string ClassName() const override { return "TfrDataSetControl"; }
  std::string TypeName() const override { return "DataSet"; }
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrDataSetControl>(*this); }
  void DefineProperties(PropList& list) const override;
  std::optional<Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const Value& value) override;
  std::optional<Value> DoMethod(std::string_view name, const MethodArgs& args) override;
  // "FIELDS" by field name (the value), "FIELDNAME" by number from 0.
  std::optional<Value> GetIndexProperty(std::string_view name, const Value& index) override;

private:
  data::DataSource* source_ = nullptr;
  std::unique_ptr<TfrDBDataSet> engine_;
};

// Creates an object for a record's type byte (and class name for add-ins); nullptr when unknown.
std::unique_ptr<TfrView> CreateObject(uint8_t typ, std::string_view className);

}  // namespace zorv::report
