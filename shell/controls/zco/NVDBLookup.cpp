/*
 * Keeps an edit's text and stored key in step with the current row of a list data set, and lets a
 * form choose the fields involved. A row comes from the pick list, from a key given to SetValue,
 * from validated typing or from emptying the text; these paths meet in TakeRow, which stores the
 * key, shows the text and fires the click. The picked_ flag marks text that came from a row, and
 * quiet_ keeps the edit's own text changes from clearing it. The settings form edits a copy of the
 * choices until Apply writes them back.
 */
#include "shell/controls/zco/NVDBLookup.h"

#include <algorithm>

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "shell/controls/zco/zcoText.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/zco/frmList.h"
#include "shell/controls/zco/zcoDataSource.h"
#include "shell/controls/zco/zcoUtils.h"

namespace zorv {

using zco::FromQ;
using zco::Q;
using zco::W;

namespace {

void ErrorBox(const std::string& text) {
  ui::MessageBoxParams p;
  p.text = text;
  p.icon = ui::MessageIcon::Error;
  p.buttons = {ui::okButton()};
  ui::messageBox(p);
}
}  // namespace

// Both pointers are reset first, so a closed or detached data set leaves null rather than a field
// that may be gone. Runs when the source, either name or the active state changes.
void TNVDBLookupEditLink::ResolveFields() {
  ListFieldObject = KeyFieldObject = nullptr;
  data::DataSet* ds = GetDataSet();
  if (!ds || !ds->Active()) return;
  if (!edit_->ListField().empty()) ListFieldObject = &ds->FieldByName(edit_->ListField());
  if (!edit_->KeyField().empty()) KeyFieldObject = &ds->FieldByName(edit_->KeyField());
}

TNVDBLookupEdit::TNVDBLookupEdit(ui::Component* owner, QWidget* parent) : TNVEditButton(owner, parent), link_(this) {
  OnButtonClick = [this](int) { Pick(); };
  OnChange = [this] { TextChanged(); };
}

// Detaches while the edit is whole: keyField_ and listField_ are declared after link_ and so are
// destroyed before it, and a notice to the link would read them in ResolveFields.
TNVDBLookupEdit::~TNVDBLookupEdit() { link_.SetDataSource(nullptr); }

void TNVDBLookupEdit::SetDataSource(data::DataSource* source) {
  link_.SetDataSource(source);
  link_.ResolveFields();
}

void TNVDBLookupEdit::SetKeyField(const std::string& name) {
  if (name == keyField_) return;
  keyField_ = name;
  link_.ResolveFields();
}

void TNVDBLookupEdit::SetListField(const std::string& name) {
  if (name == listField_) return;
  listField_ = name;
  link_.ResolveFields();
}

void TNVDBLookupEdit::SetSelectOnly(bool flag) {
  selectOnly_ = flag;
  SetReadOnly(flag);
  UpdateValidationHook();
}

void TNVDBLookupEdit::SetValidationValue(bool flag) {
  validationValue_ = flag;
  UpdateValidationHook();
}

// Typed text needs a check only where typing is possible, so the hook is set for validation
// without select-only and removed otherwise. Both setters come here, which makes their order
// irrelevant.
void TNVDBLookupEdit::UpdateValidationHook() {
  if (validationValue_ && !selectOnly_) OnValidation = [this](bool& cancel) { CheckTyped(cancel); };
  else OnValidation = nullptr;
}

data::LocateOptions TNVDBLookupEdit::Options() const {
  data::LocateOptions o;
  o.caseInsensitive = CaseInsensitive();
  o.partialKey = PartialKey();
  return o;
}

// In the select-only and validating modes, or after a row was taken, the result is the stored key;
// otherwise it is the text as typed. In free mode, with key 7 picked and shown as "Main", editing
// the text to "Mai" turns the result from 7 into "Mai".
data::Value TNVDBLookupEdit::GetValue() const {
  if (selectOnly_ || validationValue_ || picked_) return value_;
  return data::Value(GetText());
}

// An equal value returns before anything moves or fires. A null clears the text and the picked
// mark without a click, whereas a successful lookup fires one through TakeRow.
void TNVDBLookupEdit::SetValue(const data::Value& value) {
  if (value == value_) return;
  value_ = value;
  if (data::IsNull(value)) {
    SetTextQuietly({});
    picked_ = false;
  } else if (selectOnly_ || validationValue_) {
    LookupText();
  } else {
    SetTextQuietly(data::ValueToText(value));
  }
}

// TextChanged ignores changes made while quiet_ is set; otherwise showing a row's text would reset
// picked_, and clearing it would start the search for the all-values row.
void TNVDBLookupEdit::SetTextQuietly(const std::string& text) {
  quiet_ = true;
  SetText(text);
  quiet_ = false;
}

void TNVDBLookupEdit::Click() {
  if (OnClick) OnClick();
  ui::EventArgs args;
  args.sender = this;
  ui::fireEvent(OnClickEvent, args);
}

// The key is stored and the text shown before the click fires, so a handler already reads the new
// value. The caller must have placed the data set on the wanted row.
void TNVDBLookupEdit::TakeRow(data::DataSet& ds) {
  value_ = ds.FieldByName(keyField_).AsVariant();
  SetTextQuietly(ds.FieldByName(listField_).DisplayText());
  picked_ = true;
  Click();
}

// Moves the list data set to the row found and leaves it there. Errors become false, including one
// thrown by a click handler, since TakeRow runs inside the try.
bool TNVDBLookupEdit::LookupText() {
  try {
    data::DataSet* ds = link_.GetDataSet();
    if (data::IsNull(value_) || !ds || !ds->Active()) return false;
    if (!ds->Locate(keyField_, {value_})) return false;
    TakeRow(*ds);
    return true;
  } catch (...) {
    return false;
  }
}

void TNVDBLookupEdit::Pick() {
  data::DataSet* ds = link_.GetDataSet();
  if (!link_.GetDataSource()) {
    ErrorBox(W("Свойству DataSource компонента ") + name() + W(", необходимо присвоить значение!"));
    return;
  }
  if (!ds || !ds->Active()) {
    ErrorBox(W("Необходимо активировать источник!"));
    return;
  }
  const data::Bookmark here = ds->GetBookmark();
  bool chosen;
  {
    TNVFormList form(this);
    form.SetDataSet(ds);
    form.SetColumnCaptions(GridFieldCaptions);
    form.SetColumnFields(GridFieldLists.empty() ? listField_ : GridFieldLists);
    form.SetDefaultColumn(GridDefaultCol);
    form.SetEnterAction(PartialKey() ? 1 : 0);
    // Asked while the list is as the user saw it: a filter that left no row offers none to take,
    // though the list source is whole again once the form is gone.
    chosen = form.ShowByControl(this) == ui::mrOk && !ds->IsEmpty();
  }
  if (chosen) TakeRow(*ds);
  else if (!here.empty()) ds->GotoBookmark(here);
}

// Typing ends the tie to the picked row at once. Text that isn't empty goes no further here;
// emptied text takes the list's all-values row if there is one, and otherwise the value becomes
// null and the click still fires.
void TNVDBLookupEdit::TextChanged() {
  if (quiet_) return;
  picked_ = false;
  data::DataSet* ds = link_.GetDataSet();
  if (!GetText().empty() || !ds || !ds->Active()) return;
  if (ds->Locate(listField_, {data::Value(W(" Все"))})) {
    TakeRow(*ds);
  } else {
    value_ = data::Value();
    Click();
  }
}

// Text from a picked row, empty text or a closed list passes unchecked. A match replaces the typed
// text with the row's own: with partial keys, "Mos" can find "Moscow" and show it in full.
void TNVDBLookupEdit::CheckTyped(bool& cancel) {
  data::DataSet* ds = link_.GetDataSet();
  const std::string text = GetText();
  if (picked_ || !ds || !ds->Active() || text.empty()) return;
  if (ds->Locate(listField_, {data::Value(text)}, Options())) {
    TakeRow(*ds);
    return;
  }
  cancel = true;
  ui::MessageBoxParams p;
  p.text = W("Введенное значение некорректно!");
  p.buttons = {ui::okButton()};
  ui::messageBox(p);
}

// The check comes first because the form's constructor dereferences the data source and its data
// set. Cancelling leaves the edit as it was.
int TNVDBLookupEdit::EditGridSettings() {
  if (!link_.GetDataSet()) {
    std::string text = W("Для контрола %s установите свойство DataSource");
    text.replace(text.find("%s"), 2, name());
    throw data::DataError(text);
  }
  TNVFormGridListSetting form(*this, this);
  const int result = ui::runModal(form);
  if (result == ui::mrOk) form.Apply();
  return result;
}

const ui::ClassInfo& TNVDBLookupEdit::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ip = new ui::ClassInfo("TNVDBLookupEdit", &TNVEditButton::staticClassInfo());
    ui::ClassInfo& i = *ip;
    ui::ClassBuilder<TNVDBLookupEdit> b(i);
    b.creatable();
    PublishListDataSource<TNVDBLookupEdit>(i);
    b.text("KeyField", [](const TNVDBLookupEdit& e) { return e.KeyField(); },
           [](TNVDBLookupEdit& e, std::string v) { e.SetKeyField(v); })
        .text("ListField", [](const TNVDBLookupEdit& e) { return e.ListField(); },
              [](TNVDBLookupEdit& e, std::string v) { e.SetListField(v); })
        .text("GridFieldLists", &TNVDBLookupEdit::GridFieldLists)
        .text("GridFieldCaptions", &TNVDBLookupEdit::GridFieldCaptions)
        .boolean("ValidationValue", [](const TNVDBLookupEdit& e) { return e.ValidationValue(); },
                 [](TNVDBLookupEdit& e, bool v) { e.SetValidationValue(v); })
        .boolean("SelectOnly", [](const TNVDBLookupEdit& e) { return e.SelectOnly(); },
                 [](TNVDBLookupEdit& e, bool v) { e.SetSelectOnly(v); })
        .boolean("PartialKey", [](const TNVDBLookupEdit& e) { return e.PartialKey(); },
                 [](TNVDBLookupEdit& e, bool v) { e.SetPartialKey(v); })
        .boolean("CaseInsensitive", [](const TNVDBLookupEdit& e) { return e.CaseInsensitive(); },
                 [](TNVDBLookupEdit& e, bool v) { e.SetCaseInsensitive(v); })
        .integer("GridDefaultCol", &TNVDBLookupEdit::GridDefaultCol)
        .event("OnClick", &TNVDBLookupEdit::OnClickEvent);
    return ip;
  }();
  return *info;
}

