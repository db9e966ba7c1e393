/*
 * Drives an open or save dialog over a catalog of numbered folders and items. Setup loads the
 * catalog and picks the starting folder, RefreshView rebuilds Entries for CurrentFolder, and
 * UpdateControls derives the highlight and the button states from Entries, Name and History.
 * Navigation, typing, ticking and selecting change that state and end in UpdateControls;
 * CloseQuery then decides whether the dialog may close. Two kinds of index are in use: positions
 * in Entries, valid until the next RefreshView, and catalog folder or item numbers, valid until
 * the next Reload.
 */
#include "shell/reportstore/zcoOpenSaveDialog.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// The cut at a byte count cannot split a character, since code page 1251 uses one byte for each.
// An empty prefix matches everything, so NameChanged rules out empty text first.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && base::equalNoCase1251(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// Searches the rows of the current folder only and answers a catalog item number, not a position
// in Entries. Folders and struck-out items never match.
int32_t TzcoOpenSaveDialog::FindItemByName(const std::string& text) const {
  for (const Entry& e : Entries)
    if (!e.IsFolder() && !e.deleted && base::equalNoCase1251(GetItemMatchText(e), text)) return e.Item();
  return -1;
}

// Answers a position in Entries, which may be a folder's row, or -1 when nothing is ticked.
int32_t TzcoOpenSaveDialog::GetFirstCheckedEntry() const {
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].checked) return int32_t(i);
  return -1;
}

// The sign of the first field tells folders from items: folder 0 is stored as -1 and folder 3 as
// -4, while item 0 is stored as 1. Zero stands for neither.
TzcoOpenSaveDialog::Entry TzcoOpenSaveDialog::FillFolderEntry(int32_t folder) const {
  return {~folder, GetFolderName(folder), IsFolderDeleted(folder), false, 47, {}};
}

TzcoOpenSaveDialog::Entry TzcoOpenSaveDialog::FillItemEntry(int32_t item) const {
  return {item + 1, GetItemName(item), IsItemDeleted(item), false, -1, {}};
}

int TzcoOpenSaveDialog::GetFolderImage(int32_t, bool virtualRoot, bool open) const {
  return virtualRoot ? 46 : open ? 48 : 47;
}

// Lists the root, the folders directly under it, and below the open one the chain down to
// CurrentFolder. With root 0, folders 1 and 2 under it and current folder 3 inside 1, the walk
// puts 3 on the path, then meets 2 and 1; the result is 0, 1, 3, 2 with indents 0, 1, 2, 1, and
// selected is 2.
std::vector<TzcoOpenSaveDialog::FolderComboEntry> TzcoOpenSaveDialog::FolderComboEntries(int* selected) const {
  const int32_t root = GetRootFolder();
  std::vector<FolderComboEntry> underRoot, path;
  int32_t pathFolder = CurrentFolder;
  bool topFound = false;
  // Parents have lower numbers than their sub-folders, so one walk downwards finds the whole path.
  for (int32_t f = GetFolderCount() - 1; f >= 0; --f) {
    if (IsSubFolder(root, f)) {
      const bool onPath = f == pathFolder;
      underRoot.push_back({1, onPath, f});
      topFound = topFound || onPath;
    } else if (f == pathFolder) {
      path.push_back({0, true, f});
      pathFolder = GetParentFolder(f);
    }
  }
  // Both lists were filled from high numbers to low, so they are read backwards to give catalog
  // order and parents before children.
  std::vector<FolderComboEntry> entries{{0, true, root}};
  int chosen = 0;
  for (auto it = underRoot.rbegin(); it != underRoot.rend(); ++it) {
    entries.push_back(*it);
    // Without a folder under the root on the path, as when the root itself is current, nothing is
    // expanded and the root's row stays chosen.
    if (!topFound || !it->open) continue;
    chosen = int(entries.size()) - 1;
    int32_t indent = 2;
    for (auto p = path.rbegin(); p != path.rend(); ++p) {
      entries.push_back({indent++, true, p->folder});
      chosen = int(entries.size()) - 1;
    }
  }
  if (selected) *selected = chosen;
  return entries;
}

