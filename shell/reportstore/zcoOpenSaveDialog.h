// The open and save dialog over a tree of folders and the items of the current folder, as a model
// without windows: the catalog comes from a subclass through virtual operations; the model keeps
// the current folder, the back history, the list entries, the name with its completion, what OK
// may do, renaming and the entries another user removed. A Qt view drives it.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/value.h"

namespace zorv {

class TzcoOpenSaveDialog {
public:
  struct Entry {
    int32_t value = 0;  // a folder: ~folder (below 0); an item: item + 1 (above 0)
    std::string caption;
    bool deleted = false;
    bool checked = false;
    int image = -1;                     // index in the shared image list, -1 for none
    std::vector<std::string> subItems;  // the further columns of the table view
    bool IsFolder() const { return value < 0; }
    int32_t Folder() const { return ~value; }
    int32_t Item() const { return value - 1; }
  };

  virtual ~TzcoOpenSaveDialog() = default;

  // Warnings (one OK) and questions (OK and Cancel: true for OK) of the dialog.
  std::function<void(const std::string& text)> Warn = [](const std::string&) {};
  std::function<bool(const std::string& text)> Ask = [](const std::string&) { return true; };

  // ---- The 47 operations (the base's behaviour where it has one) ----------------------------
  virtual std::string GetItemMatchText(const Entry& entry) const { return entry.caption; }
  virtual int32_t FindItemByName(const std::string& text) const;
  virtual int32_t GetFirstCheckedEntry() const;
  virtual int32_t GetFolderCount() const = 0;
  virtual data::Value GetFolderKey(int32_t folder) const = 0;
  virtual int32_t FindFolderByKey(const data::Value& key) const = 0;
  virtual std::string GetFolderName(int32_t folder) const = 0;
  virtual void SetFolderName(int32_t folder, const std::string& text) = 0;
  virtual bool IsSubFolder(int32_t parent, int32_t folder) const = 0;
  virtual int32_t GetParentFolder(int32_t folder) const = 0;
  virtual bool CanRenameFolder(int32_t) const { return true; }
  virtual bool IsFolderDeleted(int32_t folder) const = 0;
  virtual void MarkFolderDeleted(int32_t folder) = 0;
  virtual bool RenameFolder(int32_t folder, const std::string& text) = 0;
  virtual data::Value CreateFolder(int32_t parent, const std::string& name) = 0;
  virtual void DeleteFolder(int32_t folder) = 0;
  virtual int32_t GetInitialFolder() const { return -1; }
  virtual int32_t GetRootFolder() const = 0;
  virtual void StoreLastFolder(const data::Value& key) = 0;
  virtual data::Value LoadLastFolder() const = 0;
  virtual int32_t GetItemCount() const = 0;
  virtual std::string GetItemName(int32_t item) const = 0;
  virtual void SetItemName(int32_t item, const std::string& text) = 0;
  virtual bool IsItemInFolder(int32_t folder, int32_t item) const = 0;
  virtual bool CanRenameItem(int32_t) const { return true; }
  virtual bool CanDeleteFolder(int32_t) const { return true; }
  virtual bool CanDeleteItem(int32_t) const { return true; }
  virtual bool IsItemDeleted(int32_t item) const = 0;
  virtual void MarkItemDeleted(int32_t item) = 0;
  virtual bool RenameItem(int32_t item, const std::string& text) = 0;
  virtual void DeleteItem(int32_t item) = 0;
  virtual bool CanOverwriteItem(int32_t item) = 0;
  virtual bool AcceptItem(int32_t item) = 0;
  // OK with check boxes and nothing ticked: whether the dialog may close without a choice.
  virtual bool AcceptNone() { return AllowNone; }
  virtual bool SaveItem(int32_t item, const std::string& name) = 0;
  virtual void LoadCatalog() = 0;
  virtual Entry FillFolderEntry(int32_t folder) const;
  virtual Entry FillItemEntry(int32_t item) const;
  virtual int GetFolderImage(int32_t folder, bool virtualRoot, bool open) const;
  virtual std::string GetNameExistsText(const std::string& name) const = 0;
  virtual std::string GetItemDeletedText(int32_t item) const = 0;
  virtual std::string GetDeleteItemQuestion(int32_t item) const = 0;
  virtual std::string GetCannotDeleteItemText(int32_t) const;
  virtual std::string GetCannotDeleteFolderText(int32_t) const;
  virtual std::string GetCannotChangeItemText(int32_t) const;
  virtual std::string GetCannotChangeFolderText(int32_t) const;
  virtual void RefreshView();
  virtual void UpdateControls();

  // ---- What the dialog does -------------------------------------------------------------------
  void Setup(bool saveMode, const std::string& initialName, bool allowNone);
  void Reload() { LoadCatalog(); }
  void GoToFolder(int32_t folder, bool remember);
  void Back();
  void Up();
  // Double-click, Enter or "Выбрать" on an entry: a folder opens, an item closes with OK (true).
  bool OpenEntry(int index);
  virtual void SelectEntry(int index);
  // The user typed: the name edit's new text and, in open mode, its completion (the selection
  // starts at `selectionStart`).
  void NameChanged(const std::string& text);
  // OK pressed: whether the dialog may close.
  bool CloseQuery();
  // In-place renaming of an entry; false when refused (the old name stays), also for a name of
  // blanks.
  bool RenameEntry(int index, const std::string& typedName);
  // The name edit's text as a save stores it (without the blanks at its end).
  std::string SavedName() const;
  virtual void TickEntry(int index);
  // "Новая папка" in the current folder: the catalog read again; the new folder's entry (to be
  // named by the user), -1 when it cannot be found.
  int NewFolder();
  // Delete on an entry: the question, then the store; false when refused or cancelled.
  bool DeleteEntry(int index);
  // F5: the catalog read again, staying in the current folder.
  void RefreshCatalog();
  // The folder combo: the root, the root's sub-folders and, below the current folder's top, the
  // rest of its path indented; `selected` gets the entry to show.
  struct FolderComboEntry {
    int32_t indent = 0;
    bool open = false;
    int32_t folder = -1;
  };
  std::vector<FolderComboEntry> FolderComboEntries(int* selected) const;
  // What the pop-up menu allows for the selected entry.
  bool CanRenameEntry(int index) const;
  bool CanDeleteEntry(int index) const;

  bool SaveMode = false, AllowNone = false, CheckBoxes = false;
  int32_t CurrentFolder = -1;
  std::deque<int32_t> History;
  std::string TypedPrefix;
  std::vector<Entry> Entries;
  int Selected = -1;
  std::string Name;
  size_t SelectionStart = 0;
  bool OkEnabled = false, UpEnabled = false, BackEnabled = false;
  static constexpr size_t kHistoryLimit = 65;
  // The catalogs keep names in 100 characters: a longer name would be cut there unseen and miss
  // the item it was typed to match (a second save made a twin), so no edit takes more.
  static constexpr int kNameLength = 100;
};

}  // namespace zorv