// ---------------------------------------------------------------------------------------------

TNVFormGridListSetting::TNVFormGridListSetting(TNVDBLookupEdit& edit, QWidget* parent)
    : QDialog(parent), edit_(edit) {
  setWindowTitle(Q(W("Настройка контрола ") + edit.name()));
  cmbKeyField = new QComboBox(this);
  cmbDataField = new QComboBox(this);
  grid = new QTableWidget(this);
  grid->setColumnCount(3);
  grid->setHorizontalHeaderLabels({QString(), QString::fromUtf8("Название поля"), QString::fromUtf8("Заголовок в поля")});
  btnOk = new QPushButton(QString::fromUtf8("Ок"), this);
  btnCancel = new QPushButton(QString::fromUtf8("Отменить"), this);
  btnOk->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("KeyField (поле ключ) : "), this));
  layout->addWidget(cmbKeyField);
  layout->addWidget(new QLabel(QString::fromUtf8("ListField (поле подпись) :"), this));
  layout->addWidget(cmbDataField);
  layout->addWidget(grid, 1);
  layout->addWidget(btnOk);
  layout->addWidget(btnCancel);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A click in the first column toggles whether the field is a column of the pick list.
  connect(grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (column == 0 && row >= 0 && row < int(Settings.size())) ToggleDefined(row);
  });

  data::DataSet& ds = *edit.GetDataSource()->GetDataSet();
  std::vector<std::string> listed;
  for (const std::string& piece : SplitText(edit.GridFieldLists, ';'))
    for (const std::string& name : SplitText(piece, ' '))
      if (!name.empty()) listed.push_back(name);
  auto addName = [&](const std::string& name) {
    cmbKeyField->addItem(Q(name));
    cmbDataField->addItem(Q(name));
  };
  std::vector<std::string> names;
  if (ds.FieldCount() > 0)
    for (int i = 0; i < ds.FieldCount(); ++i) names.push_back(ds.Fields(i).FieldName());
  else
    for (const auto& def : ds.GetFieldDefs()) names.push_back(def.name);
  for (const std::string& name : names) {
    TNVMDataSetting s;
    s.FieldName = name;
    s.Caption = name;
    // A listed field is ticked and takes the caption at the same position. With fields "CODE;NAME"
    // and captions "No;Title", NAME is at 1 and asks for word 2, "Title"; an empty caption leaves
    // the field name in place.
    for (size_t at = 0; at < listed.size(); ++at)
      if (base::equalNoCase1251(listed[at], name)) {
        s.Defined = true;
        const std::string caption = ExtractWordN(int(at) + 1, edit.GridFieldCaptions, ";");
        if (!caption.empty()) s.Caption = caption;
      }
    Settings.push_back(s);
    addName(name);
  }
  cmbKeyField->setCurrentIndex(cmbKeyField->findText(Q(edit.KeyField())));
  cmbDataField->setCurrentIndex(cmbDataField->findText(Q(edit.ListField())));
  grid->setRowCount(int(Settings.size()));
  for (int r = 0; r < int(Settings.size()); ++r) ShowRow(r);
  grid->setColumnWidth(0, 19);
  grid->setColumnWidth(1, 171);
  grid->setColumnWidth(2, 210);
  grid->viewport()->installEventFilter(this);
}

