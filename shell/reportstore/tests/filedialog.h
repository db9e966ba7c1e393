// Giving a file to the program's own file dialog in a test, as a person types it.
#pragma once
#include <QFileDialog>
#include <QLineEdit>
#include <string>

namespace zorv::test {

// Writes `file` (a whole path) into the dialog's name field and accepts it. Not selectFile():
// once the dialog is active its focused name field is left as it is, and the list may not have
// read the folder yet, so what it chose would depend on how fast the window came up.
inline void ChooseInFileDialog(QFileDialog& dialog, const std::string& file) {
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  if (name) name->setText(QString::fromStdString(file));
  else dialog.selectFile(QString::fromStdString(file));
  QMetaObject::invokeMethod(&dialog, "accept");
}

}  // namespace zorv::test
