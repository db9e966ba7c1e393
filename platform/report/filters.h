// The engine's own export filters: plain text laid out in characters, CSV rows and an HTML page
// per report page. Each collects the objects of a page and writes the file after the export.
#pragma once
#include <string>
#include <vector>

#include "platform/report/export.h"

namespace zorv::report {

// The objects of one page with their printed texts (Windows-1251), in reading order.
struct ExportedObject {
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;
  int across = 0;  // the memo's alignment across its lines: 0 left, 1 right, 2 centre, 3 justify
};

class CollectingFilter : public TfrExportFilter {
public:
  void OnBeginDoc() override { pages_.clear(); }
  void OnBeginPage(int) override { pages_.emplace_back(); }
  void OnData(int x, int y, TfrView& view) override;
  void AfterExport(const std::string& fileName) override;
  // The file's bytes.
  virtual std::string Build() const = 0;

protected:
  std::vector<std::vector<ExportedObject>> pages_;
};

// Text: a character grid of 7 by 16 report units per cell; pages separated by a form feed. Tops
// closer than half a line share a line; a right-aligned or centred text keeps its place in its
// object, so columns of numbers stay aligned.
class TfrTextExportFilter : public CollectingFilter {
public:
  std::string Build() const override;
};

// CSV: objects of one line (same top) as fields separated by ";", quoted where needed.
class TfrCSVExportFilter : public CollectingFilter {
public:
  std::string Build() const override;
};

// HTML (UTF-8): each page a block of absolutely placed texts, aligned as their memos.
class TfrHTMLExportFilter : public CollectingFilter {
public:
  std::string Build() const override;
};

// Registers the three filters in the engine's export list (once); and takes them out.
void RegisterStandardExportFilters();
void UnRegisterStandardExportFilters();

}  // namespace zorv::report
