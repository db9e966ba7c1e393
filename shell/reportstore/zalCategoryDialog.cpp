/*
 * Presents report categories as a folder tree over the store's "pro.pro_category_…" procedures,
 * and adds a dialog that binds an item to several categories and one that picks a category.
 * LoadCatalog reads the rows into Categories, and the folder methods then work with indexes into
 * it, where -1 is the virtual root. An index holds only until the next read, so whatever must
 * outlive one is kept as a category number and looked up again with FindFolderByKey. Folder edits
 * go to the store by number inside a transaction. Other users may delete categories while a dialog
 * is open, so creating, binding and accepting check the store first.
 */
#include "shell/reportstore/zalCategoryDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/sql/journal.h"
#include "platform/ui/application.h"
#include "shell/reportstore/ReportStoreHost.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/data/zdfcalls.h"
#include "shell/reportstore/zcoOpenSaveDialogView.h"

namespace zorv {

using dataserver::Variant;

namespace {

// One key for every category dialog of the module.
data::Value& LastFolder() {
  // Lives as long as the process and is shared by the dialog instances, so a folder stored by one
  // is where the next can start.
  static data::Value key;
  return key;
}

}  // namespace

// ---- Shared store calls ------------------------------------------------------------------------

std::string CatalogText(const char* utf8) { return base::utf8ToCp1251(utf8); }

// Reads comma-separated category numbers in order, keeping duplicates. Blank parts are skipped:
// "3, ,7," gives {3, 7}, because the trailing comma leaves start at the end of the text and the
// loop stops.
BindingSet BindingSetOf(const std::string& text) {
  BindingSet out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!base::trimBlanks(part).empty()) out.push_back(int32_t(std::atol(part.c_str())));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Counterpart of BindingSetOf: {3, 7} becomes "3,7" and an empty set becomes an empty text.
std::string BindingSetText(const BindingSet& set) {
  std::string out;
  for (int32_t c : set) out += (out.empty() ? "" : ",") + std::to_string(c);
  return out;
}

// The arguments travel as one array that the procedure may write to, so results come back in the
// positions they were passed in. With `out` given, the array is handed over whatever the result;
// callers take a result of 0 as failure.
int32_t CatalogProc(const char* name, std::vector<Variant> args, Variant* out) {
  Variant a = Variant::array(std::move(args));
  int32_t result = ZDFExecuteProc(name, a);
  if (out) *out = std::move(a);
  return result;
}

// The initialisation check has to come first, because the environment's Session is dereferenced on
// the next line. Callers read the returned bool as the success of their step.
bool InCatalogTransaction(const std::function<bool()>& step) {
  CheckZDAInitialized();
  return ZDFRunInTransaction(*ZDAEnvironment().Session, step);
}

// Works on the folder that holds ProFileName and does nothing if that folder is not found.
// LoadCatalog calls it before its query.
void UndoKilledCatalogSaves() {
  // The catalog then shows such a save whole or not at all.
  if (auto pro = base::findExisting(base::parentPath(base::toLinuxPath(ZDAEnvironment().ProFileName))))
    sql::recoverKilledWork(*pro, {*pro});
}

// Number 0 is the root, which has no row, so it counts as existing without a call. The nulls hold
// the places of the procedure's further arguments. It opens no transaction itself, which lets
// CreateFolder call it inside its own.
bool CategoryExists(int64_t number) {
  return number == 0 || CatalogProc("pro.pro_category_get", {dataserver::Variant(number), dataserver::Variant::null(),
                                                             dataserver::Variant::null(), dataserver::Variant::null(),
                                                             dataserver::Variant::null()}) != 0;
}

// Replaces the first "%s" only, so a "%s" inside the name stays as typed. A pattern without one is
// returned unchanged.
std::string FormatName(const std::string& pattern, const std::string& name) {
  std::string out = pattern;
  if (size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, name);
  return out;
}

// Accepts exactly 16 raw bytes, whether the value arrives as bytes or as text. Any other length,
// an empty value included, gives a default Guid.
base::Guid GuidOfBytes(const Variant& value) {
  const std::string g = value.isBytes() ? value.byteData() : value.asText();
  return g.size() == 16 ? base::Guid::fromBytes(reinterpret_cast<const uint8_t*>(g.data())) : base::Guid();
}

void ClearLastCategoryFolder() { LastFolder() = data::Value(); }

// ---- The category layer ------------------------------------------------------------------------

std::vector<TzalOpenSaveCategoryDialog::Category> TzalOpenSaveCategoryDialog::CategoryRows(const Variant& rows) {
  // Columns are read by position: number, parent number, guid, name and a flag. The guid stays a
  // raw byte string here and is decoded by GuidOfBytes when compared. The binding dialog uses the
  // same conversion, so a change in the column order affects both.
  std::vector<Category> out;
  for (size_t r = 0; r < rows.rows(); ++r)
    out.push_back({int32_t(rows.at(r, 0).asInteger()), int32_t(rows.at(r, 1).asInteger()),
                   rows.at(r, 2).isBytes() ? rows.at(r, 2).byteData() : rows.at(r, 2).asText(),
                   rows.at(r, 3).asText(), rows.at(r, 4).asBool(), false});
  return out;
}

// The number is widened to int64_t on purpose: FindFolderByKey accepts that alternative of the
// value and no other.
data::Value TzalOpenSaveCategoryDialog::GetFolderKey(int32_t folder) const {
  return data::Value(int64_t(CategoryNumber(folder)));
}

// Returns -1 for a key of another type and for a number that was not read. As -1 is also the
// virtual root, a remembered folder that has since gone leads back to the root.
int32_t TzalOpenSaveCategoryDialog::FindFolderByKey(const data::Value& key) const {
  const int64_t* id = std::get_if<int64_t>(&key);
  if (!id) return -1;
  for (size_t i = 0; i < Categories.size(); ++i)
    if (Categories[i].id == *id) return int32_t(i);
  return -1;
}

std::string TzalOpenSaveCategoryDialog::GetFolderName(int32_t folder) const {
  return folder < 0 ? CatalogText("Категории отчетов") : base::trimmedRight(Categories.at(size_t(folder)).name);
}

// Example: if the read brought category 5 (parent 2) and its child 6, then 5 sits below the
// virtual root because 2 is absent, and 6 sits below 5.
bool TzalOpenSaveCategoryDialog::IsSubFolder(int32_t parent, int32_t folder) const {
  const Category& f = Categories.at(size_t(folder));
  // Below the virtual root: the top categories, and those whose parent the read did not bring
  // (the environment's category read with its children).
  if (parent < 0) return f.parent == 0 || FindFolderByKey(data::Value(int64_t(f.parent))) < 0;
  return f.parent == Categories.at(size_t(parent)).id;
}

// Gives -1 for the root itself, for top categories and for those whose parent was not read, in
// agreement with IsSubFolder. Otherwise a category shown under the root would have no way up.
int32_t TzalOpenSaveCategoryDialog::GetParentFolder(int32_t folder) const {
  return folder < 0 ? -1 : FindFolderByKey(data::Value(int64_t(Categories.at(size_t(folder)).parent)));
}

// The index is turned into a number before the transaction starts, and a result of 0 from the
// procedure is reported as false.
bool TzalOpenSaveCategoryDialog::RenameFolder(int32_t folder, const std::string& text) {
  const int32_t id = CategoryNumber(folder);
  return InCatalogTransaction(
      [&] { return CatalogProc("pro.pro_category_update", {Variant(int64_t(id)), Variant::null(), Variant(text)}) != 0; });
}

// Checks the parent and inserts in the same transaction. `gone` is captured by reference so that,
// after a failure, a vanished parent can be told from a refused insert; only the first gives a
// warning. Both return an empty key.
data::Value TzalOpenSaveCategoryDialog::CreateFolder(int32_t parent, const std::string& name) {
  Variant out;
  const int64_t parentId = CategoryNumber(parent);
  // A parent another user deleted is no place for a folder: one filed under its gone number was
  // lost from the tree, and took that number as its own parent once it was given the number anew.
  bool gone = false;
  const bool made = InCatalogTransaction([&] {
    gone = !CategoryExists(parentId);
    return !gone &&
           CatalogProc("pro.pro_category_insert", {Variant(parentId), Variant(name), Variant::null()}, &out) != 0;
  });
  if (!made) {
    if (gone) Warn(CatalogText("Папка была удалена другим пользователем."));
    return data::Value();
  }
  // The insert procedure writes the new category's number into its third argument, which was
  // passed as null.
  return data::Value(out.items().at(2).asInteger());
}

void TzalOpenSaveCategoryDialog::DeleteFolder(int32_t folder) {
  const int32_t id = CategoryNumber(folder);
  InCatalogTransaction([&] { return CatalogProc("pro.pro_category_delete", {Variant(int64_t(id))}) != 0; });
}

// An environment category of 0 means the whole tree. A category that is missing from the rows read
// also falls back to the virtual root.
int32_t TzalOpenSaveCategoryDialog::GetRootFolder() const {
  const int32_t current = ZDAEnvironment().Category;
  return current == 0 ? -1 : FindFolderByKey(data::Value(int64_t(current)));
}

void TzalOpenSaveCategoryDialog::StoreLastFolder(const data::Value& key) { LastFolder() = key; }
data::Value TzalOpenSaveCategoryDialog::LoadLastFolder() const { return LastFolder(); }

// Killed saves are undone before the query, so the rows read do not include half of one.
// Categories is replaced as a whole, which makes earlier folder indexes stale.
void TzalOpenSaveCategoryDialog::LoadCatalog() {
  const TzalEnvironment& env = ZDAEnvironment();
  UndoKilledCatalogSaves();
  std::vector<data::Value> args = {int64_t(env.Category), env.ZorvDBType, CategoryFilter, env.TuningType};
  // The fifth argument is sent only for a copy selection; otherwise the procedure gets four.
  if (env.CopySelection) args.push_back(std::string("1"));
  Variant rows;
  ZDFQueryRows("pro.pro_category_getwithchildren", args, rows);
  Categories = CategoryRows(rows);
}

std::string TzalOpenSaveCategoryDialog::GetCannotDeleteFolderText(int32_t folder) const {
  return FormatName(CatalogText("Папка '%s' или вложенные в неё папки/отчеты являются системными. Удалять эту папку нельзя."),
                    GetFolderName(folder));
}

std::string TzalOpenSaveCategoryDialog::GetCannotChangeFolderText(int32_t folder) const {
  return FormatName(CatalogText("Папку '%s' является системной. Её изменять нельзя."), GetFolderName(folder));
}

// Binding is offered for a live item only, not for a folder or a struck-out entry. The range of
// Selected is tested before Entries is indexed, and BindSelectedItem relies on this result when it
// takes the entry.
void TzalOpenSaveCategoryDialog::UpdateControls() {
  TzcoOpenSaveDialog::UpdateControls();
  BindEnabled = Selected >= 0 && size_t(Selected) < Entries.size() && !Entries[size_t(Selected)].IsFolder() &&
                !Entries[size_t(Selected)].deleted;
}

// Follows the order of the set, not of the tree, and passes over numbers that were not read. With
// {9, 4} and only 4 loaded, the folder of 4 is returned.
int32_t TzalOpenSaveCategoryDialog::FirstFolderOf(const BindingSet& set) const {
  for (int32_t c : set)
    if (int32_t f = FindFolderByKey(data::Value(int64_t(c))); f >= 0) return f;
  return -1;
}

// Ignores case and skips deleted entries. The first match in display order wins, but a folder
// counts only with `folders` set; without it the search goes on to a later item of the same name.
// The result is an item or a folder index, and the caller is not told which.
int32_t TzalOpenSaveCategoryDialog::FindByName(const std::string& text, bool folders) const {
  for (const Entry& e : Entries) {
    if (e.deleted || !base::equalNoCase1251(GetItemMatchText(e), text)) continue;
    if (!e.IsFolder()) return e.Item();
    if (folders) return e.Folder();
  }
  return -1;
}

// An entry's value holds both its kind and its index: item + 1 for an item, ~folder for a folder.
// Index 3 is thus 4 as an item and -4 as a folder, so the two cannot collide.
void TzalOpenSaveCategoryDialog::MarkEntryDeleted(int32_t value) {
  for (Entry& e : Entries)
    if (e.value == value) e.deleted = true;
}

// Edits a copy of the item's bindings, drops categories that have vanished, writes to the store
// and only then updates the dialog's own data. Cancelling the folder choice changes nothing.
void TzalOpenSaveCategoryDialog::BindSelectedItem() {
  if (!BindEnabled) return;
  const int32_t item = Entries.at(size_t(Selected)).Item();
  // The current folder is remembered by number, because the Reload further down may give the same
  // category another index.
  const data::Value key = GetFolderKey(CurrentFolder);
  BindingSet set = GetItemBindings(item);
  const auto bind = BindFolders ? BindFolders : [](const std::string& name, BindingSet& s, int32_t top) {
    return BindToFolders(name, s, top);
  };
  if (!bind(GetItemName(item), set, 0)) return;
  // A category another user deleted while the tree was shown takes nothing in: filed under the
  // gone number, the item would show up in the next category given that number.
  const bool chosen = !set.empty();
  // `chosen` was noted beforehand because an empty set has two meanings: the user unticked
  // everything, which removes the item, or every ticked category has vanished, which must not.
  std::erase_if(set, [](int32_t c) { return !CategoryExists(c); });
  if (chosen && set.empty()) {
    // Every category chosen is gone: the item stays where it was rather than be removed unasked.
    Warn(CatalogText("Категория отчетов была удалена другим пользователем."));
    RefreshCatalog();
    return;
  }
  // The accept step: the store first; an item gone meanwhile is struck out and kept as it was.
  if (!StoreItemBindings(item, set)) {
    Warn(GetItemDeletedText(item));
    MarkItemDeleted(item);
    MarkEntryDeleted(item + 1);
    return;
  }
  // The entries are about to be rebuilt, so the old selected position would point at some other
  // row.
  Selected = -1;
  if (set.empty()) {
    Reload();  // the store removed the item filed nowhere
  } else {
    SetItemBindings(item, set);
  }
  // Looked up after a possible Reload; if the category is gone, this gives -1 and the view shows
  // the root.
  CurrentFolder = FindFolderByKey(key);
  RefreshView();
}

// Both callbacks hold the dialog by reference, so it must outlive the view. The enabled state is
// asked for through the second callback, so it follows UpdateControls.
void AddBindButton(TzcoOpenSaveDialogView& view, TzalOpenSaveCategoryDialog& dialog) {
  view.AddToolButton("bBindToFolder", "Привязка к папкам", [&dialog] { dialog.BindSelectedItem(); },
                     [&dialog] { return dialog.BindEnabled; }, 41);
}

// ---- The binding dialog ------------------------------------------------------------------------

TzalBindToFolderDialog::TzalBindToFolderDialog(const std::string& itemName,
                                               const std::vector<TzalOpenSaveCategoryDialog::Category>& rows,
                                               int32_t topCategory, const BindingSet& bindings, QWidget* parent)
    : QDialog(parent), HiddenBindings(bindings), itemName_(itemName) {
  setWindowTitle(QString::fromUtf8("Привязка к папкам"));
  setMinimumSize(150, 200);
  lItemName = new QLabel(base::toQString(itemName));
  lItemName->setObjectName("lItemName");
  tvFolders = new QTreeWidget;
  tvFolders->setObjectName("tvFolders");
  tvFolders->setHeaderHidden(true);
  auto* buttons = new QDialogButtonBox;
  bOK = buttons->addButton(QString::fromUtf8("ОК"), QDialogButtonBox::AcceptRole);
  bOK->setObjectName("bOK");
  bCancel = buttons->addButton(QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole);
  bCancel->setObjectName("bCancel");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lItemName);
  layout->addWidget(tvFolders, 1);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  filling_ = true;
  auto* top = new QTreeWidgetItem(tvFolders);
  top->setData(0, Qt::UserRole, topCategory);
  top->setText(0, QString::fromUtf8("Шаблоны отчетов"));
  // Gives the node a check box and ticks it if its number is bound. A number found is overwritten
  // with 0 instead of erased, since erasing would break the loop over the same vector; the zeros
  // are removed after all rows are placed. A top node for category 0 does not pass through here
  // and so has no check box.
  auto mark = [this](QTreeWidgetItem* node, int32_t number) {
    node->setCheckState(0, Qt::Unchecked);
    for (int32_t& bound : HiddenBindings)
      if (bound == number) {
        bound = 0;
        node->setCheckState(0, Qt::Checked);
        // Opens the branches above a ticked node so that existing bindings are visible at once.
        for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
      }
  };
  for (const auto& row : rows) {
    // With a real top category, its own row fills the node already made for it instead of adding a
    // second one.
    if (topCategory != 0 && row.id == topCategory) {
      top->setText(0, base::toQString(base::trimRightBlanks(row.name)));
      mark(top, row.id);
      continue;
    }
    QTreeWidgetItem* parentNode = top;
    // Only nodes already built can be found, so a parent's row has to come before its children's.
    // A row whose parent is not found hangs directly under the top node.
    if (row.parent != topCategory) {
      for (QTreeWidgetItemIterator it(tvFolders); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == row.parent && *it != top) {
          parentNode = *it;
          break;
        }
    }
    auto* node = new QTreeWidgetItem(parentNode);
    node->setText(0, base::toQString(base::trimRightBlanks(row.name)));
    node->setData(0, Qt::UserRole, row.id);
    mark(node, row.id);
  }
  // What remains are bindings this tree does not show. For bindings {4, 9} with only 4 in the
  // rows, {9} is left, and Result returns {9, 4} while 4 stays ticked.
  std::erase(HiddenBindings, 0);
  tvFolders->sortItems(0, Qt::AscendingOrder);
  top->setExpanded(true);
  filling_ = false;
  // Connected last, so the ticks set while the tree is built raise no question.
  connect(tvFolders, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) { TickChanged(node); });
}

