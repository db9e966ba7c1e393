/*
 * Lists the registered enterprises that may be removed and has the server delete the ticked ones
 * from the register. RefreshEntList reads the register into records_ and adds one tree row for
 * each record, so a row's index is also its record's index. Button1Click relies on that when it
 * turns ticks into GUIDs for the server procedure. StartDelEnt fills the list before it shows the
 * window and does not open it for an empty list.
 */
#include "shell/admin/fDelEnterprise.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/base/guid.h"
#include "platform/sql/literal.h"
#include "shell/admin/adminutil.h"
#include "shell/core/DataModule.h"
#include "shell/core/QtText.h"
#include "shell/core/StoredProc.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"

namespace zorv {

TfrmDelEnterprise::TfrmDelEnterprise(QWidget* owner) : TZ5CustomSysForm(owner) {
  setObjectName("frmDelEnterprise");
  setWindowTitle(Q(W("Удалить предприятие")));
  resize(566, 298);
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(Q(W("Текущее предприятие не указано в списке, так как с ним данная операция запрещена !")), this);
  note->setStyleSheet("color: blue; font-weight: bold");
  layout->addWidget(note);
  LW1 = new QTreeWidget(this);
  LW1->setRootIsDecorated(false);
  LW1->setHeaderLabels({Q(W("Удалить")), Q(W("Название предприятия")), Q(W("Путь к базе"))});
  LW1->setColumnWidth(0, 60);
  LW1->setColumnWidth(1, 252);
  LW1->header()->setStretchLastSection(true);
  // Space ticks the current row whichever of its cells is current, as in a list with whole-row choice.
  LW1->installEventFilter(this);
  layout->addWidget(LW1);
  AddButtonRow(this, layout, Button1, W("Удалить"), Button2);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// Flips the box in column 0 for a plain Space and consumes the key. Passing it on would let the
// tree flip the box a second time when column 0 is current, undoing the tick. Space with Ctrl,
// Shift or Alt goes the usual way.
bool TfrmDelEnterprise::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LW1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space && !(key->modifiers() & ~Qt::KeypadModifier)) {
      if (QTreeWidgetItem* item = LW1->currentItem())
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      return true;
    }
  }
  return TZ5CustomSysForm::eventFilter(watched, event);
}

bool TfrmDelEnterprise::RefreshEntList() {
  records_.clear();
  LW1->clear();
  // Becomes true only after the last row has been read, so an exception on the way leaves it false
  // and StartDelEnt does not report an empty register.
  listRead_ = false;
  try {
    TZorvTable bt;
    bt.OEMTranslate = false;
    bt.SetZorvConnection(&DM->ZrvCnnPro);
    std::string inUse = ActiveConfig.DB_WORK_GUID;
    if (!base::isGuidText(inUse)) inUse.clear();
    // Takes active entries other than the one in use. Rows of type S, Z or T are left out only
    // while their parent is itself in the register; one whose parent_id is no longer found there
    // is offered.
    OpenRegister(bt, "WHERE lbl_Active == .T. AND lbl_guid <> " + sql::foxString(inUse) +
                         " AND NOT ((UPPER(lbl_type) IN (\"S\", \"Z\", \"T\")) AND (parent_id IN (SELECT "
                         "lbl_guid FROM label)))");
    for (; !bt.Eof(); bt.Next()) {
      TBaseType r;
      r.Items[0] = FieldText(bt, "lbl_guid");
      r.Items[2] = FieldText(bt, "lbl_name");
      r.Items[4] = FieldText(bt, "lbl_path");
      r.Items[5] = FieldText(bt, "lbl_rem");
      // The record and its row must be added together and in the same order. Sorting the tree or
      // skipping a row on one side would make Button1Click delete another enterprise.
      records_.push_back(r);
      auto* item = new QTreeWidgetItem(QStringList{QString(), Q(r.Items[2]), Q(r.Items[4])});
      item->setCheckState(0, Qt::Unchecked);
      // The cell's whole text as its hint.
      item->setToolTip(1, Q(r.Items[2]));
      item->setToolTip(2, Q(r.Items[4]));
      LW1->addTopLevelItem(item);
    }
    bt.Close();
    listRead_ = true;
  } catch (const std::exception& e) {
    ReportException(e, "TfrmDelEnterprise.RefreshEntList");
  }
  Button1->setEnabled(!records_.empty());
  return !records_.empty();
}

bool TfrmDelEnterprise::StartDelEnt() {
  try {
    if (!RefreshEntList()) {
      // Said only when the register was really read; a failed reading has already been reported by
      // RefreshEntList.
      if (ListRead()) ShowMessage(W("Нет предприятий для удаления."), diInformation);
      return false;
    }
    return exec() == QDialog::Accepted;
  } catch (const std::exception& e) {
    LogError("TfrmDelEnterprise.StartDelEnt: " + std::string(e.what()));
    return false;
  }
}

void TfrmDelEnterprise::Button1Click() {
  if (ShowDialog({dbYes, dbNo}, dbNo, diInformation, std::nullopt,
                 W("Отмеченные предприятия будут удалены из картотеки предприятий!``Соответствующие базы данных удалены "
                   "не будут.``Удалить предприятия?")) != kResultYes)
    return;
  int removed = 0;
  try {
    for (int i = 0; i < LW1->topLevelItemCount() && i < int(records_.size()); ++i) {
      if (LW1->topLevelItem(i)->checkState(0) != Qt::Checked) continue;
      // The first value is the GUID going in; the second and third come back as result code and
      // message. A code other than 0 shows the message and goes on with the next ticked row.
      std::vector<data::Value> v{data::Value(records_[size_t(i)].Items[0]), data::Value(int64_t(0)),
                                 data::Value(std::string())};
      // Only a removal the server did counts.
      if (!CallServerProc("SP\\deleteent", true, v, 2)) continue;
      if (OutInt(v[1]) != 0) {
        ShowMessage(OutText(v[2]), diStop);
        continue;
      }
      ++removed;
    }
  } catch (const std::exception& e) {
    LogError("TfrmDelEnterprise.Button1Click: " + std::string(e.what()));
  }
  // Placed after the handler, so removals done before an exception are still reported. The window
  // then closes even if nothing was removed.
  if (removed > 0) ShowMessage(W("Удалено ") + std::to_string(removed) + W(" предприятий!"), diInformation);
  RefreshEntList();
  accept();
}

bool StartDelEnt() {
  try {
    TfrmDelEnterprise form;
    return form.StartDelEnt();
  } catch (const std::exception& e) {
    LogError("StartDelEnt: " + std::string(e.what()));
    return false;
  }
}

}  // namespace zorv
