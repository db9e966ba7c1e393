#include "shell/core/DataModule.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/base/paths.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/numbers.h"
#include "shell/core/LoginLoop.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ShellStart.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/enterpriserules.h"
#include "shell/database/texts.h"

namespace zorv {

TDM* DM = nullptr;

namespace {

// A connection raises its notices on the thread of the request that met them, a script thread as
// well; what they do (messages, windows closed, the login shown again) is the UI thread's. Another
// thread hands the notice over and goes on: its request ends with its own error meanwhile.
void OnUiThread(std::function<void()> notice) {
  if (ui::isUiThread() || !ui::hasUiThread()) notice();
  else ui::post(std::move(notice));
}

void RouteProgress(TZrvConnection& c) {
  c.ProgressStart = [](const std::string& text, int64_t max) {
    OnUiThread([text, max] {
      if (auto* w = MainConsole()) w->ProgressInit(text, max);
    });
  };
  c.ProgressPosition = [](int64_t position) {
    OnUiThread([position] {
      if (auto* w = MainConsole()) w->ProgressUpdate(position);
    });
  };
  c.ProgressCaption = [](const std::string& text) {
    OnUiThread([text] {
      if (auto* w = MainConsole()) w->ProgressUpdateCaption(text);
    });
  };
  c.ProgressEnd = [] {
    OnUiThread([] {
      if (auto* w = MainConsole()) w->ProgressHide();
    });
  };
}

// The handler of a notice, run on the UI thread while this data module still is the shell's.
template <class Handler>
void Deliver(TDM* dm, Handler handler) {
  OnUiThread([dm, handler = std::move(handler)] {
    if (DM == dm) handler(*dm);
  });
}

// A message box is up: the shell's own dialog or Qt's.
bool MessageBoxOpen() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QWidget* modal = QApplication::activeModalWidget();
  return modal && (modal->objectName() == QLatin1String("frmDialog") || qobject_cast<QMessageBox*>(modal));
}

// One lost-connection sequence at a time: the same loss met by other requests meanwhile is dropped.
// Script threads read it to hold their boxes back.
std::atomic<bool> lostConnectionBusy{false};

// The login once the closed windows' modal loops have returned (the loss may have been met inside
// one, which returns only after this handler): the loss stays in hand until the login is done, so
// the same loss reported again meanwhile shows no second message and no second login.
void LoginAfterLostConnection(int loginMode, const std::string& context) {
  TfrmMainConsole* main = MainConsole();
  if (Shared(ActiveConfig.GlobalClose).load() || (main && main->Closing())) {
    lostConnectionBusy = false;
    return;
  }
  // What an owner shows on its way out belongs to the session before as well.
  CloseSessionWindows();
  if (SessionWindowsClosing() || MessageBoxOpen()) {
    QTimer::singleShot(50, QCoreApplication::instance(), [=] { LoginAfterLostConnection(loginMode, context); });
    return;
  }
  try {
    ShowdbSelect(true, loginMode);
  } catch (const std::exception& e) {
    LogError(context + ": " + e.what());
  }
  lostConnectionBusy = false;
}

void RunLostConnection(const std::string& text, int icon, int loginMode, const std::string& context) {
  // A box already up (a script's, or the error of the request that met the loss) is closed first:
  // the message and the login never open over it.
  if (MessageBoxOpen()) {
    QTimer::singleShot(50, QCoreApplication::instance(), [=] { RunLostConnection(text, icon, loginMode, context); });
    return;
  }
  try {
    CloaeAllForms();
    ShowMessage(text, icon);
  } catch (const std::exception& e) {
    LogError(context + ": " + e.what());
  }
  LoginAfterLostConnection(loginMode, context);
}

}  // namespace

void AfterLostConnection(const std::string& text, int icon, int loginMode, const std::string& context) {
  if (lostConnectionBusy) return;
  lostConnectionBusy = true;
  RunLostConnection(text, icon, loginMode, context);
}

bool LostConnectionRunning() { return lostConnectionBusy; }