std::string TzcoOpenSaveDialog::GetCannotDeleteItemText(int32_t) const { return W("Этот элемент удалять нельзя."); }
std::string TzcoOpenSaveDialog::GetCannotDeleteFolderText(int32_t) const { return W("Эту папку удалять нельзя."); }
std::string TzcoOpenSaveDialog::GetCannotChangeItemText(int32_t) const { return W("Этот элемент изменять нельзя."); }
std::string TzcoOpenSaveDialog::GetCannotChangeFolderText(int32_t) const { return W("Эту папку изменять нельзя."); }

// Fresh rows carry no ticks, so changing folder drops them. Name is left as it was, and the stable
// sort keeps catalog order among equal captions.
void TzcoOpenSaveDialog::RefreshView() {
  Entries.clear();
  for (int32_t f = 0; f < GetFolderCount(); ++f)
    if (IsSubFolder(CurrentFolder, f)) Entries.push_back(FillFolderEntry(f));
  for (int32_t i = 0; i < GetItemCount(); ++i)
    if (IsItemInFolder(CurrentFolder, i)) Entries.push_back(FillItemEntry(i));
  // Folders before items, each group by caption without regard to case.
  std::stable_sort(Entries.begin(), Entries.end(), [](const Entry& a, const Entry& b) {
    if (a.IsFolder() != b.IsFolder()) return a.IsFolder();
    return base::compareNoCase1251(a.caption, b.caption) < 0;
  });
  Selected = -1;
  UpdateControls();
}

void TzcoOpenSaveDialog::UpdateControls() {
  // Highlights the ticked row, or else the first one. This does not touch Name; only SelectEntry
  // carries a highlighted item over into it.
  if (Selected < 0 && !Entries.empty()) {
    int32_t checked = CheckBoxes ? GetFirstCheckedEntry() : -1;
    Selected = checked >= 0 ? checked : 0;
  }
  UpEnabled = GetParentFolder(CurrentFolder) >= 0;
  // Saving needs a name that is not just blanks; opening needs a name that matches a live item in
  // this folder. With check boxes and AllowNone, OkEnabled is not computed here, and CloseQuery
  // lets that case through by its own test.
  if (!CheckBoxes) {
    OkEnabled = SaveMode ? !SavedName().empty() : !Name.empty() && FindItemByName(Name) >= 0;
  } else if (!AllowNone) {
    OkEnabled = GetFirstCheckedEntry() >= 0 && !Name.empty() && FindItemByName(Name) >= 0;
  }
  BackEnabled = !History.empty();
}

void TzcoOpenSaveDialog::Setup(bool saveMode, const std::string& initialName, bool allowNone) {
  SaveMode = saveMode;
  AllowNone = allowNone;
  Reload();
  // The first folder found wins: the initial one, then the one stored by the last successful
  // close, then the root. The stored folder is a key, so it can be looked up only in the catalog
  // just loaded.
  CurrentFolder = GetInitialFolder();
  if (CurrentFolder < 0) {
    data::Value last = LoadLastFolder();
    if (!data::IsNull(last)) CurrentFolder = FindFolderByKey(last);
    if (CurrentFolder < 0) CurrentFolder = GetRootFolder();
  }
  RefreshView();
  Name = initialName;
  UpdateControls();
  // An open dialog takes the item it shows highlighted: OK is not off while an item looks chosen.
  if (!SaveMode && !CheckBoxes && Name.empty() && Selected >= 0 && size_t(Selected) < Entries.size() &&
      !Entries[size_t(Selected)].IsFolder())
    SelectEntry(Selected);
}

void TzcoOpenSaveDialog::GoToFolder(int32_t folder, bool remember) {
  if (folder == CurrentFolder) return;
  // The folder being left is pushed before RefreshView, so BackEnabled already counts it. At the
  // limit the oldest step is dropped.
  if (remember) {
    if (History.size() >= kHistoryLimit) History.pop_front();
    History.push_back(CurrentFolder);
  }
  CurrentFolder = folder;
  RefreshView();
}

void TzcoOpenSaveDialog::Back() {
  if (History.empty()) return;
  int32_t folder = History.back();
  History.pop_back();
  // Not remembered, or the next Back would return to the folder just left.
  GoToFolder(folder, false);
  // GoToFolder returns early when the folder is already current; BackEnabled must still follow the
  // shortened History.
  UpdateControls();
}

