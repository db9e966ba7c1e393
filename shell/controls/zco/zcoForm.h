// The base of the editors' drop-down forms: a modal form placed directly under (or above) the
// control it belongs to, its right edge on the control's right edge.
#pragma once
#include <QDialog>
#include <QRect>
#include <initializer_list>

class QBoxLayout;
class QPushButton;

namespace zorv {

// Where a form of `formHeight` goes by a control whose client origin is at `origin` (screen), of
// size `controlSize`, in a work area starting at `workTop` and `workHeight` high: below when it
// fits, else above when it fits, else on the larger side cut to it. Width stays `formWidth`.
QRect PlaceByControl(QPoint origin, QSize controlSize, int workTop, int workHeight, QSize formSize);

class TNVMControlForm : public QDialog {
  Q_OBJECT
public:
  explicit TNVMControlForm(QWidget* parent = nullptr);
  // Places the form by the control and runs it modally; the modal result. A null control raises
  // "Задан некоректный аргумент при вызове ShowByControl".
  virtual int ShowByControl(QWidget* control);

protected:
  // The forms' buttons in a row at the bottom right of the layout.
  static void AddButtonRow(QBoxLayout& layout, std::initializer_list<QPushButton*> buttons);
};

}  // namespace zorv