void TNVFormGridListSetting::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The rows take their height from the style's font when shown.
  SizeColumns();
}

bool TNVFormGridListSetting::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid->viewport() && event->type() == QEvent::Resize) SizeColumns();
  return QDialog::eventFilter(watched, event);
}

void TNVFormGridListSetting::SizeColumns() {
  // The check box column as wide as a row is high, the names half of the rest, the captions the
  // remainder less 3 pixels.
  const int first = grid->verticalHeader()->defaultSectionSize();
  // For a row height of 30 and a viewport of 431, rest is 401 and the columns get 30, 200 and 198.
  // The lower bound of 0 covers a viewport narrower than the first column.
  const int rest = std::max(0, grid->viewport()->width() - first);
  grid->setColumnWidth(0, first);
  grid->setColumnWidth(1, rest / 2);
  grid->setColumnWidth(2, std::max(0, rest - rest / 2 - 3));
}

void TNVFormGridListSetting::ShowRow(int row) {
  const TNVMDataSetting& s = Settings[size_t(row)];
  auto* check = new QTableWidgetItem;
  // Without the user-checkable flag Qt doesn't flip the box itself; the cellClicked handler does,
  // so Settings and the box change together. The caption item keeps its default flags and stays
  // editable.
  check->setFlags(Qt::ItemIsEnabled);
  check->setData(Qt::CheckStateRole, s.Defined ? Qt::Checked : Qt::Unchecked);
  auto* name = new QTableWidgetItem(Q(s.FieldName));
  name->setFlags(Qt::ItemIsEnabled);
  grid->setItem(row, 0, check);
  grid->setItem(row, 1, name);
  grid->setItem(row, 2, new QTableWidgetItem(Q(s.Caption)));
}