TDM::TDM() {
  try {
    ZrvCnn.Host = ZrvCnnPro.Host = "127.0.0.1";
    ZrvCnn.Port = ZrvCnnPro.Port = 2000;
    ZrvCnnPro.DataBaseType = TDataBaseType::dbtPro;
    ZrvCnn.OnError = [this](TZrvConnection&, TDataBaseType t, uint32_t code, const std::string& src, const std::string& m) {
      Deliver(this, [=](TDM& dm) { dm.ZrvCnnError(t, code, src, m); });
    };
    ZrvCnnPro.OnError = [this](TZrvConnection&, TDataBaseType t, uint32_t code, const std::string& src,
                               const std::string& m) {
      Deliver(this, [=](TDM& dm) { dm.ZrvCnnProError(t, code, src, m); });
    };
    ZrvCnn.OnServerMessage = [this](TZrvConnection&, const std::string& text) {
      Deliver(this, [text](TDM& dm) { dm.ZrvCnnServerMessage(text); });
    };
    ZrvCnnPro.OnServerMessage = [this](TZrvConnection&, const std::string& text) {
      Deliver(this, [text](TDM& dm) { dm.ZrvCnnProServerMessage(text); });
    };
    BT.SetZorvConnection(&ZrvCnnPro);
    TmpTB.SetZorvConnection(&ZrvCnnPro);
    BT.OEMTranslate = TmpTB.OEMTranslate = false;
    ZrvEnvCnnPro.ZorvConnection = &ZrvCnnPro;
    ZrvEnvCnnPro.ApplyLocal = true;
    ZrvEnvCnnPro.SetDeleted(true);
    SetGlobalConnections(&ZrvCnn, &ZrvCnnPro);

    TmpTable = std::make_unique<TZorvTable>();
    TmpTable->BeforeClose = [t = TmpTable.get()](data::DataSet&) { t->SetScoped(false); };
    ServerProc = std::make_unique<TZorvServerDLL>();
    ServerProc->SetZorvConnection(&ZrvCnnPro);
    LoadImages();
    if (LoadColorSchemeVariant) {
      LoadColorSchemeVariant(*this);
    } else {
      ToolBarBack = LoadPicture("ToolBarBack.bmp", false);
      MainFormBack = LoadPicture("MainFormBack.bmp", false);
      TaskBarBack = LoadPicture("TaskBarBack.bmp", false);
      StatusBarBack = LoadPicture("StatusBarBack.bmp", false);
      MainTreeHeaderBack = LoadPicture("MainTreeHeaderBack.bmp", false);
    }
    RouteProgress(ZrvCnn);
    RouteProgress(ZrvCnnPro);
  } catch (const std::exception& e) {
    LogError("TDM.DataModuleCreate: " + std::string(e.what()));
  }
}

TDM::~TDM() {
  try {
    ServerProc.reset();
    TmpTable.reset();
    if (tbLeftMenu2) tbLeftMenu2->Close();
    tbLeftMenu2.reset();
    if (DSStruct) {
      DSStruct->SetFiltered(false);
      DSStruct->SetFilterText("");
      DSStruct->SetScoped(false);
      DSStruct->Close();
    }
    DSStruct.reset();
    ClearGlobalConnections();
    ZrvCnnPro.CloseTables();
    if (ZrvCnn.Active()) ZrvCnn.SetActive(false);  // logs out, then disconnects
  } catch (const std::exception& e) {
    LogError("TDM.DataModuleDestroy: " + std::string(e.what()));
  }
  if (DM == this) DM = nullptr;
}

std::optional<QImage> TDM::LoadPicture(const std::string& fileName, bool fuchsiaMask) {
  auto path = base::findExisting(base::joinPath(ActiveConfig.IMAGES_PATH, fileName));
  if (!path) return std::nullopt;
  QImage image;
  if (!image.load(QString::fromStdString(*path)))
    throw std::runtime_error(W("Возникли ошибки при загрузке ") + *path);
  if (!fuchsiaMask) return image;
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
  }
  return image;
}

void TDM::LoadImages() {
  auto fill = [](auto& list, const char* prefix, int size) {
    for (size_t i = 0; i < list.size(); ++i) {
      QImage blank(size, size, QImage::Format_ARGB32);
      blank.fill(Qt::transparent);
      list[i] = blank;
      try {
        if (auto picture = LoadPicture(prefix + std::to_string(i) + ".bmp", true))
          list[i] = picture->scaled(size, size);
      } catch (const std::exception& e) {
        LogError("TDM.DataModuleCreate: " + std::string(e.what()));
      }
    }
  };
  fill(imgList, "Small", 16);
  fill(toolImg, "Big", 32);
}

TZorvTable* TDM::CreateDSStruct() {
  try {
    if (!DSStruct) {
      DSStruct = std::make_unique<TZorvTable>();
      DSStruct->BeforeClose = [t = DSStruct.get()](data::DataSet&) {
        t->SetFiltered(false);
        t->SetFilterText("");
        t->SetScoped(false);
      };
    }
    return DSStruct.get();
  } catch (const std::exception& e) {
    LogError("TDM.CreateDSStruct: " + std::string(e.what()));
    return nullptr;
  }
}

TZorvTable* TDM::GettbLeftMenu2() {
  try {
    if (!tbLeftMenu2) {
      tbLeftMenu2 = std::make_unique<TZorvTable>();
      tbLeftMenu2->SetZorvConnection(&ZrvCnnPro);
    }
    return tbLeftMenu2.get();
  } catch (const std::exception& e) {
    LogError("TDM.GettbLeftMenu2: " + std::string(e.what()));
    return nullptr;
  }
}

