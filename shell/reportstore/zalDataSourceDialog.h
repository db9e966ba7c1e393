// The data-source catalog of the PRO database: named entries that point to a data-server class by
// an identifier, filed in the categories the catalog offers for data sources. The designer picks a
// data-set object's DSName here; the catalog also makes, renames, deletes and files data sources.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "shell/reportstore/zalCategoryDialog.h"
#include "shell/reportstore/zcoOpenSaveDialogView.h"

class QLineEdit;
class QPushButton;

namespace zorv {

// One data source's name and identifier: OK only while both are filled.
class TzalDataSourceDialog : public QDialog {
public:
  explicit TzalDataSourceDialog(bool editing, QWidget* parent = nullptr);
  QLineEdit* eName = nullptr;   // at most 100 characters
  QLineEdit* eIdent = nullptr;  // at most 80 characters
  QPushButton* bOK = nullptr;
  QPushButton* bCancel = nullptr;
  std::string Name() const;
  std::string Ident() const;
  void SetValues(const std::string& name, const std::string& ident);
};

class TzalOpenSaveDataSourceDialog : public TzalOpenSaveCategoryDialog {
public:
  struct DataSource {
    int32_t id = 0;
    BindingSet categories;
    std::string name, ident;
    bool system = false, deleted = false;
  };

  std::string DataSourceIdent;
  std::vector<DataSource> DataSources;
  // The name and identifier of a new or changed data source (the edit dialog); tests replace it.
  std::function<bool(bool editing, std::string& name, std::string& ident)> EditDataSource;

  std::string GetItemMatchText(const Entry& entry) const override;
  std::string GetFolderName(int32_t folder) const override;
  int32_t GetInitialFolder() const override;
  int32_t GetItemCount() const override { return int32_t(DataSources.size()); }
  std::string GetItemName(int32_t item) const override { return DataSources.at(size_t(item)).name; }
  void SetItemName(int32_t item, const std::string& text) override { DataSources.at(size_t(item)).name = text; }
  bool IsItemInFolder(int32_t folder, int32_t item) const override;
  Entry FillItemEntry(int32_t item) const override;
  bool CanRenameItem(int32_t item) const override { return !DataSources.at(size_t(item)).system; }
  bool CanDeleteItem(int32_t item) const override { return !DataSources.at(size_t(item)).system; }
  bool IsItemDeleted(int32_t item) const override { return DataSources.at(size_t(item)).deleted; }
  void MarkItemDeleted(int32_t item) override { DataSources.at(size_t(item)).deleted = true; }
  bool RenameItem(int32_t item, const std::string& text) override;
  void DeleteItem(int32_t item) override;
  bool CanOverwriteItem(int32_t) override { return false; }
  bool SaveItem(int32_t, const std::string&) override { return false; }
  bool AcceptItem(int32_t item) override;
  void LoadCatalog() override;
  void RefreshView() override;
  std::string GetNameExistsText(const std::string&) const override;
  std::string GetItemDeletedText(int32_t) const override;
  std::string GetDeleteItemQuestion(int32_t item) const override;
  BindingSet GetItemBindings(int32_t item) const override { return DataSources.at(size_t(item)).categories; }
  void SetItemBindings(int32_t item, const BindingSet& set) override { DataSources.at(size_t(item)).categories = set; }
  bool StoreItemBindings(int32_t item, const BindingSet& set) override;

  // bNewDataSource: the edit dialog, then the store; the new entry is selected. False when
  // cancelled.
  bool NewDataSource();
  // F2 / "Переименовать" on a data source: name and identifier through the edit dialog.
  bool EditSelected();

private:
  void ReadDataSources(int32_t category);
};

// The catalog's window: its tool button, the table with the identifiers, renaming by the edit
// dialog there.
class TzcoOpenSaveDataSourceView : public TzcoOpenSaveDialogView {
public:
  explicit TzcoOpenSaveDataSourceView(TzalOpenSaveDataSourceDialog& catalog, QWidget* parent = nullptr);
};

// The catalog shown modally with the identifier; on OK the identifier changes.
bool SelectDataSource(std::string& identifier);

}  // namespace zorv
