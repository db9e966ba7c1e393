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
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"

namespace zorv::report {

namespace {

QString T(const char* utf8) { return base::toQString(W(utf8)); }

// The item's text and the line below the lists.
struct Item {
  std::string shown, inserted, description;
};

std::vector<Item> ItemsOf(const TfrReport* report, int kind) {
  std::vector<Item> items;
  if (kind == TfrExpressionBuilderForm::kFunctions) {
    for (const FunctionDescription& d : frFunctionDescriptions()) {
      const std::string first = d.description.substr(0, d.description.find('\r'));
      items.push_back({d.name, d.name + "()", first});
    }
    return items;
  }
  if (!report) return items;
  if (kind == TfrExpressionBuilderForm::kVariables) {
    for (const auto& [name, expression] : report->Dictionary.Variables) items.push_back({name, "[" + name + "]", expression});
    return items;
  }
  for (const auto& page : report->Pages)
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

}  // namespace

TfrExpressionBuilderForm::TfrExpressionBuilderForm(const TfrReport* report, const std::string& expression,
                                                   QWidget* parent)
    : TNVSavePosForm("TfrExpressionBuilderForm", parent), report_(report) {
  setWindowTitle(T("Построитель выражений"));
  auto* layout = new QVBoxLayout(this);
  ExpressionE = new QLineEdit(base::toQString(expression), this);
  ExpressionE->setObjectName("ExpressionE");
  layout->addWidget(ExpressionE);
  auto* lists = new QHBoxLayout;
  KindsL = new QListWidget(this);
  KindsL->setObjectName("KindsL");
  KindsL->addItems({T("Поля данных"), T("Переменные"), T("Функции")});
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
    const auto items = ItemsOf(report_, KindsL->currentRow());
    DescriptionL->setText(row >= 0 && row < int(items.size()) ? base::toQString(items[size_t(row)].description) : QString());
  });
  connect(ItemsL, &QListWidget::itemDoubleClicked, this, [this] { InsertItem(ItemsL->currentRow()); });
  connect(InsertB, &QPushButton::clicked, this, [this] { InsertItem(ItemsL->currentRow()); });
  connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
  KindsL->setCurrentRow(kDataFields);
}

void TfrExpressionBuilderForm::FillItems() {
  ItemsL->clear();
  for (const Item& item : ItemsOf(report_, KindsL->currentRow())) ItemsL->addItem(base::toQString(item.shown));
}

std::string TfrExpressionBuilderForm::ItemText(int row) const {
  const auto items = ItemsOf(report_, KindsL->currentRow());
  return row >= 0 && row < int(items.size()) ? items[size_t(row)].inserted : std::string();
}

void TfrExpressionBuilderForm::InsertItem(int row) {
  const std::string text = ItemText(row);
  if (text.empty()) return;
  ExpressionE->insert(base::toQString(text));
  ExpressionE->setFocus();
}

std::string TfrExpressionBuilderForm::Expression() const { return base::fromQString(ExpressionE->text()); }

std::string BuildExpression(const TfrReport* report, const std::string& expression, QWidget* parent) {
  TfrExpressionBuilderForm form(report, expression, parent);
  return ui::runModal(form) == QDialog::Accepted ? form.Expression() : std::string();
}

}  // namespace zorv::report
