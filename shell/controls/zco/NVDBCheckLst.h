// The report dialogs' multiple-choice list: one item per record of a data set (the list field's
// text, keyed by the key field), a check box per item in three states, and the checked items in
// the order they were checked. Their keys joined by the character 01h are the text form saved
// with the report parameters.
#pragma once
#include <QListWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/ui/components.h"

class QDialog;
class QLineEdit;

namespace zorv {

class TNVDBCheckListBox;

// The key of a loaded item.
struct TNVDataObject {
  std::string text;
  int64_t integer = 0;
};

class TNVDBCheckListBoxLink : public data::DataLink {
public:
  explicit TNVDBCheckListBoxLink(TNVDBCheckListBox* list) : list_(list) {}

protected:
  void ActiveChanged() override;

private:
  TNVDBCheckListBox* list_;
};

enum class CheckState { Unchecked = 0, Checked = 1, Grayed = 2 };

class TNVDBCheckListBox : public QListWidget, public ui::Component {
  Q_OBJECT
  ZORV_UI_PUBLISHED(TNVDBCheckListBox)
public:
  explicit TNVDBCheckListBox(ui::Component* owner = nullptr, QWidget* parent = nullptr);
  ~TNVDBCheckListBox() override;
  QWidget* widget() override { return this; }

  data::DataSource* GetDataSource() const { return link_.GetDataSource(); }
  void SetDataSource(data::DataSource* source);
  std::string KeyField, ListField;
  bool Flat = true;
  bool AllowGrayed = false;
  ui::Color HeaderColor, HeaderBackgroundColor;
  std::function<void()> OnClickCheck;
  ui::EventHandler OnClickCheckEvent;
  // The list's own click (the user's press on an item, a move of the current item by a key) and
  // double click.
  ui::EventHandler OnClickEvent, OnDblClickEvent;

  // Items (texts Windows-1251).
  int Count() const { return count(); }
  std::string ItemText(int index) const;
  // Every item's text; setting them replaces the items by keyless ones (a form text's Items).
  std::vector<std::string> ItemTexts() const;
  void SetItemTexts(const std::vector<std::string>& texts);
  int AddItem(const std::string& text, std::unique_ptr<TNVDataObject> key = nullptr);
  void DeleteItem(int index);
  void ClearItems();

  bool GetChecked(int index) const;
  CheckState GetState(int index) const;
  void SetChecked(int index, bool flag);
  void SetState(int index, CheckState state);
  void CheckAll();
  void UncheckAll();
  // The user's toggle of an item (click in its check area, space).
  void Toggle(int index);

  // The key of an item: an integer for integer key fields, else its text; null without a key.
  data::Value GetKey(int index) const;
  data::Value GetSelectedKey(int n) const;
  int SelectedCount() const { return int(selected_.size()); }
  std::string SelectedText(int n) const;
  std::string GetSelKeysAsString() const;
  void SetSelKeysAsString(const std::string& text);

  // Loads the items from the linked data set (raises the load errors).
  void LoadItems();
  // One find request: from the find start, then from the top; `contains` finds anywhere.
  bool FindText(const std::string& text, bool contains);
  // Opens the find window below the list.
  void ShowFind(bool contains);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Entry {
    CheckState state = CheckState::Unchecked;
    std::unique_ptr<TNVDataObject> key;
  };
  Entry& EntryAt(int index);
  const Entry& EntryAt(int index) const;
  // A left press in an item's check area toggles it; false for any other press.
  bool PressInCheckArea(QMouseEvent* event);
  void StateChanged(int index, CheckState old);
  void Repaint(int index);
  void ClickCheck();
  void Fire(const ui::EventHandler& event);
  std::string KeyText(const TNVDataObject* key) const;

  TNVDBCheckListBoxLink link_;
  // Entries keep their address: the checked list names them, keyless items (a form text's
  // Items) included.
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<const Entry*> selected_;  // in check order
  bool integerKeys_ = false;
  int findStart_ = 0;
  bool findContains_ = false;
  QDialog* findDialog_ = nullptr;
  QLineEdit* findEdit_ = nullptr;
};

}  // namespace zorv
