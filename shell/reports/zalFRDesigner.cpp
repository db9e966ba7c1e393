/*
 * Extends the report designer window with file commands that go past the template store,
 * minimising together with the application, and extra tools. A main instance puts itself behind
 * CurrentForm() and registers the tools, and the tools made here look that pointer up only when
 * they run. Showing the window queues an event that later calls OnDesignReport. Window-state
 * changes lead to MinimiseApplication and RestoreApplication, which share applicationWindows_ and
 * a flag that stops them from calling each other again. The destructor gives the windows back,
 * unregisters the tools and clears the pointer.
 */
#include "shell/reports/zalFRDesigner.h"

#include <algorithm>
#include <map>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>

#include "platform/base/text.h"
#include "platform/report/codec.h"
#include "platform/report/hooks.h"
#include "platform/report/registry.h"
#include "platform/report/render.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/ATFindForm.h"
#include "shell/reports/ATfrReportEnumObjects.h"
#include "shell/reports/ExcelImport.h"
#include "shell/reports/ReportNeighbours.h"
#include "shell/reports/frAlgo.h"
#include "shell/reports/frExternalView.h"
#include "shell/reports/zalSecondPreview.h"

namespace zorv {

using report::W;

namespace {

// The one main designer window, not owned here: the constructor of a main instance sets it and the
// destructor of that same instance clears it. Null makes the tools do nothing.
TzalFRDesignerForm*& CurrentForm() {
  static TzalFRDesignerForm* form = nullptr;
  return form;
}

// The captions are also the keys of registration: UnRegister hands the same constants to
// frUnRegisterTool, so both sides must use them.
const char* const kGroupCaption = "Групповая обработка";
const char* const kFindCaption = "Поиск в скриптах";
const char* const kMergeCaption = "Объединить ячейки";
const char* const kPreviewCaption = "Технический предпросмотр";
const char* const kSaveExportCaption = "Сохранение настройки для экспорта в текстовый формат";
const char* const kConvertCaption = "Преобразование выделенных ячеек в ExternalView";

void Information(const std::string& text) { report::ShowMessageBox({}, text, ui::MessageIcon::Information); }

// Being undone in the destructor, the wait cursor also goes when a procedure call or a conversion
// throws.
class WaitCursor {
public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// A plain memo's record read back as an external view with empty export settings.
std::unique_ptr<TfrExternalView> AsExternalView(const report::TfrView& memo) {
  // The memo is written as a whole record whose first byte is its type. That byte is replaced by
  // gtAddIn and the class name, the rest is kept, and the six export values follow in the order
  // the external view reads them.
  report::StreamWriter record;
  report::WriteObject(record, memo, {});
  report::StreamWriter converted;
  converted.Byte(report::gtAddIn);
  converted.String("TfrExternalView");
  converted.Bytes(std::string_view(record.Data()).substr(1));  // past the memo's type byte
  converted.String("");   // ExportTxtRow
  converted.Int(0);       // ExportTxtCol
  converted.Bool(true);   // SaveInArxiv
  converted.String("");   // ArrayNum
  converted.Int(0);       // ArrayType
  converted.Int(0);       // ArrayOrder
  report::StreamReader reader(converted.Data());
  std::unique_ptr<report::TfrView> view = report::ReadObject(reader, {});
  // Ownership moves only once the cast has succeeded. With another class, view still owns the
  // object and frees it, and the caller gets null and leaves the memo as it is.
  auto* external = dynamic_cast<TfrExternalView*>(view.get());
  if (!external) return nullptr;
  view.release();
  return std::unique_ptr<TfrExternalView>(external);
}

}  // namespace

// ---- TzalFRDesignerForm ---------------------------------------------------------------------

TzalFRDesignerForm::TzalFRDesignerForm(report::TfrReport& report, report::TfrDesigner* designer, bool mainInstance,
                                       QWidget* parent)
    : TfrDesignerForm(report, designer, parent), MainInstance(mainInstance) {
  FileMenu->addSeparator();
  Openfromfile1 = FileMenu->addAction(report::QText(W("Загрузить из файла...")), this, [this] { OpenFromFile(); });
  Openfromfile1->setObjectName("Openfromfile1");
  Savetofile1 = FileMenu->addAction(report::QText(W("Сохранить в файл...")), this, [this] { SaveIntoFile(); });
  Savetofile1->setObjectName("Savetofile1");
  Savetofile1->setEnabled(Permissions() & report::dpSave);
  // Only a main instance takes the process-wide pointer and the tools. The pointer is set before
  // Register, so Current() already answers while the tools are being added.
  if (MainInstance) {
    CurrentForm() = this;
    TTools::Register(*this);
  }
}

TzalFRDesignerForm::~TzalFRDesignerForm() {
  ReturnApplicationWindows();  // closed while minimised
  // A secondary window that closes must not take the tools away from the main one, hence the
  // comparison.
  if (CurrentForm() == this) {
    TTools::UnRegister();
    CurrentForm() = nullptr;
  }
}

TzalFRDesignerForm* TzalFRDesignerForm::Current() { return CurrentForm(); }

TfrmAlgo* TzalFRDesignerForm::GroupProcessing() {
  if (!algo_) algo_ = new TfrmAlgo(*this);
  return algo_;
}

bool TzalFRDesignerForm::OpenFromFile() {
  report::TfrDesigner* owner = Designer();
  // The template store's handler stands aside for this one command, whatever happens in it.
  auto handler = owner ? std::exchange(owner->OnLoadReport, nullptr) : nullptr;
  // The destructor puts the handler back even when FileOpen throws. It refers to handler by
  // reference, so it has to be declared after it and is destroyed before it.
  struct Restore {
    report::TfrDesigner* owner;
    decltype(handler)& saved;
    ~Restore() {
      if (owner) owner->OnLoadReport = std::move(saved);
    }
  } restore{owner, handler};
  const bool opened = FileOpen();
  if (opened) SetModified(true);
  return opened;
}

bool TzalFRDesignerForm::SaveIntoFile() {
  if (!(Permissions() & report::dpSave)) return false;
  report::TfrDesigner* owner = Designer();
  auto handler = owner ? std::exchange(owner->OnSaveReport, nullptr) : nullptr;
  // The mark and the name are taken before FileSaveAs can change them. Restore runs after the
  // result has been computed; it only sets the changed mark and never clears one.
  const bool wasModified = Modified();
  const std::string document = DocumentName;
  struct Restore {
    TzalFRDesignerForm& form;
    report::TfrDesigner* owner;
    decltype(handler)& saved;
    const std::string& document;
    bool modified;
    ~Restore() {
      if (owner) owner->OnSaveReport = std::move(saved);
      form.DocumentName = document;
      if (modified) form.SetModified(true);  // a file is no save of the template
    }
  } restore{*this, owner, handler, document, wasModified};
  return FileSaveAs();
}

void TzalFRDesignerForm::showEvent(QShowEvent* event) {
  TfrDesignerForm::showEvent(event);
  Savetofile1->setEnabled(Permissions() & report::dpSave);
  // postEvent queues the message, so the handler runs from the event loop after this show is done,
  // and Qt deletes the event. Each show posts anew: a window hidden and shown again calls
  // OnDesignReport again.
  QCoreApplication::postEvent(this, new QEvent(QEvent::Type(QEvent::User + kDesignReportMessage)));
}

bool TzalFRDesignerForm::event(QEvent* event) {
  if (event->type() == QEvent::Type(QEvent::User + kDesignReportMessage)) {
    if (Designer() && Designer()->OnDesignReport) Designer()->OnDesignReport(*this);
    return true;
  }
  return TfrDesignerForm::event(event);
}

void TzalFRDesignerForm::changeEvent(QEvent* event) {
  TfrDesignerForm::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // The flag lets each direction run once. Collecting the windows a second time would lose the
  // enabled states remembered from before the minimise.
  if (isMinimized()) {
    if (!minimisedWithApplication_) MinimiseApplication();
  } else if (minimisedWithApplication_) {
    RestoreApplication();
  }
}

void TzalFRDesignerForm::MinimiseApplication() {
  minimisedWithApplication_ = true;
  applicationWindows_.clear();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Windows that are hidden or already minimised are left out and so stay that way on return.
    if (window == this || !window->isVisible() || window->isMinimized() || isAncestorOf(window)) continue;
    if (!(window->windowType() == Qt::Window || window->windowType() == Qt::Dialog)) continue;  // no pop-ups
    // The enabled state is recorded before setEnabled(true) changes it. The filter then tells
    // eventFilter when the user restores the window; the change made by showMinimized is ignored
    // there, as the window is minimised by then.
    applicationWindows_.emplace_back(window, window->isEnabled());
    window->setEnabled(true);
    window->installEventFilter(this);
    window->showMinimized();
  }
  // The window stays minimised rather than hidden: hiding it would end its modal run.
}

void TzalFRDesignerForm::ReturnApplicationWindows() {
  // std::exchange empties the member before the first window is touched, so a nested call finds
  // nothing to do. The QPointer is null for a window destroyed meanwhile, and that entry is passed
  // over.
  for (const auto& [window, enabled] : std::exchange(applicationWindows_, {}))
    if (window) {
      // The filter goes first, so showNormal does not come back through eventFilter. A window the
      // user has restored already only gets its old enabled state.
      window->removeEventFilter(this);
      if (window->isMinimized()) window->showNormal();
      window->setEnabled(enabled);
    }
}

void TzalFRDesignerForm::RestoreApplication() {
  // Cleared before any window is shown: showNormal causes window-state changes, and with the flag
  // still set changeEvent would call this method again.
  minimisedWithApplication_ = false;
  ReturnApplicationWindows();
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

bool TzalFRDesignerForm::eventFilter(QObject* watched, QEvent* event) {
  // One of the application's windows restored from the task bar brings the designer back.
  if (event->type() == QEvent::WindowStateChange && minimisedWithApplication_) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && !window->isMinimized()) RestoreApplication();
  }
  return TfrDesignerForm::eventFilter(watched, event);
}

