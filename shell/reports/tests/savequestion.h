// Answering a save dialog in a test as a person does, question about a file already there included.
#pragma once
#include <functional>
#include <string>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace zorv::test {

// Runs `open`, which shows a save dialog; types `file` into it and accepts; answers the dialog's
// question about a file already there with `answer` and, after "no", gives up on the dialog. True
// when the question was asked.
inline bool AnswerSaveDialog(const std::function<void()>& open, const std::string& file,
                             QMessageBox::StandardButton answer) {
  bool typed = false, asked = false;
  int ticks = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      asked = true;
      box->button(answer)->click();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !typed) {
      typed = true;
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(file));
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);  // its question runs a loop of its own
    } else if (auto* other = qobject_cast<QDialog*>(modal); other && (asked || ++ticks > 500)) {
      other->reject();
    }
  });
  poll.start(10);
  open();
  poll.stop();
  return asked;
}

}  // namespace zorv::test
