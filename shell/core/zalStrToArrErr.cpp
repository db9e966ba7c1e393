/*
 * Builds the codec's error dialog from an error record and runs it modally. ShowStrToArrErr hands
 * the construction and the run together to ui::sendFor, so that the widgets are made where they
 * are used, and writes the window's result back into the record.
 */
#include "shell/core/zalStrToArrErr.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/dispatcher.h"
#include "shell/core/QtText.h"
#include "shell/database/texts.h"

namespace zorv {

TfmStrToArrErr::TfmStrToArrErr(const TZorv5ArrayErrorParams& p, QWidget* parent) : QDialog(parent) {
  setObjectName("fmStrToArrErr");
  std::string routine = p.RoutineName ? p.RoutineName : "";
  setWindowTitle(Q(W("Ошибка") + (routine.empty() ? "" : " (" + routine + ")")));
  auto* layout = new QVBoxLayout(this);
  lbMsg = new QLabel(Q(p.Message ? p.Message : ""), this);
  lbMsg->setObjectName("lbMsg");
  lbMsg->setWordWrap(true);
  lbPos = new QLabel(p.Position > 0 ? Q(W("Позиция: ") + std::to_string(p.Position)) : QString(), this);
  lbPos->setObjectName("lbPos");
  lbStr = new QLabel(Q(W("Ошибочная строка:")), this);
  lbStr->setObjectName("lbStr");
  // The length is passed because the binary counts may hold NUL bytes, at which a plain C-string
  // copy would stop. A null pointer gives an empty box.
  std::string shown = p.ArrayStr ? std::string(p.ArrayStr, p.ArrayStrLength) : std::string();
  // One character replaces one byte, so the length and the positions after it stay as they were.
  for (char& c : shown)
    if (c == '\0') c = '#';
  mmStr = new QPlainTextEdit(this);
  mmStr->setObjectName("mmStr");
  mmStr->setReadOnly(true);
  mmStr->setPlainText(Q(shown));
  if (p.Position > 0) {
    QTextCursor cursor = mmStr->textCursor();
    // Positions count from 1, the cursor from 0: position 5 moves to 4, then to 5 keeping the
    // anchor, which selects the fifth character.
    cursor.setPosition(p.Position - 1);
    cursor.setPosition(p.Position, QTextCursor::KeepAnchor);
    mmStr->setTextCursor(cursor);
  }
  btOk = new QPushButton(Q(W("Закрыть")), this);
  btOk->setObjectName("btOk");
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  for (QWidget* w : {static_cast<QWidget*>(lbMsg), static_cast<QWidget*>(lbPos), static_cast<QWidget*>(lbStr),
                     static_cast<QWidget*>(mmStr), static_cast<QWidget*>(btOk)})
    layout->addWidget(w);
}

int ShowStrToArrErr(TZorv5ArrayErrorParams& params) {
  params.Answer = ui::sendFor(
      [&] {
        TfmStrToArrErr window(params);
        return ui::runModal(window);
      },
      0);
  return params.Answer;
}

}  // namespace zorv
