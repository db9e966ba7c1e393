/*
 * Edits a data set's persistent fields as a list of FieldSpec copies and writes them back on OK.
 * FieldSpecsOf reads the present fields into the working list, the editor's buttons change that
 * list alone, and done hands it to ApplyFieldSpecs, which clears the data set's fields and adds
 * them anew. A new look-up field comes from a nested dialog, whose done checks the controls before
 * Spec is read. Specs name their look-up data set; the pointer behind the name is found again in
 * the NamedDataSets list when the fields are applied.
 */
#include "platform/report/fieldseditor.h"

#include <algorithm>
#include <cstdlib>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/data/field.h"
#include "platform/report/hooks.h"
#include "platform/report/qtext.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"

namespace zorv::report {

namespace {

std::string WidgetText(const QLineEdit* e) { return base::fromQString(e->text()); }
std::string WidgetText(const QComboBox* c) { return base::fromQString(c->currentText()); }

// Field types a new field may take, in the framework's order (Unknown left out).
constexpr data::FieldType kFirstType = data::FieldType::String, kLastType = data::FieldType::Blob;

// Refills a combo and keeps its choice by text: with ID chosen, a new list of NAME and ID selects
// index 1. A text that is gone gives -1, no choice. The index must be set even on a first fill,
// because a combo selects its first item by itself, and the checks in done rely on an untouched
// combo being empty.
void Fill(QComboBox* combo, const std::vector<std::string>& items) {
  const QString current = combo->currentText();
  combo->clear();
  for (const std::string& item : items) combo->addItem(base::toQString(item));
  combo->setCurrentIndex(combo->findText(current));
}

QPushButton* Button(const char* caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(T(caption), parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

// ---- TfrLookupFieldForm ------------------------------------------------------------------------

TfrLookupFieldForm::TfrLookupFieldForm(const data::DataSet& dataSet, NamedDataSets lookupSets, QWidget* parent)
    : TNVSavePosForm("TfrLookupFieldForm", parent), lookupSets_(std::move(lookupSets)) {
  setWindowTitle(T("Новое поле"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto combo = [this](const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    c->setEditable(false);
    return c;
  };
  NameE = new QLineEdit(this);
  NameE->setObjectName("NameE");
  TypeCB = combo("TypeCB");
  // Items follow the enumeration from kFirstType without gaps, so Spec and done turn an index back
  // into a type by adding it to kFirstType. Leaving a type out here would shift the ones after it.
  for (int t = int(kFirstType); t <= int(kLastType); ++t) TypeCB->addItem(data::FieldTypeName(data::FieldType(t)));
  SizeE = new QLineEdit(this);
  SizeE->setObjectName("SizeE");
  KeyFieldCB = combo("KeyFieldCB");
  LookupDSCB = combo("LookupDSCB");
  LookupKeyCB = combo("LookupKeyCB");
  ResultFieldCB = combo("ResultFieldCB");
  form->addRow(T("&Имя:"), NameE);
  form->addRow(T("&Тип:"), TypeCB);
  form->addRow(T("&Размер:"), SizeE);
  form->addRow(T("&Ключевые поля:"), KeyFieldCB);
  form->addRow(T("&Набор данных:"), LookupDSCB);
  form->addRow(T("Ключи &просмотра:"), LookupKeyCB);
  form->addRow(T("Поле &результата:"), ResultFieldCB);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OkB = Button("ОК", "OkB", this);
  OkB->setDefault(true);
  CancelB = Button("Отмена", "CancelB", this);
  buttons->addWidget(OkB);
  buttons->addWidget(CancelB);
  layout->addLayout(buttons);
  connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);

  Fill(KeyFieldCB, DataSetFieldNames(dataSet));
  std::vector<std::string> sets;
  for (const auto& [name, set] : lookupSets_) sets.push_back(name);
  Fill(LookupDSCB, sets);
  // Connected after the first fill, which ends with no data set chosen; the two look-up combos
  // therefore stay empty until the user picks one.
  connect(LookupDSCB, &QComboBox::currentIndexChanged, this, [this] { FillLookupFields(); });
}

// Offers the chosen data set's fields both as look-up key and as result. A null data set yields no
// names, which empties both combos; a field name that the new data set shares with the old one
// stays chosen.
void TfrLookupFieldForm::FillLookupFields() {
  std::vector<std::string> names;
  const std::string chosen = WidgetText(LookupDSCB);
  for (const auto& [name, set] : lookupSets_)
    if (set && base::equalNoCase1251(name, chosen)) names = DataSetFieldNames(*set);
  Fill(LookupKeyCB, names);
  Fill(ResultFieldCB, names);
}

FieldSpec TfrLookupFieldForm::Spec() const {
  FieldSpec spec;
  spec.name = base::trimmed(WidgetText(NameE));
  // An index of -1 counts as 0, so the type never falls below kFirstType; done derives it the same
  // way.
  spec.type = data::FieldType(int(kFirstType) + std::max(0, TypeCB->currentIndex()));
  // Types other than text get size 0, whatever was typed.
  spec.size = data::IsTextType(spec.type) ? std::atoi(WidgetText(SizeE).c_str()) : 0;
  spec.lookup = true;
  spec.keyFields = WidgetText(KeyFieldCB);
  spec.lookupDataSet = WidgetText(LookupDSCB);
  spec.lookupKeyFields = WidgetText(LookupKeyCB);
  spec.lookupResultField = WidgetText(ResultFieldCB);
  return spec;
}

// QDialog's accept ends in done, so the checks sit here. A refusal returns without calling the
// base method, and that is what keeps the dialog open; any other result, such as Cancel, passes
// unchecked.
void TfrLookupFieldForm::done(int result) {
  if (result != QDialog::Accepted) return TNVSavePosForm::done(result);
  auto refuse = [](const std::string& message, QWidget* control) {
    ShowMessageBox(W("Ошибка"), message, ui::MessageIcon::Error);
    control->setFocus();
  };
  if (base::trimmed(WidgetText(NameE)).empty()) return refuse(W("Не указано название поля"), NameE);
  const auto type = data::FieldType(int(kFirstType) + std::max(0, TypeCB->currentIndex()));
  if (type == data::FieldType::String || type == data::FieldType::FixedChar) {
    const std::string size = base::trimmed(WidgetText(SizeE));
    // At most nine digits, so the largest size is 999999999, which fits an int when Spec converts
    // it. Signs, inner blanks and an empty text are refused.
    const bool number = !size.empty() && size.size() < 10 && size.find_first_not_of("0123456789") == std::string::npos;
    if (!number) {
      const std::string message = "'" + size + W("' не является допустимым целым числом");
      SizeE->clear();
      return refuse(message, SizeE);
    }
  }
  if (WidgetText(KeyFieldCB).empty()) return refuse(W("Не указано ключевое поле"), KeyFieldCB);
  if (WidgetText(LookupDSCB).empty()) return refuse(W("Не указан источник данных"), LookupDSCB);
  if (WidgetText(LookupKeyCB).empty()) return refuse(W("Не указан ключ"), LookupKeyCB);
  if (WidgetText(ResultFieldCB).empty()) return refuse(W("Не указано результирующее поле"), ResultFieldCB);
  TNVSavePosForm::done(result);
}

// ---- TfrDBFieldsEditorForm ---------------------------------------------------------------------

TfrDBFieldsEditorForm::TfrDBFieldsEditorForm(data::DataSet& dataSet, NamedDataSets lookupSets, QWidget* parent)
    : TNVSavePosForm("TfrDBFieldsEditorForm", parent), dataSet_(dataSet), lookupSets_(std::move(lookupSets)) {
  setWindowTitle(base::toQString(dataSet.Name));
  auto* layout = new QHBoxLayout(this);
  FieldsL = new QListWidget(this);
  FieldsL->setObjectName("FieldsL");
  layout->addWidget(FieldsL, 1);
  auto* column = new QVBoxLayout;
  AddB = Button("&Добавить поля", "AddB", this);
  NewB = Button("&Новое поле...", "NewB", this);
  DeleteB = Button("&Удалить", "DeleteB", this);
  OkB = Button("ОК", "OkB", this);
  OkB->setDefault(true);
  CancelB = Button("Отмена", "CancelB", this);
  for (QPushButton* b : {AddB, NewB, DeleteB}) column->addWidget(b);
  column->addStretch();
  column->addWidget(OkB);
  column->addWidget(CancelB);
  layout->addLayout(column);
  connect(AddB, &QPushButton::clicked, this, [this] { AddAll(); });
  connect(NewB, &QPushButton::clicked, this, [this] { NewLookupField(); });
  connect(DeleteB, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
  // Both lists are copies, so the editor can change Fields freely, and Cancel leaves the data set
  // as it was.
  Fields = FieldSpecsOf(dataSet_, lookupSets_);
  for (const auto& def : dataSet_.GetFieldDefs()) Available.push_back(FieldSpec{def.name, def.type, def.size, false, {}, {}, {}, {}});
  // Without field definitions the existing fields serve instead, less the calculated ones, which
  // are not data the set delivers.
  if (Available.empty())
    for (int i = 0; i < dataSet_.FieldCount(); ++i)
      if (!dataSet_.Fields(i).IsCalculated())
        Available.push_back(FieldSpec{dataSet_.Fields(i).FieldName(), dataSet_.Fields(i).DataType(), dataSet_.Fields(i).Size(), false, {}, {}, {}, {}});
  Refresh();
}

void TfrDBFieldsEditorForm::Refresh() {
  FieldsL->clear();
  for (const FieldSpec& f : Fields) FieldsL->addItem(base::toQString(f.name));
}

// Compares names without regard to case: with "name" in the list and NAME and ID available, only
// ID is appended. Entries already there keep their place, type and look-up settings. The search
// runs over the growing list, so a name repeated in Available is added once.
void TfrDBFieldsEditorForm::AddAll() {
  for (const FieldSpec& available : Available) {
    bool present = false;
    for (const FieldSpec& f : Fields) present = present || base::equalNoCase1251(f.name, available.name);
    if (!present) Fields.push_back(available);
  }
  Refresh();
}

bool TfrDBFieldsEditorForm::NewLookupField() {
  TfrLookupFieldForm form(dataSet_, lookupSets_, this);
  if (ui::runModal(form) != QDialog::Accepted) return false;
  Fields.push_back(form.Spec());
  Refresh();
  return true;
}

void TfrDBFieldsEditorForm::DeleteSelected() {
  // The row serves as an index into Fields, which holds because Refresh shows the list in the same
  // order. Code that changes Fields must call Refresh before a deletion.
  const int row = FieldsL->currentRow();
  if (row < 0 || row >= int(Fields.size())) return;
  Fields.erase(Fields.begin() + row);
  Refresh();
}

void TfrDBFieldsEditorForm::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      // An exception shows its text and leaves the dialog open with the working list intact. Each
      // further OK starts again from cleared fields.
      ApplyFieldSpecs(dataSet_, Fields, lookupSets_);
    } catch (const std::exception& e) {
      ShowMessageBox(W("Ошибка"), e.what(), ui::MessageIcon::Error);
      return;
    }
  }
  TNVSavePosForm::done(result);
}

std::vector<std::string> DataSetFieldNames(const data::DataSet& ds) {
  std::vector<std::string> names;
  if (ds.FieldCount() > 0)
    for (int i = 0; i < ds.FieldCount(); ++i) names.push_back(ds.Fields(i).FieldName());
  else
    for (const auto& def : ds.GetFieldDefs()) names.push_back(def.name);
  return names;
}

void ApplyFieldSpecs(data::DataSet& dataSet, const std::vector<FieldSpec>& specs, const NamedDataSets& lookupSets) {
  // The old fields go first, so specs must be the complete list, not just the additions.
  dataSet.ClearFields();
  for (const FieldSpec& spec : specs) {
    data::Field& field =
        dataSet.AddField(spec.type, spec.name, spec.size, spec.lookup ? data::FieldKind::Lookup : data::FieldKind::Data);
    if (!spec.lookup) continue;
    field.KeyFields = spec.keyFields;
    field.LookupKeyFields = spec.lookupKeyFields;
    field.LookupResultField = spec.lookupResultField;
    // Finds the data set by name, ignoring case. A name that matches none leaves the field's
    // LookupDataSet as AddField made it.
    for (const auto& [name, set] : lookupSets)
      if (base::equalNoCase1251(name, spec.lookupDataSet)) field.LookupDataSet = set;
  }
}

std::vector<FieldSpec> FieldSpecsOf(const data::DataSet& dataSet, const NamedDataSets& lookupSets) {
  std::vector<FieldSpec> specs;
  // Default fields of an open data set are not reported; otherwise OK in the editor would add them
  // as persistent ones.
  if (dataSet.DefaultFields() && dataSet.Active()) return specs;
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    const data::Field& f = dataSet.Fields(i);
    // The values follow the declaration order of FieldSpec. The empty one is lookupDataSet, filled
    // in below.
    FieldSpec spec{f.FieldName(), f.DataType(), f.Size(), f.IsLookup(), f.KeyFields, {}, f.LookupKeyFields,
                   f.LookupResultField};
    // The reverse of the search in ApplyFieldSpecs: the name is found by pointer. The null test
    // keeps a field without a look-up data set from matching a null entry, and a data set absent
    // from the list leaves the name empty.
    for (const auto& [name, set] : lookupSets)
      if (f.LookupDataSet && set == f.LookupDataSet) spec.lookupDataSet = name;
    specs.push_back(std::move(spec));
  }
  return specs;
}

}  // namespace zorv::report