// Starts from the hidden bindings, so accepting the dialog does not drop categories the user could
// not see. The validity test passes over a node without a check box, such as the top node for
// category 0.
BindingSet TzalBindToFolderDialog::Result() const {
  BindingSet out = HiddenBindings;
  for (QTreeWidgetItemIterator it(tvFolders); *it; ++it)
    if ((*it)->data(0, Qt::CheckStateRole).isValid() && (*it)->checkState(0) == Qt::Checked)
      out.push_back((*it)->data(0, Qt::UserRole).toInt());
  return out;
}

// Asks only when the user has just removed the last binding. Hidden bindings count too, so no
// question comes while one of them remains.
void TzalBindToFolderDialog::TickChanged(QTreeWidgetItem* node) {
  if (filling_ || node->checkState(0) != Qt::Unchecked || !Result().empty()) return;
  const std::string question =
      FormatName(CatalogText("'%s' не привязан ни к одной папке и после закрытия диалога будет удален. Продолжить?"), itemName_);
  if (StoreHost().Confirm(question)) return;
  // The refused tick is put back, which emits itemChanged again; the flag makes that nested call
  // return at once.
  filling_ = true;
  node->setCheckState(0, Qt::Checked);
  filling_ = false;
}

// `set` is both the initial ticks and the result, and it is written only when the dialog is
// accepted.
bool BindToFolders(const std::string& itemName, BindingSet& set, int32_t topCategory) {
  std::unique_ptr<TzalBindToFolderDialog> dialog;
  {
    // The inner scope ends the wait cursor before exec, so it covers the query and the building of
    // the tree but not the user's choice.
    ui::WaitCursor wait;
    const TzalEnvironment& env = ZDAEnvironment();
    Variant rows;
    ZDFQueryRows("pro.pro_category_getwithchildren", {int64_t(topCategory), env.ZorvDBType, std::string(), env.TuningType},
                 rows);
    dialog = std::make_unique<TzalBindToFolderDialog>(itemName, TzalOpenSaveCategoryDialog::CategoryRows(rows),
                                                      topCategory, set);
  }
  if (dialog->exec() != QDialog::Accepted) return false;
  set = dialog->Result();
  return true;
}

