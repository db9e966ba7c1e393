// "Редактор баз данных": the nomenclature and the groups of an autonomous installation (one that
// takes no refresh from the enterprise) edited by hand. Each page shows its table in a grid and the
// current record in edit boxes; a record is added or changed in the boxes and stored, or cancelled.
#pragma once
#include <QDialog>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "program/price/PriceData.h"

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
namespace zorv::data {
class DataSetModel;
}

namespace zorv::price {

class TfrmBaseEdit : public QDialog {
public:
  // `reindex` packs and reindexes the working tables (the price window's own operation).
  TfrmBaseEdit(TPriceData& dm, std::function<void()> reindex, QWidget* parent = nullptr);
  ~TfrmBaseEdit() override;

  QTabWidget* pages;
  QPushButton *bt_ReIndex, *bt_Add, *bt_Edit, *bt_Post, *bt_Cancel, *bt_Close;

  struct Page {
    TApTable* table = nullptr;
    data::DataSource* source = nullptr;
    data::DataSetModel* model = nullptr;
    QTableView* grid = nullptr;
    std::vector<std::pair<std::string, QLineEdit*>> edits;  // field, its box
    std::vector<std::string> key;                           // the fields of the unique tag MAIN
  };
  Page& CurrentPage() { return pages_[size_t(CurrentIndex())]; }
  Page& PageAt(int index) { return pages_[size_t(index)]; }

  void AddClick();
  void EditClick();
  // Stores the boxes into the record; false (with a box saying why) when refused.
  bool PostClick();
  void CancelClick();
  void ReIndexClick();
  void UpdateButtons();

protected:
  void reject() override;

private:
  int CurrentIndex() const;
  void ShowRecord(Page& page);
  // A record of the table other than the one being edited already has this key.
  bool KeyTaken(Page& page);
  void Bind();

  TPriceData& dm_;
  std::function<void()> reindex_;
  std::vector<Page> pages_;
};

}  // namespace zorv::price
