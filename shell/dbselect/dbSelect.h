// The login dialog "Подключение": the user page logs in to the application server on the system
// connection and checks the server and its server part; the roles page shows the user's
// enterprises and roles; confirming a role opens that enterprise on the work connection and loads
// the role's tree of subsystems and the groups of the left menu.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zorv {

class TZrvConnection;
class TZorvTable;

// The two connections the dialog works on (the data module's by default).
struct DBSelectConnections {
  TZrvConnection* pro = nullptr;   // the system database (ZrvCnnPro)
  TZrvConnection* work = nullptr;  // the enterprise (ZrvCnn)
};

// A node of the roles tree.
struct TZorvRole {
  std::string ID, ID_PARENT, RoleGuid, CName;
};

class TFormDBSelect : public QDialog {
public:
  TFormDBSelect(DBSelectConnections connections, bool askUser, QWidget* parent = nullptr);
  ~TFormDBSelect() override;

  // Runs the start steps; true when the dialog must still be shown (no result yet).
  bool Prepare();
  int Result() const { return result_; }

  // The pages and their steps.
  void SetActiveFrame(int page);
  int Page() const { return page_; }
  void ConnectServer();
  // The roles of the user, as a table; false when the server gave none.
  bool GetUserRoles();
  void ClearFillTree();
  void FreeRoles();
  void ApplyCommandLine();
  void act_OKExecute();
  bool act_OKEnabled() const;

  QComboBox* cbUser = nullptr;
  QLineEdit* edSvr = nullptr;
  QLineEdit* Edit3 = nullptr;
  QTreeWidget* tvRoles = nullptr;
  QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnBack = nullptr;
  QWidget *pnlUser = nullptr, *pnlDB = nullptr;

  // The tables the opening fills: the role's tree of subsystems and the left menu's groups.
  static TZorvTable* TreeTable();
  static TZorvTable* GroupsTable();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int r) override;

private:
  void OpenChosenEnterprise();
  // The roles read, or the warning of why not: the server's own reason alone (nothing more when
  // the connection's error road showed it already); "not found" only when nobody said why.
  void ReadRolesOrWarn();
  // The enterprise's folder holds no database: create, edit, remove (Shift) or leave it.
  void AskBadDatabasePath();
  void BuildLeftMenu();
  void FillTreeLevel(const std::string& key, QTreeWidgetItem* parent);
  void SelectFirst();
  // After a refused start: the role remembered last (the one of before the choice) is chosen again.
  void SetLastSelectedNode();
  void SetResult(int r);
  void RememberRole();
  void Finish(int r);
  void UpdateOk();
  const TZorvRole* RoleOf(QTreeWidgetItem* item) const;

  DBSelectConnections cnn_;
  std::unique_ptr<TZorvTable> roles_;
  int page_ = 0;
  int result_ = 0;
  bool applyUser_ = true;
  bool serverUnlocked_ = false;
  std::string lastRole_;
  // What a GetUserRoles that failed by an exception said.
  std::string rolesFailure_;
};

// Runs the dialog: 1 logged in with an enterprise opened, 2 cancelled, 3 the server part waits for
// a system upgrade, -1 an error while starting. Mode 0 asks for the user, 1 only for the role.
int StartDBSelect(int mode);
int StartDBSelect(int mode, DBSelectConnections connections);

// Makes StartDBSelect the shell's login dialog and installs the administration windows.
void InitDBSelect();

}  // namespace zorv
