// The window shown while a report's data are requested: a small box on top of the main window
// with the text "Выполняется запрос данных" and a running find animation. The shell shows and
// frees it (its wait-window exports).
#pragma once
#include <QDialog>

class QLabel;
class QTimer;

namespace zorv {

class TWaitFRForm : public QDialog {
public:
  explicit TWaitFRForm(QWidget* mainWindow = nullptr);
  QLabel* Panel = nullptr;
  QLabel* Animate = nullptr;
  // The animation's frame (it stops at frame 8).
  int Frame() const { return frame_; }
  static constexpr int kLastFrame = 8;

private:
  QTimer* timer_ = nullptr;
  int frame_ = 0;
};

}  // namespace zorv
