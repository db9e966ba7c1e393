// Registration of the enterprise card: the register row, LabelInfo.dat, SP\crnewent, the new
// working base's script-side set-up and the administrator's role links.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/sql/literal.h"
#include "shell/admin/adminutil.h"
#include "shell/admin/fEnterprise.h"
#include "shell/admin/registerfolder.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/QtText.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/ShellModule.h"
#include "shell/core/StoredProc.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Utils.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/enterpriserules.h"
#include "shell/database/labelinfo.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// Posts the register row and hands the table back to the server; a refusal is an error.
void SendRegister(TZorvTable& bt) {
  // A table in browse state has no pending row, so Post is called just for an edit or an insert.
  // SaveLabelInfo has to run before this function, because the final Close takes away the row it
  // copies from.
  if (bt.State() == data::DataSetState::Edit || bt.State() == data::DataSetState::Insert) bt.Post();
  // On refusal the exception leaves before Close, so BT_ is still open; MakeEnterPrise closes it
  // in its handler.
  if (!bt.UpdateBatchTmpTable())
    throw Z5ShowWarning(W("Не удалось записать картотеку предприятий.") +
                        (bt.HandBackError().empty() ? std::string() : "``" + bt.HandBackError()));
  bt.Close();
}

}  // namespace

// One pass over the register gathers what a new row has to avoid or continue: the ids in use, the
// names in use and the next code. On success BT_ stays open, and MakeEnterPrise appends its row to
// it.
bool TfrmEnterprise::OpenLabelGetIDs() {
  try {
    OpenRegister(BT_, "order by lbl_id asc");
    std::vector<std::string> codes;
    usedIds_.clear();
    names_.clear();
    for (BT_.First(); !BT_.Eof(); BT_.Next()) {
      codes.push_back(FieldText(BT_, "LBL_CODE"));
      int64_t id = BT_.FieldByName("LBL_ID").AsInteger();
      // The set holds ids from 0 to 255; a row with 300 or -1 is not recorded as using a number.
      if (id >= 0 && id <= 255) usedIds_.insert(int(id));
      names_.push_back(FieldText(BT_, "LBL_NAME"));
    }
    nextCode_ = NextLabelCode(LargestLabelCode(codes));
    return true;
  } catch (const Z5ShowWarning&) {
    // The register's refusal, said once (or already said by the connection): the caller adds nothing.
    throw;
  } catch (const std::exception& e) {
    ReportException(e, "TfrmEnterprise.OpenLabelGetIDs");
    return false;
  }
}

// Copies the folder's saved values into the current row of BT_, which must already be in edit or
// insert state. MakeEnterPrise calls it before its own assignments, so the paths, the active flag
// and the GUID decided there replace what the file brought.
void TfrmEnterprise::ReadLabelInfoIntoRow(const std::string& file) {
  for (const auto& [name, value] : ReadLabelInfoPairs(file)) {
    data::Field* f = BT_.FindField(name);
    if (!f) continue;
    // The counterpart of SaveLabelInfo, which writes booleans as "1" or "0"; a text other than "1"
    // reads as false.
    if (f->DataType() == data::FieldType::Boolean) f->SetAsBoolean(value == "1");
    else f->SetAsString(value);
  }
}

// Writes the current row of BT_ to the database folder. The table must be open on the right row,
// so callers run it after the last field is set and before the table is closed.
void TfrmEnterprise::SaveLabelInfo() {
  LabelInfoPairs pairs;
  // Every field of the register row; the server's own columns ("_STATE_") are not the row's.
  for (int i = 0; i < BT_.FieldCount(); ++i) {
    const data::Field& f = BT_.Fields(i);
    if (f.FieldName().empty() || f.FieldName()[0] == '_') continue;
    // Booleans become "1" or "0" and other values are trimmed text: a true lbl_active gives the
    // pair LBL_ACTIVE and "1".
    std::string value = f.DataType() == data::FieldType::Boolean ? (f.AsBoolean() ? "1" : "0") : base::trimmed(f.AsString());
    pairs.emplace_back(base::upper1251(f.FieldName()), value);
  }
  std::string error;
  const std::string file = base::joinPath(base::toLinuxPath(dbFolder_), "LabelInfo.dat");
  if (!WriteLabelInfoDat(file, pairs, &error)) throw Z5ShowWarning(error);
}

