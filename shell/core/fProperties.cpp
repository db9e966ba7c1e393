/*
 * Shows the enterprise's properties in a modal box and returns the period start it displayed. The
 * period is fetched before the box is built: with a session, that session's script is asked and
 * answers through the shared data, and without one the shell's own session is called and
 * PeriodText reformats the answer. The other rows are read from ActiveConfig. A failure at any
 * stage is reported here rather than thrown on, and the caller gets whatever period had been read
 * by then, possibly an empty text.
 */
#include "shell/core/fProperties.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/ui/dispatcher.h"
#include "platform/vm/zorvvm.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/QtText.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Form.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// The period start from a console window's script: it is asked through the bridge and stores its
// answer in the shared data, which the shell reads while it holds them locked. The wait serves
// the UI thread's messages and gives up after kPeriodWaitMs.
std::string PeriodFromScript(DynVMSession* vm) {
  if (!Ext.DReadKey) throw std::runtime_error("DReadKey is not bound");
  std::string period;
  // Taken before the script is asked. From here each way out passes an unlock: the catch for a
  // throw, the end of the function otherwise. The check of the binding stands above it, so that
  // throw has nothing to release.
  SharedDataLock();
  try {
    Ext.DReadKey(vm, -2015, "GetDBEGPERIOD");
    QElapsedTimer waited;
    waited.start();
    bool stored = false;
    // The store is tested before the clock, so an answer that arrives in the last pass still
    // counts. After a timeout the period stays empty, a line goes to the log and the box is shown
    // all the same.
    while (!(stored = SharedDataWaitForAllow(20) != 0) && waited.elapsed() < kPeriodWaitMs) {
      QApplication::processEvents();
      ui::processRequests();
    }
    if (stored) {
      int32_t type = 0;
      void* value = SharedDataGet(0, "ReportGuidIDS", &type);
      // Copied into a string of its own while the data is still locked, so the result does not
      // hang on the pointer after the unlock.
      if (type == 3 && value) period = static_cast<const char*>(value);
    } else {
      LogError("fProperties.ShowEntProperties: " + W("сценарий не ответил"));
    }
    Ext.DReadKey(vm, 1, nullptr);
  } catch (...) {
    SharedDataUnLock();
    throw;
  }
  SharedDataUnLock();
  return period;
}

}  // namespace

std::string PeriodText(const std::string& d) {
  // "20240305" is cut into "05", "03" and "2024" and gives "05.03.2024". The length test keeps
  // substr within the text; characters past the eighth are ignored.
  if (d.size() < 8) return d;
  return d.substr(6, 2) + "." + d.substr(4, 2) + "." + d.substr(0, 4);
}

std::string ShowEntProperties(DynVMSession* vm) {
  std::string period;
  try {
    period = vm ? PeriodFromScript(vm) : PeriodText(xbsCallText(0, "ds_CURR_BEG"));
    const TActiveConfig& c = ActiveConfig;
    TZ5CustomSysForm form;
    form.setObjectName("frmProperties");
    form.setWindowTitle(Q(W("Свойства предприятия")));
    form.resize(568, 167);
    auto* layout = new QVBoxLayout(&form);
    auto* pages = new QTabWidget(&form);
    auto* general = new QWidget;
    auto* rows = new QFormLayout(general);
    auto value = [&](const char* name, const std::string& text) {
      auto* l = new QLabel(Q(text));
      l->setObjectName(name);
      l->setStyleSheet("color: navy");
      return l;
    };
    rows->addRow(Q(W("Предприятие")), value("Label6", c.DB_WORK_NAME));
    rows->addRow(Q(W("Пользователь")), value("Label7", c.SERVER_USER));
    rows->addRow(Q(W("Роль")), value("Label8", c.RoleName));
    auto* memo = new QPlainTextEdit(Q(c.DbFolder));
    memo->setObjectName("Memo1");
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setMaximumHeight(40);
    rows->addRow(Q(W("Путь к БД")), memo);
    rows->addRow(Q(W("Начало расчётного периода")), value("Label10", period));
    pages->addTab(general, Q(W("Общее")));
    layout->addWidget(pages);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(ok, &QDialogButtonBox::accepted, &form, [&form] { form.done(1); });
    layout->addWidget(ok);
    form.ShowModal();
  } catch (...) {
    ReportException("fProperties.ShowEntProperties");
  }
  return period;
}

}  // namespace zorv