// ---- The category choice -----------------------------------------------------------------------

bool TzalSelectCategoryDialog::HasSubCategories(int32_t folder) const {
  // The virtual root has subcategories as soon as any category was read. Other folders are checked
  // by scanning for a row that names them as parent.
  if (folder < 0) return !Categories.empty();
  for (const Category& c : Categories)
    if (c.parent == Categories.at(size_t(folder)).id) return true;
  return false;
}

// Splits one list in two: categories with children are folders, and those without are the items of
// IsItemInFolder. Item and folder indexes therefore both point into Categories. If 1 is the parent
// of 2, then 1 is a folder and 2 an item; once 2 is gone and the list is read again, 1 becomes an
// item.
bool TzalSelectCategoryDialog::IsSubFolder(int32_t parent, int32_t folder) const {
  return TzalOpenSaveCategoryDialog::IsSubFolder(parent, folder) && HasSubCategories(folder);
}

bool TzalSelectCategoryDialog::IsItemInFolder(int32_t folder, int32_t item) const {
  return TzalOpenSaveCategoryDialog::IsSubFolder(folder, item) && !HasSubCategories(item);
}

// May return the index of a category without children, which is an item here;
// ShowSelectCategoryDialog therefore opens its parent.
int32_t TzalSelectCategoryDialog::GetInitialFolder() const {
  return CategoryId == 0 ? -1 : FindFolderByKey(data::Value(int64_t(CategoryId)));
}

