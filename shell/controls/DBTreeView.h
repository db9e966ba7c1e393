// The data tree (TDBTreeView, form class xbDBTreeView): a hierarchy of records of a script data
// set, each with an identifier and its parent's, read level by level through a scope on the
// parent's 10-character key; selecting a node moves the data set there, a caption edit writes
// the record back.
#pragma once
#include <QTreeWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "shell/controls/xbControl.h"

namespace zorv {

class TApolloTable;
class TDataSource;

class TDBTreeView : public xbWidget<QTreeWidget> {
  ZORV_UI_PUBLISHED(TDBTreeView)
public:
  // The caption of the child that gives an unread node its expand button.
  static constexpr const char* kPlaceholder = "DASDASD";

  explicit TDBTreeView(ui::Component* owner = nullptr);
  ~TDBTreeView() override;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  const std::string& IDField() const { return idField_; }
  void SetIDField(std::string name);
  const std::string& ParentIDField() const { return parentIdField_; }
  void SetParentIDField(std::string name);
  int64_t RootID() const { return rootId_; }
  void SetRootID(int64_t id);
  std::string DisplayField, DisplayFieldDelimiter = " ", TreeIndex, SeekIndex;
  std::vector<std::string> StoredFieldsList;
  bool NextControlByEnter = true;
  ui::EventHandler OnRebuildTree, OnEditingNode, OnInsertingNode, OnDeletingNode, OnEditNode;
  // The platform tree's events as stored forms and scripts bind them by name. The tree raises
  // OnChanging, OnExpanding, OnCollapsing, OnEditing and OnEditingNode before the step, with the
  // node's identifier in `index`, its caption in `text` and var Allow in `cancel` (true on the way
  // in; false refuses the step), and OnChange, OnExpanded, OnCollapsed, OnEdited (var S in `text`:
  // the caption stored) and OnEditNode after it. The tree sorts nothing, draws no images and
  // inserts or deletes no records itself: OnCompare, OnGetImageIndex, OnCustomDrawItem, OnDeletion,
  // OnInsertingNode and OnDeletingNode only keep their handlers.
  ui::EventHandler OnChange, OnChanging, OnCollapsed, OnCollapsing, OnCompare, OnDeletion, OnEdited, OnEditing,
      OnExpanded, OnExpanding, OnGetImageIndex, OnCustomDrawItem;
  // No caption edits while set.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);

  // The node records in the order the nodes were built: the identifier, then the stored fields.
  const std::vector<std::vector<std::string>>& NodeRecords() const { return records_; }
  // Rebuilds the whole tree when the fields check out and the data set has records.
  void RebuildTree();
  // The identifier a node stands for.
  static int64_t NodeId(const QTreeWidgetItem* node);
  // The 10-character key of an identifier in the tree and seek indexes.
  static std::string KeyOf(int64_t id);

protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
  // Raises an event with var Allow for a node; false when a handler refused.
  bool Allowed(const ui::EventHandler& h, QTreeWidgetItem* node);
  void Notify(const ui::EventHandler& h, QTreeWidgetItem* node);
  TApolloTable* DataSet() const;
  bool CheckFields();
  bool AllowedIdField(const std::string& name, bool* exists) const;
  bool SetIdProperty(std::string& property, const std::string& other, std::string name);
  void Warn(const std::string& text) const;
  void LoadChildren(QTreeWidgetItem* parent, int64_t parentId);
  // A node's caption from the current record's DisplayField values.
  std::string RecordCaption() const;
  void SeekTo(int64_t id);
  // Puts the data set on the record of a node's identifier; false (the data set where it was)
  // when no record has it.
  bool OnNodeRecord(int64_t id);
  bool readOnly_ = false;
  void Expanded(QTreeWidgetItem* node);
  void ExpandedAllowed(QTreeWidgetItem* node);
  void Collapsed(QTreeWidgetItem* node);
  void CurrentChanged(QTreeWidgetItem* node, QTreeWidgetItem* previous);
  // The data set goes to the node now selected; then OnChange.
  void Selected(QTreeWidgetItem* node);
  void CaptionEdited(QTreeWidgetItem* node);
  void DataSetChanged();

  TDataSource* dataSource_ = nullptr;
  data::FieldDataLink link_;
  std::string idField_, parentIdField_;
  int64_t rootId_ = 0;
  std::vector<std::vector<std::string>> records_;
  bool syncLock_ = false, expansionLock_ = false;
  bool undoing_ = false;  // while a refused step is taken back
};

// Registers the form classes xbDBTreeView and xbTreeView (the platform's tree view).
void RegisterTreeClasses();

}  // namespace zorv
