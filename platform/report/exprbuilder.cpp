/*
 * Offers the names an expression may use and puts the chosen one into the line being edited. Items
 * is the single source of the choices: the list, the description label and the insertion each call
 * it again with the current kind and pick a row by index, so it has to give the same order each
 * time. A change of kind refills the list through FillItems, while a double click and the insert
 * button both end in InsertItem. When filterFields_ is set, Items answers from it alone and the
 * report is not read.
 */
#include "platform/report/exprbuilder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/qttext.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/report/fieldseditor.h"
#include "platform/report/qtext.h"
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"

namespace zorv::report {

// The order of the tests matters: the filter form has a null report_, and functions need no
// report, so both are answered before the null check. In a report form a kind of -1 (no current
// row) falls through to the data fields.
std::vector<TfrExpressionBuilderForm::Item> TfrExpressionBuilderForm::Items(int kind) const {
  std::vector<Item> items;
  if (filterFields_) {
    if (kind == kDataFields)
      for (const std::string& field : *filterFields_) items.push_back({field, field, {}});
    return items;
  }
  if (kind == kFunctions) {
    for (const FunctionDescription& d : frFunctionDescriptions()) {
      // Keeps the description's first line; without a carriage return find gives npos and substr
      // takes the whole text.
      const std::string first = d.description.substr(0, d.description.find('\r'));
      items.push_back({d.name, d.name + "()", first});
    }
    return items;
  }
  if (!report_) return items;
  if (kind == kVariables) {
    for (const auto& [name, expression] : report_->Dictionary.Variables) items.push_back({name, "[" + name + "]", expression});
    return items;
  }
  // A control without a source, or a source without a data set, adds nothing. A control Q1 with
  // the field SUM is shown as Q1.SUM and inserted as [Q1.SUM].
  for (const auto& page : report_->Pages)
    for (const auto& object : page->Objects) {
      auto* set = dynamic_cast<const TfrDataSetControl*>(object.get());
      const data::DataSource* source = set ? set->GetDataSource() : nullptr;
      const data::DataSet* ds = source ? source->GetDataSet() : nullptr;
      if (!ds) continue;
      for (const std::string& field : DataSetFieldNames(*ds))
        items.push_back({object->Name + "." + field, "[" + object->Name + "." + field + "]", {}});
    }
  return items;
}

TfrExpressionBuilderForm::TfrExpressionBuilderForm(const TfrReport* report, const std::string& expression,
                                                   QWidget* parent)
    : TNVSavePosForm("TfrExpressionBuilderForm", parent), report_(report) {
  Build(expression);
}

TfrExpressionBuilderForm::TfrExpressionBuilderForm(std::vector<std::string> fields, const std::string& filter,
                                                   QWidget* parent)
    : TNVSavePosForm("TfrExpressionBuilderForm", parent), filterFields_(std::move(fields)) {
  Build(filter);
  // Set after Build, which would otherwise overwrite it with the builder's own title.
  setWindowTitle(T("Фильтр"));
}

void TfrExpressionBuilderForm::Build(const std::string& expression) {
  setWindowTitle(T("Построитель выражений"));
  auto* layout = new QVBoxLayout(this);
  ExpressionE = new QLineEdit(base::toQString(expression), this);
  ExpressionE->setObjectName("ExpressionE");
  layout->addWidget(ExpressionE);
  auto* lists = new QHBoxLayout;
  KindsL = new QListWidget(this);
  KindsL->setObjectName("KindsL");
  KindsL->addItems({T("Поля данных"), T("Переменные"), T("Функции")});
  if (filterFields_) KindsL->setHidden(true);  // a filter names the data set's fields only
  ItemsL = new QListWidget(this);
  ItemsL->setObjectName("ItemsL");
  lists->addWidget(KindsL, 1);
  lists->addWidget(ItemsL, 2);
  layout->addLayout(lists, 1);
  DescriptionL = new QLabel(this);
  DescriptionL->setObjectName("DescriptionL");
  DescriptionL->setWordWrap(true);
  layout->addWidget(DescriptionL);
  auto* buttons = new QHBoxLayout;
  InsertB = new QPushButton(T("&Вставить"), this);
  InsertB->setObjectName("InsertB");
  OkB = new QPushButton(T("ОК"), this);
  OkB->setObjectName("OkB");
  OkB->setDefault(true);
  CancelB = new QPushButton(T("Отмена"), this);
  CancelB->setObjectName("CancelB");
  buttons->addWidget(InsertB);
  buttons->addStretch();
  buttons->addWidget(OkB);
  buttons->addWidget(CancelB);
  layout->addLayout(buttons);
  connect(KindsL, &QListWidget::currentRowChanged, this, [this] { FillItems(); });
  connect(ItemsL, &QListWidget::currentRowChanged, this, [this](int row) {
    const auto items = Items(KindsL->currentRow());
    DescriptionL->setText(row >= 0 && row < int(items.size()) ? base::toQString(items[size_t(row)].description) : QString());
  });
  connect(ItemsL, &QListWidget::itemDoubleClicked, this, [this] { InsertItem(ItemsL->currentRow()); });
  connect(InsertB, &QPushButton::clicked, this, [this] { InsertItem(ItemsL->currentRow()); });
  connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
  // Has to follow the connections: the move from no row to row 0 fires currentRowChanged, and that
  // first fills ItemsL. A filter form needs it too, since the hidden list still supplies the kind.
  KindsL->setCurrentRow(kDataFields);
}

void TfrExpressionBuilderForm::FillItems() {
  ItemsL->clear();
  for (const Item& item : Items(KindsL->currentRow())) ItemsL->addItem(base::toQString(item.shown));
}

std::string TfrExpressionBuilderForm::ItemText(int row) const {
  const auto items = Items(KindsL->currentRow());
  // A row outside the list, such as -1 for no selection, gives an empty text, which InsertItem
  // takes as nothing to do.
  return row >= 0 && row < int(items.size()) ? items[size_t(row)].inserted : std::string();
}

void TfrExpressionBuilderForm::InsertItem(int row) {
  const std::string text = ItemText(row);
  if (text.empty()) return;
  // Replaces the selected text if there is any, and leaves the cursor after the inserted text, so
  // after the closing parenthesis of a function.
  ExpressionE->insert(base::toQString(text));
  ExpressionE->setFocus();
}

std::string TfrExpressionBuilderForm::Expression() const { return base::fromQString(ExpressionE->text()); }

std::string BuildExpression(const TfrReport* report, const std::string& expression, QWidget* parent) {
  TfrExpressionBuilderForm form(report, expression, parent);
  return ui::runModal(form) == QDialog::Accepted ? form.Expression() : std::string();
}

std::optional<std::string> BuildFilter(std::vector<std::string> fields, const std::string& filter, QWidget* parent) {
  TfrExpressionBuilderForm form(std::move(fields), filter, parent);
  // Cancel needs a result of its own here, because an accepted empty text is a valid filter.
  if (ui::runModal(form) != QDialog::Accepted) return std::nullopt;
  return form.Expression();
}

}  // namespace zorv::report