// ---- TTools ---------------------------------------------------------------------------------

void TTools::Register(TzalFRDesignerForm& form) {
  // What an earlier main window registered goes first, so that no tool is listed twice.
  UnRegister();
  // Wraps a tool so that it finds the window when it runs instead of keeping a reference to form:
  // once that window is closed, the tool does nothing.
  auto withForm = [](auto action) {
    return [action] {
      if (TzalFRDesignerForm* current = TzalFRDesignerForm::Current()) action(*current);
    };
  };
  report::frRegisterTool({W(kGroupCaption), "65", withForm([](TzalFRDesignerForm& f) {
                            TfrmAlgo* algo = f.GroupProcessing();
                            algo->show();
                            algo->raise();
                          })});
  report::frRegisterTool({W(kFindCaption), "BMP_TOOLSHOWSEARCHDIALOG", withForm([](TzalFRDesignerForm& f) {
                            TatFRFindForm find(f.Report(), &f);
                            ui::runModal(find);
                          })});
  report::frRegisterTool({W(kPreviewCaption), "BMP_SECONDPREVIEW", withForm([](TzalFRDesignerForm& f) {
                            TfrmSecondPreViewForm settings(&f);
                            if (ui::runModal(settings) == QDialog::Accepted)
                              RunTechnicalPreview(f.Report(), settings.Settings());
                          })});
  report::frRegisterTool({W(kMergeCaption), "BMP_TOOLMERGESELECTEDOBJECT",
                          withForm([](TzalFRDesignerForm& f) { MergeCells(f); })});
  // Decided at registration, so a later change of the variant shows in the tools only after the
  // next Register.
  if (form.Report().ReportData.HasVariant()) {
    report::frRegisterTool({W(kSaveExportCaption), "BMP_TOOLSAVETOVAR_EXP", withForm([](TzalFRDesignerForm& f) {
                              try {
                                SaveTextExportSettings(f.Report());
                              } catch (const std::exception& e) {
                                report::ShowMessageBox({}, e.what(), ui::MessageIcon::Error);
                              }
                            })});
    report::frRegisterTool({W(kConvertCaption), "BMP_TOOLCONVERTEXTERNALVIEW",
                            withForm([](TzalFRDesignerForm& f) { ConvertToExternalViews(f); })});
  }
  RegisterExcelImport();  // made with the designer by the report set-up
  // Last, because the window can only add tools that are registered by now.
  form.AddTools();
}

