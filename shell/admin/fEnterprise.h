// The enterprise card "Создание предприятия": creates an enterprise from a reference archive of the
// server part (a working or a demonstration database of a chosen type), connects an existing
// database folder, or edits the card of the enterprise in use; and the registration that follows:
// the register row, its copy LabelInfo.dat in the database folder, the server's SP\crnewent and the
// administrator's role links.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Form.h"
#include "shell/database/zorvtable.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace zorv {

class RegistrationTurn;
class TZrvConnection;

// One row of the server's industry settings (request 2041).
struct BranchTuneRow {
  std::string GUIDTUNE, TYPEBASE;
  int ISDEMO = 0;
  std::string TYPENAME, FILE;
  int ISSYSTEM = 0, ISBUY = 0;
};
// The lines of the server's text, values split at tabs (leading blanks skipped, a quoted value kept
// whole); a line without values gives no row.
std::vector<BranchTuneRow> ParseBranchTune(const std::string& text);

// One entry of the desktop program's set-up list: the set-up's GUID and its reference archive.
struct TBranchTune {
  std::string GUIDTUNE;  // at most 38 characters
  std::string File;
};

class TfrmEnterprise : public TZ5CustomSysForm {
public:
  // `userName`: given when the card is opened from the login (empty otherwise).
  explicit TfrmEnterprise(const std::string& userName, QWidget* owner = nullptr);

  // The desktop program lists the types alone and their industry settings in a list of their own
  // (`cbBranchTune`), refilled whenever the type or the working/demo choice changes; the library
  // combines both in the type list.
  static inline bool SeparateSetupList = false;
  ~TfrmEnterprise() override;

  // Prepares the card for the mode (0 create or connect, 1 edit) with the given paths; false when
  // it cannot open (the reason shown). `Run` shows it modally: true when it closed with OK.
  bool Prepare(int mode, const std::string& localPath = {}, const std::string& networkPath = {});
  bool StartEnt(int mode, const std::string& localPath = {}, const std::string& networkPath = {});
  // The turn at a database folder that the caller holds (a restore that unpacked the folder the
  // card is to register): a click at that folder registers under it instead of being told that
  // the folder is busy.
  void LendTurn(std::shared_ptr<RegistrationTurn> turn) { lent_ = std::move(turn); }

  // "Создать" / "Сохранить".
  void Button1Click();
  // A server notice "CreateEnterprise:<text>;<position>".
  void ShowServerProgress(const std::string& message);
  // The card open at the moment (the data module's notices go to it); null when none.
  static TfrmEnterprise* Current();

  // Registration (the card's fields give the paths, the name and the remark).
  bool OpenLabelGetIDs();
  int MakeEnterPrise(const TBaseType& record, bool newBase);
  bool RunSp_CrNewEnt(bool newBase, const std::string& guid, const std::string& guidInUse, bool a, bool b,
                      int& errorFlag, std::string& errorText);

  // The file a database folder holds while its registration is unfinished: made before the
  // reference archive is unpacked into it (or before a connected folder's row is sent), removed
  // once the enterprise has its roles and links. A desktop that ends part way leaves it behind.
  // The desktop registering at the folder holds a lock on it (RegistrationTurn).
  static const char* const kUnfinishedMark;
  // A register row at the card's paths: none, one whose registration was completed, or one whose
  // registration was cut off (the server never gave it its roles, or the folder keeps the mark).
  enum class Registered { None, Finished, Unfinished };
  Registered RegisteredAt(const std::string& local, const std::string& network, std::string& guid);
  // Runs the steps of a registration cut off after its row was sent: the label copy as registered,
  // SP\crnewent, the administrator's links. 0 completed, 1 failed (the row stays for the next try).
  int CompleteRegistration(const std::string& guid, bool newBase);

  QRadioButton *rb1 = nullptr, *rb2 = nullptr, *rb3 = nullptr;
  QLineEdit *les1 = nullptr, *le1 = nullptr, *le3 = nullptr, *le4 = nullptr;
  QComboBox* le2 = nullptr;
  QComboBox* cbBranchTune = nullptr;  // with SeparateSetupList only
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *xbButton1 = nullptr;
  QWidget *pnlrb = nullptr, *Panel4 = nullptr;
  QProgressBar* pb1 = nullptr;
  QLabel* lblStatus = nullptr;

  // The entries of the type list as the radio buttons choose them.
  struct TypeEntry {
    std::string text;
    TBaseType record;
  };
  const std::vector<TypeEntry>& ShownEntries() const { return shown_; }
  // The entries of the set-up list (SeparateSetupList).
  const std::vector<TBranchTune>& SetupEntries() const { return tunes_; }

private:
  void rbClick(int tag);
  void SetBranchTune(const std::string& guid, const std::string& typeLetter);
  void FillTypes(const std::vector<TypeEntry>& entries);
  void PathChanged(bool localChanged);
  void EnaDisPnl(bool enable);
  bool CheckBaseVersion() const;
  // The chosen type with its industry setting; none when either is missing.
  std::optional<TypeEntry> ChosenEntry() const;
  void FillSetupList();
  std::string LookupFieldValue(const std::string& file, const std::string& keyField, const std::string& keyValue,
                               const std::string& resultField);
  void CreateMarkerFiles();
  void SaveLabelInfo();
  // The pairs of the database folder's LabelInfo.dat into the register row (fields it has).
  void ReadLabelInfoIntoRow(const std::string& file);
  void LinkAdministrator(const std::string& guid);
  // The server's part of a registration whose row is in the register, then the administrator's
  // links; false when the server's part failed.
  bool FinishRegistration(bool newBase, const std::string& guid);
  std::string UnfinishedMarkPath() const;
  // Takes this desktop's turn at the database folder into `turn_` (and clears what a killed
  // unpacking left there), or raises the card's warning.
  void TakeTurn();
  void MarkUnfinished();
  bool UnfinishedMarked() const;
  void DropUnfinishedMark();
  static int32_t ProgressCallback(int64_t processed, int64_t unused, int64_t total);

  std::string userName_;
  int mode_ = 0;
  std::string dbFolder_, entName_, nextCode_;
  bool netFolderFailed_ = false;
  std::set<int> usedIds_;
  std::vector<std::string> names_;
  std::vector<BranchTuneRow> branchTune_;
  std::vector<TypeEntry> work_, demo_, shown_;
  std::vector<TBranchTune> tunes_;
  std::string wantedTune_;  // the set-up the set-up list selects when it has it
  int64_t freeBytes_ = 0, totalBytes_ = 0;
  bool firstProgress_ = false;
  bool cancel_ = false;
  TZorvTable BT_;  // the register, open from OpenLabelGetIDs until registration posts it
  std::shared_ptr<RegistrationTurn> turn_;  // held while a click registers at the folder
  std::shared_ptr<RegistrationTurn> lent_;  // the caller's turn at the folder (LendTurn)
};

// The card's rules for the two folders of an enterprise: both given, absolute, well formed and in
// Latin letters. Gives them trimmed with a closing separator, or raises the card's warning.
void CheckEnterpriseFolders(std::string& local, std::string& network);

// Refuses, with the card's warning, a local folder the server would not keep an enterprise in
// (outside its data folder; a folder still to be made is judged by its nearest existing parent).
void CheckServerMayHold(TZrvConnection& pro, const std::string& local);

// The card's entry point: mode 0 create or connect, 1 edit; `userName` when opened from the login.
bool StartEnt(int mode, const std::string& userName);

}  // namespace zorv
