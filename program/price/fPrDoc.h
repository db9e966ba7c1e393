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
  // A heading row (empty TYPE) cannot stay current: the next row is taken.
  void SkipHeading();
  void OkClick();

private:
  TPriceDocUpdate& update_;
  TPriceGridModel *moves_, *sclads_;
};

class TfrmMDOC : public QDialog {
public:
  TfrmMDOC(TPriceDocUpdate& update, QWidget* parent = nullptr);
  QDateEdit* edt_Date;
  QLineEdit* edt_Agent;
  QPushButton *bt_Filter, *bt_ClearFilter, *btUpdate, *btClose;
  QLabel *lbl_Vid, *lbl_Sclad;
  QTableView *DBGrid_MDOC, *DBGrid_MDOCM;

private:
  void Reload();
  TPriceDocUpdate& update_;
  TPriceGridModel *docs_, *lines_;
};

}  // namespace zorv::price