// Makes three empty files in the database folder; O_TRUNC empties one that exists already, so a
// repeated attempt ends in the same state.
void TfrmEnterprise::CreateMarkerFiles() {
  for (const char* name : {"New.New", "First.First", "Two.Two"}) {
    const std::string path = base::resolveForCreate(base::joinPath(dbFolder_, name));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The result of close is checked too, since a file system may report a failed write just then.
    // When open fails, the condition stops before close is tried.
    if (fd < 0 || ::close(fd) != 0) throw std::runtime_error(W("Ошибка ввода/вывода: ") + path);
  }
}

// Scans the table from the top and returns the result field of the first row whose trimmed key
// equals keyValue, case included. A missing file and a missing row both give an empty string, so
// callers cannot tell them apart and treat either as "no such role or user".
std::string TfrmEnterprise::LookupFieldValue(const std::string& file, const std::string& keyField,
                                             const std::string& keyValue, const std::string& resultField) {
  auto found = base::findExisting(base::toLinuxPath(file));
  if (!found) return {};
  TZorvTable t;
  t.OEMTranslate = false;
  t.SetTableName(*found);
  t.Open();
  std::string result;
  for (t.First(); !t.Eof(); t.Next())
    if (base::trimmed(t.FieldByName(keyField).AsString()) == keyValue) {
      result = base::trimmed(t.FieldByName(resultField).AsString());
      break;
    }
  t.Close();
  return result;
}

const char* const TfrmEnterprise::kUnfinishedMark = "Register.New";

namespace {

// Adds the link of a user to a role unless the table holds it already (a registration completed
// on a second try runs this again).
void AddRoleLink(const std::string& file, const std::string& roleId, const std::string& userId) {
  // Here a missing table is an error, unlike in LookupFieldValue: the role was found, so a link
  // that cannot be stored must stop the registration before its mark is removed.
  auto found = base::findExisting(base::toLinuxPath(file));
  if (!found) throw Z5ShowWarning(W("Не найдена таблица ") + Quoted(file) + ".");
  TZorvTable t;
  t.OEMTranslate = false;
  t.SetTableName(*found);
  t.Open();
  for (t.First(); !t.Eof(); t.Next())
    if (base::trimmed(t.FieldByName("ID_ROLE").AsString()) == roleId &&
        base::trimmed(t.FieldByName("ID_USER").AsString()) == userId) {
      t.Close();
      return;
    }
  t.Append();
  // The function serves two tables, roleslink.dbf and userroles.dbf; the link's own id is filled
  // in where the table has a field for it.
  if (data::Field* id = t.FindField("ID_RLINK")) id->SetAsString(NewGuidString());
  t.FieldByName("ID_ROLE").SetAsString(roleId);
  t.FieldByName("ID_USER").SetAsString(userId);
  t.Post();
  t.Close();
}

// The role the system database keeps for the enterprise gets, in the enterprise's own rights, the
// rights of the database's own administrator role `own`: the server gives a role the menu tree of its
// rights in the enterprise, and the role is new at every registration. Rights it has already stay.
void GrantAdministratorRights(const std::string& folder, const std::string& own, const std::string& proRole) {
  // The file name is appended directly, so `folder` must end with a separator. With no rights
  // table, or with either role id empty, nothing is granted and no error is raised.
  auto found = base::findExisting(base::toLinuxPath(folder + "rolesright.dbf"));
  if (own.empty() || proRole.empty() || !found) return;
  TZorvTable t;
  t.OEMTranslate = false;
  t.SetTableName(*found);
  t.Open();
  // The rights are collected first and appended afterwards, so the scan does not run over rows it
  // has just added.
  std::vector<std::pair<std::string, int64_t>> granted;
  std::set<std::string> held;
  for (t.First(); !t.Eof(); t.Next()) {
    const std::string role = base::trimmed(t.FieldByName("ID_ROLES").AsString());
    const std::string node = base::trimmed(t.FieldByName("IDTREENODE").AsString());
    if (role == own) granted.emplace_back(node, t.FieldByName("ALLOWED").AsInteger());
    if (role == proRole) held.insert(node);
  }
  // If `own` has rights on nodes A, B and C and `proRole` already holds B, rows for A and C are
  // added with their ALLOWED values copied. The existing B row stays as it is, even if its ALLOWED
  // differs, which also makes a second run harmless.
  for (const auto& [node, allowed] : granted) {
    if (held.count(node)) continue;
    t.Append();
    t.FieldByName("ID").SetAsString(NewGuidString());
    t.FieldByName("ID_ROLES").SetAsString(proRole);
    t.FieldByName("IDTREENODE").SetAsString(node);
    t.FieldByName("ALLOWED").SetAsInteger(allowed);
    t.Post();
  }
  t.Close();
}

}  // namespace

