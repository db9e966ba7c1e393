// What the engine finds by name: add-in objects and dialog controls (with their tool icon and
// hint), function libraries (with descriptions and global variables), designer tools and export
// filters. Registered when a module starts and unregistered when it ends; UI thread only.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "platform/report/props.h"

namespace zorv::report {

class TfrView;
class TfrExportFilter;

struct ObjectClassInfo {
  std::string className;
  std::function<std::unique_ptr<TfrView>()> create;
  std::string icon;  // the tool bitmap's resource name
  std::string hint;
  bool control = false;  // a dialog-page control (else an add-in object)
};

void frRegisterObject(std::string className, std::function<std::unique_ptr<TfrView>()> create, std::string icon = {},
                      std::string hint = {});
void frRegisterControl(std::string className, std::function<std::unique_ptr<TfrView>()> create, std::string icon = {},
                       std::string hint = {});
void frUnRegisterObject(std::string_view className);
// Without regard to case; nullptr when not registered.
const ObjectClassInfo* frFindObjectClass(std::string_view className);
std::vector<const ObjectClassInfo*> frRegisteredObjects(bool controls);

// Pictures that objects draw on the designer's page (a non-visual object's DesignBitmap), by name.
void frRegisterBitmap(std::string name, QImage image);
void frUnRegisterBitmap(std::string_view name);
const QImage* frFindBitmap(std::string_view name);

struct FunctionDescription {
  std::string name;
  std::string category;
  std::string description;  // lines separated by CR LF; the first is "NAME(<args>)/what it does"
};

// A library of functions for expressions. The engine passes the argument texts unevaluated; the
// library evaluates the ones it uses (args.Eval). The result starts empty.
class TfrFunctionLibrary {
public:
  virtual ~TfrFunctionLibrary() = default;
  std::vector<std::string> List;  // function names, upper case, in the order of their indexes
  std::vector<FunctionDescription> Descriptions;

  // Index in List of the name (any case); -1 when the library has no such function.
  int IndexOf(std::string_view name) const;
  virtual void DoFunction(int index, const MethodArgs& args, Value& result) = 0;
  void AddFunctionDesc(std::string name, std::string category, std::string description);
};

void frRegisterFunctionLibrary(std::shared_ptr<TfrFunctionLibrary> library);
void frUnRegisterFunctionLibrary(const TfrFunctionLibrary* library);
const std::vector<std::shared_ptr<TfrFunctionLibrary>>& frFunctionLibraries();
// Descriptions of every registered library, in registration order.
std::vector<FunctionDescription> frFunctionDescriptions();

// Variables every report sees (the function libraries define theirs), by upper-cased name.
void frSetGlobalVariable(std::string name, Value value);
void frRemoveGlobalVariable(std::string_view name);
const Value* frFindGlobalVariable(std::string_view upperName);

struct DesignerTool {
  std::string caption;
  std::string icon;
  std::function<void()> run;
};
void frRegisterTool(DesignerTool tool);
void frUnRegisterTool(std::string_view caption);
const std::vector<DesignerTool>& frTools();

struct ExportFilterInfo {
  TfrExportFilter* filter = nullptr;
  std::string description;
  std::string extension;  // "*.xls"
};
void frRegisterExportFilter(TfrExportFilter* filter, std::string description, std::string extension);
void frUnRegisterExportFilter(const TfrExportFilter* filter);
const std::vector<ExportFilterInfo>& frExportFilters();

}  // namespace zorv::report
