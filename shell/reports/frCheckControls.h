// The system's dialog controls for choices: a check list whose items' states scripts set, save and
// restore, and a radio group.
#pragma once
#include <string>
#include <vector>

#include "platform/report/objects.h"

namespace zorv {

// What both controls share: a list of items and the chosen one.
class TfrItemsControl : public report::TfrControl {
public:
  std::vector<std::string> Items;
  int ItemIndex = -1;

  void DefineProperties(report::PropList& list) const override;  // "Items", "ItemIndex"
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  // The string-list methods on "ITEMS" ("ITEMS.ADD" ...), after which the window shows the items.
  std::optional<report::Value> DoMethod(std::string_view name, const report::MethodArgs& args) override;
  std::vector<std::string>* ItemsList() override { return &Items; }

protected:
  // Shows ItemIndex in the window, when there is one.
  virtual void ShowItemIndex() = 0;
  // Shows the items in the window, when there is one (a script may change them while it is open).
  virtual void ShowItems() = 0;
};

class TfrCheckListBoxControl : public TfrItemsControl {
public:
  TfrCheckListBoxControl();
  bool AllowGrayed = false;
  // Not stored: the states (0 unchecked, 1 checked, 2 grayed) and the enabled flags of the items.
  std::vector<int> States;
  std::vector<bool> Enabled;

  int StateOf(size_t item) const { return item < States.size() ? States[item] : 0; }
  bool EnabledAt(size_t item) const { return item >= Enabled.size() || Enabled[item]; }
  void SetState(size_t item, int state);

  std::string ClassName() const override { return "TfrCheckListBoxControl"; }
  std::string TypeName() const override { return "CheckListBox"; }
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
  void ShowStates();
  void ShowItemIndex() override;
  void ShowItems() override;
};

class TfrRadioGroupControl : public TfrItemsControl {
public:
  TfrRadioGroupControl();
  int32_t Columns = 1;
  std::string Caption;

  std::string ClassName() const override { return "TfrRadioGroupControl"; }
  std::string TypeName() const override { return "RadioGroup"; }
  std::unique_ptr<report::TfrView> Clone() const override;
  QWidget* CreateWidget(QWidget* parent) override;
  void ReadWidget() override;
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;

private:
  void ShowItemIndex() override;
  void ShowItems() override;
};

// The settings file SAVESTATES and RESTORESTATES use: a bare file name in the user's folder of
// report settings; raises for anything else (a path could name any file of the user).
std::string CheckListSettingsFile(const std::string& name);

void RegisterCheckControls();
void UnRegisterCheckControls();

}  // namespace zorv
