// TfrmPrLCFG "Конфигурация": the settings of the price-label module on four pages (main, data
// clean-up, print forms, user filters), saved into price_ini.ini; and TfrmSELECT_SCLAD "Выбор
// склада", the main warehouse's choice.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QWidget;

namespace zorv::price {

class TPR_MAIN;
class TPriceGridModel;

class TfrmPrLCFG : public QDialog {
public:
  explicit TfrmPrLCFG(TPR_MAIN& main);

  enum Page { pgForms = 0, pgFilters = 1 };
  void FormShow();
  void ApplyEnableRules();
  void AddRow(Page page);
  void EditRow(Page page);
  void StoreRow(Page page);  // "Запомнить сделанные изменения"
  void CancelEdit(Page page);
  void DeleteRow(Page page);
  void InsertSeparator(Page page);
  void MoveRow(Page page, int by);  // -1 up, +1 down
  void BuildFilter();               // the filter builder
  void ShowFormList(bool shown);
  void NewForm();
  void OpenTables();  // "Открыть БД"
  bool sbt_CloseClick();  // false: stays open

  QTabWidget* pages;
  QWidget *tsh_Main, *tsh_AutoFilter, *tsh_Forms, *tsh_Filter;
  QComboBox *cbx_Cena, *edt_DopField, *lcb_Sclad;
  QButtonGroup* rgr_Block;
  QCheckBox *cbx_Autonom, *chk_PriceTZ, *cbx_NotPrintZero, *chb_DelCloseNom, *chb_DelCloseKart, *cbx_DelNotPrice,
      *chk_NotViewZeroPrice, *box_DelHeads, *chb_AddFilter;
  QLineEdit *edt_DopName, *edt_FormName, *edt_FormFile, *edt_FilterName, *edt_Filter;
  QLabel* lbl_ScladName;
  QTableWidget *sgr_Form, *sgr_Filter;
  QListWidget* lst_Forms;
  QPushButton* sbt_Close;

private:
  QTableWidget* Grid(Page page) const { return page == pgForms ? sgr_Form : sgr_Filter; }
  void SetEditMode(Page page, bool on);
  void ShowCurrentRow(Page page);
  std::string Cell(Page page, int row, int column) const;
  void SetCell(Page page, int row, int column, const std::string& text);
  bool DopFieldKnown();
  void WriteAll();  // every key of the window (in the save's change set)
  // A write of the window's own before its save (a block chosen, "Открыть БД"): the file it leaves
  // is what the window has seen, unless another workplace had saved before it.
  void OwnWrite(const std::function<void()>& write);

  TPR_MAIN& main_;
  std::string openedCena_;
  std::string seenFile_;  // the settings file as the window last saw it
  int openedBlock_ = 0;
};

class TfrmSELECT_SCLAD : public QDialog {
public:
  explicit TfrmSELECT_SCLAD(TPR_MAIN& main);
  QTableView* grid;
  void OkClick();

private:
  TPR_MAIN& main_;
  TPriceGridModel* model_;
};

}  // namespace zorv::price