void TzcoOpenSaveDialog::Up() {
  int32_t parent = GetParentFolder(CurrentFolder);
  if (parent >= 0 || CurrentFolder >= 0) GoToFolder(parent, true);
}

bool TzcoOpenSaveDialog::OpenEntry(int index) {
  if (index < 0 || size_t(index) >= Entries.size()) return false;
  // A copy stays valid when GoToFolder rebuilds Entries.
  const Entry e = Entries[size_t(index)];
  if (e.IsFolder()) {
    // A folder entry never closes the dialog.
    if (!e.deleted) GoToFolder(e.Folder(), true);
    return false;
  }
  if (e.deleted) return false;
  // The opened entry is the one taken, also when it was highlighted already and never named.
  SelectEntry(index);
  return CloseQuery();
}

void TzcoOpenSaveDialog::SelectEntry(int index) {
  Selected = index;
  if (index >= 0 && size_t(index) < Entries.size()) {
    const Entry& e = Entries[size_t(index)];
    // A folder leaves Name alone, and so does an unticked item when check boxes are shown.
    if (!e.IsFolder() && (!CheckBoxes || e.checked)) Name = GetItemMatchText(e);
  }
  UpdateControls();
}

void TzcoOpenSaveDialog::NameChanged(const std::string& text) {
  Name = text;
  SelectionStart = text.size();
  if (!SaveMode && !text.empty()) {
    // Typing "Re" with an item "Report" gives Name "Report", SelectionStart 2 and TypedPrefix
    // "Re". Deleting the completed tail sends "Re" again, which is no longer than TypedPrefix, so
    // the tail stays deleted; "Rep" is longer and completes again.
    if (TypedPrefix.size() >= text.size() && StartsWithNoCase(TypedPrefix, text)) {
      // Characters were deleted: nothing is completed again.
      TypedPrefix = text;
    } else {
      for (const Entry& e : Entries) {
        if (e.IsFolder() || e.deleted) continue;
        const std::string match = GetItemMatchText(e);
        if (StartsWithNoCase(match, text)) {
          Name = match;
          SelectionStart = text.size();
          TypedPrefix = text;
          break;
        }
      }
    }
  }
  UpdateControls();
}

bool TzcoOpenSaveDialog::CloseQuery() {
  UpdateControls();
  if (!OkEnabled && !(CheckBoxes && AllowNone)) return false;
  int32_t candidate;
  std::string text;
  if (CheckBoxes) {
    int32_t checked = GetFirstCheckedEntry();
    candidate = checked < 0 ? -1
                            : (Entries[size_t(checked)].IsFolder() ? Entries[size_t(checked)].Folder()
                                                                    : Entries[size_t(checked)].Item());
    text = checked < 0 ? std::string() : Entries[size_t(checked)].caption;
  } else {
    text = SaveMode ? SavedName() : Name;
    candidate = FindItemByName(text);
  }
  bool may;
  // A candidate of -1 saves a new item; an existing one must pass CanOverwriteItem before SaveItem
  // runs.
  if (SaveMode) may = (candidate == -1 || CanOverwriteItem(candidate)) && SaveItem(candidate, text);
  else may = candidate == -1 ? (CheckBoxes ? AcceptNone() : AllowNone) : AcceptItem(candidate);
  if (may) StoreLastFolder(GetFolderKey(CurrentFolder));
  // An entry struck out on the way (gone from the store) may no longer be chosen: OK follows it.
  else UpdateControls();
  return may;
}

// The store pads names with blanks: blanks at the end are no part of a name.
std::string TzcoOpenSaveDialog::SavedName() const { return base::trimmedRight(Name); }

