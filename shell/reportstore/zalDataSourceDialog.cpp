/*
 * Lets the user pick a data source from a tree of report categories and gives the caller its
 * identifier. SelectDataSource sets up the catalog, shows it in its window and takes the
 * identifier that AcceptItem left in DataSourceIdent. Item numbers are positions in DataSources,
 * which LoadCatalog and RefreshView fill again from the store, so code that must find an item
 * after a read keeps its id. Changes go through stored procedures inside a catalog transaction,
 * where a result of 0 counts as failure. Creating and editing share one small name and identifier
 * dialog, which the EditDataSource hook can replace.
 */
#include "shell/reportstore/zalDataSourceDialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "shell/database/texts.h"
#include "shell/reportstore/ReportStoreHost.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/data/zdfcalls.h"
#include "shell/reportstore/zcoOpenSaveDialogView.h"

namespace zorv {

using dataserver::Variant;

// ---- The edit dialog -----------------------------------------------------------------------------

TzalDataSourceDialog::TzalDataSourceDialog(bool editing, QWidget* parent) : QDialog(parent) {
  // The flag changes nothing but the title; the fields and checks are the same for a new and an
  // existing data source.
  setWindowTitle(QString::fromUtf8(editing ? "Источник данных ЗОРВ (редактирование)" : "Источник данных ЗОРВ"));
  eName = new QLineEdit;
  eName->setObjectName("eName");
  eName->setMaxLength(100);
  eIdent = new QLineEdit;
  eIdent->setObjectName("eIdent");
  eIdent->setMaxLength(80);
  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("&Название:"), eName);
  form->addRow(QString::fromUtf8("&Источник данных:"), eIdent);
  auto* buttons = new QDialogButtonBox;
  bOK = buttons->addButton(QString::fromUtf8("ОК"), QDialogButtonBox::AcceptRole);
  bOK->setObjectName("bOK");
  bOK->setDefault(true);
  bCancel = buttons->addButton(QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole);
  bCancel->setObjectName("bCancel");
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Both texts are required, so OK stays disabled while either edit is empty.
  auto update = [this] { bOK->setEnabled(!eName->text().isEmpty() && !eIdent->text().isEmpty()); };
  connect(eName, &QLineEdit::textChanged, this, update);
  connect(eIdent, &QLineEdit::textChanged, this, update);
  // No textChanged has fired yet, so this first call is what disables OK for the empty edits.
  update();
}

std::string TzalDataSourceDialog::Name() const { return base::fromQString(eName->text()); }
std::string TzalDataSourceDialog::Ident() const { return base::fromQString(eIdent->text()); }

// setText fires textChanged, so OK follows the values put in here. The edits cut longer text to
// their limits: a name of 120 characters is held as its first 100.
void TzalDataSourceDialog::SetValues(const std::string& name, const std::string& ident) {
  eName->setText(base::toQString(name));
  eIdent->setText(base::toQString(ident));
}

// ---- The catalog ---------------------------------------------------------------------------------

std::string TzalOpenSaveDataSourceDialog::GetItemMatchText(const Entry& entry) const {
  // The name edit, the completion and the look-up work with identifiers.
  return entry.IsFolder() ? entry.caption : base::trimmedRight(DataSources.at(size_t(entry.Item())).ident);
}

// A negative number is the virtual root, which has no row in Categories and so gets its title
// here.
std::string TzalOpenSaveDataSourceDialog::GetFolderName(int32_t folder) const {
  return folder < 0 ? W("Источники данных") : TzalOpenSaveCategoryDialog::GetFolderName(folder);
}

// Finds the folder of the identifier chosen before, ignoring case and trailing blanks. With no
// identifier, no match or no category in the tree the answer is -1, the virtual root.
int32_t TzalOpenSaveDataSourceDialog::GetInitialFolder() const {
  if (DataSourceIdent.empty()) return -1;
  for (const DataSource& d : DataSources)
    if (base::equalNoCase1251(base::trimmedRight(d.ident), DataSourceIdent)) return FirstFolderOf(d.categories);
  return -1;
}

// An item filed in categories 3 and 7 appears in both folders. The virtual root has number 0, so
// it shows an item only when 0 is in the item's set.
bool TzalOpenSaveDataSourceDialog::IsItemInFolder(int32_t folder, int32_t item) const {
  const int32_t number = CategoryNumber(folder);
  for (int32_t c : DataSources.at(size_t(item)).categories)
    if (c == number) return true;
  return false;
}