// Makes up to two links for the user who opened the card from the login: one in the new database's
// tables and one in the system database. Each is skipped when its role is not found, and an
// unknown user name ends the work without an error. It must follow SP\crnewent, which creates the
// system role looked up by ID_LABEL.
void TfrmEnterprise::LinkAdministrator(const std::string& guid) {
  const TActiveConfig& c = ActiveConfig;
  const std::string network = base::withTrailingSeparator(base::trimmed(FromQ(le1->text())));
  const std::string userId = LookupFieldValue(c.DB_PRO_PATH + "users.dbf", "NAME", userName_, "ID");
  if (userId.empty()) return;
  // The new database's own administrator role, where it keeps roles of its own.
  if (const std::string role = LookupFieldValue(network + "roles.dbf", "ROLENAME", "Admin", "ID"); !role.empty())
    AddRoleLink(network + "roleslink.dbf", role, userId);
  // The role SP\crnewent gave the enterprise in the system database: the log-in offers a user the
  // enterprises of his roles there.
  if (const std::string role = LookupFieldValue(c.DB_PRO_PATH + "roles.dbf", "ID_LABEL", guid, "ID"); !role.empty())
    AddRoleLink(c.DB_PRO_PATH + "userroles.dbf", role, userId);
}

std::string TfrmEnterprise::UnfinishedMarkPath() const {
  return base::joinPath(base::toLinuxPath(dbFolder_), kUnfinishedMark);
}

// Once turn_ is set, the mark is kept, tested and dropped through it instead of through the file
// path. A lent turn is passed along so that a folder already held by the caller is not refused as
// busy.
void TfrmEnterprise::TakeTurn() {
  const TurnRefusal texts{W("Предприятие не будет создано."), W("Предприятие в папке ") + Quoted(dbFolder_) +
                                                                   W(" сейчас создаётся с другого рабочего места.")};
  if (turn_) RefuseBusyFolder(texts);  // a click of this card is still registering
  // The mark file may not exist yet, hence a path resolved for creation rather than a search for
  // an existing file.
  turn_ = TakeFolderTurn(base::resolveForCreate(UnfinishedMarkPath()), texts, lent_);
}

void TfrmEnterprise::MarkUnfinished() {
  // The turn's own mark: rewriting it would put another file, unlocked, in its place.
  if (turn_) {
    if (!turn_->Keep()) throw Z5ShowWarning(W("Не удалось записать ") + Quoted(base::diskNameTo1251(turn_->path())));
    return;
  }
  // Without a turn nobody here holds a lock on the mark, so an empty file can be put in place by
  // its path.
  std::string error;
  if (!base::writeFileAtomic(base::resolveForCreate(UnfinishedMarkPath()), "", &error)) throw Z5ShowWarning(error);
}

