/*
 * Keeps in one process-wide Registry the object classes, bitmaps, function libraries, global
 * variables, tools and export filters that the engine looks up. The first access builds it with
 * the standard dialog controls and the bar code object, so these come before whatever modules add.
 * Class names match in any letter case, while bitmap and global names are upper-cased when stored.
 * There is no locking. Lookups hand out pointers and references into the registry itself, so
 * callers must mind later registrations and removals.
 */
#include "platform/report/registry.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/report/barcode.h"
#include "platform/report/objects.h"
#include "platform/report/text.h"

namespace zorv::report {
namespace {

struct Registry {
  std::vector<ObjectClassInfo> classes;
  std::vector<std::shared_ptr<TfrFunctionLibrary>> libraries;
  std::map<std::string, Value> globals;
  std::vector<DesignerTool> tools;
  std::vector<ExportFilterInfo> filters;
  std::map<std::string, QImage> bitmaps;  // by upper-cased name
};

Registry& TheRegistry() {
  static Registry* registry = [] {
    auto* r = new Registry;
    // Works on r directly: calling Register here would enter TheRegistry again while its static is
    // still being initialised.
    auto add = [r](std::string name, std::function<std::unique_ptr<TfrView>()> create, std::string icon,
                   const char* hint) {
      r->classes.push_back({std::move(name), std::move(create), std::move(icon), W(hint), true});
    };
    add("TfrDataSetControl", [] { return std::make_unique<TfrDataSetControl>(); }, "FR_DATASETCONTROL",
        "Источник данных");
    add("TfrLabelControl", [] { return std::make_unique<TfrLabelControl>(); }, "FR_LABELCONTROL", "Надпись");
    add("TfrEditControl", [] { return std::make_unique<TfrEditControl>(); }, "FR_EDITCONTROL", "Поле ввода");
    add("TfrButtonControl", [] { return std::make_unique<TfrButtonControl>(); }, "FR_BUTTONCONTROL", "Кнопка");
    add("TfrMemoControl", [] { return std::make_unique<TfrMemoControl>(); }, "FR_MEMOCONTROL",
        "Многострочное поле ввода");
    add("TfrCheckBoxControl", [] { return std::make_unique<TfrCheckBoxControl>(); }, "FR_CHECKBOXCONTROL", "Флажок");
    add("TfrRadioButtonControl", [] { return std::make_unique<TfrRadioButtonControl>(); }, "FR_RADIOBUTTONCONTROL",
        "Переключатель");
    add("TfrListBoxControl", [] { return std::make_unique<TfrListBoxControl>(); }, "FR_LISTBOXCONTROL", "Список");
    add("TfrComboBoxControl", [] { return std::make_unique<TfrComboBoxControl>(); }, "FR_COMBOBOXCONTROL",
        "Раскрывающийся список");
    add("TfrDateEditControl", [] { return std::make_unique<TfrDateEditControl>(); }, "FR_DATEEDITCONTROL",
        "Поле даты");
    add("TfrDBLookupControl", [] { return std::make_unique<TfrDBLookupControl>(); }, "FR_DBLOOKUPCONTROL",
        "Раскрывающийся список из источника данных");
    // Pushed by hand because the helper above marks its classes as controls; false makes this one
    // appear in frRegisteredObjects(false).
    r->classes.push_back({"TfrBarCodeView", [] { return std::make_unique<TfrBarCodeView>(); }, "FR_BARCODE",
                          W("Штрих-код"), false});
    return r;
  }();
  return *registry;
}

// The last registration of a class name wins, but it takes over the old entry's place, so the
// order of the list does not change. A new name goes to the end.
void Register(ObjectClassInfo info) {
  auto& classes = TheRegistry().classes;
  auto it = std::find_if(classes.begin(), classes.end(),
                         [&](const ObjectClassInfo& c) { return base::equalNoCase1251(c.className, info.className); });
  if (it != classes.end()) *it = std::move(info);
  else classes.push_back(std::move(info));
}

}  // namespace

void frRegisterObject(std::string className, std::function<std::unique_ptr<TfrView>()> create, std::string icon,
                      std::string hint) {
  Register({std::move(className), std::move(create), std::move(icon), std::move(hint), false});
}

void frRegisterControl(std::string className, std::function<std::unique_ptr<TfrView>()> create, std::string icon,
                       std::string hint) {
  Register({std::move(className), std::move(create), std::move(icon), std::move(hint), true});
}

// Erasing shifts the later entries down, so pointers obtained from frFindObjectClass or
// frRegisteredObjects must not be kept across this call. Adding a class can also move the entries.
void frUnRegisterObject(std::string_view className) {
  auto& classes = TheRegistry().classes;
  std::erase_if(classes, [&](const ObjectClassInfo& c) { return base::equalNoCase1251(c.className, className); });
}

void frRegisterBitmap(std::string name, QImage image) { TheRegistry().bitmaps[base::upper1251(name)] = std::move(image); }
void frUnRegisterBitmap(std::string_view name) { TheRegistry().bitmaps.erase(base::upper1251(name)); }
// The pointer stays good while other bitmaps come and go, since map nodes do not move. It ends
// when this name is unregistered; registering the name again replaces the image behind it.
const QImage* frFindBitmap(std::string_view name) {
  auto it = TheRegistry().bitmaps.find(base::upper1251(name));
  return it == TheRegistry().bitmaps.end() ? nullptr : &it->second;
}

const ObjectClassInfo* frFindObjectClass(std::string_view className) {
  for (const auto& c : TheRegistry().classes)
    if (base::equalNoCase1251(c.className, className)) return &c;
  return nullptr;
}

std::vector<const ObjectClassInfo*> frRegisteredObjects(bool controls) {
  std::vector<const ObjectClassInfo*> out;
  for (const auto& c : TheRegistry().classes)
    if (c.control == controls) out.push_back(&c);
  return out;
}

// Only the searched name is upper-cased: "sum" finds an entry "SUM", but an entry stored as "Sum"
// would never match. With duplicates the lowest index is returned.
int TfrFunctionLibrary::IndexOf(std::string_view name) const {
  std::string upper = base::upper1251(name);
  for (size_t i = 0; i < List.size(); ++i)
    if (List[i] == upper) return int(i);
  return -1;
}

void TfrFunctionLibrary::AddFunctionDesc(std::string name, std::string category, std::string description) {
  Descriptions.push_back({std::move(name), std::move(category), std::move(description)});
}

// Duplicates are not checked: a library registered twice gives its descriptions twice, and one
// unregister call removes both entries. The registry shares ownership until then.
void frRegisterFunctionLibrary(std::shared_ptr<TfrFunctionLibrary> library) {
  TheRegistry().libraries.push_back(std::move(library));
}

void frUnRegisterFunctionLibrary(const TfrFunctionLibrary* library) {
  std::erase_if(TheRegistry().libraries, [&](const auto& l) { return l.get() == library; });
}

const std::vector<std::shared_ptr<TfrFunctionLibrary>>& frFunctionLibraries() { return TheRegistry().libraries; }

std::vector<FunctionDescription> frFunctionDescriptions() {
  std::vector<FunctionDescription> out;
  for (const auto& l : TheRegistry().libraries) out.insert(out.end(), l->Descriptions.begin(), l->Descriptions.end());
  return out;
}

void frSetGlobalVariable(std::string name, Value value) { TheRegistry().globals[base::upper1251(name)] = std::move(value); }

void frRemoveGlobalVariable(std::string_view name) { TheRegistry().globals.erase(base::upper1251(name)); }

// Unlike frSetGlobalVariable this does not change the case, so the caller must pass "RATE"; "rate"
// finds nothing.
const Value* frFindGlobalVariable(std::string_view upperName) {
  auto& globals = TheRegistry().globals;
  auto it = globals.find(std::string(upperName));
  return it == globals.end() ? nullptr : &it->second;
}

void frRegisterTool(DesignerTool tool) {
  auto& tools = TheRegistry().tools;
  // A caption registered twice stays the first registration.
  if (std::none_of(tools.begin(), tools.end(), [&](const DesignerTool& t) { return t.caption == tool.caption; }))
    tools.push_back(std::move(tool));
}

// Captions are compared exactly, including letter case, so pass the same text that was registered.
void frUnRegisterTool(std::string_view caption) {
  std::erase_if(TheRegistry().tools, [&](const DesignerTool& t) { return t.caption == caption; });
}

const std::vector<DesignerTool>& frTools() { return TheRegistry().tools; }

// Only the raw pointer is kept, and nothing here deletes it. The filter must be unregistered
// before it is destroyed.
void frRegisterExportFilter(TfrExportFilter* filter, std::string description, std::string extension) {
  TheRegistry().filters.push_back({filter, std::move(description), std::move(extension)});
}

void frUnRegisterExportFilter(const TfrExportFilter* filter) {
  std::erase_if(TheRegistry().filters, [&](const ExportFilterInfo& f) { return f.filter == filter; });
}

const std::vector<ExportFilterInfo>& frExportFilters() { return TheRegistry().filters; }

}  // namespace zorv::report
