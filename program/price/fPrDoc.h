// The two windows of the update from a document: TfrmSELECT_MOVES (movement kind and warehouse)
// and TfrmMDOC (the document, with its lines), over the earlier generation's tables.
#pragma once
#include <QDialog>

#include "program/price/PriceDocUpdate.h"
#include "program/price/PriceGrid.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zorv::price {

class TfrmSELECT_MOVES : public QDialog {
public:
  TfrmSELECT_MOVES(TPriceDocUpdate& update, QWidget* parent = nullptr);
  QTableView *dbg_Moves, *dbg_Sclad;
  QPushButton *btOk, *btCancel;
  // A heading row (empty TYPE) cannot stay current: the next row is taken, or the row above it
  // when the user moves up the list by keys (else Up could never pass a heading).
  void SkipHeading();
  void OkClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TPriceDocUpdate& update_;
  TPriceGridModel *moves_, *sclads_;
  bool movingUp_ = false;  // a key that moves up the movement list is being handled
};

class TfrmMDOC : public QDialog {
public:
  TfrmMDOC(TPriceDocUpdate& update, QWidget* parent = nullptr);
  QDateEdit* edt_Date;
  QLineEdit* edt_Agent;
  QPushButton *bt_Filter, *bt_ClearFilter, *btUpdate, *btClose;
  QLabel *lbl_Vid, *lbl_Sclad;
  QTableView *DBGrid_MDOC, *DBGrid_MDOCM;

protected:
  // The date picker without a date: a digit typed starts from today's date with its day taken by
  // the typing, so a date can be typed in; Delete empties it again.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Reload();
  TPriceDocUpdate& update_;
  TPriceGridModel *docs_, *lines_;
};

}  // namespace zorv::price
