// Dialog controls over data sets of the dialog page: a framed group, a tree, a data-bound check
// list, a look-up edit, the analytic segments of an account and the dimensions of an account. Each
// keeps its settings in the object and hands them to the shell's control while the dialog exists.
#pragma once
#include <string>
#include <vector>

#include <QRect>

#include "platform/report/objects.h"

namespace zorv::data {
class DataSource;
class DataSet;
}

namespace zorv {

class TzcoGroupFrame;
class TNVDBCheckListBox;
class TNVDBLookupEdit;
class TNVSegmentAnalytics;
class TzcoDimensions;

// The data source of the data set `name` names on the control's dialog page ("Page.DataSet" reaches
// another page): found says whether the name is a data set's, source may still be none.
struct DialogDataSource {
  bool found = false;
  data::DataSource* source = nullptr;
};
DialogDataSource FindDialogDataSource(const report::TfrView& control, const std::string& name);
// The designer's choices: the data sets of the page sorted (the control itself left out), and the
// fields of a bound data set.
std::string DialogDataSetNames(const report::TfrView& control);
std::string FieldNamesOf(const data::DataSource* source);

// What the controls bound to a data set share: the kept name and the binding.
class TfrDataBoundControl : public report::TfrControl {
public:
  std::string SourceName;
  // The rows of the data set the kept name names now; none once that data set was deleted (a
  // pointer kept from the binding would outlive it).
  data::DataSource* Source() const { return FindDialogDataSource(*this, SourceName).source; }
  // Binds by name; an unknown name changes nothing. False when it was not a data set's name.
  bool SetSourceName(const std::string& name);
  void AfterLoad() override { SetSourceName(SourceName); }

protected:
  // Hands the bound source to the window.
  virtual void BindWidget() {}
};

class TfrGroupFrameControl : public report::TfrControl {
public:
  TfrGroupFrameControl();
  std::string Caption = "GroupFrame";

  // The frame band only: objects inside the frame stay selectable in the designer.
  bool HitsAt(int px, int py) const override;
  int CaptionHeight() const;
  // The inner rectangle (object coordinates) that lets clicks through to the objects inside.
  QRect InnerRect() const;
  // In the designer: the control drawn into a transparent bitmap one pixel larger each way, its
  // frame band filled with the button face colour.
  bool DrawDesign(QPainter& painter) const override;

  std::string ClassName() const override { return "TfrGroupFrameControl"; }
  std::string TypeName() const override { return "GroupFrame"; }
  std::unique_ptr<report::TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
};

class TfrTreeView : public TfrDataBoundControl {
public:
  TfrTreeView();
  struct Node {
    int64_t id = 0;
    std::string text;
    int parent = -1;  // index in Nodes; -1 at the root
  };
  // In tree order as built (each node after its parent's earlier children).
  std::vector<Node> Nodes;
  int Selected = -1;

  // From the bound data set: parent identifier, identifier, text; true.
  bool BuildTree();
  // The first node in tree order with the identifier; false (the selection kept) when none.
  bool SelectItem(int64_t id);
  // The nodes in the order the tree shows them (depth first).
  std::vector<int> TreeOrder() const;

  std::string ClassName() const override { return "TfrTreeView"; }
  std::string TypeName() const override { return "TreeView"; }
  std::unique_ptr<report::TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  std::optional<report::Value> DoMethod(std::string_view name, const report::MethodArgs& args) override;

private:
  void ShowNodes();
};

class TfrNVDBCheckListBox : public TfrDataBoundControl {
public:
  TfrNVDBCheckListBox();
  std::string KeyField, ListField;

  TNVDBCheckListBox* List() const;
  std::string ClassName() const override { return "TfrNVDBCheckListBox"; }
  std::string TypeName() const override { return "DBCheckListBox"; }
  std::unique_ptr<report::TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  std::optional<report::Value> DoMethod(std::string_view name, const report::MethodArgs& args) override;
  std::optional<report::Value> GetIndexProperty(std::string_view name, const report::Value& index) override;
  bool SetIndexProperty(std::string_view name, const report::Value& index, const report::Value& value) override;

private:
  void BindWidget() override;
  std::string selKeys_;  // the checked keys while no window exists
};

class TfrNVDBList : public TfrDataBoundControl {
public:
  TfrNVDBList();
  std::string KeyField, ListField, GridFieldLists, GridFieldCaptions;
  bool Validation = false, SelectOnly = false, PartialKey = false;
  int32_t GridDefaultCol = 0;
  std::vector<std::string> OnEnter;
  // The chosen value and the shown text, kept when the window goes.
  report::Value Chosen;
  std::string Caption;

  TNVDBLookupEdit* Edit() const;
  std::string ClassName() const override { return "TfrNVDBList"; }
  std::string TypeName() const override { return "DBList"; }
  uint8_t ObjectVersion() const override { return 4; }
  std::unique_ptr<report::TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  // The "OnEnter" script, as the dialog's engine runs control events.
  void Entered();
  // GridFieldLists and GridFieldCaptions: the look-up edit's own editor of grid fields.
  bool EditProperty(std::string_view name) override;

private:
  void BindWidget() override;
};

class TfrNVAnalytics : public TfrDataBoundControl {
public:
  TfrNVAnalytics();
  std::string FormCaption, FilterPrefSuff;
  int32_t GridDefaultCol = 1;

  TNVSegmentAnalytics* Editor() const;
  std::string ClassName() const override { return "TfrNVAnalytics"; }
  std::string TypeName() const override { return "Analytics"; }
  uint8_t ObjectVersion() const override { return 3; }
  std::unique_ptr<report::TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;

  // The texts of the segments that have a value.
  std::string ShowNamesAsString() const;
  std::string ShowValuesAsString(bool withEmpty) const;

private:
  void BindWidget() override;
};

class TfrDimensions : public report::TfrControl {
public:
  TfrDimensions();
  std::string Account, DSName = "zdf.analytics.dimension";
  bool FieldOutputVisible = false, FieldDetailedVisible = false;
  std::string SelectData;  // the selection while no window exists

  TzcoDimensions* Editor() const;
  std::string ClassName() const override { return "TfrDimensions"; }
  std::string TypeName() const override { return "Dimension"; }
  std::unique_ptr<report::TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
};

void RegisterDataControls();
void UnRegisterDataControls();

}  // namespace zorv