// Without a turn, the presence of the file is not enough: MarkedUnfinished must confirm it as
// well.
bool TfrmEnterprise::UnfinishedMarked() const {
  if (turn_) return turn_->Marked();
  const auto found = base::findExisting(UnfinishedMarkPath());
  return found && MarkedUnfinished(*found);
}

void TfrmEnterprise::DropUnfinishedMark() {
  if (turn_) {
    if (!turn_->Drop()) throw std::runtime_error(W("Не удалось удалить ") + turn_->path());
    return;
  }
  // A mark that is already gone counts as success, so dropping it twice does no harm.
  if (auto found = base::findExisting(UnfinishedMarkPath())) {
    if (::unlink(found->c_str()) != 0) throw std::runtime_error(W("Не удалось удалить ") + *found);
    // Syncing the folder makes the removal last through a power cut; a mark that came back would
    // make RegisteredAt report a completed enterprise as unfinished.
    base::syncFolder(base::parentPath(*found));
  }
}

// The mark is looked for in dbFolder_, not in `local`, so dbFolder_ must already be set for the
// same enterprise. When no row matches, `guid` is left unchanged.
TfrmEnterprise::Registered TfrmEnterprise::RegisteredAt(const std::string& local, const std::string& network,
                                                        std::string& guid) {
  Registered found = Registered::None;
  // Several rows may share the paths, and the first unfinished one ends the search. If G1 has its
  // role, G2 has none and the folder has no mark, the answer is Unfinished with G2. If both are
  // complete, `guid` is that of the last row.
  for (const std::string& g : RegisterGuidsAt(BT_.ZorvConnection(), local, network)) {
    // A system database this desktop cannot read tells nothing: the row then counts as completed.
    bool roleless = false;
    if (base::findExisting(base::toLinuxPath(ActiveConfig.DB_PRO_PATH + "roles.dbf")))
      roleless = LookupFieldValue(ActiveConfig.DB_PRO_PATH + "roles.dbf", "ID_LABEL", g, "ID").empty();
    // The test groups as (roleless || marked): a missing role or a mark is enough on its own. The
    // mark belongs to the folder, so when it is present the first row found already counts as
    // unfinished.
    found = roleless || UnfinishedMarked() ? Registered::Unfinished : Registered::Finished;
    guid = g;
    if (found == Registered::Unfinished) break;
  }
  return found;
}

// The order matters: the procedure creates the system role, the rights and links then refer to it,
// and the mark goes last. A crash or exception in between leaves the mark, so the registration can
// be completed later. False means that the procedure step failed; failures in the later steps
// arrive at the caller as exceptions.
bool TfrmEnterprise::FinishRegistration(bool newBase, const std::string& guid) {
  lblStatus->setText(Q(W("Создание админа")));
  // These starting values are sent to the procedure as its last two parameters and replaced by
  // what it returns.
  int errorFlag = 1;
  std::string errorText = "x";
  if (!RunSp_CrNewEnt(newBase, guid, ActiveConfig.DB_WORK_GUID, true, false, errorFlag, errorText)) return false;
  const std::string network = base::withTrailingSeparator(base::trimmed(FromQ(le1->text())));
  // Both role ids are looked up after the procedure has run; if either comes back empty,
  // GrantAdministratorRights does nothing.
  GrantAdministratorRights(network, LookupFieldValue(network + "roles.dbf", "ROLENAME", "Admin", "ID"),
                           LookupFieldValue(ActiveConfig.DB_PRO_PATH + "roles.dbf", "ID_LABEL", guid, "ID"));
  if (!userName_.empty()) LinkAdministrator(guid);
  DropUnfinishedMark();
  return true;
}