void TTools::UnRegister() {
  UnRegisterExcelImport();
  // The two variant tools are passed too, registered or not, so nobody has to remember what
  // Register chose.
  for (const char* caption : {kGroupCaption, kFindCaption, kPreviewCaption, kMergeCaption, kSaveExportCaption, kConvertCaption})
    report::frUnRegisterTool(W(caption));
}

bool TTools::MergeCells(report::TfrDesignerForm& form) {
  report::TfrPage* page = form.CurrentPage();
  if (!page || page->IsDialog()) return false;
  std::vector<report::TfrView*> cells;
  // Only objects of the current page count; the cast also lets in kinds derived from the memo.
  for (report::TfrView* v : form.Selection())
    if (v->Parent == page && dynamic_cast<report::TfrMemoView*>(v)) cells.push_back(v);
  if (cells.empty()) return false;
  // The texts follow position, not the order of selection: cells at (60,10), (10,30) and (10,10)
  // are read as (10,10), (60,10), (10,30). Tops must be equal to make one row, and cells at the
  // same point keep their selection order.
  std::stable_sort(cells.begin(), cells.end(), [](const report::TfrView* a, const report::TfrView* b) {
    return a->y != b->y ? a->y < b->y : a->x < b->x;
  });
  // The new memo takes only the lines and the rectangle; other properties of the cells are not
  // carried over, even from a single selected cell.
  auto merged = std::make_unique<report::TfrMemoView>();
  int left = cells[0]->x, top = cells[0]->y, right = left + cells[0]->dx, bottom = top + cells[0]->dy;
  for (const report::TfrView* c : cells) {
    left = std::min(left, c->x);
    top = std::min(top, c->y);
    // The far edges are position plus size: x 10 with dx 50 and x 60 with dx 40 give left 10 and
    // right 100, so the merged dx is 90.
    right = std::max(right, c->x + c->dx);
    bottom = std::max(bottom, c->y + c->dy);
    merged->Memo.insert(merged->Memo.end(), c->Memo.begin(), c->Memo.end());
  }
  merged->x = left, merged->y = top, merged->dx = right - left, merged->dy = bottom - top;
  // The selection holds bare pointers to these cells, so it is emptied before they leave the page.
  form.ClearSelection();
  for (report::TfrView* c : cells) page->Remove(c);
  report::TfrView* placed = page->Add(std::move(merged));
  form.SetModified(true);
  form.Select(placed);
  return true;
}

