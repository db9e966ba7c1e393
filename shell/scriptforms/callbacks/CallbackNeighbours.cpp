/*
 * Supplies the starting set of services for the host callbacks, so that each function can be
 * called before its real owner has replaced it. The calendar and calculator are small working
 * dialogs; the others show a message, write to the log or return a neutral answer. All callers
 * share one table, which owners overwrite member by member and ResetCallbackServices fills again
 * as a whole.
 */
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/qttext.h"
#include "platform/ui/dialogs.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"

namespace zorv::hostcb {
namespace {

// A dialog with OK and Cancel under `content`.
int RunOkCancel(QDialog& dialog, QWidget* content, const std::string& title) {
  // The layout makes the dialog the parent of content and buttons, so they are freed with the
  // dialog; callers read the chosen value before it goes out of scope.
  dialog.setWindowTitle(Q(title));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(content);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return ui::runModal(dialog);
}

bool CalendarStandIn(int& year, int& month, int& day) {
  QDialog dialog;
  auto* calendar = new QCalendarWidget(&dialog);
  calendar->setObjectName("Calendar");
  QDate start(year, month, day);
  // A date that does not exist, such as 0, 0, 0 or 31 February, opens the calendar on today.
  calendar->setSelectedDate(start.isValid() ? start : QDate::currentDate());
  // On Cancel the three arguments keep what the caller passed in.
  if (RunOkCancel(dialog, calendar, W("Календарь")) != QDialog::Accepted) return false;
  QDate chosen = calendar->selectedDate();
  year = chosen.year();
  month = chosen.month();
  day = chosen.day();
  return true;
}

bool CalculatorStandIn(double& value) {
  QDialog dialog;
  auto* edit = new QLineEdit(QString::fromStdString(base::generalText(value)), &dialog);
  edit->setObjectName("Value");
  if (RunOkCancel(dialog, edit, W("Калькулятор")) != QDialog::Accepted) return false;
  std::string text = edit->text().toStdString();
  // A decimal comma is accepted as well: "12,5" is parsed as 12.5.
  for (char& c : text)
    if (c == ',') c = '.';
  auto n = base::parseNumber(text);
  // Text that is not a number ends like Cancel: false, with value unchanged.
  if (!n) return false;
  value = *n;
  return true;
}

CallbackNeighbours StandIns() {
  CallbackNeighbours n;
  n.ShowCalendarDialog = CalendarStandIn;
  n.ShowCalculatorDialog = CalculatorStandIn;
  n.ShowCubeWindow = [](const std::string&, const std::string&, const std::string&) {
    ShowMessage(W("Анализ данных в этой установке недоступен."), diInformation);
  };
  n.OpenSpreadsheet = [](const std::string& fileName) {
    LogError("StartXLSSheet: " + W("открытие таблицы недоступно: ") + fileName);
  };
  n.ExecGraBoxMenu = [](const std::string&, intptr_t, bool) { return std::string(); };
  n.RecoveryWindow = [](const ReindexRun&, int32_t* state, std::string*) {
    // The caller may pass null for state; message is left as it was.
    if (state) *state = 3;
    return false;
  };
  n.ReindexWindowCheck = [] { return false; };
  n.LoadScriptForm = [](const std::string&, int32_t) -> ui::Component* { return nullptr; };
  n.AsScriptForm = [](QWidget*) -> ScriptForm* { return nullptr; };
  n.ActiveChild = []() -> QWidget* { return nullptr; };
  n.TreeCodeSubsystem = [] { return std::string(); };
  return n;
}

}  // namespace

CallbackNeighbours& CallbackServices() {
  static CallbackNeighbours n = StandIns();
  return n;
}

void ResetCallbackServices() { CallbackServices() = StandIns(); }

}  // namespace zorv::hostcb
