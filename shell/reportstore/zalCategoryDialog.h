// The report categories of the PRO database as the folders of an open/save dialog: the layer the
// template and data-source catalogs derive from (folders created, renamed and deleted in the store,
// an item filed in several categories), the dialog that files one item in categories, and the
// choice of a report category itself (categories without sub-categories are its items).
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "platform/dataserver/variant.h"
#include "shell/reportstore/zcoOpenSaveDialog.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zorv {

struct CategoryChoice;

// The categories an item is filed in; empty: filed nowhere (the store removes such an item).
using BindingSet = std::vector<int32_t>;
// As the store's procedures take and give it: numbers joined by ",".
BindingSet BindingSetOf(const std::string& text);
std::string BindingSetText(const BindingSet& set);

// The shared store calls of the catalog dialogs: a procedure with its parameters (written back),
// and a store step inside a transaction of the data session.
int32_t CatalogProc(const char* name, std::vector<dataserver::Variant> args, dataserver::Variant* out = nullptr);
bool InCatalogTransaction(const std::function<bool()>& step);
// Undoes what a desktop killed in the middle of a store save left in the PRO folder, before a
// catalog is read: this desktop may have opened the store before that one died.
void UndoKilledCatalogSaves();
// Whether the store still has the category (0, the catalog's top, is always there).
bool CategoryExists(int64_t number);
std::string CatalogText(const char* utf8);
std::string FormatName(const std::string& pattern, const std::string& name);
base::Guid GuidOfBytes(const dataserver::Variant& value);

// The last folder the category dialogs share, emptied when the store ends.
void ClearLastCategoryFolder();

class TzalOpenSaveCategoryDialog : public TzcoOpenSaveDialog {
public:
  struct Category {
    int32_t id = 0, parent = 0;
    std::string guid, name;
    bool system = false, deleted = false;
  };

  std::string CategoryFilter;
  std::vector<Category> Categories;
  bool BindEnabled = false;  // bBindToFolder

  // The category rows of a read ("pro.pro_category_getwithchildren" and its kin).
  static std::vector<Category> CategoryRows(const dataserver::Variant& rows);

  int32_t GetFolderCount() const override { return int32_t(Categories.size()); }
  data::Value GetFolderKey(int32_t folder) const override;
  int32_t FindFolderByKey(const data::Value& key) const override;
  std::string GetFolderName(int32_t folder) const override;
  void SetFolderName(int32_t folder, const std::string& text) override { Categories.at(size_t(folder)).name = text; }
  bool IsSubFolder(int32_t parent, int32_t folder) const override;
  int32_t GetParentFolder(int32_t folder) const override;
  bool CanRenameFolder(int32_t folder) const override { return !Categories.at(size_t(folder)).system; }
  bool IsFolderDeleted(int32_t folder) const override { return Categories.at(size_t(folder)).deleted; }
  void MarkFolderDeleted(int32_t folder) override { Categories.at(size_t(folder)).deleted = true; }
  bool RenameFolder(int32_t folder, const std::string& text) override;
  data::Value CreateFolder(int32_t parent, const std::string& name) override;
  void DeleteFolder(int32_t folder) override;
  int32_t GetRootFolder() const override;
  void StoreLastFolder(const data::Value& key) override;
  data::Value LoadLastFolder() const override;
  void LoadCatalog() override;
  std::string GetCannotDeleteFolderText(int32_t folder) const override;
  std::string GetCannotChangeFolderText(int32_t folder) const override;
  void UpdateControls() override;

  // ---- 48-50: the categories of an item ---------------------------------------------------------
  virtual BindingSet GetItemBindings(int32_t item) const = 0;
  virtual void SetItemBindings(int32_t item, const BindingSet& set) = 0;
  virtual bool StoreItemBindings(int32_t item, const BindingSet& set) = 0;

  // bBindToFolder: the selected item filed anew through the binding dialog (BindFolders answers
  // the dialog's OK and the new set).
  void BindSelectedItem();
  std::function<bool(const std::string& itemName, BindingSet& set, int32_t topCategory)> BindFolders;