// The query lists what forbids the deletion, so a single row is enough to refuse.
bool TzalSelectCategoryDialog::CanDeleteFolder(int32_t folder) const {
  Variant rows;
  ZDFQueryRows("pro.pro_category_syssubfoldersoritems", {int64_t(CategoryNumber(folder)), int64_t(Mode)}, rows);
  return rows.rows() == 0;
}

// An item here is itself a category with the same index, so the folder check applies as it stands.
bool TzalSelectCategoryDialog::CanDeleteItem(int32_t item) const { return CanDeleteFolder(item); }

// Reads the category again, because it may have been deleted since the tree was loaded. On success
// the number, name and guid come from this reply and not from the loaded row, so a rename made
// meanwhile is picked up.
bool TzalSelectCategoryDialog::AcceptItem(int32_t item) {
  Variant out;
  if (CatalogProc("pro.pro_category_get", {Variant(int64_t(CategoryNumber(item))), Variant::null(), Variant::null(),
                                           Variant::null(), Variant::null()},
                  &out) == 0) {
    Warn(GetItemDeletedText(item));
    MarkFolderDeleted(item);
    // The category may be listed as an item or as a folder, so both forms of its value are struck
    // out.
    MarkEntryDeleted(item + 1);
    MarkEntryDeleted(~item);
    return false;
  }
  CategoryId = int32_t(out.items()[0].asInteger());
  CategoryName = base::trimmedRight(out.items()[1].asText());
  CategoryGuid = GuidOfBytes(out.items()[3]);
  return true;
}