void TTools::SaveTextExportSettings(report::TfrReport& report) {
  WaitCursor wait;
  std::vector<TfrExternalView*> views;
  TATfrReportEnumObjects walk;
  walk.OnObject = [&](TATfrReportEnumObjects& sender) {
    auto* view = dynamic_cast<TfrExternalView*>(sender.CurrentObject);
    // A view takes part with a column above zero and either a row object or an array number.
    if (view && view->ExportTxtCol > 0 && (!view->ExportTxtRow.empty() || !view->ArrayNum.empty()))
      views.push_back(view);
  };
  walk.Execute(report);
  TzalReportEnvironment* environment = GetReportNeighbours().environment;
  if (!environment) throw std::runtime_error(W("Нет соединения с базой данных"));
  const std::string guid = report.ReportData.TemplateGuid.text();
  const std::string dbType = environment->Value("ZorvDBType");
  for (TfrExternalView* view : views) {
    std::string row;
    // An array cell, or a view without a row name, is sent with an empty row. A view whose row
    // object cannot be found is skipped.
    if (!view->ExportTxtRow.empty() && !view->IsArrayCell()) {
      const report::TfrView* rowObject = report.FindObject(view->ExportTxtRow);
      if (!rowObject) continue;
      std::string text = report::JoinLines(rowObject->Memo);
      std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
      row = base::trimmed(text);
    }
    const std::string& code = view->NalogName;
    // The first character is dropped, then 2 are taken for type J and 5 otherwise: X1234567 gives
    // 12 or 12345. A name of one character or none gives an empty part, which also keeps substr
    // within the string.
    const std::string codePart = code.size() > 1 ? code.substr(1, dbType == "J" ? 2 : 5) : std::string();
    // The two values the caller was prepared with, then the view's five.
    std::vector<data::Value> values{guid, dbType, view->Name, row, int64_t(view->ExportTxtCol), view->ArrayNum, codePart};
    // One call for each view: an error leaves the loop with the earlier views already sent and the
    // later ones not.
    environment->RunProcedure("pro.SaveReportToVarExp", values);
  }
  Information(W("Сохранение настройки для экспорта в текстовый формат выполнено."));
}

int TTools::ConvertToExternalViews(report::TfrDesignerForm& form) {
  WaitCursor wait;
  report::TfrReport& report = form.Report();
  const std::vector<report::TfrView*> selected = form.Selection();
  std::vector<report::TfrView*> memos;
  for (const auto& page : report.Pages)
    for (const auto& o : page->Objects) {
      // A name starting with ^ is enough on any page, selected or not. The list is gathered in
      // full first, because the second loop removes from and adds to these same Objects.
      const bool chosen = std::find(selected.begin(), selected.end(), o.get()) != selected.end() ||
                          (!o->Name.empty() && o->Name[0] == '^');
      if (chosen && dynamic_cast<report::TfrMemoView*>(o.get())) memos.push_back(o.get());
    }
  form.ClearSelection();
  int converted = 0;
  for (report::TfrView* memo : memos) {
    // An external view stays in place and only its name is converted, yet it counts in the result
    // and so marks the report as changed.
    if (auto* external = dynamic_cast<TfrExternalView*>(memo)) {
      external->ConvertLegacyName();
      ++converted;
      continue;
    }
    if (memo->Typ != report::gtMemo) continue;  // other memo kinds keep their own records
    std::unique_ptr<TfrExternalView> view = AsExternalView(*memo);
    if (!view) continue;
    view->ConvertLegacyName();
    // The page is read from the memo before Remove takes the memo off it. The replacement exists
    // by now, so a failed conversion leaves the memo where it was.
    report::TfrPage* page = memo->Parent;
    page->Remove(memo);
    page->Add(std::move(view));
    ++converted;
  }
  if (converted) form.SetModified(true);
  form.RefreshCanvas();
  Information(W("Преобразование выполнено."));
  return converted;
}

}  // namespace zorv