void TNVFormGridListSetting::ToggleDefined(int row) {
  TNVMDataSetting& s = Settings.at(size_t(row));
  s.Defined = !s.Defined;
  // Only the box changes: a caption being typed in the row stays.
  if (QTableWidgetItem* check = grid->item(row, 0)) check->setData(Qt::CheckStateRole, s.Defined ? Qt::Checked : Qt::Unchecked);
}

// Writes the grid as well as Settings, because Apply takes the captions from the grid.
void TNVFormGridListSetting::SetCaption(int row, const std::string& caption) {
  Settings.at(size_t(row)).Caption = caption;
  ShowRow(row);
}

// Reads the captions from the grid, where the user types them, then joins the ticked fields in row
// order, which is the data set's field order: an earlier "NAME;CODE" comes back as "CODE;NAME" if
// CODE is the first field.
void TNVFormGridListSetting::Apply() {
  std::string fields, captions;
  for (int r = 0; r < int(Settings.size()); ++r) {
    TNVMDataSetting& s = Settings[size_t(r)];
    if (QTableWidgetItem* it = grid->item(r, 2)) s.Caption = base::fromQString(it->text());
    if (!s.Defined) continue;
    fields += s.FieldName + ";";
    captions += s.Caption + ";";
  }
  if (!fields.empty()) fields.pop_back();
  if (!captions.empty()) captions.pop_back();
  edit_.GridFieldLists = fields;
  edit_.GridFieldCaptions = captions;
  edit_.SetKeyField(base::fromQString(cmbKeyField->currentText()));
  edit_.SetListField(base::fromQString(cmbDataField->currentText()));
}

}  // namespace zorv