TzcoOpenSaveDialog::Entry TzalOpenSaveDataSourceDialog::FillItemEntry(int32_t item) const {
  Entry e = TzalOpenSaveCategoryDialog::FillItemEntry(item);
  e.image = 63;
  // The one sub-item fills the second column that the view sets up, after the caption.
  e.subItems = {base::trimmedRight(DataSources.at(size_t(item)).ident)};
  return e;
}

// A rename in the list changes the name alone: null goes where EditSelected passes the identifier.
bool TzalOpenSaveDataSourceDialog::RenameItem(int32_t item, const std::string& text) {
  const int32_t id = DataSources.at(size_t(item)).id;
  return InCatalogTransaction([&] {
    return CatalogProc("pro.pro_datasource_update", {Variant(int64_t(id)), Variant(text), Variant::null()}) != 0;
  });
}

void TzalOpenSaveDataSourceDialog::DeleteItem(int32_t item) {
  const int32_t id = DataSources.at(size_t(item)).id;
  InCatalogTransaction([&] { return CatalogProc("pro.pro_datasource_delete", {Variant(int64_t(id))}) != 0; });
}

bool TzalOpenSaveDataSourceDialog::AcceptItem(int32_t item) {
  DataSourceIdent = base::trimmedRight(DataSources.at(size_t(item)).ident);
  return true;
}

// Replaces the whole list, so item numbers taken before the call no longer hold. Column 1 is the
// category list as text, so "3,7" becomes a set of two numbers.
void TzalOpenSaveDataSourceDialog::ReadDataSources(int32_t category) {
  Variant rows;
  ZDFQueryRows("pro.pro_datasource_getforcategory", {int64_t(category)}, rows);
  DataSources.clear();
  for (size_t r = 0; r < rows.rows(); ++r)
    DataSources.push_back({int32_t(rows.at(r, 0).asInteger()), BindingSetOf(rows.at(r, 1).asText()),
                           base::trimmedRight(rows.at(r, 2).asText()), base::trimmedRight(rows.at(r, 3).asText()), rows.at(r, 4).asBool(), false});
}

void TzalOpenSaveDataSourceDialog::LoadCatalog() {
  const TzalEnvironment& env = ZDAEnvironment();
  // Must come before both reads, or they could show what an interrupted save left behind.
  UndoKilledCatalogSaves();
  Variant rows;
  ZDFQueryRows("pro.pro_category_getfordatasource", {int64_t(env.Category), env.ZorvDBType, std::string(), env.TuningType},
               rows);
  Categories = CategoryRows(rows);
  ReadDataSources(env.Category);
}

void TzalOpenSaveDataSourceDialog::RefreshView() {
  // Entries struck out before stay struck out when the rows are read again.
  std::vector<int32_t> gone;
  // Remembered by id, because positions may change with the read.
  for (const DataSource& d : DataSources)
    if (d.deleted) gone.push_back(d.id);
  // Only the current folder's category is asked for here, while LoadCatalog starts from the
  // environment's category.
  ReadDataSources(CategoryNumber(CurrentFolder));
  for (DataSource& d : DataSources)
    if (std::find(gone.begin(), gone.end(), d.id) != gone.end()) d.deleted = true;
  // Runs last, so that the base class works on the new rows with their marks restored.
  TzalOpenSaveCategoryDialog::RefreshView();
}

std::string TzalOpenSaveDataSourceDialog::GetNameExistsText(const std::string&) const {
  return W("Источник данных с таким именем уже существует.");
}
std::string TzalOpenSaveDataSourceDialog::GetItemDeletedText(int32_t) const {
  return W("Источник данных был удален другим пользователем.");
}
std::string TzalOpenSaveDataSourceDialog::GetDeleteItemQuestion(int32_t item) const {
  return FormatName(W("Удалить источник данных '%s'?"), GetItemName(item));
}

// The procedure gets the complete new set, not the difference from the old one.
bool TzalOpenSaveDataSourceDialog::StoreItemBindings(int32_t item, const BindingSet& set) {
  const int32_t id = DataSources.at(size_t(item)).id;
  return InCatalogTransaction([&] {
    return CatalogProc("pro.pro_datasource_updatecategory", {Variant(int64_t(id)), Variant(BindingSetText(set))}) != 0;
  });
}

namespace {

// On Cancel the caller's strings stay untouched.
bool EditInDialog(bool editing, std::string& name, std::string& ident) {
  TzalDataSourceDialog dialog(editing);
  dialog.SetValues(name, ident);
  if (dialog.exec() != QDialog::Accepted) return false;
  name = dialog.Name();
  ident = dialog.Ident();
  return true;
}

}  // namespace

