// The designer's editors of a data set's persistent fields: the list of fields a template keeps
// (TfrDBFieldsEditorForm) and the dialog of a new look-up field (TfrLookupFieldForm), whose OK checks
// what a look-up field needs, in order, and keeps the dialog open on the first gap.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/report/preview.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zorv::report {

// A persistent field as the editors keep it until OK.
struct FieldSpec {
  std::string name;
  data::FieldType type = data::FieldType::String;
  int size = 0;
  bool lookup = false;
  std::string keyFields, lookupDataSet, lookupKeyFields, lookupResultField;
};

// The data sets a look-up field may read, by the names the report gives them.
using NamedDataSets = std::vector<std::pair<std::string, data::DataSet*>>;

class TfrLookupFieldForm : public TNVSavePosForm {
public:
  TfrLookupFieldForm(const data::DataSet& dataSet, NamedDataSets lookupSets, QWidget* parent = nullptr);

  QLineEdit* NameE;
  QComboBox* TypeCB;
  QLineEdit* SizeE;
  QComboBox *KeyFieldCB, *LookupDSCB, *LookupKeyCB, *ResultFieldCB;
  QPushButton *OkB, *CancelB;

  // The field after OK.
  FieldSpec Spec() const;
  // Checks in order; the first gap shows its message, focuses its control and keeps the dialog.
  void done(int result) override;

private:
  void FillLookupFields();
  NamedDataSets lookupSets_;
};

class TfrDBFieldsEditorForm : public TNVSavePosForm {
public:
  TfrDBFieldsEditorForm(data::DataSet& dataSet, NamedDataSets lookupSets, QWidget* parent = nullptr);

  QListWidget* FieldsL;
  QPushButton *AddB, *NewB, *DeleteB, *OkB, *CancelB;
  std::vector<FieldSpec> Fields;     // the working list
  std::vector<FieldSpec> Available;  // the data fields the data set defined when the editor was made

  // Add: every available field that the list lacks. New: the look-up field dialog.
  void AddAll();
  bool NewLookupField();
  void DeleteSelected();
  // OK: the data set (closed) gets the list as its persistent fields.
  void done(int result) override;
  // Shows the working list (after it was changed from outside).
  void Refresh();

private:
  data::DataSet& dataSet_;
  NamedDataSets lookupSets_;
};

// The names of a data set's fields, or of its field definitions while it has no fields.
std::vector<std::string> DataSetFieldNames(const data::DataSet& dataSet);

// The persistent fields of a closed data set from the list (look-up data sets by name).
void ApplyFieldSpecs(data::DataSet& dataSet, const std::vector<FieldSpec>& specs, const NamedDataSets& lookupSets);
// The list of a data set's persistent fields (empty while it has only default fields).
std::vector<FieldSpec> FieldSpecsOf(const data::DataSet& dataSet, const NamedDataSets& lookupSets);

}  // namespace zorv::report
