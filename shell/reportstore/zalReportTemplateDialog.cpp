/*
 * Presents the report templates of the PRO database as items of a category-based open/save dialog
 * and carries the user's actions to the store's procedures. LoadCatalog reads the rows into
 * Templates, whose indexes are the item numbers the other overrides take, and AcceptItem or
 * SaveItem leaves the outcome in the dialog's public result fields. The free functions near the
 * end create the dialog, set its inputs before Setup, run it in a view and copy the results into
 * the caller's structure. Changes to stored rows run inside InTransaction, and SaveItem also holds
 * the lock of TemplateSaveTurn while it writes.
 */
#include "shell/reportstore/zalReportTemplateDialog.h"

#include <QLabel>
#include <QCheckBox>
#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPointer>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/data/format.h"
#include "platform/report/preview.h"
#include "shell/database/texts.h"
#include "shell/reportstore/ReportStoreHost.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/data/zdfcalls.h"
#include "shell/reportstore/zcoOpenSaveDialogView.h"

namespace zorv {

using dataserver::Variant;

namespace {

// Callers read a result of 0 as a row that is no longer there; this is how a template or category
// deleted by another user comes to light.
int32_t Proc(const char* name, std::vector<Variant> args, Variant* out = nullptr) {
  return CatalogProc(name, std::move(args), out);
}
bool InTransaction(const std::function<bool()>& step) { return InCatalogTransaction(step); }
std::string Format1(const std::string& pattern, const std::string& value) { return FormatName(pattern, value); }
// The platform's date-and-time text of a stored moment (the date alone at midnight).
std::string DateTimeText(const Variant& v) {
  const data::Value& value = v.value();
  if (const auto* moment = std::get_if<data::DateTime>(&value)) return data::FormatDateTime("", *moment);
  if (const auto* day = std::get_if<data::Date>(&value)) return data::FormatDateTime("", data::DateTime{day->julian, 0});
  return v.isNull() || v.isEmpty() ? std::string() : v.asText();
}

}  // namespace

// The lock lasts as long as the returned pointer, so a caller keeps it in a local variable across
// the check and the write. A null result means no lock was taken, and the callers go on without
// one.
std::unique_ptr<base::FileLock> TemplateSaveTurn() {
  const std::string folder = base::parentPath(base::toLinuxPath(ZDAEnvironment().ProFileName));
  const auto table = base::findExisting(base::joinPath(folder, "reptempl.dbf"));
  // flock, apart from the table engine's record locks: it holds back only other template saves.
  return table ? std::make_unique<base::FileLock>(*table, false) : nullptr;
}

// Folder numbers are indexes into Categories; a negative number stands for the virtual root, which
// has no stored category and gets its caption here.
std::string TzalOpenSaveReportTemplateDialog::GetFolderName(int32_t folder) const {
  return folder < 0 ? W("Шаблоны отчетов") : TzalOpenSaveCategoryDialog::GetFolderName(folder);
}

// Only a template known by its number has a starting folder. With TemplateId 0, or a number not in
// Templates, the result is -1, the virtual root.
int32_t TzalOpenSaveReportTemplateDialog::GetInitialFolder() const {
  if (TemplateId == 0) return -1;
  for (const Template& t : Templates)
    if (t.id == TemplateId) return FirstFolderOf(t.categories);
  return -1;
}

int32_t TzalOpenSaveReportTemplateDialog::FindItemByName(const std::string& text) const {
  return FindByName(text, FolderChoice);
}

// The store is asked at this moment instead of the loaded lists, so entries filed by other users
// since loading count too. One returned row is enough to forbid the deletion.
bool TzalOpenSaveReportTemplateDialog::CanDeleteFolder(int32_t folder) const {
  Variant rows;
  ZDFQueryRows("pro.pro_category_syssubfoldersoritems", {int64_t(CategoryNumber(folder)), int64_t(Mode)}, rows);
  return rows.rows() == 0;
}

// Only the stored row is written here; the copy in Templates is changed separately by
// SetItemBindings.
bool TzalOpenSaveReportTemplateDialog::StoreItemBindings(int32_t item, const BindingSet& set) {
  const int32_t id = Templates.at(size_t(item)).id;
  return InTransaction([&] {
    return Proc("pro.pro_reptempl_updatecategory", {Variant(int64_t(id)), Variant(BindingSetText(set))}) != 0;
  });
}

void TzalOpenSaveReportTemplateDialog::TickEntry(int index) {
  if (index < 0 || size_t(index) >= Entries.size()) return;
  if (Entries[size_t(index)].IsFolder()) {
    Warn(W("Помечать можно только шаблоны отчетов."));
    return;
  }
  // The base class changes the tick first, so the checked flag read below is already the new
  // state.
  TzalOpenSaveCategoryDialog::TickEntry(index);
  // A newly ticked template becomes the selected one, and the name follows it.
  if (Entries[size_t(index)].checked) SelectEntry(index);
}

// With FolderChoice a category may be the answer, so selecting one puts its caption into Name
// before the base class handles the selection.
void TzalOpenSaveReportTemplateDialog::SelectEntry(int index) {
  if (FolderChoice && index >= 0 && size_t(index) < Entries.size() && Entries[size_t(index)].IsFolder())
    Name = Entries[size_t(index)].caption;
  TzalOpenSaveCategoryDialog::SelectEntry(index);
}

// The root is matched as category number 0, other folders by their stored id. A template with
// categories {0, 7} shows in the root and in the folder whose id is 7.
bool TzalOpenSaveReportTemplateDialog::IsItemInFolder(int32_t folder, int32_t item) const {
  const int32_t id = folder < 0 ? 0 : Categories.at(size_t(folder)).id;
  for (int32_t c : Templates.at(size_t(item)).categories)
    if (c == id) return true;
  return false;
}

// The third argument is the template body: null here, so a rename sends no bytes, while SaveItem
// passes the whole body to the same procedure.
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

// The question comes before the system check, so a user who declines sees no second message. A
// system template is refused even after a yes.
bool TzalOpenSaveReportTemplateDialog::CanOverwriteItem(int32_t item) {
  if (!Ask(W("Шаблон отчета с таким именем уже существует. Переписать?"))) return false;
  if (Templates.at(size_t(item)).system) {
    Warn(W("Шаблон отчета является системным и не может быть изменен. Сохраните шаблон под другим именем."));
    return false;
  }
  return true;
}

bool TzalOpenSaveReportTemplateDialog::AcceptItem(int32_t item) {
  // A template when no category may be chosen, when the selected entry is a template, or when
  // the ticked entry is; else the candidate is a category.
  const bool selectedTemplate =
      Selected >= 0 && size_t(Selected) < Entries.size() && !Entries[size_t(Selected)].IsFolder();
  // GetFirstCheckedEntry gives an entry index, or a negative number when nothing is ticked, hence
  // the test before Entries is indexed.
  const int32_t checked = CheckBoxes ? GetFirstCheckedEntry() : -1;
  const bool tickedTemplate = checked >= 0 && !Entries[size_t(checked)].IsFolder();
  // The meaning of item depends on the branch: an index into Templates when a template is chosen,
  // otherwise an index into Categories that is used as it stands.
  int32_t category = item;
  if (!FolderChoice || (CheckBoxes ? tickedTemplate : selectedTemplate)) {
    Variant out;
    const int32_t id = Templates.at(size_t(item)).id;
    // The template is read again from the store, since the loaded list may be stale and does not
    // hold the body. The nulls are places for the values the procedure hands back.
    if (Proc("pro.pro_reptempl_get", {Variant(int64_t(id)), Variant::null(), Variant::null(), Variant::null(),
                                      Variant::null(), Variant::null()},
             &out) == 0) {
      Warn(W("Указан несуществующий шаблон отчета!"));
      MarkItemDeleted(item);
      // Entry keys share one number range: items are item + 1 and folders are ~folder. Item 0 is
      // key 1, folder 0 is key -1 and folder 1 is key -2, so the two kinds never meet.
      MarkEntryDeleted(item + 1);
      return false;
    }
    const auto& p = out.items();
    TemplateId = int32_t(p[0].asInteger());
    TemplateName = base::trimmedRight(p[1].asText());
    TemplateBody = p[3].isBytes() ? p[3].byteData() : p[3].asText();
    TemplateFlag = p[4].asBool();
    TemplateGuid = GuidOfBytes(p[5]);
    // The category reported is the first one the accepted template is filed in, which need not be
    // the folder being shown. TemplateId must be set before this call, because GetInitialFolder
    // searches by it.
    category = GetInitialFolder();
  } else {
    // A category was chosen, so results left from an earlier template are cleared and the caller
    // sees TemplateId 0 and a null guid.
    TemplateId = 0;
    TemplateName.clear();
    TemplateBody.clear();
    TemplateFlag = false;
    TemplateGuid = base::Guid();
  }
  // A template without a folder of its own falls back to the folder on display.
  if (category < 0) category = CurrentFolder;
  if (category < 0) return true;  // the virtual root: no category to report
  Variant out;
  if (Proc("pro.pro_category_get", {Variant(int64_t(CategoryNumber(category))), Variant::null(), Variant::null(),
                                    Variant::null(), Variant::null()},
           &out) == 0) {
    Warn(W("Категория отчетов была удалена другим пользователем."));
    MarkFolderDeleted(category);
    MarkEntryDeleted(~category);
    return false;
  }
  // The category fields are filled only after the store has confirmed the row. On the early return
  // for the root they keep the values they had before.
  CategoryId = int32_t(out.items()[0].asInteger());
  CategoryName = base::trimmedRight(out.items()[1].asText());
  CategoryGuid = GuidOfBytes(out.items()[3]);
  return true;
}

bool TzalOpenSaveReportTemplateDialog::AcceptNone() {
  if (!AllowNone) return false;
  // Nothing ticked then and now: an OK would close with nothing chosen and nothing cleared.
  if (!StartedTicked) {
    Warn(W("Необходимо пометить шаблон отчета."));
    return false;
  }
  return true;
}

// Compares with the rows stored now, not with Templates. Trailing blanks and letter case are
// ignored, so a stored "Report  " clashes with "report", but only when it is filed in the same
// folder.
bool TzalOpenSaveReportTemplateDialog::NameTakenInFolder(int64_t folder, const std::string& name) const {
  Variant rows;
  ZDFQueryRows("pro.pro_reptempl_getforcategory", {int64_t(ZDAEnvironment().Category), int64_t(Mode)}, rows);
  for (size_t r = 0; r < rows.rows(); ++r) {
    const BindingSet set = BindingSetOf(rows.at(r, 1).asText());
    if (std::find(set.begin(), set.end(), int32_t(folder)) != set.end() &&
        base::equalNoCase1251(base::trimmedRight(rows.at(r, 3).asText()), name))
      return true;
  }
  return false;
}

bool TzalOpenSaveReportTemplateDialog::SaveItem(int32_t item, const std::string& name) {
  const std::string user = ZDAEnvironment().UserCode;
  // A negative item means that no listed template has the name, so a new row is inserted;
  // otherwise the existing row is updated in place.
  if (item < 0) {
    const int64_t folder = std::get<int64_t>(GetFolderKey(CurrentFolder));
    // Key 0 is no real category, so a new template cannot be filed there.
    if (folder == 0) {
      Warn(W("Необходимо выбрать папку для сохранения отчета."));
      return false;
    }
    // The look and the insert within one turn: two desktops saving one new name make one template.
    auto turn = TemplateSaveTurn();
    if (NameTakenInFolder(folder, name)) {  // another user saved one since the list was read
      Warn(GetNameExistsText(name));
      return false;
    }
    Variant out;
    const bool inserted = InTransaction([&] {
      return Proc("pro.pro_reptempl_insert", {Variant(folder), Variant(name), Variant(int64_t(Mode)),
                                              Variant::bytes(TemplateBody), Variant(user), Variant(int64_t(0)),
                                              Variant::null(), Variant::null()},
                  &out) != 0;
    });
    if (!inserted) {
      Warn(W("Категория отчетов была удалена другим пользователем."));
      return false;
    }
    TemplateId = int32_t(out.items()[6].asInteger());
    const std::string& g = out.items()[7].byteData();
    // The guid is taken only when the store gave exactly 16 bytes, because fromBytes reads through
    // a bare pointer without a length.
    if (g.size() == 16) TemplateGuid = base::Guid::fromBytes(reinterpret_cast<const uint8_t*>(g.data()));
  } else {
    const int32_t id = Templates.at(size_t(item)).id;
    auto turn = TemplateSaveTurn();
    bool updated = InTransaction([&] {
      return Proc("pro.pro_reptempl_update", {Variant(int64_t(id)), Variant(name), Variant::bytes(TemplateBody),
                                              Variant(user), Variant(int64_t(0))}) != 0;
    });
    // The lock is released before the warning can open, so other desktops do not wait for the user
    // to close a message box.
    turn.reset();
    if (!updated) {
      Warn(GetItemDeletedText(item));
      MarkItemDeleted(item);
      MarkEntryDeleted(item + 1);
      return false;
    }
    TemplateId = id;
  }
  TemplateName = name;
  return true;
}

// The list is rebuilt from index 0, so item numbers kept from before a reload no longer point at
// the same templates. The base class loads its part of the catalog first.
void TzalOpenSaveReportTemplateDialog::LoadCatalog() {
  TzalOpenSaveCategoryDialog::LoadCatalog();
  Variant rows;
  ZDFQueryRows("pro.pro_reptempl_getforcategory", {int64_t(ZDAEnvironment().Category), int64_t(Mode)}, rows);
  Templates.clear();
  for (size_t r = 0; r < rows.rows(); ++r)
    Templates.push_back({int32_t(rows.at(r, 0).asInteger()), BindingSetOf(rows.at(r, 1).asText()),
                         base::trimmedRight(rows.at(r, 3).asText()), rows.at(r, 4).asBool(), false, rows.at(r, 8).byteData(),
                         {DateTimeText(rows.at(r, 7)), base::trimmedRight(rows.at(r, 5).asText()), base::trimmedRight(rows.at(r, 6).asText())}});
}

TzcoOpenSaveDialog::Entry TzalOpenSaveReportTemplateDialog::FillItemEntry(int32_t item) const {
  Entry e = TzalOpenSaveCategoryDialog::FillItemEntry(item);
  e.image = 61;
  e.subItems = Templates.at(size_t(item)).details;
  return e;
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
std::string TzalOpenSaveReportTemplateDialog::GetCannotDeleteItemText(int32_t item) const {
  return Format1(W("Шаблон отчета '%s' является системным. Его удалять нельзя."), GetItemName(item));
}
std::string TzalOpenSaveReportTemplateDialog::GetCannotChangeItemText(int32_t item) const {
  return Format1(W("Шаблон отчета '%s' является системным. Его  изменять нельзя."), GetItemName(item));
}

namespace {

// The dialog class shows its messages and questions through these two callbacks, so they are set
// right after construction, before Setup or any user action can need them.
void Boxes(TzcoOpenSaveDialog& d) {
  d.Warn = [](const std::string& text) { StoreHost().Warning("", text); };
  d.Ask = [](const std::string& text) { return StoreHost().Confirm(text); };
}

// Two captions joined by a bar: the first is for opening, the second for saving.
const char* const kTemplateCaption = "Открыть шаблон отчета|Сохранить шаблон отчета как";

// The template dialog's window: its name label speaks of reports.
void NameReports(TzcoOpenSaveDialogView& view) { view.lblItemName->setText(QString::fromUtf8("&Имя отчета:")); }

// The print choice and the console's choice: a preview box, nothing renamed, deleted or made.
QCheckBox* Restrict(TzcoOpenSaveDialogView& view, bool preview) {
  view.SetRestricted(true);
  auto* box = new QCheckBox(QString::fromUtf8("Предварительный просмотр перед печатью"));
  box->setObjectName("cbPreview");
  box->setChecked(preview);
  view.ExtraRow()->addWidget(box);
  return box;
}

// Runs the dialog modally with the report previews left usable: the program's other windows are
// disabled while it shows, in place of blocking every window of the program.
int ExecKeepingPreviews(QDialog& dialog) {
  // The destructor gives the windows back on every way out, an exception included. QPointer turns
  // null when a window is destroyed while the dialog is open, and such a window is skipped.
  struct Disabled {
    std::vector<QPointer<QWidget>> windows;
    ~Disabled() {
      for (auto& w : windows)
        if (w) w->setEnabled(true);
    }
  } disabled;
  // Only windows that are visible and enabled now are recorded, so one that was disabled before
  // stays disabled afterwards.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &dialog && w->isVisible() && w->isEnabled() && !dynamic_cast<report::TfrPreviewForm*>(w)) {
      w->setEnabled(false);
      disabled.windows.emplace_back(w);
    }
  QEventLoop loop;
  // Connected before show, so the end of the dialog cannot be missed and the loop is certain to be
  // told to quit.
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  // A modal dialog would make Qt block the previews as well; the blocking is done by the loop
  // above instead.
  dialog.setWindowModality(Qt::NonModal);
  dialog.show();
  loop.exec(QEventLoop::DialogExec);
  return dialog.result();
}

}  // namespace

namespace {

// The designer's open (the template comes back whole) and save (its number and name come back).
bool DesignerDialog(DesignerTemplate& t, bool save) {
  TzalOpenSaveReportTemplateDialog d;
  Boxes(d);
  d.Mode = t.mode;
  d.TemplateName = t.name;
  d.TemplateId = t.id;
  // For a save the body must be in the dialog before it runs, because SaveItem writes TemplateBody
  // to the store. For an open it starts empty and AcceptItem fills it.
  if (save) d.TemplateBody = t.body;
  d.Setup(save, t.name, false);
  TzcoOpenSaveDialogView view(d, W(kTemplateCaption));
  NameReports(view);
  AddBindButton(view, d);
  if (view.exec() != QDialog::Accepted) return false;
  // The body and system flag flow back only on open; number, name and guid come back in both
  // modes. On cancel the caller's structure is left untouched.
  if (!save) {
    t.body = d.TemplateBody;
    t.system = d.TemplateFlag;
  }
  t.id = d.TemplateId;
  t.name = d.TemplateName;
  t.guid = d.TemplateGuid;
  return true;
}

}  // namespace

bool OpenTemplateForDesigner(DesignerTemplate& t) { return DesignerDialog(t, false); }
bool SaveTemplateForDesigner(DesignerTemplate& t) { return DesignerDialog(t, true); }

bool ShowReportTemplateDialog(TemplateChoice& choice) {
  TzalOpenSaveReportTemplateDialog d;
  Boxes(d);
  d.CategoryFilter = choice.itemFilter;
  d.CheckBoxes = choice.checkBoxes;
  d.Mode = choice.mode;
  d.FolderChoice = choice.folderChoice;
  d.CategoryGuid = choice.category;
  d.TemplateGuid = choice.templateGuid;
  d.TemplateName = choice.name;
  d.Setup(false, "", choice.allowNone);
  // A template given by guid is looked up only after Setup, in Templates. Both sides of the
  // comparison are the raw 16 bytes, not the printed form.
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
  // Recorded after the preselection above and before the user can act, so AcceptNone can tell
  // removing a tick from never having set one.
  d.StartedTicked = d.CheckBoxes && d.GetFirstCheckedEntry() >= 0;
  const std::string caption = choice.caption.empty() ? W("Выбрать шаблон отчета") : choice.caption;
  TzcoOpenSaveDialogView view(d, caption);
  NameReports(view);
  QCheckBox* preview = Restrict(view, choice.preview);
  const bool ok = (choice.keepPreviews ? ExecKeepingPreviews(view) : view.exec()) == QDialog::Accepted;
  // cbCheck mirrors the tick: the ticked template is to become the default.
  if (ok) choice.makeDefault = d.CheckBoxes && d.GetFirstCheckedEntry() >= 0;
  choice.preview = preview->isChecked();
  choice.category = d.CategoryGuid;
  choice.templateGuid = d.TemplateGuid;
  choice.name = d.TemplateName;
  choice.body = d.TemplateBody;
  return ok;
}

}  // namespace zorv