// Works from the row already in the register, but the later steps take the network folder from le1
// and the mark from dbFolder_. The card must therefore show the paths of this same enterprise
// before the call.
int TfrmEnterprise::CompleteRegistration(const std::string& guid, bool newBase) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor restores the cursor on each way out, including the returns inside the try and
  // its handler.
  struct CursorBack {
    ~CursorBack() { QApplication::restoreOverrideCursor(); }
  } cursorBack;
  try {
    lblStatus->setText(Q(W("Регистрация базы")));
    OpenRegister(BT_, "where lbl_guid == " + sql::foxString(guid));
    if (BT_.Eof()) throw Z5ShowWarning(W("Предприятие не найдено в картотеке предприятий."));
    // RunSp_CrNewEnt passes entName_ to SetPartCode, so the registered name is taken here rather
    // than whatever the card showed.
    entName_ = FieldText(BT_, "lbl_name");
    le3->setText(Q(entName_));
    // The cut may have come before the folder's copy of the row was written.
    SaveLabelInfo();
    // The table is released first because RunSp_CrNewEnt may open BT_ again to store the card
    // code.
    BT_.Close();
    return FinishRegistration(newBase, guid) ? 0 : 1;
  } catch (const std::exception& e) {
    if (BT_.Active()) BT_.Close();
    ReportException(e, "MakeEnterPrise");
    return 1;
  }
}