// Unlike the other entry methods, an index out of range throws here. The duplicate check covers
// live rows of the same kind in this folder and skips the entry itself, so "report" may become
// "Report".
bool TzcoOpenSaveDialog::RenameEntry(int index, const std::string& typedName) {
  Entry& e = Entries.at(size_t(index));
  if (e.deleted) return false;
  // A name of blanks is none: the entry keeps its name, as after Escape.
  const std::string newName = base::trimmedRight(typedName);
  if (newName.empty()) return false;
  for (const Entry& other : Entries)
    if (&other != &e && other.IsFolder() == e.IsFolder() && !other.deleted &&
        base::equalNoCase1251(other.caption, newName)) {
      // A name that differs only in letter case is the same name.
      Warn(e.IsFolder() ? W("Папка с таким именем уже существует.") : GetNameExistsText(newName));
      return false;
    }
  if (e.IsFolder()) {
    if (!CanRenameFolder(e.Folder())) {
      Warn(GetCannotChangeFolderText(e.Folder()));
      return false;
    }
    // False means the folder is gone from the store: it is marked in both the catalog and the row,
    // which stays in place struck out.
    if (!RenameFolder(e.Folder(), newName)) {
      Warn(W("Папка была удалена другим пользователем."));
      MarkFolderDeleted(e.Folder());
      e.deleted = true;
      return false;
    }
    SetFolderName(e.Folder(), newName);
  } else {
    if (!CanRenameItem(e.Item())) {
      Warn(GetCannotChangeItemText(e.Item()));
      return false;
    }
    if (!RenameItem(e.Item(), newName)) {
      Warn(GetItemDeletedText(e.Item()));
      MarkItemDeleted(e.Item());
      e.deleted = true;
      return false;
    }
    SetItemName(e.Item(), newName);
  }
  // The row is not sorted again, so the caller's index remains valid.
  e.caption = newName;
  return true;
}

void TzcoOpenSaveDialog::TickEntry(int index) {
  // At most one row stays ticked: ticking a second clears the first, and ticking the same row
  // again clears it.
  for (size_t i = 0; i < Entries.size(); ++i) Entries[i].checked = int(i) == index ? !Entries[i].checked : false;
  UpdateControls();
}

void TzcoOpenSaveDialog::RefreshCatalog() {
  // Folder numbers may change with Reload, so the current folder is carried across it by its key.
  const data::Value key = GetFolderKey(CurrentFolder);
  Selected = -1;
  Reload();
  CurrentFolder = FindFolderByKey(key);
  RefreshView();
}

// Answers the new folder's position in Entries, or -1 when it is not among the rows shown. The new
// folder is found by the key CreateFolder gave, not by its caption, which others may share.
int TzcoOpenSaveDialog::NewFolder() {
  const data::Value created = CreateFolder(CurrentFolder, W("Новая папка"));
  RefreshCatalog();
  const int32_t folder = FindFolderByKey(created);
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].IsFolder() && Entries[i].Folder() == folder) {
      Selected = int(i);
      return int(i);
    }
  return -1;
}

bool TzcoOpenSaveDialog::CanRenameEntry(int index) const {
  if (index < 0 || size_t(index) >= Entries.size() || Entries[size_t(index)].deleted) return false;
  const Entry& e = Entries[size_t(index)];
  return e.IsFolder() ? CanRenameFolder(e.Folder()) : CanRenameItem(e.Item());
}

bool TzcoOpenSaveDialog::CanDeleteEntry(int index) const {
  if (index < 0 || size_t(index) >= Entries.size() || Entries[size_t(index)].deleted) return false;
  const Entry& e = Entries[size_t(index)];
  return e.IsFolder() ? CanDeleteFolder(e.Folder()) : CanDeleteItem(e.Item());
}

// Permission is checked before the user is asked, and nothing is deleted without a yes. After true
// the rows have been rebuilt, so earlier positions no longer hold.
bool TzcoOpenSaveDialog::DeleteEntry(int index) {
  if (index < 0 || size_t(index) >= Entries.size() || Entries[size_t(index)].deleted) return false;
  const Entry e = Entries[size_t(index)];
  if (e.IsFolder()) {
    if (!CanDeleteFolder(e.Folder())) {
      Warn(GetCannotDeleteFolderText(e.Folder()));
      return false;
    }
    std::string question = W("Удалить папку '%s' вместе со всем содержимым?");
    question.replace(question.find("%s"), 2, GetFolderName(e.Folder()));
    if (!Ask(question)) return false;
    DeleteFolder(e.Folder());
  } else {
    if (!CanDeleteItem(e.Item())) {
      Warn(GetCannotDeleteItemText(e.Item()));
      return false;
    }
    if (!Ask(GetDeleteItemQuestion(e.Item()))) return false;
    DeleteItem(e.Item());
  }
  RefreshCatalog();
  return true;
}

}  // namespace zorv