// Typing a folder's name selects it only when folders may be chosen.
int32_t TzalSelectCategoryDialog::FindItemByName(const std::string& text) const {
  return FindByName(text, FolderChoice);
}

std::string TzalSelectCategoryDialog::GetNameExistsText(const std::string&) const {
  return CatalogText("Категория отчетов с таким именем уже существует.");
}
std::string TzalSelectCategoryDialog::GetItemDeletedText(int32_t) const {
  return CatalogText("Категория отчетов была удалена другим пользователем.");
}
std::string TzalSelectCategoryDialog::GetDeleteItemQuestion(int32_t item) const {
  return FormatName(CatalogText("Удалить категорию отчета '%s'?"), GetItemName(item));
}

// An index out of range is refused silently; a folder is refused with a warning unless folders may
// be chosen.
bool TzalSelectCategoryDialog::CanTick(int index) {
  if (index < 0 || size_t(index) >= Entries.size()) return false;
  if (Entries[size_t(index)].IsFolder() && !FolderChoice) {
    Warn(CatalogText("Помечать можно только категории, не имеюшие вложенных категорий."));
    return false;
  }
  return true;
}

void TzalSelectCategoryDialog::TickEntry(int index) {
  if (CanTick(index)) TzalOpenSaveCategoryDialog::TickEntry(index);
}

