/*
 * Looks up confirmed records in a preparation's error list, and shows collected messages in a
 * modal window with an OK button.
 */
#include "platform/report/errorlist.h"

#include <QApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/qttext.h"
#include "platform/report/qtext.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"

namespace zorv::report {

// A record with IsError = 0 does not count, so an object that was only collected before the run
// still yields false, as does an empty list. Names must match exactly, case included.
bool HasConfirmedError(const TErrorWarningList& list, const std::string& objectName) {
  for (const auto& info : list)
    if (info.IsError && info.ObjectName == objectName) return true;
  return false;
}

TErrorListFRForm::TErrorListFRForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(W("Перечень ошибок ")));
  setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint);
  resize(600, 250);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  auto* groupLayout = new QVBoxLayout(group);
  // The widgets get a parent, so Qt deletes them with the form; list_ only points at one of them
  // and must not be deleted here.
  list_ = new QListWidget(group);
  groupLayout->addWidget(list_);
  layout->addWidget(group, 1);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  layout->addLayout(row);
  // Centred on the main window.
  if (QWidget* main = parent ? parent->window() : QApplication::activeWindow())
    move(main->geometry().center() - rect().center());
}

// Replaces the lines shown before, so a second call does not add to the first.
void TErrorListFRForm::SetErrors(const std::vector<std::string>& lines) {
  list_->clear();
  for (const auto& line : lines) list_->addItem(Q(line));
}

bool ShowErrorList(const std::vector<std::string>& messages, QWidget* parent) {
  if (messages.empty()) return false;
  TErrorListFRForm form(parent);
  form.SetErrors(messages);
  ui::runModal(form);
  return true;
}

}  // namespace zorv::report