  // Number of the category shown as a folder (0 for the virtual root).
  int32_t CategoryNumber(int32_t folder) const { return folder < 0 ? 0 : Categories.at(size_t(folder)).id; }
  // The first category of a set that is a folder of the tree; -1 when none.
  int32_t FirstFolderOf(const BindingSet& set) const;
  // The entry (not struck out) whose match text is the text: an item gives its number, a folder
  // its folder number when folders may be chosen; -1 when none.
  int32_t FindByName(const std::string& text, bool folders) const;
  // The entry of an item marked as removed by another user.
  void MarkEntryDeleted(int32_t value);
};

class TzcoOpenSaveDialogView;
// The category layer's tool button ("Привязка к папкам") on a catalog's window.
void AddBindButton(TzcoOpenSaveDialogView& view, TzalOpenSaveCategoryDialog& dialog);

// The binding dialog: the category tree with check boxes; the bound categories the tree does not
// show are kept as they were.
class TzalBindToFolderDialog : public QDialog {
public:
  TzalBindToFolderDialog(const std::string& itemName, const std::vector<TzalOpenSaveCategoryDialog::Category>& rows,
                         int32_t topCategory, const BindingSet& bindings, QWidget* parent = nullptr);

  QLabel* lItemName = nullptr;
  QTreeWidget* tvFolders = nullptr;
  QPushButton* bOK = nullptr;
  QPushButton* bCancel = nullptr;
  BindingSet HiddenBindings;

  // The hidden bindings, then the ticked categories in tree order.
  BindingSet Result() const;
  // A tick cleared by the user: asks before the item would be filed nowhere; false puts it back.
  void TickChanged(QTreeWidgetItem* node);

private:
  std::string itemName_;
  bool filling_ = false;
};

// Reads the tree (from the top category, 0 for all) and shows the binding dialog modally.
bool BindToFolders(const std::string& itemName, BindingSet& set, int32_t topCategory);

class TzalSelectCategoryDialog : public TzalOpenSaveCategoryDialog {
public:
  int32_t Mode = 1;
  bool FolderChoice = false;
  int32_t CategoryId = 0;
  base::Guid CategoryGuid;
  std::string CategoryName;

  bool HasSubCategories(int32_t folder) const;
  bool IsSubFolder(int32_t parent, int32_t folder) const override;
  int32_t GetItemCount() const override { return GetFolderCount(); }
  std::string GetItemName(int32_t item) const override { return GetFolderName(item); }
  void SetItemName(int32_t item, const std::string& text) override { SetFolderName(item, text); }
  bool IsItemInFolder(int32_t folder, int32_t item) const override;
  Entry FillItemEntry(int32_t item) const override;
  int32_t GetInitialFolder() const override;
  bool CanRenameItem(int32_t item) const override { return CanRenameFolder(item); }
  bool CanDeleteItem(int32_t item) const override;
  bool CanDeleteFolder(int32_t folder) const override;
  bool IsItemDeleted(int32_t item) const override { return IsFolderDeleted(item); }
  void MarkItemDeleted(int32_t item) override { MarkFolderDeleted(item); }
  bool RenameItem(int32_t item, const std::string& text) override { return RenameFolder(item, text); }
  void DeleteItem(int32_t item) override { DeleteFolder(item); }
  bool CanOverwriteItem(int32_t) override { return false; }
  bool AcceptItem(int32_t item) override;
  bool SaveItem(int32_t, const std::string&) override { return false; }
  int32_t FindItemByName(const std::string& text) const override;
  std::string GetNameExistsText(const std::string&) const override;
  std::string GetItemDeletedText(int32_t) const override;
  std::string GetDeleteItemQuestion(int32_t item) const override;
  BindingSet GetItemBindings(int32_t) const override { return {}; }
  void SetItemBindings(int32_t, const BindingSet&) override {}
  bool StoreItemBindings(int32_t, const BindingSet&) override { return false; }
  // A folder ticked without FolderChoice is refused with a warning.
  bool CanTick(int index);
  void TickEntry(int index) override;
  void SelectEntry(int index) override;
};

// The category choice shown modally; the caller's GUID and name change on OK only.
bool ShowSelectCategoryDialog(CategoryChoice& choice);

}  // namespace zorv
