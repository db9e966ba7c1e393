// The window "Главное меню", the user's workplace: on the left the groups and subsystems the role
// may use, on the right the tasks of the selected subsystem, both read from the data module's
// tables that the login filled; a task leaf starts through StartForm (TreeStart.cpp). It keeps the
// last subsystem, task and expansion per user and enterprise, merges the enterprise's user menu,
// and warns when enterprise tables grow near their size limit.
#pragma once
#include <QTreeWidget>
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Form.h"

class QLabel;
class QTreeWidgetItem;

namespace zorv {

class TZorvTable;

// 1 while the tree window exists (but during an upgrade form): the reindex run refuses then to run
// beside other windows.
extern std::atomic<int> ReindexWindowCheck;

constexpr const char* kRootGroup = "{00000000-0000-0000-0000-000000000000}";

class TfrmTree : public TZ5Form {
  Q_OBJECT

public:
  explicit TfrmTree(QWidget* owner);
  ~TfrmTree() override;

  QTreeWidget* Subsystems() const { return tvSubsystems_; }
  QTreeWidget* Detail() const { return tvDetail_; }
  std::string GroupCaption() const;
  std::string SubsystemCaption() const;

  // Starts the selected task leaf, or toggles a folder when `toggle`.
  void PreStart(bool toggle);
  std::string GetCodeSubsystem() const;
  std::string GetIdSubSystem() const;
  std::string GetIdSelectedNode() const;
  std::string GetAppReportId() const;
  // "subsystem;folder;leaf": selects level by level and starts the leaf found last.
  void RunNodeByPath(const std::string& path);
  // Every leaf of the workplace, one line each: the subsystem's caption and the captions down to
  // the leaf, joined by ";". False (and logged) when the file could not be written.
  bool SaveTreeToFile(const std::string& fileName);
  void CheckDatabaseSizes();
  void SetTreeFontSize(int size);
  // The two panels enabled again (a modal window began).
  void EnablePanels();
  // Starts a task node (TreeStart.cpp).
  void StartForm(const TSubSystemData* node);
  // The node record of an item of either tree; null when it has none.
  const TSubSystemData* NodeOf(const QTreeWidgetItem* item) const;
  bool EnterMark = false;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormShow();
  void LoadUserMenu();
  void LoadSubsystemLevel(const std::string& parentId, QTreeWidgetItem* parent);
  void LoadNodeLevel(const std::string& parentId, QTreeWidgetItem* parent);
  QTreeWidgetItem* AddNode(QTreeWidget* tree, QTreeWidgetItem* parent, const std::string& caption,
                           std::unique_ptr<TSubSystemData> record, bool hasChildren);
  void FreeNodeData(QTreeWidget* tree);
  void SubsystemChanged(QTreeWidgetItem* item);
  void DetailChanged(QTreeWidgetItem* item);
  void Expanding(QTreeWidgetItem* item, bool left);
  void StartNode(const TSubSystemData& node);

  QWidget* Panel2_ = nullptr;
  QLabel* img_ = nullptr;
  QLabel* lblGroup_ = nullptr;
  QLabel* imgSubSystem_ = nullptr;
  QLabel* lblSubsystem_ = nullptr;
  QWidget* pnlLeft_ = nullptr;
  QWidget* pnlRight_ = nullptr;
  QTreeWidget* tvSubsystems_ = nullptr;
  QTreeWidget* tvDetail_ = nullptr;
  std::map<const QTreeWidgetItem*, std::unique_ptr<TSubSystemData>> records_;
  std::string savedSvrid_, savedDetid_;
  QTreeWidgetItem* subsystemToSelect_ = nullptr;
  QTreeWidgetItem* taskToSelect_ = nullptr;
  bool overLabel_ = false;
  bool overSubsystemLabel_ = false;
  bool shown_ = false;
  bool changing_ = false;
  QPointer<QWidget> priceLabels_;
};

// The tree window while it exists.
TfrmTree* TreeWindow();
// Made (owned by the main window, an MDI child) and shown when there is none.
void CreateTreeWindow();
void DestroyTreeWindow();
// The tree window cut again to the client area (the main window was placed after it was made).
void FitTreeIntoClient();
// The -N path and the test export: through the tree window when it exists.
void RunNodeByPath(const std::string& path);

}  // namespace zorv
