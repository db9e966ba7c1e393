#include "shell/reportstore/zalReportTemplateDialog.h"

#include <cstdlib>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/ReportStoreHost.h"
#include "shell/reportstore/data/zdfcalls.h"
#include "shell/reportstore/zcoOpenSaveDialogView.h"

namespace zorv {

using dataserver::Variant;

namespace {

std::string W(const char* utf8) { return base::utf8ToCp1251(utf8); }
std::string Trim(const std::string& s) { return std::string(base::trimRightBlanks(s)); }

// One key for every category dialog of the module.
data::Value& LastFolder() {
  static data::Value key;
  return key;
}

// A template's categories as the store keeps them: numbers joined by ",".
std::vector<int32_t> CategoryList(const std::string& text) {
  std::vector<int32_t> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!base::trimBlanks(part).empty()) out.push_back(int32_t(std::atol(part.c_str())));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

int32_t Proc(const char* name, std::vector<Variant> args, Variant* out = nullptr) {
  Variant a = Variant::array(std::move(args));
  int32_t result = ZDFExecuteProc(name, a);
  if (out) *out = std::move(a);
  return result;
}

// A store step in a transaction of the data session.
bool InTransaction(const std::function<bool()>& step) {
  CheckZDAInitialized();
  return ZDFRunInTransaction(*ZDAEnvironment().Session, step);
}

std::string Format1(const std::string& pattern, const std::string& value) {
  std::string out = pattern;
  size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace

data::Value TzalOpenSaveReportTemplateDialog::GetFolderKey(int32_t folder) const {
  return folder < 0 ? data::Value(int64_t(0)) : data::Value(int64_t(Categories.at(size_t(folder)).id));
}

int32_t TzalOpenSaveReportTemplateDialog::FindFolderByKey(const data::Value& key) const {
  const int64_t* id = std::get_if<int64_t>(&key);
  if (!id) return -1;
  for (size_t i = 0; i < Categories.size(); ++i)
    if (Categories[i].id == *id) return int32_t(i);
  return -1;
}

std::string TzalOpenSaveReportTemplateDialog::GetFolderName(int32_t folder) const {
  return folder < 0 ? W("Шаблоны отчетов") : Trim(Categories.at(size_t(folder)).name);
}

bool TzalOpenSaveReportTemplateDialog::IsSubFolder(int32_t parent, int32_t folder) const {
  const Category& f = Categories.at(size_t(folder));
  if (parent < 0) return f.parent == 0 || FindFolderByKey(data::Value(int64_t(f.parent))) < 0;
  return f.parent == Categories.at(size_t(parent)).id;
}

int32_t TzalOpenSaveReportTemplateDialog::GetParentFolder(int32_t folder) const {
  return folder < 0 ? -1 : FindFolderByKey(data::Value(int64_t(Categories.at(size_t(folder)).parent)));
}

bool TzalOpenSaveReportTemplateDialog::RenameFolder(int32_t folder, const std::string& text) {
  const int32_t id = Categories.at(size_t(folder)).id;
  return InTransaction([&] { return Proc("pro.pro_category_update", {Variant(int64_t(id)), Variant::null(), Variant(text)}) != 0; });
}

data::Value TzalOpenSaveReportTemplateDialog::CreateFolder(int32_t parent, const std::string& name) {
  Variant out;
  const int64_t parentId = parent < 0 ? 0 : Categories.at(size_t(parent)).id;
  InTransaction([&] {
    Proc("pro.pro_category_insert", {Variant(parentId), Variant(name), Variant::null()}, &out);
    return true;
  });
  return data::Value(out.items().at(2).asInteger());
}

void TzalOpenSaveReportTemplateDialog::DeleteFolder(int32_t folder) {
  const int32_t id = Categories.at(size_t(folder)).id;
  InTransaction([&] { return Proc("pro.pro_category_delete", {Variant(int64_t(id))}) != 0; });
}

int32_t TzalOpenSaveReportTemplateDialog::GetInitialFolder() const {
  if (TemplateId == 0) return -1;
  for (const Template& t : Templates)
    if (t.id == TemplateId)
      for (int32_t c : t.categories)
        if (int32_t f = FindFolderByKey(data::Value(int64_t(c))); f >= 0) return f;
  return -1;
}

int32_t TzalOpenSaveReportTemplateDialog::GetRootFolder() const {
  const int32_t current = ZDAEnvironment().Category;
  return current == 0 ? -1 : FindFolderByKey(data::Value(int64_t(current)));
}

void ClearLastCategoryFolder() { LastFolder() = data::Value(); }

void TzalOpenSaveReportTemplateDialog::StoreLastFolder(const data::Value& key) { LastFolder() = key; }
data::Value TzalOpenSaveReportTemplateDialog::LoadLastFolder() const { return LastFolder(); }

bool TzalOpenSaveReportTemplateDialog::IsItemInFolder(int32_t folder, int32_t item) const {
  const int32_t id = folder < 0 ? 0 : Categories.at(size_t(folder)).id;
  for (int32_t c : Templates.at(size_t(item)).categories)
    if (c == id) return true;
  return false;
}

bool TzalOpenSaveReportTemplateDialog::RenameItem(int32_t item, const std::string& text) {
  const int32_t id = Templates.at(size_t(item)).id;
  return InTransaction([&] {
    return Proc("pro.pro_reptempl_update", {Variant(int64_t(id)), Variant(text), Variant::null(),
                                            Variant(ZDAEnvironment().UserCode), Variant(int64_t(0))}) != 0;
  });
}

void TzalOpenSaveReportTemplateDialog::DeleteItem(int32_t item) {
  const int32_t id = Templates.at(size_t(item)).id;
  InTransaction([&] { return Proc("pro.pro_reptempl_delete", {Variant(int64_t(id))}) != 0; });
}

bool TzalOpenSaveReportTemplateDialog::CanOverwriteItem(int32_t item) {
  if (!Ask(W("Шаблон отчета с таким именем уже существует. Переписать?"))) return false;
  if (Templates.at(size_t(item)).system) {
    Warn(W("Шаблон отчета является системным и не может быть изменен. Сохраните шаблон под другим именем."));
    return false;
  }
  return true;
}

bool TzalOpenSaveReportTemplateDialog::AcceptItem(int32_t item) {
  int32_t category = CurrentFolder;
  if (item >= 0) {
    Variant out;
    const int32_t id = Templates.at(size_t(item)).id;
    if (Proc("pro.pro_reptempl_get", {Variant(int64_t(id)), Variant::null(), Variant::null(), Variant::null(),
                                      Variant::null(), Variant::null()},
             &out) == 0) {
      Warn(W("Указан несуществующий шаблон отчета!"));
      MarkItemDeleted(item);
      for (Entry& e : Entries)
        if (!e.IsFolder() && e.Item() == item) e.deleted = true;
      return false;
    }
    const auto& p = out.items();
    TemplateId = int32_t(p[0].asInteger());
    TemplateName = Trim(p[1].asText());
    TemplateBody = p[3].isBytes() ? p[3].byteData() : p[3].asText();
    TemplateFlag = p[4].asBool();
    const std::string& g = p[5].byteData();
    TemplateGuid = g.size() == 16 ? base::Guid::fromBytes(reinterpret_cast<const uint8_t*>(g.data())) : base::Guid();
    if (int32_t f = GetInitialFolder(); f >= 0) category = f;
  }
  if (category < 0) return true;
  Variant out;
  if (Proc("pro.pro_category_get", {Variant(int64_t(Categories.at(size_t(category)).id)), Variant::null(),
                                    Variant::null(), Variant::null(), Variant::null()},
           &out) == 0) {
    Warn(W("Категория отчетов была удалена другим пользователем."));
    MarkFolderDeleted(category);
    return false;
  }
  CategoryId = int32_t(out.items()[0].asInteger());
  CategoryName = Trim(out.items()[1].asText());
  const std::string& g = out.items()[3].byteData();
  CategoryGuid = g.size() == 16 ? base::Guid::fromBytes(reinterpret_cast<const uint8_t*>(g.data())) : base::Guid();
  return true;
}

bool TzalOpenSaveReportTemplateDialog::SaveItem(int32_t item, const std::string& name) {
  const std::string user = ZDAEnvironment().UserCode;
  if (item < 0) {
    const int64_t folder = std::get<int64_t>(GetFolderKey(CurrentFolder));
    if (folder == 0) {
      Warn(W("Необходимо выбрать папку для сохранения отчета."));
      return false;
    }
    Variant out;
    InTransaction([&] {
      return Proc("pro.pro_reptempl_insert", {Variant(folder), Variant(name), Variant(int64_t(Mode)),
                                              Variant::bytes(TemplateBody), Variant(user), Variant(int64_t(0)),
                                              Variant::null(), Variant::null()},
                  &out) != 0;
    });
    TemplateId = int32_t(out.items()[6].asInteger());
    const std::string& g = out.items()[7].byteData();
    if (g.size() == 16) TemplateGuid = base::Guid::fromBytes(reinterpret_cast<const uint8_t*>(g.data()));
  } else {
    const int32_t id = Templates.at(size_t(item)).id;
    bool updated = InTransaction([&] {
      return Proc("pro.pro_reptempl_update", {Variant(int64_t(id)), Variant(name), Variant::bytes(TemplateBody),
                                              Variant(user), Variant(int64_t(0))}) != 0;
    });
    if (!updated) {
      Warn(GetItemDeletedText(item));
      MarkItemDeleted(item);
      return false;
    }
    TemplateId = id;
  }
  TemplateName = name;
  return true;
}

void TzalOpenSaveReportTemplateDialog::LoadCatalog() {
  const TzalEnvironment& env = ZDAEnvironment();
  std::vector<data::Value> args = {int64_t(env.Category), env.ZorvDBType, CategoryFilter, env.TuningType};
  if (env.CopySelection) args.push_back(std::string("1"));
  Variant rows;
  ZDFQueryRows("pro.pro_category_getwithchildren", args, rows);
  Categories.clear();
  for (size_t r = 0; r < rows.rows(); ++r)
    Categories.push_back({int32_t(rows.at(r, 0).asInteger()), int32_t(rows.at(r, 1).asInteger()),
                          rows.at(r, 2).byteData(), rows.at(r, 3).asText(), rows.at(r, 4).asBool(), false});
  ZDFQueryRows("pro.pro_reptempl_getforcategory", {int64_t(env.Category), int64_t(Mode)}, rows);
  Templates.clear();
  for (size_t r = 0; r < rows.rows(); ++r)
    Templates.push_back({int32_t(rows.at(r, 0).asInteger()), CategoryList(rows.at(r, 1).asText()),
                         Trim(rows.at(r, 3).asText()), rows.at(r, 4).asBool(), false, rows.at(r, 8).byteData()});
}

std::string TzalOpenSaveReportTemplateDialog::GetNameExistsText(const std::string&) const {
  return W("Шаблон отчета с таким именем уже существует.");
}
std::string TzalOpenSaveReportTemplateDialog::GetItemDeletedText(int32_t) const {
  return W("Указан несуществующий шаблон отчета!");
}
std::string TzalOpenSaveReportTemplateDialog::GetDeleteItemQuestion(int32_t item) const {
  return Format1(W("Удалить шаблон отчета '%s'?"), GetItemName(item));
}
std::string TzalOpenSaveReportTemplateDialog::GetCannotChangeItemText(int32_t item) const {
  return Format1(W("Шаблон отчета '%s' является системным. Его  изменять нельзя."), GetItemName(item));
}

bool ShowReportTemplateDialog(TemplateChoice& choice) {
  TzalOpenSaveReportTemplateDialog d;
  d.Warn = [](const std::string& text) { StoreHost().Warning("", text); };
  d.Ask = [](const std::string& text) { return StoreHost().Confirm(text); };
  d.CategoryFilter = choice.itemFilter;
  d.CheckBoxes = choice.checkBoxes;
  d.Mode = choice.mode;
  d.FolderChoice = choice.folderChoice;
  d.CategoryGuid = choice.category;
  d.TemplateGuid = choice.templateGuid;
  d.TemplateName = choice.name;
  d.Setup(false, "", choice.allowNone);
  if (!choice.templateGuid.isNull()) {
    const auto bytes = choice.templateGuid.bytes();
    const std::string wanted(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const auto& t : d.Templates)
      if (t.guid == wanted) {
        d.TemplateName = t.name;
        d.TemplateId = t.id;
        d.Name = t.name;
        d.GoToFolder(d.GetInitialFolder(), false);
        if (d.CheckBoxes)
          for (size_t i = 0; i < d.Entries.size(); ++i)
            if (d.Entries[i].caption == d.Name) d.TickEntry(int(i));
        break;
      }
  }
  const std::string caption = choice.caption.empty() ? W("Выбрать шаблон отчета") : choice.caption;
  TzcoOpenSaveDialogView view(d, caption);
  const bool ok = view.exec() == QDialog::Accepted;
  if (ok) choice.makeDefault = d.CheckBoxes && d.GetFirstCheckedEntry() >= 0;
  choice.category = d.CategoryGuid;
  choice.templateGuid = d.TemplateGuid;
  choice.name = d.TemplateName;
  choice.body = d.TemplateBody;
  return ok;
}

}  // namespace zorv
