/*
 * Restores an enterprise database from an .ace archive, either over an enterprise in the register
 * or into a new folder that is then registered. Prepare must succeed before the window is shown:
 * it fills records_, fileName_ and passwordFlag_, on which Button1Click relies. Button1Click
 * checks the archive from a scratch folder, takes the turn at the target folder, and for an
 * existing enterprise exclusive access too, then unpacks into a staging place and puts the files
 * in place. What it has closed or locked on the way is given back on success and on an exception
 * alike.
 */
#include "shell/admin/fExtractEnterprise.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>

#include "platform/archive/acecalls.h"
#include "platform/archive/archive.h"
#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/sql/literal.h"
#include "shell/admin/adminutil.h"
#include "shell/admin/fArcCustom.h"
#include "shell/admin/fEnterprise.h"
#include "shell/admin/registerfolder.h"
#include "shell/admin/restoreplace.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/Neighbours.h"
#include "shell/core/QtText.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Utils.h"
#include "shell/database/ZrvServerDLL.h"
#include "shell/database/enterpriserules.h"
#include "shell/database/labelinfo.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"
#include "shell/scriptforms/callbacks/Services.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

// Restoring into a registered enterprise keeps its label copy and its role tables.
const char* const kKeptFiles = "labelinfo.dat\rROLES.cdx\rroles.dbf\rROLESLINK.cdx\rRolesLink.DBF\rROLESRIGHT.cdx\rrolesright.dbf";

archive::CallACEExtractFn Extractor() { return Ext.CallACEExtract; }