// Returns 0 when registered, 2 when a connected folder's two paths are already in the register,
// and 1 for other failures. The row is obtained by editing the enterprise in use, by reviving an
// inactive remote branch or by appending. Then the order is fixed: fields, LabelInfo.dat, mark,
// register, server part. `record` is read just when newBase is true.
int TfrmEnterprise::MakeEnterPrise(const TBaseType& record, bool newBase) {
  TActiveConfig& c = ActiveConfig;
  int result = 1;
  bool remote = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct CursorBack {
    ~CursorBack() { QApplication::restoreOverrideCursor(); }
  } cursorBack;
  std::string guid;
  bool rowSent = false;
  try {
    lblStatus->setText(Q(W("Регистрация базы")));
    const std::string network = base::withTrailingSeparator(base::trimmed(FromQ(le1->text())));
    const std::string local = base::withTrailingSeparator(base::trimmed(FromQ(les1->text())));
    const std::string name = base::trimmed(FromQ(le3->text()));
    const std::string remark = base::trimmed(FromQ(le4->text()));
    const std::string file = base::joinPath(base::toLinuxPath(dbFolder_), "LabelInfo.dat");
    if (mode_ == 0 && rb1->isChecked()) CreateMarkerFiles();
    if (mode_ == 1) {
      c.DB_WORK_PATH = network;
      c.DB_WORK_SRVPTH = local;
      c.DB_WORK_NAME = name;
      c.DB_WORK_REM = remark;
      OpenRegister(BT_, "where lbl_guid == " + sql::foxString(c.DB_WORK_GUID));
      if (BT_.Eof()) throw Z5ShowWarning(W("Предприятие не найдено в картотеке предприятий."));
      BT_.Edit();
      guid = c.DB_WORK_GUID;
    } else {
      // A remote branch is recognised by the type in the folder's own LabelInfo.dat, and just when
      // rb3 is chosen. It keeps the GUID from that file, while other additions start with a new
      // one.
      remote = IsRemoteType(ReadLabelInfoDat("LBL_TYPE", file)) && rb3->isChecked();
      if (remote) {
        const std::string g = ReadLabelInfoDat("LBL_GUID", file), p = ReadLabelInfoDat("PARENT_ID", file);
        if (!base::isGuidText(g) || !base::isGuidText(p))
          throw Z5ShowWarning(W("Не удалось получить идентификатор подключаемого удаленного филиала."));
        // An inactive row with the same GUID and parent is this branch's earlier registration, so
        // it is edited in place instead of getting a second row.
        OpenRegister(BT_, "where NOT LBL_ACTIVE AND LBL_GUID==" + sql::foxString(g) + " and PARENT_ID==" +
                              sql::foxString(p));
        if (!BT_.Eof()) {
          BT_.Edit();
        } else {
          // The search is repeated without the parent: a hit now means the GUID belongs to a
          // branch of another parent, and the connection is refused. With no hit the branch is new
          // and a row is appended.
          OpenRegister(BT_, "where NOT LBL_ACTIVE AND LBL_GUID==" + sql::foxString(g));
          if (!BT_.Eof())
            throw Z5ShowWarning(W("Идентификатор подключаемого удаленного филиала совпадает с идентификатором "
                                  "удаленного филала, относящегося к другому центральному комплексу. Подключение "
                                  "базы невозможно."));
          BT_.Append();
        }
      } else {
        // The register may still be open from OpenLabelGetIDs; if not, that call also fills the
        // names, ids and next code used below.
        if (!BT_.Active()) OpenLabelGetIDs();
        BT_.Append();
      }
      ReadLabelInfoIntoRow(file);
      if (remote) {
        guid = FieldText(BT_, "lbl_guid");
        std::string n = FieldText(BT_, "lbl_name");
        GenerateName(n, names_);
        BT_.FieldByName("lbl_name").SetAsString(n);
      } else {
        // A row copied from a reference archive or a connected folder carries that source's
        // identity, so the GUID, parent and code are replaced here. For a connected folder the
        // GUID is decided again further down.
        guid = NewGuidString();
        BT_.FieldByName("parent_id").SetAsString(base::kNullGuid);
        BT_.FieldByName("lbl_code").SetAsString(nextCode_);
      }
      // The id that came with LabelInfo.dat is the starting value; FindFreeId takes it by
      // reference and may change it to avoid the ids in usedIds_.
      int id = int(BT_.FieldByName("lbl_id").AsInteger());
      FindFreeId(id, usedIds_);
      BT_.FieldByName("lbl_id").SetAsInteger(id);
    }
    BT_.FieldByName("lbl_path").SetAsString(network);
    BT_.FieldByName("lbl_srvpth").SetAsString(local);
    // This also turns a revived remote branch, found above among the inactive rows, back into an
    // active one.
    BT_.FieldByName("lbl_active").SetAsBoolean(true);
    if (newBase) {
      // An edit keeps the row's GUID, types and card code; with newBase set it changes just the
      // name, the set-up and the remark besides the paths.
      if (mode_ == 0) {
        BT_.FieldByName("lbl_guid").SetAsString(guid);
        BT_.FieldByName("lbl_etype").SetAsString(record.Items[0]);
        BT_.FieldByName("lbl_type").SetAsString(record.Items[1]);
        BT_.FieldByName("card_id").SetAsString("1");
      }
      BT_.FieldByName("lbl_name").SetAsString(name);
      BT_.FieldByName("lbl_tune").SetAsString(record.Items[8]);
      if (!rb2->isChecked()) BT_.FieldByName("lbl_rem").SetAsString(remark);
    } else {
      // A connected folder must name its set-up. The value is checked for presence here; in mode 0
      // ReadLabelInfoIntoRow has already copied it into the row.
      const std::string tune = base::trimmed(ReadLabelInfoDat("LBL_TUNE", file));
      if (tune.empty()) throw Z5ShowWarning(W("Не удалось получить идентификатор Отраслевой настройки."));
      if (!remote) {
        // A second table on the same connection does the scan, because moving through BT_ would
        // disturb the row being prepared.
        TZorvTable others;
        others.OEMTranslate = false;
        others.SetZorvConnection(BT_.ZorvConnection());
        if (others.OpenTmpTable("label", "")) {
          const std::string path = base::upper1251(FieldText(BT_, "lbl_path"));
          const std::string srvpath = base::upper1251(FieldText(BT_, "lbl_srvpth"));
          const std::string fileGuid = FieldText(BT_, "lbl_guid");
          bool guidTaken = false;
          for (others.First(); !others.Eof(); others.Next()) {
            // Both paths must match, ignoring case, for the folder to count as registered; sharing
            // one of them is no conflict.
            if (base::upper1251(FieldText(others, "lbl_path")) == path &&
                base::upper1251(FieldText(others, "lbl_srvpth")) == srvpath) {
              others.Close();
              // Set before the throw, since the handler reports the message and the function then
              // returns this value.
              result = 2;
              throw Z5ShowWarning(W("Предприятие не будет создано.``Предприятие, расположенное по указанному пути "
                                    "уже заведено в картотеке предприятий."));
            }
            if (base::equalNoCase1251(FieldText(others, "lbl_guid"), fileGuid)) guidTaken = true;
          }
          others.Close();
          // A connected folder keeps the GUID from its file when it is well formed and no register
          // row uses it. If a row already has that GUID, as with a copy of a registered database
          // in another folder, the new GUID made earlier stays.
          if (!guidTaken && base::isGuidText(fileGuid)) guid = fileGuid;
          BT_.FieldByName("lbl_guid").SetAsString(guid);
        }
      }
      guid = FieldText(BT_, "lbl_guid");
      std::string n = FieldText(BT_, "lbl_name");
      const std::string old = n;
      // GenerateName changes `n` in place and returns true when it had to, so the old name is
      // saved beforehand for the message.
      if (GenerateName(n, names_))
        ShowMessage(W("Название подключаемого предприятия, уже встречается в картотеке предприятий.``Название будет "
                      "заменено с ") + "'" + old + W("' на '") + n + "'",
                    diInformation);
      BT_.FieldByName("lbl_name").SetAsString(n);
      le3->setText(Q(n));
    }
    SaveLabelInfo();
    // Until its roles and links are made, the folder says its registration is unfinished: the next
    // card at these paths completes it.
    if (mode_ == 0) MarkUnfinished();
    SendRegister(BT_);
    // SendRegister has closed BT_ by now, so the handler's Close is meant for failures before this
    // point.
    rowSent = true;

    // A false result and an exception end differently. False removes the row from the register
    // again. An exception, such as a missing link table, goes to the handler: row and mark stay,
    // RegisteredAt reports Unfinished, and CompleteRegistration can carry on from there.
    if (mode_ == 0 && !FinishRegistration(newBase, guid)) {
      // A registration whose server part failed does not stay in the register.
      std::vector<data::Value> values{data::Value(guid), data::Value(int64_t(0)), data::Value(std::string("x"))};
      CallServerProc("SP\\deleteent", true, values, 2);
      // A connected folder is as it was; an unpacked one keeps the mark, so the next card unpacks it again.
      if (rb3->isChecked()) DropUnfinishedMark();
      return 1;
    }
    result = 0;
  } catch (const std::exception& e) {
    if (BT_.Active() && !rowSent) BT_.Close();
    ReportException(e, "MakeEnterPrise");
  }
  return result;
}