bool TzalOpenSaveDataSourceDialog::NewDataSource() {
  std::string name, ident;
  if (!(EditDataSource ? EditDataSource : EditInDialog)(false, name, ident)) return false;
  // The key is kept because the folder's position may differ after Reload.
  const data::Value key = GetFolderKey(CurrentFolder);
  const int64_t category = CategoryNumber(CurrentFolder);
  Variant out;
  // Filed under a category another user deleted, it would show up in the next one given that number.
  bool gone = false;
  // The check and the insert share one transaction. The flag tells the two failures apart: a
  // missing category skips the insert and brings the warning, while a failed insert only refreshes
  // the catalog.
  if (!InCatalogTransaction([&] {
        gone = !CategoryExists(category);
        return !gone && CatalogProc("pro.pro_datasource_insert",
                                    {Variant(category), Variant(name), Variant(ident), Variant::null()}, &out) != 0;
      })) {
    if (gone) Warn(CatalogText("Категория отчетов была удалена другим пользователем."));
    RefreshCatalog();
    return false;
  }
  // The procedure writes the new id back into its fourth parameter, passed in as null.
  const int64_t created = out.items().at(3).asInteger();
  // Selected is a position among entries that are about to be rebuilt.
  Selected = -1;
  Reload();
  CurrentFolder = FindFolderByKey(key);
  RefreshView();
  // The new entry is found by id, since its place in the list is not known beforehand.
  for (size_t i = 0; i < Entries.size(); ++i)
    if (!Entries[i].IsFolder() && DataSources.at(size_t(Entries[i].Item())).id == created) SelectEntry(int(i));
  return true;
}

bool TzalOpenSaveDataSourceDialog::EditSelected() {
  // Nothing selected, a folder or a struck-out entry cannot be edited.
  if (Selected < 0 || size_t(Selected) >= Entries.size()) return false;
  Entry& e = Entries[size_t(Selected)];
  if (e.IsFolder() || e.deleted) return false;
  const int32_t item = e.Item();
  if (!CanRenameItem(item)) {
    Warn(GetCannotChangeItemText(item));
    return false;
  }
  std::string name = GetItemName(item), ident = base::trimmedRight(DataSources.at(size_t(item)).ident);
  if (!(EditDataSource ? EditDataSource : EditInDialog)(true, name, ident)) return false;
  // The edit dialog does not look for a name that exists already.
  const int32_t id = DataSources.at(size_t(item)).id;
  const bool updated = InCatalogTransaction([&] {
    return CatalogProc("pro.pro_datasource_update", {Variant(int64_t(id)), Variant(name), Variant(ident)}) != 0;
  });
  // No row updated is taken as deleted by another user: both the data source and its visible entry
  // are struck out.
  if (!updated) {
    Warn(GetItemDeletedText(item));
    MarkItemDeleted(item);
    e.deleted = true;
    return false;
  }
  // The row and its entry are changed in place without a new read, so the item number and Selected
  // stay valid.
  DataSources[size_t(item)].name = name;
  DataSources[size_t(item)].ident = ident;
  e.caption = name;
  e.subItems = {ident};
  if (Selected >= 0) SelectEntry(Selected);
  return true;
}

// The button and rename handlers hold the catalog by reference, so it must outlive the window.
TzcoOpenSaveDataSourceView::TzcoOpenSaveDataSourceView(TzalOpenSaveDataSourceDialog& catalog, QWidget* parent)
    : TzcoOpenSaveDialogView(catalog, W("Выбрать источник данных ЗОРВ|"), parent) {
  AddToolButton("bNewDataSource", "Новый источник данных", [&catalog] { catalog.NewDataSource(); }, {}, 54);
  AddBindButton(*this, catalog);
  lblItemName->setText(QString::fromUtf8("&Источник данных:"));  // the edit takes an identifier
  SetColumns({{W("Название"), 240}, {W("Источник данных"), 228}});
  SetViewStyle(vsReport);
  // In the table a data source gets its new name and identifier through the edit dialog.
  SetTableRename([&catalog](int) { return catalog.EditSelected(); });
}

bool SelectDataSource(std::string& identifier) {
  TzalOpenSaveDataSourceDialog d;
  d.Warn = [](const std::string& text) { StoreHost().Warning("", text); };
  d.Ask = [](const std::string& text) { return StoreHost().Confirm(text); };
  // Set before Setup, because GetInitialFolder looks for this identifier to choose the starting
  // folder.
  d.DataSourceIdent = identifier;
  d.Setup(false, identifier, false);
  TzcoOpenSaveDataSourceView view(d);
  // Any other way of closing leaves the caller's identifier as it was.
  if (view.exec() != QDialog::Accepted) return false;
  identifier = d.DataSourceIdent;
  return true;
}

}  // namespace zorv
