// The codec's error window: the message, the position in the array string and the string itself
// (NUL bytes shown as "#") with the character at the position selected.
#pragma once
#include <QDialog>

#include "shell/core/zalArraysTypes.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zorv {

class TfmStrToArrErr : public QDialog {
  Q_OBJECT
public:
  explicit TfmStrToArrErr(const TZorv5ArrayErrorParams& params, QWidget* parent = nullptr);
  QLabel* lbMsg;
  QLabel* lbPos;
  QLabel* lbStr;
  QPlainTextEdit* mmStr;
  QPushButton* btOk;
};

// Shows the window modally on the UI thread (a caller on another thread waits); its answer also
// goes into params.Answer.
int ShowStrToArrErr(TZorv5ArrayErrorParams& params);

}  // namespace zorv
