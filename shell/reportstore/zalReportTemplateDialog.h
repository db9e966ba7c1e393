// The report template catalog of the PRO database as an open/save dialog model: report
// categories are the folders, templates (filed in one or more categories) the items. Every change
// goes to the store's procedures in a transaction of the data session.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "shell/reportstore/zcoOpenSaveDialog.h"

namespace zorv {

struct TemplateChoice;
// The template dialog shown modally for a choice (the print choice and SelectReportTemplate): the
// choice's settings in, the dialog's state back whether OK was pressed or not.
bool ShowReportTemplateDialog(TemplateChoice& choice);

// The last folder the category dialogs share, emptied when the store ends.
void ClearLastCategoryFolder();

class TzalOpenSaveReportTemplateDialog : public TzcoOpenSaveDialog {
public:
  struct Category {
    int32_t id = 0, parent = 0;
    std::string guid, name;
    bool system = false, deleted = false;
  };
  struct Template {
    int32_t id = 0;
    std::vector<int32_t> categories;
    std::string name;
    bool system = false, deleted = false;
    std::string guid;
  };

  int32_t Mode = 1;
  bool FolderChoice = false;
  std::string CategoryFilter;
  // Results.
  int32_t CategoryId = 0, TemplateId = 0;
  base::Guid CategoryGuid, TemplateGuid;
  std::string CategoryName, TemplateName, TemplateBody;
  bool TemplateFlag = false;

  std::vector<Category> Categories;
  std::vector<Template> Templates;

  int32_t GetFolderCount() const override { return int32_t(Categories.size()); }
  data::Value GetFolderKey(int32_t folder) const override;
  int32_t FindFolderByKey(const data::Value& key) const override;
  std::string GetFolderName(int32_t folder) const override;
  void SetFolderName(int32_t folder, const std::string& text) override { Categories.at(size_t(folder)).name = text; }
  bool IsSubFolder(int32_t parent, int32_t folder) const override;
  int32_t GetParentFolder(int32_t folder) const override;
  bool CanRenameFolder(int32_t folder) const override { return !Categories.at(size_t(folder)).system; }
  bool IsFolderDeleted(int32_t folder) const override { return Categories.at(size_t(folder)).deleted; }
  void MarkFolderDeleted(int32_t folder) override { Categories.at(size_t(folder)).deleted = true; }
  bool RenameFolder(int32_t folder, const std::string& text) override;
  data::Value CreateFolder(int32_t parent, const std::string& name) override;
  void DeleteFolder(int32_t folder) override;
  int32_t GetInitialFolder() const override;
  int32_t GetRootFolder() const override;
  void StoreLastFolder(const data::Value& key) override;
  data::Value LoadLastFolder() const override;
  int32_t GetItemCount() const override { return int32_t(Templates.size()); }
  std::string GetItemName(int32_t item) const override { return Templates.at(size_t(item)).name; }
  void SetItemName(int32_t item, const std::string& text) override { Templates.at(size_t(item)).name = text; }
  bool IsItemInFolder(int32_t folder, int32_t item) const override;
  bool CanRenameItem(int32_t item) const override { return !Templates.at(size_t(item)).system; }
  bool CanDeleteItem(int32_t item) const override { return !Templates.at(size_t(item)).system; }
  bool IsItemDeleted(int32_t item) const override { return Templates.at(size_t(item)).deleted; }
  void MarkItemDeleted(int32_t item) override { Templates.at(size_t(item)).deleted = true; }
  bool RenameItem(int32_t item, const std::string& text) override;
  void DeleteItem(int32_t item) override;
  bool CanOverwriteItem(int32_t item) override;
  bool AcceptItem(int32_t item) override;
  bool SaveItem(int32_t item, const std::string& name) override;
  void LoadCatalog() override;
  std::string GetNameExistsText(const std::string&) const override;
  std::string GetItemDeletedText(int32_t) const override;
  std::string GetDeleteItemQuestion(int32_t item) const override;
  std::string GetCannotChangeItemText(int32_t item) const override;
};

}  // namespace zorv
