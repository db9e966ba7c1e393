/*
 * Builds and edits the object tree of a report: the report owns its pages, each page owns its
 * objects, and raw back pointers (Report, Parent) lead the other way. The Add methods of a page
 * all end in Insert, which sets the parent, finds a name where there is none and hands over the VM
 * handle. Name lookups ignore case and return the first match in list order. Property names, by
 * contrast, are compared exactly and have to arrive in upper case.
 */
#include "platform/report/report.h"

#include "platform/base/codepage.h"
#include "platform/report/barcode.h"
#include "platform/report/dialogs.h"

namespace zorv::report {

// ---- TfrPage -------------------------------------------------------------------------------

TfrPage::TfrPage(PageType type) : Type(type) {
  if (type == PageType::Dialog) Width = 400, Height = 300;
}

TfrPage::~TfrPage() {
  // The dialog's widgets go first: controls hold pointers to them.
  form_.reset();
}

// The page takes ownership, and a form it already held is destroyed. Passing nullptr therefore
// just drops the current form.
void TfrPage::SetForm(std::unique_ptr<TfrDialogForm> form) { form_ = std::move(form); }

TfrView* TfrPage::FindObject(std::string_view name) const {
  for (const auto& o : Objects)
    if (base::equalNoCase1251(o->Name, name)) return o.get();
  return nullptr;
}

// Takes ownership and appends at the end of the list. A name that is already set is kept without a
// check for duplicates, and FindObject then returns whichever object comes first.
void TfrPage::Insert(std::unique_ptr<TfrView> object) {
  object->Parent = this;
  if (object->Name.empty()) {
    std::string prefix = object->TypeName();
    for (int n = 1;; ++n) {
      std::string name = prefix + std::to_string(n);
      // On a page that belongs to a report the name must be free on all its pages, otherwise only
      // on this one. The lowest gap is filled: with numbers 1 and 3 taken, the new object gets 2.
      if (!(Report ? Report->FindObject(name) : FindObject(name))) {
        object->Name = std::move(name);
        break;
      }
    }
  }
  // A page without a report has no handle to give; objects inserted at that stage get theirs from
  // PassVMHandle once the page is among the report's pages.
  if (Report)
    if (auto* nv = dynamic_cast<TfrNonVisualControl*>(object.get())) nv->SetVMHandle(Report->VMHandle);
  Objects.push_back(std::move(object));
}

TfrBandView* TfrPage::AddBand(BandType type, std::string name, int y, int height, std::string dataSet) {
  auto band = std::make_unique<TfrBandView>();
  band->Name = std::move(name);
  band->Type = type;
  band->x = 0;
  band->y = y;
  // The page width is copied once, so setting Width later does not resize bands that are already
  // there.
  band->dx = Width;
  band->dy = height;
  band->DataSet = std::move(dataSet);
  // The returned pointer does not own the band; it is valid while the page, or whoever calls
  // Remove, keeps the object alive.
  return Add(std::move(band));
}

namespace {

// A new object of one text (split into lines) in its place.
template <class View>
std::unique_ptr<View> Placed(std::string name, int x, int y, int width, int height, std::string_view text) {
  auto view = std::make_unique<View>();
  view->Name = std::move(name);
  view->x = x;
  view->y = y;
  view->dx = width;
  view->dy = height;
  view->Memo = SplitLines(text);
  return view;
}

}  // namespace

TfrMemoView* TfrPage::AddMemo(std::string name, int x, int y, int width, int height, std::string_view text) {
  return Add(Placed<TfrMemoView>(std::move(name), x, y, width, height, text));
}

TfrBarCodeView* TfrPage::AddBarCode(std::string name, BarcodeKind kind, int x, int y, int width, int height,
                                    std::string_view text) {
  auto barcode = Placed<TfrBarCodeView>(std::move(name), x, y, width, height, text);
  barcode->Kind = kind;
  return Add(std::move(barcode));
}

// Matches by address, not by name. An object of another page, or nullptr, changes nothing here and
// gives nullptr.
std::unique_ptr<TfrView> TfrPage::Remove(TfrView* object) {
  for (auto it = Objects.begin(); it != Objects.end(); ++it) {
    if (it->get() == object) {
      // Ownership moves out before the erase, which would otherwise destroy the object. The object
      // keeps its name, so inserting it again does not renumber it.
      std::unique_ptr<TfrView> out = std::move(*it);
      Objects.erase(it);
      out->Parent = nullptr;
      return out;
    }
  }
  return nullptr;
}

void TfrPage::DefineProperties(PropList& list) const {
  list.push_back({"Name", PropType::String, 0, {}, nullptr});
  list.push_back({"Caption", PropType::String, 0, {}, nullptr});
  list.push_back({"Width", PropType::Integer, 0, {}, nullptr});
  list.push_back({"Height", PropType::Integer, 0, {}, nullptr});
}

std::optional<Value> TfrPage::GetPropValue(std::string_view n) {
  if (n == "NAME") return Name;
  if (n == "CAPTION") return Caption;
  if (n == "WIDTH") return int64_t(Width);
  if (n == "HEIGHT") return int64_t(Height);
  // The identifier can be read here but is neither listed by DefineProperties nor accepted by
  // SetPropValue.
  if (n == "PAGEID") return int64_t(PageId);
  return std::nullopt;
}

bool TfrPage::SetPropValue(std::string_view n, const Value& v) {
  if (n == "NAME") Name = ToText(v);
  else if (n == "CAPTION") Caption = ToText(v);
  else if (n == "WIDTH") Width = int32_t(ToInt64(v));
  else if (n == "HEIGHT") Height = int32_t(ToInt64(v));
  else return false;
  return true;
}

// ---- TfrDataDictionary ---------------------------------------------------------------------

const std::string* TfrDataDictionary::FindVariable(std::string_view name) const {
  for (const auto& [n, expression] : Variables)
    if (base::equalNoCase1251(n, name)) return &expression;
  return nullptr;
}

// An existing entry keeps its position and the original spelling of its name; only the expression
// is replaced.
void TfrDataDictionary::SetVariable(std::string name, std::string expression) {
  for (auto& [n, e] : Variables)
    if (base::equalNoCase1251(n, name)) {
      e = std::move(expression);
      return;
    }
  Variables.emplace_back(std::move(name), std::move(expression));
}

void TfrDataDictionary::RemoveBandDataSource(std::string_view name) {
  std::erase_if(BandDataSources, [&](const std::string& n) { return base::equalNoCase1251(n, name); });
}

// ---- TfrReport -----------------------------------------------------------------------------

TfrReport::TfrReport() { ReportData.Reset(); }

TfrReport::~TfrReport() = default;

// Destroys the pages with their objects, so pointers to them must not be used afterwards.
// VMHandle, StoreInXML, the event handlers, the error list and PreparedPages are left as they are.
void TfrReport::Clear() {
  Pages.clear();
  Dictionary.Clear();
  Variables.clear();
  PrinterName.clear();
  DoublePass = false;
  Permissions = 0xFF;
  ReportData.Reset();
}

TfrPage* TfrReport::AddPage(PageType type) {
  auto page = std::make_unique<TfrPage>(type);
  page->Report = this;
  // Names fill gaps: with Page1 and Page3 present the new page becomes Page2.
  for (int n = 1; n <= 10000; ++n) {
    std::string name = "Page" + std::to_string(n);
    if (!FindPage(name)) {
      page->Name = std::move(name);
      break;
    }
  }
  // Identifiers, unlike names, do not fill gaps, so a removed page's number is not issued again
  // before a reset. After a reset LastPageId is 1 and the first page gets 2. The cast keeps the
  // bits: the step after 32767 is stored as 32768.
  page->PageId = uint16_t(ReportData.NextPageId());
  Pages.push_back(std::move(page));
  return Pages.back().get();
}

TfrView* TfrReport::FindObject(std::string_view name) const {
  for (const auto& p : Pages)
    if (TfrView* v = p->FindObject(name)) return v;
  return nullptr;
}

TfrPage* TfrReport::FindPage(std::string_view name) const {
  for (const auto& p : Pages)
    if (base::equalNoCase1251(p->Name, name)) return p.get();
  return nullptr;
}

int TfrReport::PageIndex(const TfrPage* page) const {
  for (size_t i = 0; i < Pages.size(); ++i)
    if (Pages[i].get() == page) return int(i);
  return -1;
}

// Setting VMHandle alone does not reach objects already on the pages, so call this after changing
// it.
void TfrReport::PassVMHandle() {
  for (const auto& p : Pages)
    for (const auto& o : p->Objects)
      if (auto* nv = dynamic_cast<TfrNonVisualControl*>(o.get())) nv->SetVMHandle(VMHandle);
}

std::optional<Value> TfrReport::GetPropValue(std::string_view n) {
  if (n == "DOUBLEPASS") return DoublePass;
  if (n == "PAGES.COUNT") return int64_t(Pages.size());
  return std::nullopt;
}

bool TfrReport::SetPropValue(std::string_view n, const Value& v) {
  if (n == "DOUBLEPASS") {
    DoublePass = ToBool(v);
    return true;
  }
  return false;
}

void FireReportPreviewAction(TfrReport& report, int action, TfrPreparedPages& pages) {
  // Calling an empty std::function would throw, hence the test.
  if (report.OnPreviewAction) report.OnPreviewAction(report, action, pages);
}

}  // namespace zorv::report
