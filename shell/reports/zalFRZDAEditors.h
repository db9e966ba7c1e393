// The designer's editors of a data-set object: where each parameter takes its value from (a report
// expression or the master) and its type, and which master fields fill which parameters.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace zorv::data {
class DataSet;
class Param;
}

namespace zorv {

class TfrParamsObject;
class TzalDataSet;

// What the link editor links: the detail's name, the names it offers (parameters of a query, fields
// of a table), its links "name=master field", and what OK does with the new links (raises to refuse).
struct FieldsLinkTarget {
  std::string name;
  std::function<std::vector<std::string>()> names;
  std::vector<std::string> links;
  std::function<void(const std::vector<std::string>& links)> apply;
};

class TzalFRZDAParamsForm : public QDialog {
public:
  TzalFRZDAParamsForm(TfrParamsObject& object, QWidget* parent = nullptr);

  QListWidget* ParamsLB;
  QComboBox* TypeCB;
  QRadioButton *ValueRB, *AssignRB;
  QLineEdit* ValueE;
  QToolButton* ValueButton;
  QPushButton *OkB, *CancelB;

  // Replaces the designer's expression builder behind the button in ValueE (tests): the text, or
  // empty.
  static std::function<std::string(QWidget* parent)>& ExpressionBuilder();

  void done(int result) override;

private:
  data::Param* Current() const;
  void ShowParam();
  void TypeChanged(int index);
  void ChooseSource(bool fromExpression);
  void StoreExpression();

  TfrParamsObject& object_;
  bool showing_ = false;
};

class TzalFRZDAFieldsLinkForm : public QDialog {
public:
  // A detail data set's parameters filled from the master's fields.
  TzalFRZDAFieldsLinkForm(data::DataSet& master, TzalDataSet& detail, QWidget* parent = nullptr);
  TzalFRZDAFieldsLinkForm(data::DataSet& master, FieldsLinkTarget detail, QWidget* parent = nullptr);

  QListWidget *DetailL, *MasterL, *JoinL;
  QPushButton *AddB, *ClearB, *OkB, *CancelB;
  const std::vector<std::string>& Links() const { return links_; }

  void done(int result) override;

private:
  void Refresh();
  void Add();

  data::DataSet& master_;
  FieldsLinkTarget detail_;
  std::vector<std::string> links_;
};

}  // namespace zorv