void TDM::ZrvCnnServerMessage(const std::string& text) { ShowMessage(text, diExclamation); }

void TDM::ZrvCnnProServerMessage(const std::string& text) {
  if (text.rfind("CreateEnterprise:", 0) == 0 && Neighbours().EnterpriseNotice(text)) return;
  // Service notices of the system connection carry their code in front.
  std::string t(ui::trimBlanks(text));
  for (const char* code : {"6000", "7000", "8000", "9000", "1001"})
    if (t.rfind(code, 0) == 0) return;
  ShowMessage(text, diExclamation);
}

void TDM::ZrvCnnProError(TDataBaseType dbType, uint32_t code, const std::string& source, const std::string& message) {
  (void)source;
  try {
    if (IsDamagedTableStatus(code)) {
      LogError("ZrvCnnProError N:" + std::to_string(code) + " " + message);
      OfferRecovery(dbType == TDataBaseType::dbtPro);
      return;
    }
    if (code == 10054 || code == 0x80040010 || code == 0x800484D6) {
      AfterLostConnection(code == 0x800484D6 ? W("Соединение прервано администратором на сервере") : W("Нет соединения с сервером."),
                          diExclamation, 1, "TDM.ZrvCnnProError");
      return;
    }
    ShowMessage(message, diExclamation);
  } catch (const std::exception& e) {
    LogError("TDM.ZrvCnnProError: " + std::string(e.what()));
  }
}

void TDM::ZrvCnnError(TDataBaseType dbType, uint32_t code, const std::string& source, const std::string& message) {
  try {
    LastErrorCode = code;
    LastErrorSource = source;
    LastErrorText = message;
    if (IsDamagedTableStatus(code)) {
      OfferRecovery(dbType == TDataBaseType::dbtPro);
      return;
    }
    if (code == 10054 || code == 0x80040010 || code == 0x80047537) return;
    ShowMessage(source + "``" + message, diStop);
  } catch (const std::exception& e) {
    LogError("TDM.ZrvCnnError: " + std::string(e.what()));
  }
}

void TDM::OfferRecovery(bool isSystem) {
  try {
    int answer = ShowDialogEx(W("ВНИМАНИЕ"),
                              isSystem ? W("Необходимо выполнить востановление серверной части")
                                       : W("Необходимо выполнить восстановление базы данных"),
                              W("'Выполнить' 0 'Отмена' 1"), diQuestion);
    if (answer == 0) RecoverDatabase(isSystem);
  } catch (const std::exception& e) {
    LogError("TDM.ZrvCnnProError: " + std::string(e.what()));
  }
}

RecoveryOutcome TDM::RecoverDatabase(bool isSystem) {
  const std::string attention = W("ВНИМАНИЕ");
  const TActiveConfig& c = ActiveConfig;
  RecoveryRequest r;
  r.connection = &ZrvCnnPro;
  r.runMode = 3;
  r.system = isSystem;
  r.folder = isSystem ? c.DB_PRO_PATH : c.DB_WORK_PATH;
  r.lockPath = isSystem ? c.DB_PRO_LOCAL_PATH : c.DB_WORK_SRVPTH;
  r.name = isSystem ? W("Серверная часть") : c.DB_WORK_NAME;
  r.enterpriseNumber = isSystem ? 0 : c.DB_WORK_ID;
  r.serverPartFolder = ZrvCnnPro.SrvPartNetFolder();
  ShellNeighbours& n = Neighbours();
  RecoveryOutcome outcome;
  if (!n.SetModal(true, 0)) {
    outcome.messages = W("Данный режим требует монопольной работы\r\nЗакройте лишние окна.");
    ShowDialogEx(attention, outcome.messages, W("'Ок' 0"), diExclamation);
    return outcome;
  }
  try {
    n.ReleaseDatabases();
    int reason = 0;
    // Locked by the name every desktop working in the folder holds it by (the server part: the one
    // logins hold), as the reindex window locks it; the server part goes back to this login's share.
    const std::string lockName =
        isSystem ? ZrvCnnPro.SrvPartNetFolder() : EnterpriseLockName(c.DB_WORK_PATH, c.DB_WORK_SRVPTH);
    if (!ZrvCnnPro.SrvSetLock(lockName, 2, false, reason)) {
      outcome.messages = W("Не удалось заблокировать монопольно");
    } else {
      outcome = n.StartRecover(r);
      ZrvCnnPro.SrvSetLock(lockName, isSystem ? 1 : 0, false, reason);
    }
    // Reopened whether or not the lock was had: the user goes on working either way.
    n.ReopenDatabases();
  } catch (...) {
    n.SetModal(false, 0);
    throw;
  }
  n.SetModal(false, 0);
  if (!outcome.messages.empty()) ShowDialogEx(attention, outcome.messages, W("'Ок' 0"), diInformation);
  return outcome;
}

}  // namespace zorv
