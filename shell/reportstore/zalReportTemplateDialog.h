// The report template catalog of the PRO database as an open/save dialog: report categories are
// the folders, templates (filed in one or more categories) the items. Every change goes to the
// store's procedures in a transaction of the data session.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "shell/reportstore/zalCategoryDialog.h"

namespace zorv {

// Writes of a template's bytes take turns across desktops (a lock on the store's template table
// while one lives), so that a look at the stored bytes and the write after it are one step. None
// when the table is not found.
std::unique_ptr<base::FileLock> TemplateSaveTurn();

struct TemplateChoice;
// The template dialog shown modally for a choice (the print choice and SelectReportTemplate): the
// choice's settings in, the dialog's state back whether OK was pressed or not.
bool ShowReportTemplateDialog(TemplateChoice& choice);

struct DesignerTemplate;
// The designer's open and save dialogs; true on OK.
bool OpenTemplateForDesigner(DesignerTemplate& t);
bool SaveTemplateForDesigner(DesignerTemplate& t);

class TzalOpenSaveReportTemplateDialog : public TzalOpenSaveCategoryDialog {
public:
  struct Template {
    int32_t id = 0;
    BindingSet categories;
    std::string name;
    bool system = false, deleted = false;
    std::string guid;
    std::vector<std::string> details;  // changed (date and time), author, remark
  };

  int32_t Mode = 1;
  bool FolderChoice = false;
  // Results.
  int32_t CategoryId = 0, TemplateId = 0;
  base::Guid CategoryGuid, TemplateGuid;
  std::string CategoryName, TemplateName, TemplateBody;
  bool TemplateFlag = false;
  // A template was ticked when the dialog opened: OK with none ticked takes that tick away.
  bool StartedTicked = false;

  std::vector<Template> Templates;

  std::string GetFolderName(int32_t folder) const override;
  int32_t GetInitialFolder() const override;
  int32_t GetItemCount() const override { return int32_t(Templates.size()); }
  std::string GetItemName(int32_t item) const override { return Templates.at(size_t(item)).name; }
  void SetItemName(int32_t item, const std::string& text) override { Templates.at(size_t(item)).name = text; }
  bool IsItemInFolder(int32_t folder, int32_t item) const override;
  Entry FillItemEntry(int32_t item) const override;
  int32_t FindItemByName(const std::string& text) const override;
  bool CanRenameItem(int32_t item) const override { return !Templates.at(size_t(item)).system; }
  bool CanDeleteItem(int32_t item) const override { return !Templates.at(size_t(item)).system; }
  bool CanDeleteFolder(int32_t folder) const override;
  bool IsItemDeleted(int32_t item) const override { return Templates.at(size_t(item)).deleted; }
  void MarkItemDeleted(int32_t item) override { Templates.at(size_t(item)).deleted = true; }
  bool RenameItem(int32_t item, const std::string& text) override;
  void DeleteItem(int32_t item) override;
  bool CanOverwriteItem(int32_t item) override;
  bool AcceptItem(int32_t item) override;
  bool AcceptNone() override;
  bool SaveItem(int32_t item, const std::string& name) override;
  // The store has a template of that name filed in that folder (saved by anyone, now).
  bool NameTakenInFolder(int64_t folder, const std::string& name) const;
  void LoadCatalog() override;
  std::string GetNameExistsText(const std::string&) const override;
  std::string GetItemDeletedText(int32_t) const override;
  std::string GetDeleteItemQuestion(int32_t item) const override;
  std::string GetCannotDeleteItemText(int32_t item) const override;
  std::string GetCannotChangeItemText(int32_t item) const override;
  BindingSet GetItemBindings(int32_t item) const override { return Templates.at(size_t(item)).categories; }
  void SetItemBindings(int32_t item, const BindingSet& set) override { Templates.at(size_t(item)).categories = set; }
  bool StoreItemBindings(int32_t item, const BindingSet& set) override;
  void TickEntry(int index) override;
  void SelectEntry(int index) override;
};

}  // namespace zorv
