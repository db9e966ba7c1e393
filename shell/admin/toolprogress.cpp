/*
 * Shows the progress of a running tool in an application-modal window driven by pairs of name and
 * value. The dispatch object owns the window and hands each SetValue to it; the window upper-cases
 * the name, lets the derived form apply the value to a label or bar, and then runs pending events.
 * A cancel click or a close is handled in such a round of events, and once the user confirms it,
 * cancelled_ turns the answers to false, the only sign the tool gets. The window stays hidden
 * until the value SHOW arrives, and showing it clears cancelled_.
 */
#include "shell/admin/toolprogress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/dataserver/errors.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/database/texts.h"

namespace zorv {

TzalToolProgressForm::TzalToolProgressForm(const std::string& caption) {
  setWindowTitle(Q(caption));
  resize(413, 217);
  setWindowModality(Qt::ApplicationModal);  // the rest of the application waits while it shows
  auto* layout = new QVBoxLayout(this);
  // The bars are created here but not laid out: each derived constructor inserts them between its
  // own captions. The stretch and the button stay last, since the derived forms insert from index
  // 0.
  pbTask = new QProgressBar(this);
  pbAll = new QProgressBar(this);
  for (QProgressBar* bar : {pbTask, pbAll}) bar->setFixedSize(393, 17);
  bCancel = new QPushButton(Q(W("Отмена")), this);
  layout->addStretch();
  layout->addWidget(bCancel);
  connect(bCancel, &QPushButton::clicked, this, [this] {
    if (CancelAllowed()) close();
  });
}

QLabel* TzalToolProgressForm::Caption(const char* text) { return new QLabel(Q(W(text)), this); }

// isHidden tells whether the button itself was hidden; isVisible would also be false while the
// window is not shown yet.
bool TzalToolProgressForm::CancelAllowed() const { return bCancel->isEnabled() && !bCancel->isHidden(); }

// Changing window flags makes Qt hide a window that is showing, so this belongs before SHOW, as
// the dispatch constructor does it.
void TzalToolProgressForm::SetCancelAllowed(bool allowed) {
  bCancel->setEnabled(allowed);
  bCancel->setVisible(allowed);
  setWindowFlag(Qt::WindowCloseButtonHint, allowed);
  setWindowFlag(Qt::WindowSystemMenuHint, allowed);
}

void TzalToolProgressForm::showEvent(QShowEvent* event) {
  // A widget still holding the mouse grab would go on receiving the clicks meant for this window.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  cancelled_ = false;
  QApplication::setOverrideCursor(CancelAllowed() ? Qt::BusyCursor : Qt::WaitCursor);
  // Remembers that an override cursor was pushed, so that hideEvent pops one only when there is
  // one of ours on the application's cursor stack.
  busyCursor_ = true;
  QDialog::showEvent(event);
}

void TzalToolProgressForm::hideEvent(QHideEvent* event) {
  if (busyCursor_) QApplication::restoreOverrideCursor();
  busyCursor_ = false;
  QDialog::hideEvent(event);
}

// The cancel button, the title bar and Escape all arrive here. Ignoring the event keeps the window
// open; accepting it only hides the window, and the tool learns of the stop from the answer to a
// SetValue.
void TzalToolProgressForm::closeEvent(QCloseEvent* event) {
  if (!CancelAllowed()) {
    event->ignore();
    return;
  }
  if (ShowDialog({dbOk, dbCancel}, dbOk, diQuestion, W("Подтверждение"), W("Прервать выполнение?")) != kResultOk) {
    event->ignore();
    return;
  }
  cancelled_ = true;
  event->accept();
}

// QDialog's own reject would hide the window on Escape without the question, so it is sent through
// closeEvent.
void TzalToolProgressForm::reject() { close(); }

bool TzalToolProgressForm::SetValue(const std::string& name, const dataserver::Variant& value) {
  bool answer = HandleValue(base::upper1251(name), value);
  if (!answer) return false;
  // Paints the new value and takes waiting clicks even if the tool does not return to the event
  // loop between steps. A stop confirmed during this call already makes this same call answer
  // false.
  QApplication::processEvents();
  if (QCoreApplication::closingDown() || cancelled_) return false;
  return true;
}

// Inserting at index 0 pushes the existing rows down by one, so the derived constructors call this
// last, after placing their rows by fixed index.
void TzalToolProgressForm::SetAnimation(TProgressAnimation::Kind kind) {
  aniProcess = new TProgressAnimation(kind, this);
  aniProcess->setFixedHeight(60);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, aniProcess);
  aniProcess->Start();
}

TzalUpgradeProgressForm::TzalUpgradeProgressForm() : TzalToolProgressForm(W("Перенос данных")) {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  int at = 0;
  // The pairs hold the addresses of the label members, so the loop both creates the labels and
  // stores them. Three pairs take indexes 0 to 5, which puts the task bar at 6, the overall
  // caption at 7 and the overall bar at 8.
  for (auto [caption, label] : {std::pair{"Каталог:", &lDir}, {"Таблица:", &lTable}, {"Комментарий:", &lComment}}) {
    layout->insertWidget(at++, Caption(caption));
    *label = new QLabel(this);
    layout->insertWidget(at++, *label);
  }
  layout->insertWidget(at++, pbTask);
  layout->insertWidget(at++, Caption("Общий ход выполнения:"));
  layout->insertWidget(at++, pbAll);
  bCancel->hide();
  SetAnimation(TProgressAnimation::Kind::CopyFiles);
}

