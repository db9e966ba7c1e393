/*
 * Connects a right-aligned number edit to the calculator window, which serves one edit at a time.
 * DoButtonClick places the window beside the field, takes over its callbacks and returns without
 * waiting. The value comes later, through OnCalcSelect or an accepted close, and both lead to
 * TakeValue. While attached_ is set, the calculator's earlier OnClose waits in savedClose_, and
 * Detach has to put it back before another edit attaches or this one is destroyed.
 */
#include "shell/controls/xbLabelEditCalc.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/base/numbers.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/fCalculator.h"
#include "shell/controls/xbEdit.h"

namespace zorv {

xbLabelEditCalc::xbLabelEditCalc(ui::Component* owner) : xbLabelEditButton(owner) {
  if (edit_) {
    edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit_->setText("0");
  }
}

// The calculator's callbacks capture this edit, so they must be taken off before it is gone.
xbLabelEditCalc::~xbLabelEditCalc() { Detach(); }

void xbLabelEditCalc::Detach() {
  TfrmCalculator* calc = TfrmCalculator::Current();
  if (!attached_ || !calc) return;
  attached_ = false;
  if (calc->AssociatedControl() == this) calc->SetAssociatedControl(nullptr);
  calc->OnCalcSelect = nullptr;
  calc->OnClose = std::move(savedClose_);
  // A moved-from std::function is left in an unspecified state, hence the explicit null.
  savedClose_ = nullptr;
}

void xbLabelEditCalc::TakeValue(double value) {
  // Made read-only while the calculator stayed open: the result goes nowhere.
  if (edit_ && edit_->ReadOnly()) return;
  // With a data source but no usable field nothing is written, neither field nor text; OnSelect
  // fires all the same.
  TDataSource* source = GetDataSource();
  data::DataSet* ds = source ? source->Source.GetDataSet() : nullptr;
  if (ds && edit_ && edit_->Field()) {
    data::Field* f = edit_->Field();
    if (ds->State() == data::DataSetState::Browse) ds->Edit();
    // Under the default rounding 2.5 goes into an integer field as 2 and 3.5 as 4. The bound lies
    // just below the int64_t limit of about 9.22e18, past which the cast would be undefined.
    if (f->DataType() == data::FieldType::Float || f->DataType() == data::FieldType::Currency)
      f->SetAsFloat(value);
    else if (double whole = std::nearbyint(value); std::fabs(whole) < 9.2e18)  // the default rounding: halves to even
      f->SetAsInteger(static_cast<int64_t>(whole));
    else
      f->SetAsFloat(whole);  // beyond every integer: the field refuses it rather than take a wrapped number
  } else if (!source) {
    SetText(base::generalText(value));
  }
  Fire(OnSelect);
}

void xbLabelEditCalc::CalculatorClosed(int modalResult) {
  TfrmCalculator* calc = TfrmCalculator::Current();
  if (calc && modalResult == QDialog::Accepted && !calc->Error()) TakeValue(calc->Value());
  // Copied first, because Detach moves savedClose_ back into the calculator. The earlier handler
  // then runs once this edit has let go.
  std::function<void(int)> saved = savedClose_;
  Detach();
  if (saved) saved(modalResult);
  if (edit_ && edit_->isEnabled() && edit_->isVisible()) edit_->setFocus();
}

void xbLabelEditCalc::DoButtonClick(bool& cancel) {
  xbLabelEditButton::DoButtonClick(cancel);
  if (cancel) return;
  // A read-only field takes no result: the calculator would write past the read-only mark.
  if (edit_ && edit_->ReadOnly()) return;
  TfrmCalculator* calc = TfrmCalculator::Obtain(nullptr);
  if (attached_ || calc->AssociatedControl()) {
    // Attached to another field: that one lets go first.
    if (auto* other = dynamic_cast<xbLabelEditCalc*>(calc->AssociatedControl()); other && other != this) other->Detach();
  }
  // Below the field, right edges together; above it when the screen ends first.
  QRect r(mapToGlobal(QPoint(0, 0)), size());
  int line = r.bottom() + 1;
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  int screenHeight = screen ? screen->geometry().height() : 0;
  if (screenHeight < line + calc->height()) line -= height() + calc->height() + 1;
  int left = r.right() + 1 - calc->width();
  if (left >= 0 && line + 1 >= 0) calc->move(left, line + 1);
  // Attached once only: pressing again while the window is open just moves and raises it. Saving
  // OnClose a second time would store this edit's own lambda and lose the earlier handler.
  if (!attached_) {
    calc->SetAssociatedControl(this);
    savedClose_ = calc->OnClose;
    calc->OnClose = [this](int result) { CalculatorClosed(result); };
    calc->OnCalcSelect = [this](const std::string&) {
      if (TfrmCalculator* c = TfrmCalculator::Current()) TakeValue(c->Value());
    };
    attached_ = true;
  }
  calc->show();
  calc->raise();
  calc->activateWindow();
}

const ui::ClassInfo& xbLabelEditCalc::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbLabelEditCalc", &xbLabelEditButton::staticClassInfo());
    // VisibleButton reads as false and ignores writes, so a stored form cannot bring the button
    // up.
    ui::ClassBuilder<xbLabelEditCalc>(*ci)
        .creatable()
        .boolean("VisibleButton", [](const xbLabelEditCalc&) { return false; }, [](xbLabelEditCalc&, bool) {})
        .event("OnSelect", &xbLabelEditCalc::OnSelect);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