// First the server procedure, then, for a new working base, the set-up by the script session and
// the card code it returns. Exceptions are reported here and turned into false, so
// FinishRegistration sees a plain failure.
bool TfrmEnterprise::RunSp_CrNewEnt(bool newBase, const std::string& guid, const std::string& guidInUse, bool a, bool b,
                                    int& errorFlag, std::string& errorText) {
  const TActiveConfig& c = ActiveConfig;
  try {
    // The radio buttons give the kind: rb2 is 1, rb3 is 2, otherwise 0. Kinds 1 and 2 are done
    // once the procedure succeeds.
    const int kind = rb2->isChecked() ? 1 : rb3->isChecked() ? 2 : 0;
    std::vector<data::Value> v{data::Value(newBase),      data::Value(guid),         data::Value(guidInUse),
                               data::Value(a),            data::Value(b),            data::Value(int64_t(kind)),
                               data::Value(int64_t(0)),   data::Value(std::string()), data::Value(int64_t(errorFlag)),
                               data::Value(errorText)};
    if (!CallServerProc("SP\\crnewent", true, v, 9)) return false;
    // Elements 8 and 9 went in with the caller's values and now hold the procedure's answer; a
    // flag other than 0 makes the text the reported error.
    errorFlag = int(OutInt(v[8]));
    errorText = OutText(v[9]);
    if (errorFlag != 0) throw Z5ShowWarning(errorText);
    if (kind != 0) return true;
    const std::string folder = base::withTrailingSeparator(base::trimmed(FromQ(le1->text())));
    const std::string local = c.LocalServer ? "Y" : "N";
    const std::string program = HostProgramName();
    // Opened from the login, the card initialises the new database with full arguments, through
    // the library entry when it is loaded and otherwise through the script session. If bsys.bdll
    // cannot be started either, this step is skipped and the method goes on.
    if (!userName_.empty()) {
      if (Ext.InitDatabases) {
        Ext.InitDatabases(c.DB_PRO_PATH.c_str(), "A", local.c_str(), c.APP_PATH.c_str(), folder.c_str(),
                          c.TempPath.c_str(), "A", "", "", "A", program.c_str(), c.DB_WORK_TYPETUNE.c_str(), c.MainWnd,
                          0);
      } else if (RunBDLL("bsys.bdll SECONDS") != -1) {
        // The program keeps the script session itself and loads its system library at the log-in,
        // which has not run yet: the library is loaded the same way and given the new database.
        auto text = [](const std::string& s) { return XbsArg::Text(s); };
        xbsCall(0, "gcMainFunction",
                {text(c.DB_PRO_PATH), text("A"), text(local), text(c.APP_PATH), text(folder), text(c.TempPath),
                 text("A"), text(""), text(""), text("A"), text(program), text(c.DB_WORK_TYPETUNE)});
      }
    } else {
      auto text = [](const std::string& s) { return XbsArg::Text(s); };
      xbsCall(0, "gcMainFunction",
              {text(c.DB_PRO_PATH), text("A"), text(local), text(c.APP_PATH), text(dbFolder_), text(""), text(""),
               text(""), text(""), text(""), text("")});
    }
    // Must come after the session was given the new database and before it is returned to the
    // enterprise in use, or the code would be worked out in the wrong one.
    const std::string cardCode = xbsCallText(0, "SetPartCode", {XbsArg::Text(entName_)});
    if (!userName_.empty() || !c.DB_WORK_GUID.empty()) {
      // The script session gets its enterprise back.
      if (userName_.empty() && !c.DB_WORK_GUID.empty()) {
        auto text = [](const std::string& s) { return XbsArg::Text(s); };
        xbsCall(0, "gcMainFunction",
                {text(c.DB_PRO_PATH), text(c.DB_WORK_GUID), text(local), text(c.APP_PATH), text(c.DbFolder),
                 text(c.TempPath), text(c.UserId), text(c.ROLE_GUID), text(c.DB_WORK_NAME), text(c.DB_WORK_TYPE),
                 text(program), text(c.DB_WORK_TYPETUNE)});
      }
    }
    if (!cardCode.empty()) {
      // Nothing answers without a script session; the card code then stays as registered.
      OpenRegister(BT_, "where lbl_guid == " + sql::foxString(guid));
      if (!BT_.Eof()) {
        BT_.Edit();
        BT_.FieldByName("card_id").SetAsString(cardCode);
        // Saved before SendRegister closes the table, so LabelInfo.dat and the register row carry
        // the same card code.
        SaveLabelInfo();
        SendRegister(BT_);
      } else {
        BT_.Close();
      }
    }
    return true;
  } catch (const std::exception& e) {
    ReportException(e, "RunSp_CrNewEnt");
    return false;
  }
}

}  // namespace zorv