bool TzalUpgradeProgressForm::HandleValue(const std::string& name, const dataserver::Variant& value) {
  if (name == "SHOW") show();
  else if (name == "FORM_CAPTION") setWindowTitle(Q(value.asText()));
  else if (name == "ARM") lDir->setText(Q(value.asText()));
  else if (name == "TABLE") lTable->setText(Q(value.asText()));
  else if (name == "COMMENT") lComment->setText(Q(value.asText()));
  else if (name == "PROGRESS_ARM") pbTask->setValue(int(value.asInteger()));
  else if (name == "RESET_ARM") pbTask->setValue(0);
  else if (name == "PROGRESS_ALL") pbAll->setValue(int(value.asInteger()));
  else if (name == "RESET_ALL") pbAll->setValue(0);
  // An unknown name changes nothing and still answers true, because false would be read as a stop.
  return true;
}

TzalActionProgressForm::TzalActionProgressForm(const std::string& caption, bool withOverall)
    : TzalToolProgressForm(caption) {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  layout->insertWidget(0, Caption("Действие:"));
  lAction = new QLabel(this);
  layout->insertWidget(1, lAction);
  layout->insertWidget(2, pbTask);
  QLabel* overall = Caption("Общий ход выполнения:");
  layout->insertWidget(3, overall);
  layout->insertWidget(4, pbAll);
  // The overall row is built in either case and merely hidden, so HandleValue can set pbAll
  // without checking whether the form shows it.
  overall->setVisible(withOverall);
  pbAll->setVisible(withOverall);
}

bool TzalActionProgressForm::HandleValue(const std::string& name, const dataserver::Variant& value) {
  if (name == "SHOW") show();
  else if (name == "CAPTION") setWindowTitle(Q(value.asText()));
  else if (name == "ACTION") lAction->setText(Q(value.asText()));
  else if (name == "PROGRESS_ACTION") pbTask->setValue(int(value.asInteger()));
  else if (name == "RESET_ACTION") pbTask->setValue(0);
  else if (name == "PROGRESS_ALL") pbAll->setValue(int(value.asInteger()));
  else if (name == "RESET_ALL") pbAll->setValue(0);
  return true;
}

TzalReorgProgressForm::TzalReorgProgressForm() : TzalActionProgressForm(W("Реорганизация счетов"), true) {
  SetAnimation(TProgressAnimation::Kind::Cog);
}

TzalSPProgressForm::TzalSPProgressForm() : TzalActionProgressForm(W("Установка пакета обновления"), false) {
  bCancel->hide();
  SetAnimation(TProgressAnimation::Kind::CopyFiles);
}

TzalToolProgressDispatch::TzalToolProgressDispatch(ToolProgressKind kind, bool cancelAllowed) {
  switch (kind) {
    case ToolProgressKind::Upgrade: window_ = std::make_unique<TzalUpgradeProgressForm>(); break;
    case ToolProgressKind::Reorg: window_ = std::make_unique<TzalReorgProgressForm>(); break;
    case ToolProgressKind::ServicePack: window_ = std::make_unique<TzalSPProgressForm>(); break;
  }
  // Runs after the form's constructor and so has the last word: with cancelling allowed it shows
  // the button that the upgrade and service pack forms hid.
  window_->SetCancelAllowed(cancelAllowed);
}

TzalToolProgressDispatch::~TzalToolProgressDispatch() {
  // repaint draws at once, so the last values are seen before the window goes.
  if (window_ && window_->isVisible()) window_->repaint();
  // Released after the pending events, which may still name it.
  window_.release()->deleteLater();
}

int32_t TzalToolProgressDispatch::GetTypeInfoCount(uint32_t* count) const {
  if (count) *count = 0;
  return disp::S_OK_;
}

int32_t TzalToolProgressDispatch::GetIDsOfNames(const std::vector<std::string>& names, int32_t* dispId) const {
  if (names.size() == 1 && base::equalNoCase1251(names[0], "SetValue")) {
    if (dispId) *dispId = 1;
    return disp::S_OK_;
  }
  return disp::UNKNOWNNAME;
}

// The checks run from the general to the particular and the first broken rule gives the code;
// result is written only on success.
int32_t TzalToolProgressDispatch::Invoke(int32_t dispId, uint16_t flags, const std::vector<DispArg>& args,
                                         size_t namedArgs, bool* result) {
  if (dispId != 1 || !(flags & disp::kMethod)) return disp::MEMBERNOTFOUND;
  if (namedArgs != 0) return disp::NONAMEDARGS;
  if (args.size() != 2) return disp::BADPARAMCOUNT;
  for (const DispArg& a : args)
    if (a.kind == DispArg::Kind::Missing) return disp::PARAMNOTOPTIONAL;
  if (args[0].kind != DispArg::Kind::Text && args[0].kind != DispArg::Kind::TextReference) return disp::TYPEMISMATCH;
  if (args[1].kind == DispArg::Kind::Uncopyable) return disp::TYPEMISMATCH;
  try {
    // A text argument carries its content in the text field, other kinds in value, so the two are
    // brought to one Variant here.
    const dataserver::Variant value =
        args[1].kind == DispArg::Kind::Text || args[1].kind == DispArg::Kind::TextReference
            ? dataserver::Variant(args[1].text)
            : args[1].value;
    bool answer = window_->SetValue(args[0].text, value);
    if (result) *result = answer;
    return disp::S_OK_;
  } catch (...) {
    return disp::E_UNEXPECTED_;
  }
}

// The entry for callers that use Variants: a wrong call throws ServerError where the other Invoke
// returns a code, and exceptions from the window pass through to the caller.
dataserver::Variant TzalToolProgressDispatch::Invoke(std::string_view name, std::vector<dataserver::Variant>& args) {
  if (!base::equalNoCase1251(name, "SetValue") || args.size() != 2 || !args[0].isText())
    throw dataserver::ServerError(std::string("SetValue: ") + std::string(name));
  return dataserver::Variant(window_->SetValue(args[0].asText(), args[1]));
}

}  // namespace zorv