TzcoOpenSaveDialog::Entry TzalSelectCategoryDialog::FillItemEntry(int32_t item) const {
  Entry e = TzalOpenSaveCategoryDialog::FillItemEntry(item);
  e.image = 64;
  return e;
}

// When folders may be chosen, selecting one puts its caption into the name field, as if it were an
// item.
void TzalSelectCategoryDialog::SelectEntry(int index) {
  if (FolderChoice && index >= 0 && size_t(index) < Entries.size() && Entries[size_t(index)].IsFolder())
    Name = Entries[size_t(index)].caption;
  TzalOpenSaveCategoryDialog::SelectEntry(index);
}

// Runs the choice from start to finish. `choice` supplies the settings and the initial category,
// and its category and name are overwritten only on acceptance, so a cancel leaves them as they
// were.
bool ShowSelectCategoryDialog(CategoryChoice& choice) {
  TzalSelectCategoryDialog d;
  d.Warn = [](const std::string& text) { StoreHost().Warning("", text); };
  d.Ask = [](const std::string& text) { return StoreHost().Confirm(text); };
  d.CheckBoxes = choice.checkBoxes;
  d.FolderChoice = choice.folderChoice;
  d.Mode = choice.mode;
  d.CategoryGuid = choice.category;
  d.CategoryName = choice.name;
  d.Setup(false, "", false);
  if (!choice.category.isNull()) {
    for (size_t i = 0; i < d.Categories.size(); ++i) {
      // The caller knows the category by guid, while the dialog works with numbers, so the loaded
      // rows are searched for it. If none matches, the dialog opens without a preselected
      // category.
      const auto& row = d.Categories[i];
      if (GuidOfBytes(Variant::bytes(row.guid)) != choice.category) continue;
      d.Name = base::trimmedRight(row.name);
      // Must be set before the next line, because GetInitialFolder looks up CategoryId.
      d.CategoryId = row.id;
      d.GoToFolder(d.GetParentFolder(d.GetInitialFolder()), false);
      if (d.CheckBoxes)
        for (size_t e = 0; e < d.Entries.size(); ++e)
          if (d.Entries[e].caption == d.Name) {
            // The loop index is the display position TickEntry expects, found by caption within
            // the folder just opened.
            d.TickEntry(int(e));
            break;
          }
      break;
    }
  }
  std::string caption = choice.caption.empty() ? CatalogText("Выбрать категорию отчета|Сохранить как") : choice.caption;
  TzcoOpenSaveDialogView view(d, caption);
  if (view.exec() != QDialog::Accepted) return false;
  choice.category = d.CategoryGuid;
  choice.name = d.CategoryName;
  return true;
}

}  // namespace zorv
