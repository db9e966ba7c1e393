/*
 * Two modal dialogs that edit where a report data object's parameters get their values. The
 * parameters dialog writes each change straight into the object: every handler finds the selected
 * parameter again through Current(), and the leaving of the dialog stores the text still in the
 * field. The link dialog works the other way: it edits its own list of "detail=master" lines,
 * Refresh() rebuilds the three lists from it after each change, and the list is handed to the
 * detail side only on acceptance. Both show exceptions from the data source as message boxes
 * instead of letting them pass into Qt's event handling.
 */
#include "shell/reports/zalFRZDAEditors.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/report/exprbuilder.h"
#include "platform/report/fieldseditor.h"
#include "platform/data/params.h"
#include "platform/report/hooks.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/frDataControls.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "shell/reportstore/data/zaldataset.h"

namespace zorv {

using report::W;

namespace {

QString T(const char* utf8) { return base::toQString(W(utf8)); }

void ShowError(const std::string& text) { report::ShowMessageBox(W("Ошибка"), text, ui::MessageIcon::Error); }

// The flag decides both roles: true makes the default button that accepts, false one that rejects.
// The dialog is the parent and so frees the button.
QPushButton* DialogButton(QDialog& dialog, const char* name, const char* caption, bool ok) {
  auto* button = new QPushButton(T(caption), &dialog);
  button->setObjectName(name);
  button->setDefault(ok);
  QObject::connect(button, &QPushButton::clicked, &dialog, ok ? &QDialog::accept : &QDialog::reject);
  return button;
}

}  // namespace

// ---- TzalFRZDAParamsForm -----------------------------------------------------------------------

std::function<std::string(QWidget*)>& TzalFRZDAParamsForm::ExpressionBuilder() {
  // One builder shared by all forms of the process. It starts empty, and while it is empty the
  // button opens report::BuildExpression; one put here stays in force until it is replaced or
  // emptied.
  static std::function<std::string(QWidget*)> builder;
  return builder;
}

TzalFRZDAParamsForm::TzalFRZDAParamsForm(TfrParamsObject& object, QWidget* parent)
    : QDialog(parent), object_(object) {
  setObjectName("zalFRZDAParamsForm");
  resize(382, 392);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(T("Параметры"), this);
  auto* grid = new QGridLayout(group);
  // Labels show their "&" as a mnemonic only with a buddy.
  auto* nameLabel = new QLabel(T("&Имя"), group);
  grid->addWidget(nameLabel, 0, 0);
  ParamsLB = new QListWidget(group);
  ParamsLB->setObjectName("ParamsLB");
  nameLabel->setBuddy(ParamsLB);
  grid->addWidget(ParamsLB, 1, 0, 1, 2);
  auto* typeLabel = new QLabel(T("&Тип данных"), group);
  grid->addWidget(typeLabel, 2, 0);
  TypeCB = new QComboBox(group);
  TypeCB->setObjectName("TypeCB");
  typeLabel->setBuddy(TypeCB);
  grid->addWidget(TypeCB, 2, 1);
  ValueRB = new QRadioButton(T("Зна&чение:"), group);
  ValueRB->setObjectName("ValueRB");
  ValueRB->setChecked(true);
  AssignRB = new QRadioButton(T("&Назначить из master источника"), group);
  AssignRB->setObjectName("AssignRB");
  grid->addWidget(ValueRB, 3, 0);
  auto* valueRow = new QHBoxLayout;
  ValueE = new QLineEdit(group);
  ValueE->setObjectName("ValueE");
  ValueButton = new QToolButton(group);
  ValueButton->setText("...");
  ValueButton->setToolTip(T("Вставить выражение"));
  valueRow->addWidget(ValueE, 1);
  valueRow->addWidget(ValueButton);
  grid->addLayout(valueRow, 3, 1);
  grid->addWidget(AssignRB, 4, 0, 1, 2);
  grid->setRowStretch(1, 1);
  layout->addWidget(group, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OkB = DialogButton(*this, "OkB", "ОК", true);
  CancelB = DialogButton(*this, "CancelB", "Отмена", false);
  buttons->addWidget(OkB);
  buttons->addWidget(CancelB);
  layout->addLayout(buttons);

  // The position in the list doubles as the index into the type table, which ZDAParamTypeOf takes
  // back. "Macro" can be left out because it is the last entry (11), so the positions 0 to 10
  // before it don't shift.
  for (const std::string& name : ZDAParamTypeNames())
    if (name != "Macro" || object.IsQuery()) TypeCB->addItem(base::toQString(name));
  try {
    // MatchFixedString compares without regard to case, so parameters named "Id" and "ID" give one
    // line, under the first spelling met.
    if (data::Params* params = object.EditedParams())
      for (const auto& p : *params)
        if (ParamsLB->findItems(base::toQString(p->Name()), Qt::MatchFixedString).isEmpty())
          ParamsLB->addItem(base::toQString(p->Name()));
  } catch (const std::exception& e) {
    ShowError(e.what());  // the source could not give its parameters: nothing to edit
  }

  // Connected before the first row is selected below, since that selection is what fills the type
  // and value controls through ShowParam().
  connect(ParamsLB, &QListWidget::currentRowChanged, this, [this] { ShowParam(); });
  connect(TypeCB, &QComboBox::activated, this, [this](int index) { TypeChanged(index); });
  connect(ValueRB, &QRadioButton::clicked, this, [this] { ChooseSource(true); });
  connect(AssignRB, &QRadioButton::clicked, this, [this] { ChooseSource(false); });
  connect(ValueE, &QLineEdit::editingFinished, this, [this] { StoreExpression(); });
  connect(ValueButton, &QToolButton::clicked, this, [this] {
    // The designer's builder over the object's report, unless a test put another in its place.
    const std::string text = ExpressionBuilder()
                                 ? ExpressionBuilder()(this)
                                 : report::BuildExpression(object_.ParamsReport(), base::fromQString(ValueE->text()), this);
    // An empty result leaves the expression as it was.
    if (text.empty()) return;
    // setText() does not emit editingFinished, so the new text has to be stored explicitly.
    ValueE->setText(base::toQString(text));
    StoreExpression();
  });
  if (ParamsLB->count()) ParamsLB->setCurrentRow(0);
}

// Looks the parameter up by name on each call, so no pointer is kept between events. Without a
// selected line, or when its name is not found, the first parameter stands in; null means there
// are no parameters at all.
data::Param* TzalFRZDAParamsForm::Current() const {
  data::Params* params = object_.EditedParams();
  if (!params || params->Empty()) return nullptr;
  const QListWidgetItem* item = ParamsLB->currentItem();
  data::Param* found = item ? params->FindParam(base::fromQString(item->text())) : nullptr;
  return found ? found : &(*params)[0];
}

void TzalFRZDAParamsForm::ShowParam() {
  data::Param* param = Current();
  if (!param) return;
  // While this is set ChooseSource() returns at once, so showing a parameter doesn't write to it.
  showing_ = true;
  const int index = ZDAParamTypeIndex(param->DataType);
  // A type with no line in the list leaves the box blank: an unknown type gives 12, past the end
  // of either list, and "Macro" gives 11, past the end of the 11 lines shown for an object that is
  // not a query.
  TypeCB->setCurrentIndex(index < TypeCB->count() ? index : -1);
  ValueE->clear();
  ValueE->setEnabled(false);
  if (object_.TakesExpression(*param)) {
    ValueE->setText(base::toQString(object_.ParamExpression(*param)));
    ValueE->setEnabled(true);
    ValueRB->setChecked(true);
  } else {
    AssignRB->setChecked(true);
  }
  showing_ = false;
}

void TzalFRZDAParamsForm::TypeChanged(int index) {
  data::Param* param = Current();
  if (!param || index < 0) return;
  param->DataType = ZDAParamTypeOf(index);
  // The expression is stored again after the type is set, so the object receives it with the new
  // type already in place.
  if (ValueE->isEnabled()) StoreExpression();
}

// Switching to the master source also empties the expression field, so switching back starts from
// an empty text.
void TzalFRZDAParamsForm::ChooseSource(bool fromExpression) {
  data::Param* param = Current();
  if (showing_ || !param) return;
  if (!fromExpression) ValueE->clear();
  ValueE->setEnabled(fromExpression);
  object_.SetTakesExpression(*param, fromExpression);
}

void TzalFRZDAParamsForm::StoreExpression() {
  // A disabled field means the parameter takes its value from the master, so its text must not be
  // stored as an expression.
  if (data::Param* param = Current(); param && ValueE->isEnabled())
    object_.SetParamExpression(*param, base::fromQString(ValueE->text()));
}

// Accepting and rejecting both come through here, so text typed but not yet committed is stored
// either way.
void TzalFRZDAParamsForm::done(int result) {
  StoreExpression();
  QDialog::done(result);
}

// ---- TzalFRZDAFieldsLinkForm -------------------------------------------------------------------

namespace {

// The lambdas hold the data set by reference, so it must outlive the dialog. The parameter names
// are read anew at each call, while the links are taken once, here.
FieldsLinkTarget ParamsOf(TzalDataSet& detail) {
  FieldsLinkTarget target;
  target.name = detail.Name;
  target.names = [&detail] {
    std::vector<std::string> names;
    for (const auto& p : detail.GetParams()) names.push_back(p->Name());
    return names;
  };
  target.links = detail.MasterFields();
  target.apply = [&detail](const std::vector<std::string>& links) {
    // The links are assigned before the check, so they are already in the data set if the check
    // throws.
    detail.SetMasterFields(links);
    detail.CheckMasterFields();
  };
  return target;
}

}  // namespace

TzalFRZDAFieldsLinkForm::TzalFRZDAFieldsLinkForm(data::DataSet& master, TzalDataSet& detail, QWidget* parent)
    : TzalFRZDAFieldsLinkForm(master, ParamsOf(detail), parent) {}

// links_ is the working copy, initialised from detail_, so detail_ has to stay declared before it
// in the class.
TzalFRZDAFieldsLinkForm::TzalFRZDAFieldsLinkForm(data::DataSet& master, FieldsLinkTarget detail, QWidget* parent)
    : QDialog(parent), master_(master), detail_(std::move(detail)), links_(detail_.links) {
  setObjectName("zalFRZDAFieldsLinkForm");
  setWindowTitle(base::toQString(detail_.name + " -> " + master.Name));
  resize(340, 250);
  auto* layout = new QGridLayout(this);
  auto list = [this](const char* name) {
    auto* l = new QListWidget(this);
    l->setObjectName(name);
    return l;
  };
  auto* detailLabel = new QLabel(T("&Подчиненные поля"), this);
  auto* masterLabel = new QLabel(T("&Основные поля"), this);
  layout->addWidget(detailLabel, 0, 0);
  layout->addWidget(masterLabel, 0, 2);
  DetailL = list("DetailL");
  MasterL = list("MasterL");
  detailLabel->setBuddy(DetailL);
  masterLabel->setBuddy(MasterL);
  layout->addWidget(DetailL, 1, 0);
  AddB = new QPushButton(T("&Добавить"), this);
  AddB->setObjectName("AddB");
  layout->addWidget(AddB, 1, 1);
  layout->addWidget(MasterL, 1, 2);
  auto* joinLabel = new QLabel(T("&Связанные поля"), this);
  layout->addWidget(joinLabel, 2, 0);
  JoinL = list("JoinL");
  joinLabel->setBuddy(JoinL);
  layout->addWidget(JoinL, 3, 0, 1, 3);
  ClearB = new QPushButton(T("О&чистить"), this);
  ClearB->setObjectName("ClearB");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ClearB);
  buttons->addStretch();
  OkB = DialogButton(*this, "OkB", "ОК", true);
  CancelB = DialogButton(*this, "CancelB", "Отмена", false);
  buttons->addWidget(OkB);
  buttons->addWidget(CancelB);
  layout->addLayout(buttons, 4, 0, 1, 3);

  auto selectionChanged = [this] { AddB->setEnabled(DetailL->currentItem() && MasterL->currentItem()); };
  connect(DetailL, &QListWidget::itemClicked, this, selectionChanged);
  connect(MasterL, &QListWidget::itemClicked, this, selectionChanged);
  // A line chosen with the arrow keys counts as a click: "Добавить" stayed disabled for the keyboard.
  connect(DetailL, &QListWidget::currentRowChanged, this, selectionChanged);
  connect(MasterL, &QListWidget::currentRowChanged, this, selectionChanged);
  connect(AddB, &QPushButton::clicked, this, [this] { Add(); });
  connect(ClearB, &QPushButton::clicked, this, [this] {
    // Only the working copy is emptied; the detail side keeps its links until the dialog is
    // accepted.
    links_.clear();
    Refresh();
  });
  Refresh();
}

// Names already linked are left out of the two upper lists, so each can be picked for one link
// only. With the line "Client=Id", the lower list shows "Client -> Id", "Client" goes from the
// detail list and "Id" from the master list.
void TzalFRZDAFieldsLinkForm::Refresh() {
  std::vector<std::string> linkedParams, linkedFields;
  JoinL->clear();
  for (const std::string& line : links_) {
    const size_t eq = line.find('=');
    // Splits at the first "=". A line without one becomes a parameter name with an empty field:
    // "Client" is shown as "Client -> ".
    const std::string param = line.substr(0, eq), field = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    linkedParams.push_back(param);
    linkedFields.push_back(field);
    JoinL->addItem(base::toQString(param + " -> " + field));
  }
  auto linked = [](const std::vector<std::string>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return base::equalNoCase1251(n, name); });
  };
  MasterL->clear();
  for (const std::string& field : report::DataSetFieldNames(master_))
    if (!linked(linkedFields, field)) MasterL->addItem(base::toQString(field));
  DetailL->clear();
  // If the names can't be read, the detail list stays empty, but the existing links are still
  // shown and can be cleared.
  try {
    for (const std::string& name : detail_.names())
      if (!linked(linkedParams, name)) DetailL->addItem(base::toQString(name));
  } catch (const std::exception& e) {
    ShowError(e.what());  // the source could not give its names
  }
  // The rebuilt lists have no current line, so adding waits for a new choice on both sides.
  AddB->setEnabled(false);
}

void TzalFRZDAFieldsLinkForm::Add() {
  if (!DetailL->currentItem() || !MasterL->currentItem()) return;
  links_.push_back(base::fromQString(DetailL->currentItem()->text()) + "=" +
                   base::fromQString(MasterL->currentItem()->text()));
  Refresh();
}

void TzalFRZDAFieldsLinkForm::done(int result) {
  // Rejecting drops the working copy. If applying fails, the error is shown and the dialog still
  // closes with the accepted result.
  if (result == QDialog::Accepted) {
    try {
      detail_.apply(links_);
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  }
  QDialog::done(result);
}

}  // namespace zorv
