/*
 * Packs the database folder of an enterprise picked from the register into one archive. Prepare
 * reads the active enterprises, Run shows the window, and the button's handler does the work in a
 * fixed order: name checks, exclusive hold, file check, user synchronisation, packing, release.
 * For the enterprise in use the desktop must first give up its own databases, and it reopens them
 * before the hold ends. Failures inside the handler's try block pass through the same release, and
 * the panels and cursor are restored after it.
 */
#include "shell/admin/fArcEnterprise.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/archive/acecalls.h"
#include "platform/archive/archive.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "shell/admin/adminutil.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/Neighbours.h"
#include "shell/core/QtText.h"
#include "shell/core/StoredProc.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Utils.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/enterpriserules.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"
#include "shell/scriptforms/callbacks/Services.h"

namespace zorv {

TfrmArcEnterprise::TfrmArcEnterprise(QWidget* owner) : TfrmArcCustom(owner) {
  setObjectName("frmArcEnterprise");
  setWindowTitle(Q(W("Создание архива базы данных")));
  lblStatus->setText(Q(W("Идёт сжатие базы данных ...")));
  // The base window creates and enables this button but gives it no action.
  connect(btnRunArchivate, &QPushButton::clicked, this, [this] { btnRunArchivateClick(); });
}

bool TfrmArcEnterprise::Prepare() {
  try {
    // Emptied before the list: clearing the list signals an index change, and the handler then
    // finds no record and returns.
    records_.clear();
    cbEnterprise->clear();
    TZorvTable bt;
    bt.OEMTranslate = false;
    bt.SetZorvConnection(&DM->ZrvCnnPro);
    OpenRegister(bt, "where lbl_active == .T.");
    // The first entry stays chosen when the enterprise in use is not among the active ones.
    int current = 0;
    for (; !bt.Eof(); bt.Next()) {
      TBaseType r;
      r.Items[0] = FieldText(bt, "lbl_guid");
      r.Items[2] = FieldText(bt, "lbl_name");
      r.Items[3] = FieldText(bt, "lbl_srvpth");
      r.Items[4] = FieldText(bt, "lbl_path");
      r.Items[5] = FieldText(bt, "lbl_rem");
      // The version text: the whole ver.ver, less its first and its last character.
      if (auto ver = base::findExisting(base::joinPath(base::toLinuxPath(r.Items[4]), "ver.ver")))
        if (auto text = base::readFile(*ver); text && text->size() > 2)
          r.Items[7] = base::trimmed(base::cp866ToCp1251(text->substr(1, text->size() - 2)));
      // Taken before the push, so the size is the index this record is about to get: 2 for the
      // third one.
      if (base::equalNoCase1251(r.Items[0], ActiveConfig.DB_WORK_GUID)) current = int(records_.size());
      records_.push_back(r);
    }
    bt.Close();
    for (const TBaseType& r : records_) cbEnterprise->addItem(Q(r.Items[2]));
    if (!records_.empty()) {
      cbEnterprise->setCurrentIndex(current);
      // Called by hand because the first addItem already made index 0 current. Setting 0 again
      // sends no signal, and chosen_ would depend on the signals sent while filling.
      cbEnterpriseChange();
    }
    // An empty register is no failure: the window still opens, with nothing to choose.
    return true;
  } catch (const Z5ShowWarning& e) {
    // An empty one: the server's reason was shown already.
    if (*e.what()) ShowMessage(e.what(), diInformation);
  } catch (const std::exception& e) {
    LogError("StartArcEnterprise: " + std::string(e.what()));
  }
  return false;
}

bool TfrmArcEnterprise::Run() { return Prepare() && exec() == QDialog::Accepted; }

void TfrmArcEnterprise::btnRunArchivateClick() {
  HoldWindowOpen hold(this);
  // A refused earlier attempt in the same window leaves the flag set, which would stop this one
  // too.
  abort_ = false;
  BaseRunChecks();
  if (abort_) return;
  const TActiveConfig& c = ActiveConfig;
  // A copy, so the run keeps to one enterprise while events are processed.
  const TBaseType record = chosen_;
  // An empty GUID does not count as in use, even if the configuration's is empty too.
  const bool inUse = !record.Items[0].empty() && base::equalNoCase1251(record.Items[0], c.DB_WORK_GUID);
  bool released = false;
  ShellNeighbours& n = Neighbours();
  EnterpriseHold held(inUse, record.Items[4], record.Items[3]);
  // Another enterprise is let go before, the one in use after the desktop's session reopened it.
  auto release = [&] {
    // May run twice: after a failed Take it is called before the throw and again in the handler.
    // The cleared flag prevents a second reopening, and held.Release has to bear being repeated.
    if (!inUse) held.Release();
    if (released) n.ReopenDatabases();
    held.Release();
    released = false;
  };
  const std::string busy = W("Не удалось получить монопольный доступ к базе.``Возможно с ней работают.");
  try {
    const std::string archiveName = FromQ(edFileName->text());
    const std::string folder = record.Items[4];
    if (folder.empty() || !base::findExisting(base::toLinuxPath(folder)))
      throw Z5ShowWarning(W("Операция отменена.``База данных ") + Quoted(record.Items[2]) + W(" не найдена на диске."));
    if (!base::findExisting(base::parentPath(base::toLinuxPath(archiveName))))
      throw Z5ShowWarning(W("Операция отменена.``Неправильно указан путь для сохранения."));
    if (inUse) {
      if (!hostcb::relese_databases(true, false)) throw Z5ShowWarning(busy);
      // Set only after the desktop really let go, so a refusal does not lead to reopening
      // databases that were not released.
      released = true;
    }
    if (!held.Take()) {
      release();
      throw Z5ShowWarning(busy);
    }
    lblStatus->setText(Q(W("Проверка файлов базы...")));
    pb1->setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EnaDisPnl(false);
    std::vector<std::string> files;
    ListFiles(base::withTrailingSeparator(base::toLinuxPath(folder)), &files, false);
    if (!CheckAccessForFiles(files))
      throw Z5ShowWarning(W("Операция отменена.``Не удалось получить доступ к некоторым файлам предприятия.``Возможно "
                            "не все документы закрыты или с предприятием работают по сети."));
    // Without this, a cancel left from an earlier run in this window would still be set when
    // packing starts.
    cancel_ = false;
    lblStatus->setText(Q(W("Идёт сжатие базы данных...")));
    pb1->setValue(0);
    QApplication::processEvents();
    std::vector<data::Value> sync{data::Value(record.Items[0]), data::Value(int64_t(0)), data::Value(std::string())};
    // The procedure answers in place: a number in slot 1 and a text in slot 2. A non-zero number
    // shows the text, and the packing goes on all the same.
    if (CallServerProc("SP\\syncusers", true, sync, 2) && OutInt(sync[1]) != 0) ShowMessage(OutText(sync[2]), diStop);
    // Stays the result when the archiver's function is not loaded, so that case is reported like
    // other failures.
    int code = archive::NotAvailable;
    if (auto add = Ext.CallACEAdd) {
      // Joins the user's comment and the enterprise's name with a mark: "Acme 5.12" for "Acme"
      // becomes "Acme 5.12###Acme".
      const std::string comment = base::trimmed(FromQ(edComment->text())) + "###" + base::trimmed(record.Items[2]);
      const std::string password = FromQ(edPassword->text());
      // The archiver's buffers take values under 512 bytes.
      for (const std::string* v : {&archiveName, &password, &comment, &folder})
        if (v->size() >= 512) throw Z5ShowWarning(W("Слишком длинное значение для архива: ") + v->substr(0, 64) + "...");
      // Comes after the length check, so a value of 512 bytes or more is refused while the old
      // archive still exists; 511 passes.
      RemoveOldArchive(archiveName);
      ArchiveRun running(pb1, &cancel_);
      try {
        code = add(0, 0, base::toLinuxPath(archiveName).c_str(), password.c_str(), comment.c_str(),
                   base::toLinuxPath(folder).c_str(), "*.*", GetVolumeSize(), -1, ArchiveRunProgress, ArchiveConfirm, 2);
      } catch (...) {
        // Turned into a result code, so that the release and the message below run as after an
        // ordinary failure.
        code = archive::NotAvailable;
      }
    }
    // Before the messages, so the database is not held while a message box waits for the user.
    release();
    // The window closes on success only; otherwise it stays open with its fields filled for
    // another try.
    if (DecodePackingError(code)) {
      ShowMessage(W("Создан архив ") + Quoted(archiveName) + ".", diInformation);
      accept();
    }
  } catch (const Z5ShowWarning& e) {
    release();
    ShowMessage(e.what(), diInformation);
  } catch (const std::exception& e) {
    release();
    LogError("TfrmArcEnterprise.Button1Click: " + std::string(e.what()));
  }
  // Reached from the handlers too, also when the run stopped before the panels were switched;
  // repeating it then changes nothing.
  EnaDisPnl(true);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

bool StartArcEnterprise() {
  try {
    // Asked before the window is made, so with documents open the user does not fill it in for
    // nothing.
    if (!hostcb::IsNoForms()) {
      ShowMessage(W("Есть открытые документы.``Для архивации базы нужно завершить работу со всеми документами."),
                  diInformation);
      return false;
    }
    TfrmArcEnterprise form(QApplication::activeWindow());
    return form.Run();
  } catch (const std::exception& e) {
    LogError("StartArcEnterprise: " + std::string(e.what()));
    return false;
  }
}

}  // namespace zorv