// A folder of its own under the temporary folder, removed with everything in it at the end.
struct ScratchFolder {
  // Ends with a separator, so a file name can be appended to it directly.
  std::string path;
  ScratchFolder() {
    const std::string top = ActiveConfig.TempPath.empty() ? fs::temp_directory_path().string() : TempFolderOnDisk();
    path = base::withTrailingSeparator(base::joinPath(base::toLinuxPath(top), base::Guid::create().text()));
    std::error_code ec;
    // create_directories returns false without an error when the folder already exists, so that is
    // refused too. The destructor deletes the whole folder and must only meet one made here; it
    // does not run when this constructor throws.
    if (!fs::create_directories(path, ec) || ec) throw Z5ShowWarning(W("Не удалось создать временную папку."));
  }
  // The error_code form is used because this may run while a warning is unwinding the stack, where
  // a throwing removal would end the program.
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

// Any name other than ver.ver, compared without regard to case, is described as the enterprise
// information, which fits the only other file Button1Click asks for, LabelInfo.dat.
std::string MissingInArchiveText(const std::string& name) {
  const std::string what = base::equalNoCase1251(name, "ver.ver") ? W("версия базы данных") : W("сведения о предприятии");
  return W("В архиве нет файла ") + Quoted(name) + " (" + what + W(").``Восстановить предприятие из этого архива "
                                                                     "нельзя.");
}

TfrmExtractEnterprise::TfrmExtractEnterprise(QWidget* owner) : TZ5CustomSysForm(owner) {
  setObjectName("frmExtractEnterprise");
  // The exclusive mode that restoring the enterprise in use enters lets this window alone stay
  // open beside the tree: it knows the window by this class name.
  setProperty("windowClass", "TfrmExtractEnterprise");
  setWindowTitle(Q(W("Восстановление базы данных из архива")));
  resize(452, 334);
  auto* layout = new QVBoxLayout(this);
  auto* info = new QGridLayout;
  int row = 0;
  // The pairs hold addresses of the label members, because the labels themselves are created
  // inside the loop. The row number moves on only after both cells of a row are placed.
  for (auto [caption, label] : {std::pair{"Предприятие:", &laa1}, {"Комментарий:", &laa2}, {"Дата и время:", &laa3},
                                {"Имя файла:", &laa4}}) {
    *label = new QLabel(this);
    info->addWidget(new QLabel(Q(W(caption)), this), row, 0);
    info->addWidget(*label, row++, 1);
  }
  layout->addLayout(info);
  rb1 = new QRadioButton(Q(W("В существующее предприятие:")), this);
  le1 = new QComboBox(this);
  rb2 = new QRadioButton(Q(W("Создать новое предприятие")), this);
  layout->addWidget(rb1);
  layout->addWidget(le1);
  layout->addWidget(rb2);
  pnlPaths = new QWidget(this);
  auto* paths = new QGridLayout(pnlPaths);
  paths->setColumnStretch(1, 1);
  les2 = new QLineEdit(pnlPaths);
  le2 = new QLineEdit(pnlPaths);
  row = 0;
  for (auto [caption, edit] : {std::pair{"Локальный путь относительно сервера:", les2}, {"Сетевой путь:", le2}}) {
    paths->addWidget(new QLabel(Q(W(caption)), pnlPaths), row, 0);
    paths->addWidget(edit, row, 1);
    WidenPathEdit(edit);
    auto* browse = NewBrowseButton(pnlPaths);
    paths->addWidget(browse, row++, 2);
    // The init capture makes a copy of the pointer, since a structured binding cannot be captured
    // by name in C++17.
    connect(browse, &QPushButton::clicked, this, [this, edit = edit] {
      std::string chosen = ShowBrowseFolder(FromQ(edit->text()));
      if (!chosen.empty()) edit->setText(Q(chosen));
    });
  }
  layout->addWidget(pnlPaths);
  Panel4 = new QWidget(this);
  auto* progress = new QHBoxLayout(Panel4);
  lblStatus = new QLabel(Q(W("Идёт распаковка базы данных...")), Panel4);
  pb1 = new QProgressBar(Panel4);
  pb1->setRange(0, 100);
  Button4 = new QPushButton(Q(W("Отмена")), Panel4);
  progress->addWidget(lblStatus);
  progress->addWidget(pb1);
  progress->addWidget(Button4);
  Panel4->hide();
  layout->addWidget(Panel4);
  AddButtonRow(this, layout, Button1, "OK", Button2);

  connect(rb1, &QRadioButton::clicked, this, [this] { rbClick(1); });
  connect(rb2, &QRadioButton::clicked, this, [this] { rbClick(2); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Only raises a flag. Button1Click hands its address to the running unpacking and lowers it
  // before each start.
  connect(Button4, &QPushButton::clicked, this, [this] { cancel_ = true; });
  // setChecked does not emit clicked, so rbClick is called by hand to bring the visible fields in
  // line with the chosen button.
  rb2->setChecked(true);
  rbClick(2);

  // Returns false when no password was given, and Button1Click then stops with the window still
  // open. It is called only for an archive whose passwordFlag_ is not zero.
  AskPassword = [this](std::string& password) {
    return AskArchivePassword(this, W("Для извлечения предприятия из выбранного архива нужно ввести пароль."), password);
  };
  // The card receives the turn that Button1Click already holds, so the folder is not let go
  // between the unpacking and the registration.
  ConnectRestored = [this](const std::string& local, const std::string& network, std::shared_ptr<RegistrationTurn> turn) {
    TfrmEnterprise card("", this);
    card.rb3->click();  // connect mode, as its radio button sets it
    card.LendTurn(std::move(turn));
    return card.StartEnt(0, local, network);
  };
}

// Tag 1 means restoring into an existing enterprise and shows the list; tag 2 means a new one and
// shows the two path fields.
void TfrmExtractEnterprise::rbClick(int tag) {
  le1->setVisible(tag == 1);
  pnlPaths->setVisible(tag == 2);
}

// False locks the choices and shows the progress panel, true does the reverse. Button1 is not in
// the list because Button1Click switches it itself. Events are processed here so that the panel is
// painted before the long unpacking starts.
void TfrmExtractEnterprise::EnaDisPnls(bool enable) {
  for (QWidget* w : {static_cast<QWidget*>(rb1), static_cast<QWidget*>(rb2), static_cast<QWidget*>(le1), pnlPaths,
                     static_cast<QWidget*>(Button2)})
    w->setEnabled(enable);
  Panel4->setVisible(!enable);
  QApplication::processEvents();
}

// Returns false both when the user leaves the file dialog and when something fails; only a failure
// is reported. The register is read first, so records_ is filled even if no archive is chosen.
bool TfrmExtractEnterprise::Prepare(std::string fileName) {
  try {
    records_.clear();
    le1->clear();
    TZorvTable bt;
    bt.OEMTranslate = false;
    bt.SetZorvConnection(&DM->ZrvCnnPro);
    OpenRegister(bt, "where lbl_active == .T.");
    // Each row goes into records_ and into the list together, so an index in the list is also the
    // index in records_. Sorting or filtering only one of them would make Button1Click restore
    // over the wrong enterprise.
    for (; !bt.Eof(); bt.Next()) {
      TBaseType r;
      // The order fixes the meaning of Items in this class: 0 is the guid, 1 the type, 2 the name,
      // 3 the local path, 4 the network path and 6 the parent. Button1Click uses these numbers.
      const char* fields[] = {"lbl_guid", "lbl_type", "lbl_name", "lbl_srvpth", "lbl_path", "lbl_rem", "parent_id"};
      for (int i = 0; i < 7; ++i) r.Items[i] = FieldText(bt, fields[i]);
      records_.push_back(r);
      le1->addItem(Q(r.Items[2]));
    }
    bt.Close();
    if (!records_.empty()) le1->setCurrentIndex(0);
    if (!ShowOpenDialog(fileName, W("Файлы архивных баз ЗОРВ-5|*.ace").c_str(), W("Восстановить").c_str(), nullptr))
      return false;
    fileName_ = fileName;
    char comment[1024] = {};
    auto read = Ext.CallACEReadComment;
    // A missing library function gives NotAvailable, and like any other nonzero code it leaves the
    // text empty, so it ends in the same warning as a file without the mark.
    int rc = read ? read(0, intptr_t(ActiveConfig.AppHandle), base::toLinuxPath(fileName_).c_str(), comment,
                         sizeof comment, &passwordFlag_, 2)
                  : archive::NotAvailable;
    std::string text = rc == 0 ? std::string(comment) : std::string();
    // The archive comment holds the user's remark, then ###, then the enterprise name. For "May
    // copy###Depot" the mark is at 8, so laa2 shows "May copy" and laa1 shows "Depot" from
    // position 11. The first mark counts; a later one stays in the name.
    size_t mark = text.find("###");
    if (mark == std::string::npos)
      throw Z5ShowWarning(W("Файл ") + Quoted(fileName_) + W(" не является архивом базы ") + ActiveConfig.Title + ".");
    laa1->setText(Q(text.substr(mark + 3)));
    laa2->setText(Q(text.substr(0, mark)));
    // The file as it lies on the disk: its name there may be spelt in UTF-8 (a Cyrillic name).
    const std::string onDisk = base::findExisting(fileName_).value_or(base::toLinuxPath(fileName_));
    QDateTime t = QFileInfo(QFile::decodeName(QByteArray::fromStdString(onDisk))).lastModified();
    // The numbers are not padded: the fifth of March 2024 at seven minutes past nine shows as
    // 5.3.2024   9:7:0.
    laa3->setText(QStringLiteral("%1.%2.%3   %4:%5:%6")
                      .arg(t.date().day())
                      .arg(t.date().month())
                      .arg(t.date().year())
                      .arg(t.time().hour())
                      .arg(t.time().minute())
                      .arg(t.time().second()));
    laa4->setText(Q(fileName_));
    return true;
  } catch (const std::exception& e) {
    ReportException(e, "TfrmExtractEnterprise.StartExtractEnt");
    return false;
  }
}

// Accepted means that Button1Click ran to its end, which includes a run whose unpacking error was
// already reported.
bool TfrmExtractEnterprise::StartExtractEnt(const std::string& fileName) {
  return Prepare(fileName) && exec() == QDialog::Accepted;
}

// Everything that can refuse the restore comes before EnaDisPnls(false), and until then no archive
// file reaches the enterprise's folder. A refusal is thrown as a warning, reported in the catch
// block, and normally leaves the window open for another try.
void TfrmExtractEnterprise::Button1Click() {
  Button1->setEnabled(false);
  HoldWindowOpen hold(this);
  const TActiveConfig& c = ActiveConfig;
  ShellNeighbours& n = Neighbours();
  bool modal = false, released = false, dictionaryClosed = false;
  std::optional<EnterpriseHold> held;
  // Undoes only what the flags say was done, in the reverse order of taking it. The flags are then
  // cleared, so a second call does not repeat those steps. held is not cleared, so Release must
  // bear being called again after the call that follows the unpacking.
  auto giveBack = [&] {
    if (dictionaryClosed) xbsCall(0, "OpenDictionary");
    if (released) n.ReopenDatabases();
    if (held) held->Release();
    if (modal) n.SetModal(false, 0);
    dictionaryClosed = released = modal = false;
  };
  try {
    std::string password;
    const bool existing = rb1->isChecked();
    std::string local, network;
    TBaseType record;
    if (existing) {
      int i = le1->currentIndex();
      // The index is -1 when the register gave no active enterprise.
      if (i < 0 || i >= int(records_.size())) throw Z5ShowWarning(W("Не выбрано предприятие."));
      record = records_[size_t(i)];
      local = record.Items[3];
      network = record.Items[4];
    } else {
      local = FromQ(les2->text());
      network = FromQ(le2->text());
      // The card that registers the restored folder refuses what it refuses here, before any file
      // is unpacked, rather than after.
      CheckEnterpriseFolders(local, network);
      les2->setText(Q(local));
      le2->setText(Q(network));
      CheckServerMayHold(DM->ZrvCnnPro, local);
    }
    if (passwordFlag_ != 0 && !AskPassword(password)) {
      Button1->setEnabled(true);
      return;
    }
    auto extract = Extractor();
    if (!extract) throw Z5ShowWarning(hostcb::DecodeErrorText(archive::NotAvailable));
    const std::string archiveFile = base::toLinuxPath(fileName_);
    {
      // The version and the label copy, read from a folder of their own.
      ScratchFolder scratch;
      // Both files are needed in either mode. Leaving the loop early, by return or by exception,
      // still removes the scratch folder.
      for (const char* name : {"ver.ver", "LabelInfo.dat"}) {
        int rc = extract(0, intptr_t(c.AppHandle), archiveFile.c_str(), password.c_str(), name, "",
                         scratch.path.c_str(), nullptr, nullptr, 2);
        // An archive without one of the two files is no enterprise archive this system can restore:
        // say which file it lacks rather than that it holds no files at all.
        if (rc == archive::NoFiles) throw Z5ShowWarning(MissingInArchiveText(name));
        if (rc != 0) {
          hostcb::DecodeError(rc);
          Button1->setEnabled(true);
          return;
        }
      }
      auto ver = base::readFile(scratch.path + "ver.ver");
      if (!ver) throw Z5ShowWarning(W("Не удалось прочитать версию базы из архива."));
      // Only the first line of ver.ver counts, and the current version may stand anywhere in it:
      // 5.1 is found in "base 5.1 full". An empty current version would be found in any text, so
      // it is refused separately.
      if (ver->substr(0, ver->find_first_of("\r\n")).find(c.CurrentVersion) == std::string::npos || c.CurrentVersion.empty())
        throw Z5ShowWarning(W("Версии разворачиваемой базы и текущей базы не совпадают!"));
      const std::string label = scratch.path + "LabelInfo.dat";
      const std::string guid = ReadLabelInfoDat("lbl_guid", label), parent = ReadLabelInfoDat("parent_id", label);
      if (base::trimmed(ReadLabelInfoDat("lbl_tune", label)).empty())
        throw Z5ShowWarning(W("Не удалось получить идентификатор отраслевой настройки."));
      if (existing) {
        // The archive must carry a proper guid, or an empty one would match a register row whose
        // guid is empty too. The parent is compared as well, so the same enterprise under another
        // parent is refused.
        if (!base::isGuidText(guid) || !base::equalNoCase1251(guid, record.Items[0]) ||
            !base::equalNoCase1251(parent, record.Items[6]))
          throw Z5ShowWarning(W("Нельзя развернуть архив в выбранное предприятие,``т.к. в архиве находится другое "
                                "предприятие."));
      }
    }
    // From here to the end of the registration one desktop at a time works at the folder: a card
    // or another restore there is told and changes nothing, and what a killed unpacking left there
    // is cleared.
    std::error_code ec;
    // The turn's mark lies inside this folder, so the folder has to be there before the turn is
    // taken.
    fs::create_directories(base::resolveForCreate(network), ec);
    const TurnRefusal texts =
        existing ? TurnRefusal{W("Операция отменена."), W("С предприятием в папке ") + Quoted(network) +
                                                            W(" сейчас работают с другого рабочего места.")}
                 : TurnRefusal{W("Предприятие не будет создано."), W("Предприятие в папке ") + Quoted(network) +
                                                                       W(" сейчас создаётся с другого рабочего места.")};
    const std::shared_ptr<RegistrationTurn> turn = TakeFolderTurn(
        base::resolveForCreate(base::joinPath(base::toLinuxPath(network), TfrmEnterprise::kUnfinishedMark)), texts);
    // A new enterprise's folder whose restore or registration was cut off before the register had
    // a row for it is restored again.
    const bool cutOff = !existing && turn->Marked() && RegisterGuidsAt(&DM->ZrvCnnPro, local, network).empty();
    // The enterprise this desktop itself works in must first be closed here; for another one the
    // hold below is enough.
    const bool inUse = existing && base::equalNoCase1251(record.Items[0], c.DB_WORK_GUID);
    if (inUse) {
      if (!n.SetModal(true, 0)) {
        reject();
        throw Z5ShowWarning(W("Данный режим требует монопольной работы``Закройте лишние окна."));
      }
      modal = true;
      if (!hostcb::relese_databases(true, false))
        throw Z5ShowWarning(W("Не удалось получить монопольный доступ к базе.``Возможно с ней работают."));
      released = true;
    }
    // Nobody else may work in an enterprise whose files are put back under it.
    if (existing && !held.emplace(inUse, network, local).Take())
      throw Z5ShowWarning(W("Не удалось получить монопольный доступ к базе.``Возможно с ней работают."));
    if (!existing && !cutOff) {
      // Either path leading to a database is enough to refuse, as the two are typed separately.
      for (const std::string& folder : {network, local})
        if (base::findExisting(base::joinPath(base::toLinuxPath(folder), "zorv5.dbc")))
          throw Z5ShowWarning(W("Предприятие не будет создано.``По указанному пути уже находится другая база."));
    }
    if (inUse) {
      xbsCall(0, "CloseDictionary");
      dictionaryClosed = true;
      std::vector<std::string> files;
      ListFiles(base::withTrailingSeparator(base::toLinuxPath(network)), &files, false);
      TfrmArcCustom probe;
      if (!probe.CheckAccessForFiles(files))
        throw Z5ShowWarning(W("Операция отменена.``Не удалось получить доступ к некоторым файлам предприятия.``Возможно "
                              "не все документы закрыты или с предприятием работают по сети."));
    }
    // Until the card has registered it, the new folder says its registration is unfinished.
    if (!existing && !turn->Keep())
      throw Z5ShowWarning(W("Не удалось записать ") + Quoted(base::diskNameTo1251(turn->path())));
    EnaDisPnls(false);
    // The window stays open after an exception, so a Cancel from an earlier try could otherwise
    // stop this one.
    cancel_ = false;
    // Stays a failure when the network folder cannot be found and the unpacking is skipped.
    int code = archive::WriteFailed;
    if (auto folder = base::findExisting(base::toLinuxPath(network))) {
      // Unpacked whole beside the enterprise's files first, then put in place so that a desktop
      // killed on the way leaves them for the next turn at the folder to finish, never half done.
      RestoreStaging staging(*folder);
      {
        // The inner block ends the progress run before Place starts moving files.
        ArchiveRun running(pb1, &cancel_);
        // A new enterprise takes every file by mask. An existing one passes no mask and names
        // kKeptFiles as the files to leave out, so its own roles and label copy survive.
        code = staging.error() ? archive::WriteFailed
                               : extract(0, intptr_t(c.AppHandle), archiveFile.c_str(), password.c_str(),
                                         existing ? "" : "*.*", existing ? kKeptFiles : "",
                                         staging.UnpackInto().c_str(), ArchiveRunProgress, ArchiveConfirm, 2);
      }
      // Files are placed only after a complete unpacking; a cancelled or failed one does not touch
      // the enterprise's own files.
      if (code == archive::Ok && staging.Place() != 0) code = archive::WriteFailed;
    }
    const bool wasInUse = inUse;
    // The dictionary and databases are opened again before the register is changed or a message
    // waits for the user. Each flag is lowered after its call, so if the call throws, giveBack
    // tries again.
    if (dictionaryClosed) {
      xbsCall(0, "OpenDictionary");
      dictionaryClosed = false;
    }
    if (released) {
      n.ReopenDatabases();
      released = false;
    }
    if (held) held->Release();
    // DecodeError answers true for a successful code, so the registration work hangs on it.
    if (hostcb::DecodeError(code)) {
      if (existing) {
        // The guid test also guards the condition built below: an empty guid would select the
        // label rows that have no parent.
        if (!IsRemoteType(record.Items[1]) && base::isGuidText(record.Items[0])) {
          // The branches of a central enterprise are registered again from its restored data.
          TZorvServerDLL& sp = *DM->ServerProc;
          sp.SetZorvConnection(&DM->ZrvCnnPro);
          sp.SetProcName("SP\\deletefromtable");
          sp.ProcParams = {
              {"tName", TParamType::ptInput, data::FieldType::String, data::Value(std::string("label"))},
              {"sWhere", TParamType::ptInput, data::FieldType::String,
               data::Value("parent_id = " + sql::foxString(record.Items[0]))},
              {"IsOk", TParamType::ptInputOutput, data::FieldType::Boolean, data::Value(false)}};
          sp.ExecuteSP();
        }
        ShowMessage(W("Восстановление из архива базы успешно завершено."), diInformation);
      } else {
        ConnectRestored(local, network, turn);
      }
    } else if (!existing && !cutOff) {
      // A failed unpacking leaves the folder as it was.
      turn->Drop();
    }
    // By now only the exclusive mode is left to end.
    if (wasInUse) giveBack();
    EnaDisPnls(true);
    accept();
  } catch (const std::exception& e) {
    // Access is given back before the report, so other desktops are not kept out while the message
    // is open.
    giveBack();
    EnaDisPnls(true);
    ReportException(e, "TfrmExtractEnterprise.Button1Click");
  }
  // The early returns above pass this line by and therefore enable the button themselves.
  Button1->setEnabled(true);
}

// Catches what escapes the form's own handlers, such as a failure while the window is being built,
// and answers false as for a cancelled restore.
bool StartExtractEnt() {
  try {
    TfrmExtractEnterprise form(QApplication::activeWindow());
    return form.StartExtractEnt();
  } catch (const std::exception& e) {
    ReportException(e, "StartExtractEnt");
    return false;
  }
}

}  // namespace zorv
