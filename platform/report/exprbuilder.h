// The designer's expression builder: the expression being written, and what it may name, by kind:
// the report's data sets and their fields, the dictionary's variables, the functions of the
// registered libraries (with their descriptions). A double click (or Insert) puts the item at the
// cursor; OK gives the expression. Over one data set's own fields it builds that data set's filter:
// the fields by their bare names, nothing else.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/report/preview.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zorv::report {

class TfrReport;

class TfrExpressionBuilderForm : public TNVSavePosForm {
public:
  explicit TfrExpressionBuilderForm(const TfrReport* report, const std::string& expression = {},
                                    QWidget* parent = nullptr);
  // A filter over these fields.
  TfrExpressionBuilderForm(std::vector<std::string> fields, const std::string& filter, QWidget* parent = nullptr);

  QLineEdit* ExpressionE;
  QListWidget *KindsL, *ItemsL;
  QLabel* DescriptionL;
  QPushButton *InsertB, *OkB, *CancelB;

  enum Kind { kDataFields = 0, kVariables = 1, kFunctions = 2 };
  // What the chosen item puts into the expression: [DataSet."FIELD"], [Variable], NAME().
  std::string ItemText(int row) const;
  void InsertItem(int row);
  std::string Expression() const;

private:
  struct Item {
    std::string shown, inserted, description;
  };
  void Build(const std::string& expression);
  std::vector<Item> Items(int kind) const;
  void FillItems();
  const TfrReport* report_ = nullptr;
  std::optional<std::vector<std::string>> filterFields_;
};

// Opens the builder over the report (modal); the expression, or empty when cancelled.
std::string BuildExpression(const TfrReport* report, const std::string& expression = {}, QWidget* parent = nullptr);
// Opens the builder over a data set's fields for its filter (modal); the filter (may be empty to
// show every row), or nothing when cancelled.
std::optional<std::string> BuildFilter(std::vector<std::string> fields, const std::string& filter,
                                       QWidget* parent = nullptr);

}  // namespace zorv::report
